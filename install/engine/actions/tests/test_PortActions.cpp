// The printer port and monitor actions on a spooler with ports of both
// monitors, printers on them, and version-2 and version-3 drivers with and
// without a language monitor; the product-driver test and the driver lists
// of the install record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ActionTestSupport.h"
#include "ChildProcess.h"
#include "DebugLog.h"
#include "DriverComponent.h"
#include "DriversIni.h"
#include "Environment.h"
#include "HasDriverList.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "MonitorAction.h"
#include "NlsFile.h"
#include "PortAction.h"
#include "Registry.h"
#include "RemovalHolds.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

using imagefiles::LogCapture;
using namespace actiontest;
using Args = std::vector<CStdString>;

namespace {

// --- the records sent to the port monitor ---

std::u16string Units(const std::vector<BYTE>& bytes, size_t offset, size_t count) {
    std::u16string out;
    for (size_t i = 0; i < count; ++i) {
        const char16_t unit = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (!unit) break;
        out.push_back(unit);
    }
    return out;
}

uint32_t Dword(const std::vector<BYTE>& bytes, size_t offset) {
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (uint32_t(bytes[offset + 3]) << 24);
}

std::u16string U(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(PortRecords, TcpPortDataAsTheMonitorReadsIt) {
    const std::string longName(70, 'N'), longHost(60, 'h'), longCommunity(40, 'c');
    struct Case {
        const char* what;
        Args arguments;
        std::string name, host, community;
        uint32_t port;
    } cases[] = {
        {"defaults", {"Create", "IP_1", "Standard TCP/IP Port", "", "10.0.0.1", "", "", ""}, "IP_1", "10.0.0.1",
         "public", 9100},
        {"cuts", {"Create", longName, "Standard TCP/IP Port", "", longHost, "", longCommunity, "9101"},
         longName.substr(0, 63), longHost.substr(0, 48), longCommunity.substr(0, 32), 9101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> b = PortAction(c.arguments).addPortInput();
        ASSERT_EQ(b.size(), 964u);
        EXPECT_EQ(Units(b, 0, 64), U(c.name));
        EXPECT_EQ(Dword(b, 128), 1u);    // dwVersion
        EXPECT_EQ(Dword(b, 132), 1u);    // dwProtocol: raw TCP
        EXPECT_EQ(Dword(b, 136), 964u);  // cbSize
        EXPECT_EQ(Dword(b, 140), 0u);    // dwReserved
        EXPECT_EQ(Units(b, 144, 49), U(c.host));
        EXPECT_EQ(Units(b, 242, 33), U(c.community));
        EXPECT_EQ(Dword(b, 308), 0u);  // dwDoubleSpool
        EXPECT_EQ(Units(b, 312, 33), u"");
        EXPECT_EQ(Units(b, 378, 16), u"");
        EXPECT_EQ(std::vector<BYTE>(b.begin() + 410, b.begin() + 950), std::vector<BYTE>(540, 0));
        EXPECT_EQ(Dword(b, 952), c.port);
        EXPECT_EQ(Dword(b, 956), 1u);  // dwSNMPEnabled
        EXPECT_EQ(Dword(b, 960), 1u);  // dwSNMPDevIndex
        // Each text field keeps its zero.
        EXPECT_EQ(b[126] | b[127], 0);
        EXPECT_EQ(b[240] | b[241], 0);
    }
}

TEST(PortRecords, LocalPortGetsTheNameAloneAndDeleteItsRecord) {
    const std::vector<BYTE> local = PortAction({"Create", "LPT7:", "local port"}).addPortInput();
    ASSERT_EQ(local.size(), 2u * 5 + 2);
    EXPECT_EQ(Units(local, 0, 6), u"LPT7:");
    EXPECT_EQ(local[10] | local[11], 0);

    const std::string longName(70, 'Q');
    const std::vector<BYTE> del = PortAction({"Delete", longName, "Standard TCP/IP Port"}).deletePortInput();
    ASSERT_EQ(del.size(), 236u);
    EXPECT_EQ(Units(del, 0, 64), U(longName.substr(0, 63)));
    EXPECT_EQ(std::vector<BYTE>(del.begin() + 128, del.begin() + 226), std::vector<BYTE>(98, 0));
    EXPECT_EQ(Dword(del, 228), 1u);
    EXPECT_EQ(Dword(del, 232), 0u);
}

TEST(PortRecords, CopyToWideBufferCutsToLeaveItsZero) {
    WCHAR field[4];
    std::memset(field, 0xFF, sizeof field);
    CopyToWideBuffer(field, "ABCDEF", 4);
    EXPECT_EQ(std::u16string(field), u"ABC");
    CopyToWideBuffer(field, "", 4);
    EXPECT_EQ(field[0], 0);
}

TEST(PortRecords, EqualityIgnoresCaseAndTheSkipFlag) {
    PortAction base({"Create", "IP_1", "Standard TCP/IP Port", "x", "host", "0", "", ""});
    PortAction same({"create", "ip_1", "standard tcp/ip port", "X", "HOST", "1", "PUBLIC", "9100"});
    PortAction otherPort({"Create", "IP_1", "Standard TCP/IP Port", "x", "host", "0", "", "9101"});
    PortAction otherOperation({"Delete", "IP_1", "Standard TCP/IP Port", "x", "host", "0", "", ""});
    MonitorAction monitor({"Delete", "IP_1"});
    EXPECT_TRUE(base.IsEqual(&same));
    EXPECT_FALSE(base.IsEqual(&otherPort));
    EXPECT_FALSE(base.IsEqual(&otherOperation));
    EXPECT_FALSE(base.IsEqual(&monitor));
    EXPECT_FALSE(monitor.IsEqual(&monitor));
}

// --- the fake spooler ---

// The log lines of the actions themselves: the enumeration's sizing call
// and the spooler's restart log on every run.
Strings ActionLines(const Strings& lines) {
    Strings out;
    for (const std::string& l : lines)
        if (l.rfind("PortAction::OurEnumPorts: Buffer is too small", 0) != 0 && l.rfind("SpoolerControl::", 0) != 0)
            out.push_back(l);
    return out;
}

const char kLangMonitor[] = "Lang Monitor";

class PortActionTest : public ::testing::Test {
protected:
    explicit PortActionTest(const std::string& os = "XP") : image(os) {
        winshim::testing::SetVirtualClock(true);
        UninstallLog& record = GlobalUninstallLog();
        record.Clear();
        record.SetProductKey("P1");
        DriversIni::GetCatalogue().Clear();
        DriversIni::GetDriverNameCache().clear();
    }
    ~PortActionTest() override {
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetProductKey("");
        DriversIni::GetCatalogue().Clear();
        DriversIni::GetDriverNameCache().clear();
        winshim::testing::SetAddPortDialogAnswer(nullptr);
        winshim::testing::SetVirtualClock(false);
    }

    // Ports of both monitors, a language monitor, drivers of versions 2 and 3
    // with and without it, and printers on the ports.
    void BuildSpooler() {
        versionFolder = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
        driverFolder = SystemPath(SystemPathPrinterDriverDir, false).GetDir();
        ASSERT_FALSE(versionFolder.empty());
        const std::string system = SystemPath(SystemPathSystem, false).GetDir();
        imagefiles::Put(system + "\\langmon.dll", "monitor");
        MONITOR_INFO_2A monitor{const_cast<LPSTR>(kLangMonitor), nullptr, const_cast<LPSTR>("langmon.dll")};
        ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor)));
        // NT 4.0 has no TCP/IP port monitor.
        const bool tcp = MonitorAction::MonitorExists("Standard TCP/IP Port");
        if (tcp) {
            AddTcpPort("IP_10.0.0.5");
            AddTcpPort("IP_10.0.0.6");
        }
        AddDriver("Laser Pro", 3, "");             // the product's, no monitor
        AddDriver("Laser Bidi", 3, kLangMonitor);  // the product's, monitor set
        AddDriver("Laser Other", 3, "Local Port"); // the product's, another monitor
        AddDriver("Laser Old", 2, "");             // the product's, for NT 4.0
        AddDriver("Foreign", 3, "");               // not the product's
        UninstallLog& record = GlobalUninstallLog();
        for (const char* driver : {"Laser Pro", "Laser Bidi", "Laser Other", "Laser Old"})
            record.SetSpecial("DriverListNew", driver, "1");
        AddPrinter("Office", "Laser Pro", tcp ? "IP_10.0.0.6" : "LPT2:");
        AddPrinter("Desk", "Foreign", "LPT1:");
    }

    void AddTcpPort(const std::string& name) { AddPortOf(name, "Standard TCP/IP Port"); }

    // The process's record holds only the component Comp of product P1,
    // entered as this release's installer enters it, or as an earlier
    // release's record holds it (no "OwnItemsListed").
    static void FreshRecord(bool earlierRecord) {
        UninstallLog& record = GlobalUninstallLog();
        record.Clear();
        record.SetProductKey("P1");
        record.SetCurrentComponent("Comp");
        if (!earlierRecord) {
            ASSERT_TRUE(record.SetSpecial("Comp", UninstallLog::kOwnItemsListed, "1"));
        }
        ASSERT_TRUE(record.AddComponent("Comp", "Install", false));
    }

    void AddPortOf(const std::string& name, const std::string& monitor) {
        winshim::PortDescription port{name, monitor};
        std::string error;
        ASSERT_TRUE(winshim::AddPort(port, error)) << error;
    }

    void AddDriver(const std::string& name, unsigned long version, const std::string& monitor) {
        winshim::DriverDescription d;
        d.name = name;
        d.version = version;
        d.driverFile = name + ".dll";
        d.dataFile = name + ".gpd";
        d.configFile = name + "ui.dll";
        d.dependentFiles = {name + ".ini"};
        d.monitor = monitor;
        std::string error;
        ASSERT_TRUE(winshim::AddPrinterDriver(d, error)) << error;
        const std::string folder = driverFolder + "\\" + std::to_string(version);
        for (const std::string& f : {d.driverFile, d.dataFile, d.configFile, d.dependentFiles[0]})
            imagefiles::Put(folder + "\\" + f, f);
    }

    void AddPrinter(const std::string& name, const std::string& driver, const std::string& port) {
        winshim::PrinterDescription p;
        p.name = name;
        p.driver = driver;
        p.port = port;
        std::string error;
        ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
    }

    std::string MonitorOf(const std::string& driver) {
        for (const winshim::DriverDescription& d : winshim::ListPrinterDrivers())
            if (d.name == driver) return d.monitor;
        return "(no driver)";
    }

    bool HasPort(const std::string& name, const std::string& monitor) {
        for (const winshim::PortDescription& p : winshim::ListPorts())
            if (p.name == name && p.monitor == monitor) return true;
        return false;
    }

    testsupport::MachineImage image;
    LogCapture log;
    std::string versionFolder, driverFolder;
};

// --- Port ---

TEST_F(PortActionTest, CreateFindsThePortOnlyUnderItsOwnMonitor) {
    BuildSpooler();
    RecordingSink sink;
    SinkInstalled installed(&sink);
    const size_t before = log.Lines().size();
    EXPECT_TRUE(PortAction({"Create", "ip_10.0.0.5", "Standard TCP/IP Port"}).Perform());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)), (Strings{"PortAction::addPort: ip_10.0.0.5 already exists."}));
    EXPECT_TRUE(sink.shown.empty());

    // LPT1: is listed under "Local Port": the TCP/IP monitor is asked, and
    // its refusal is shown, yet the set goes on.
    EXPECT_TRUE(PortAction({"Create", "LPT1:", "Standard TCP/IP Port"}).Perform());
    const Strings lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PortAction::add(): Port LPT1: : XcvData succeeded, but status was 183"),
              lines.end());
    EXPECT_EQ(sink.shown.size(), 1u);
}

// A port that the monitor could not make whole (one of its settings not
// written) is not there: the refusal is shown and the action fails, so that
// the install says so; asked again, it makes the port.
TEST_F(PortActionTest, CreateFailsWhenTheMonitorLeftNoPort) {
    RecordingSink sink;
    SinkInstalled installed(&sink);
    PortAction create({"Create", "IP_printer", "Standard TCP/IP Port", "", "printer.example", "", "", ""});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        // The port's key is made, then its first setting fails.
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:2");
        EXPECT_FALSE(create.Perform());
    }
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_FALSE(HasPort("IP_printer", "Standard TCP/IP Port"));
    EXPECT_TRUE(create.Perform());
    EXPECT_TRUE(HasPort("IP_printer", "Standard TCP/IP Port"));
}

TEST_F(PortActionTest, CreateAddsTcpAndLocalPortsThroughTheirMonitors) {
    EXPECT_TRUE(PortAction({"Create", "IP_printer", "Standard TCP/IP Port", "", "printer.example", "", "", ""})
                    .Perform());
    EXPECT_TRUE(PortAction({"Create", "NUL3:", "Local Port"}).Perform());
    EXPECT_TRUE(HasPort("IP_printer", "Standard TCP/IP Port"));
    EXPECT_TRUE(HasPort("NUL3:", "Local Port"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_printer",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    char community[40] = "";
    DWORD size = sizeof community, number = 0, numberSize = sizeof number;
    RegQueryValueExA(key, "SNMP Community", nullptr, nullptr, reinterpret_cast<LPBYTE>(community), &size);
    RegQueryValueExA(key, "PortNumber", nullptr, nullptr, reinterpret_cast<LPBYTE>(&number), &numberSize);
    RegCloseKey(key);
    EXPECT_STREQ(community, "public");
    EXPECT_EQ(number, 9100u);

    EXPECT_TRUE(PortAction({"Delete", "IP_printer", "Standard TCP/IP Port"}).Perform());
    EXPECT_FALSE(HasPort("IP_printer", "Standard TCP/IP Port"));
    // A port that is not there: the monitor's refusal is only logged.
    const size_t before = log.Lines().size();
    EXPECT_TRUE(PortAction({"Delete", "IP_printer", "Standard TCP/IP Port"}).Perform());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"PortAction::delete(): Port IP_printer : XcvData succeeded, but status was 1796"}));
}

TEST_F(PortActionTest, FailuresToReachTheMonitor) {
    RecordingSink sink;
    SinkInstalled installed(&sink);
    const size_t before = log.Lines().size();
    EXPECT_FALSE(PortAction({"Create", "X1", "No Such Monitor"}).Perform());
    EXPECT_FALSE(PortAction({"Delete", "X1", "No Such Monitor"}).Perform());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"PortAction::add(): Port X1: OpenPrinter returned code 1801",
                       "PortAction::delete(): Port X1: OpenPrinter returned code 1801"}));
    EXPECT_EQ(sink.shown.size(), 1u);  // only Create shows it

    // Without the export the action fails quietly.
    winshim::testing::ScopedEntryPointMissing missing("winspool.drv", "XcvDataW");
    EXPECT_FALSE(PortAction({"Create", "NUL4:", "Local Port"}).Perform());
    EXPECT_EQ(sink.shown.size(), 1u);
    EXPECT_FALSE(HasPort("NUL4:", "Local Port"));
}

TEST_F(PortActionTest, CreateWithAddPort) {
    RecordingSink sink;
    SinkInstalled installed(&sink);
    struct Case {
        const char* what;
        Args arguments;
        const char* typed;
        bool result;
        Strings lines;
    } cases[] = {
        {"exists", {"CreateWithAddPort", "lpt1:", "Local Port"}, nullptr, true,
         {"PortAction::usePortApi: lpt1: exists."}},
        {"skipped", {"CreateWithAddPort", "LPT5:", "Local Port", "", "", "1"}, nullptr, true, {}},
        {"cancelled", {"CreateWithAddPort", "LPT5:", "Local Port"}, nullptr, false,
         {"PortAction::useAddPortApi: AddPort failed with code 1223", "\tLPT5: definitely does not exist."}},
        {"typed elsewhere", {"CreateWithAddPort", "LPT5:", "Local Port"}, "LPT6:", true,
         {"PortAction::useAddPortApi: AddPort successfully called.  (Port: LPT5:)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        winshim::testing::SetAddPortDialogAnswer(c.typed);
        const size_t before = log.Lines().size();
        const size_t shown = sink.shown.size();
        EXPECT_EQ(PortAction(c.arguments).Perform(), c.result);
        EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)), c.lines);
        EXPECT_EQ(sink.shown.size(), shown + (c.result ? 0 : 1));
    }
    EXPECT_FALSE(HasPort("LPT5:", "Local Port"));
    EXPECT_TRUE(HasPort("LPT6:", "Local Port"));
}

TEST_F(PortActionTest, AnUnknownOperationFails) {
    const size_t before = log.Lines().size();
    PortAction action({"Frob", "LPT1:", "Local Port"});
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)), (Strings{"PortAction::ctor: Invalid action type: Frob"}));
    EXPECT_FALSE(action.Perform());
}

TEST_F(PortActionTest, TheErrorBoxTakesTheTranslationAsText) {
    RecordingSink sink;
    SinkInstalled installed(&sink);
    const std::string system = GetSystemErrorText(5);
    struct Case {
        const char* translation;
        const char* port;
        std::string shown;
    } cases[] = {
        // A printf format would write through "%n"; here it is only text.
        {"The port could not be made: %n", "LPT1:", "The port could not be made: %n\n" + system + " (5)"},
        {"Port %s failed.", "LPT1:", "Port LPT1: failed.\n" + system + " (5)"},
        {"Port %s failed.", "%d%s", "Port %d%s failed.\n" + system + " (5)"},
        {"No placeholder", "LPT1:", "No placeholder\n" + system + " (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        imagefiles::Put("C:\\nls\\en.nls", std::string("[Global]\r\nERROR_TITLE=Setup error\r\n[Errors]\r\nPortFailed=") +
                                               c.translation + "\r\n");
        NlsFile::LoadFile("C:\\nls\\en.nls", "en");
        sink.shown.clear();
        ShowPortError(5, c.port);
        EXPECT_EQ(sink.shown, (Strings{"Setup error|" + c.shown}));
    }
    GlobalGuiTransfer = nullptr;
    ShowPortError(5, "LPT1:");  // no sink: nothing to show, nothing breaks
}

// --- Monitor ---

TEST_F(PortActionTest, MonitorCreate) {
    BuildSpooler();
    EXPECT_TRUE(MonitorAction({"Create", kLangMonitor, "missing.dll"}).Perform());  // there already
    EXPECT_FALSE(MonitorAction::MonitorExists("lang monitor"));                       // exact name only
    const size_t before = log.Lines().size();
    EXPECT_FALSE(MonitorAction({"Create", "Second Monitor", "missing.dll"}).Perform());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"MonitorAction::Perform: Call to AddMonitor failed. Error Code: 126"}));
    EXPECT_TRUE(MonitorAction({"Create", "Second Monitor", "langmon.dll", ""}).Perform());
    MonitorAction second({"Delete", "Second Monitor"});
    EXPECT_TRUE(second.monitorExists());
    EXPECT_EQ(second.weight, 5);
}

// A Create lists the monitor that it made, ahead of making it, and no
// monitor that was there: but for one that another product lists (the
// vendor's products share it), which it lists too. A Create whose monitor
// was not made lists nothing.
TEST_F(PortActionTest, AMonitorCreateListsTheMonitorItMade) {
    BuildSpooler();
    UninstallLog& record = GlobalUninstallLog();
    record.SetCurrentComponent("Comp");
    ASSERT_TRUE(record.AddComponent("Comp", "Install", false));
    EXPECT_TRUE(MonitorAction({"Create", kLangMonitor, "langmon.dll"}).Perform());
    EXPECT_FALSE(MonitorAction({"Create", "Failing Monitor", "missing.dll"}).Perform());
    EXPECT_TRUE(MonitorAction({"Create", "Kappa Monitor", "langmon.dll"}).Perform());
    record.SetProductKey("P2");
    record.SetCurrentComponent("Other");
    ASSERT_TRUE(record.AddComponent("Other", "Install", false));
    EXPECT_TRUE(MonitorAction({"Create", "Kappa Monitor", "langmon.dll"}).Perform());
    EXPECT_TRUE(MonitorAction({"Create", kLangMonitor, "langmon.dll"}).Perform());
    const auto listed = [&](const char* component) {
        CStdStringList items;
        record.GetItems(UninstallLog::ItemMonitor, component, items);
        return Strings(items.begin(), items.end());
    };
    EXPECT_EQ(listed("Other"), Strings{"Kappa Monitor"});
    record.SetProductKey("P1");
    EXPECT_EQ(listed("Comp"), Strings{"Kappa Monitor"});
    EXPECT_EQ(record.getSection(UninstallLog::ItemMonitor, "Comp"), "Comp_Monitor,P1");
}

// Once the product's record tells its own (a component of this release),
// a Monitor Delete takes only the product's listed ports, and the monitor
// only while it is the product's alone and no port of another stays on it;
// what it leaves is logged and no failure. A record of an earlier release
// takes the monitor and its ports as before.
TEST_F(PortActionTest, AMonitorDeleteTakesOnlyTheProductsMonitorAndPorts) {
    BuildSpooler();
    const struct {
        const char* name;
        bool earlierRecord;
        bool othersPort;     // a port of the user's on the monitor
        bool otherProduct;   // another product lists the monitor too
        bool monitorGoes;
    } cases[] = {
        {"alone", false, false, false, true},
        {"with the user's port", false, true, false, false},
        {"shared with another product", false, false, true, false},
        {"of an earlier release", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallLog& record = GlobalUninstallLog();
        ASSERT_NO_FATAL_FAILURE(FreshRecord(c.earlierRecord));
        if (c.earlierRecord) {
            MONITOR_INFO_2A info{const_cast<LPSTR>("Kappa Monitor"), nullptr, const_cast<LPSTR>("langmon.dll")};
            ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
            AddPortOf("KAPPA1:", "Kappa Monitor");
        } else {
            ASSERT_TRUE(MonitorAction({"Create", "Kappa Monitor", "langmon.dll"}).Perform());
            AddPortOf("KAPPA1:", "Kappa Monitor");
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemPort, "Comp", "KAPPA1:"));
        }
        if (c.othersPort) AddPortOf("USER1:", "Kappa Monitor");
        if (c.otherProduct) {
            record.SetProductKey("P2");
            ASSERT_TRUE(record.AddComponent("Other", "Install", false));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemMonitor, "Other", "Kappa Monitor"));
            record.SetProductKey("P1");
        }
        MonitorAction remove({"Delete", "Kappa Monitor"});
        EXPECT_TRUE(remove.Perform());
        EXPECT_FALSE(remove.StopOnFailure());
        EXPECT_FALSE(HasPort("KAPPA1:", "Kappa Monitor"));
        EXPECT_EQ(HasPort("USER1:", "Kappa Monitor"), c.othersPort && !c.monitorGoes);
        EXPECT_EQ(MonitorAction::MonitorExists("Kappa Monitor"), !c.monitorGoes);
        if (MonitorAction::MonitorExists("Kappa Monitor")) {
            char name[] = "Kappa Monitor";
            for (const char* port : {"USER1:", "KAPPA1:"}) {
                CStdString text = port;
                DeletePortA(nullptr, nullptr, &text[0]);
            }
            ASSERT_TRUE(DeleteMonitorA(nullptr, nullptr, name));
        }
    }
}

TEST_F(PortActionTest, MonitorDeleteKeepsWhatAPrinterUses) {
    BuildSpooler();
    // IP_10.0.0.6 has a printer: it, every later port and the monitor stay,
    // and the set still hears of success.
    MonitorAction tcp({"Delete", "Standard TCP/IP Port"});
    EXPECT_TRUE(tcp.Perform());
    EXPECT_FALSE(HasPort("IP_10.0.0.5", "Standard TCP/IP Port"));
    EXPECT_TRUE(HasPort("IP_10.0.0.6", "Standard TCP/IP Port"));
    EXPECT_TRUE(tcp.monitorExists());
    EXPECT_FALSE(tcp.deletePortMonitor());

    // A monitor without ports goes; one that is already gone counts as removed.
    MonitorAction lang({"Delete", kLangMonitor});
    EXPECT_TRUE(lang.deletePortMonitor());
    EXPECT_FALSE(lang.monitorExists());
    const size_t before = log.Lines().size();
    EXPECT_TRUE(lang.deletePortMonitor());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)), Strings{});
}

// The number of the first change that a Delete of the monitor makes to its
// key, counted from the action's start; 0 when it makes none.
unsigned long long MonitorKeyChange(const std::string& monitor) {
    if (!winshim::testing::ClearCountedChanges(winshim::ImageRoot())) return 0;
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        MonitorAction({"Delete", monitor.c_str()}).Perform();
    }
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (change.kind == "registry" && change.what.find("Monitors\\" + monitor) != std::string::npos)
            return change.number;
    return 0;
}

// The product's monitor that a Delete leaves registered (its deletion could
// not be written; a printer holds one of its ports) fails the set, so that
// its component stays listed with the monitor's library; a run again deletes
// it, and one already gone is no failure.
TEST_F(PortActionTest, AMonitorDeleteThatLeavesTheMonitorFailsItsSet) {
    BuildSpooler();
    // Monitors like the product's: the first deleted makes what every
    // Delete makes once (the spooler's state keys, the log), the second with
    // the writes counted; the same Delete of the product's then makes its
    // key's change at that number.
    for (const char* name : {"First Monitor", "Other Monitor"}) {
        MONITOR_INFO_2A other{const_cast<LPSTR>(name), nullptr, const_cast<LPSTR>("langmon.dll")};
        ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&other)));
    }
    ASSERT_TRUE(MonitorAction({"Delete", "First Monitor"}).Perform());
    const unsigned long long point = MonitorKeyChange("Other Monitor");
    ASSERT_NE(point, 0u);
    ASSERT_FALSE(MonitorAction::MonitorExists("Other Monitor"));

    MonitorAction lang({"Delete", kLangMonitor});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(point)).c_str());
        EXPECT_FALSE(lang.Perform());
    }
    EXPECT_TRUE(lang.StopOnFailure());
    EXPECT_TRUE(lang.monitorExists());
    const Strings lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "MonitorAction::deletePortMonitor: DeleteMonitor of Lang Monitor failed with code 1013"),
              lines.end());

    // A printer on one of its ports keeps it too.
    AddPortOf("LANG1:", kLangMonitor);
    AddPrinter("Label", "Laser Pro", "LANG1:");
    EXPECT_FALSE(lang.Perform());
    EXPECT_TRUE(lang.StopOnFailure());
    EXPECT_TRUE(lang.monitorExists());

    HANDLE label = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Label"), &label, &all));
    ASSERT_TRUE(DeletePrinter(label));
    ClosePrinter(label);
    EXPECT_TRUE(lang.Perform());
    EXPECT_FALSE(lang.StopOnFailure());
    EXPECT_FALSE(lang.monitorExists());
    EXPECT_TRUE(lang.Perform());
    EXPECT_FALSE(lang.StopOnFailure());
}

bool PrinterPaused(const std::string& printer) {
    for (const winshim::PrinterDescription& p : winshim::ListPrinters())
        if (p.name == printer) return (p.status & PRINTER_STATUS_PAUSED) != 0;
    return false;
}

// A removal's Delete pauses the printers that were not paused, each written
// down before it is paused. One failing write at the resume fails the Delete
// (its component stays with the monitor), the printer stays paused and
// listed; the Delete run again resumes it, and never the printer that the
// user paused.
TEST_F(PortActionTest, AMonitorDeleteResumesWhatItPausedAlsoInARunAgain) {
    BuildSpooler();
    for (const char* name : {"First Monitor", "Other Monitor"}) {
        MONITOR_INFO_2A other{const_cast<LPSTR>(name), nullptr, const_cast<LPSTR>("langmon.dll")};
        ASSERT_TRUE(AddMonitorA(nullptr, 2, reinterpret_cast<LPBYTE>(&other)));
    }
    HANDLE desk = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Desk"), &desk, &all));
    ASSERT_TRUE(SetPrinterA(desk, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ClosePrinter(desk);

    RemovalHolds::Lines lines("DRIVER");
    // A Delete like the product's makes what every Delete makes once; the
    // next, counted, tells the number of its resume of Office.
    ASSERT_TRUE(MonitorAction({"Delete", "First Monitor"}).Perform());
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        ASSERT_TRUE(MonitorAction({"Delete", "Other Monitor"}).Perform());
    }
    unsigned long long resume = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (change.kind == "registry" && change.what.find("Printers\\Office") != std::string::npos &&
            change.what.find("Status") != std::string::npos)
            resume = change.number;
    ASSERT_NE(resume, 0u);
    EXPECT_FALSE(PrinterPaused("Office"));
    EXPECT_TRUE(PrinterPaused("Desk"));

    MonitorAction lang({"Delete", kLangMonitor});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(resume)).c_str());
        EXPECT_FALSE(lang.Perform());
    }
    EXPECT_TRUE(lang.StopOnFailure());
    EXPECT_TRUE(lang.monitorExists());
    EXPECT_TRUE(PrinterPaused("Office"));
    EXPECT_TRUE(PrinterPaused("Desk"));
    EXPECT_EQ(RemovalHolds::Paused(), std::vector<CStdString>{"Office"});

    MonitorAction again({"Delete", kLangMonitor});
    EXPECT_TRUE(again.Perform());
    EXPECT_FALSE(again.monitorExists());
    EXPECT_FALSE(PrinterPaused("Office"));
    EXPECT_TRUE(PrinterPaused("Desk"));
    EXPECT_EQ(RemovalHolds::Paused(), std::vector<CStdString>{});
}

// Windows' monitors and ports stay; a port the package added to them goes.
TEST_F(PortActionTest, WindowsOwnMonitorsAndPortsStay) {
    BuildSpooler();
    Registry registry;
    ASSERT_TRUE(registry.CreateKey("HKLM",
                                   "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\ACME1:", true));
    ASSERT_TRUE(HasPort("ACME1:", "Local Port"));
    EXPECT_TRUE(MonitorAction({"Delete", "Local Port"}).Perform());
    EXPECT_TRUE(MonitorAction::MonitorExists("Local Port"));
    for (const char* port : {"LPT1:", "LPT2:", "COM1:", "FILE:"}) EXPECT_TRUE(HasPort(port, "Local Port")) << port;
    EXPECT_FALSE(HasPort("ACME1:", "Local Port"));
    const auto logged = [&](const std::string& line) {
        const Strings lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(logged("MonitorAction::deletePortMonitor: not deleting monitor Local Port:"));

    // The TCP/IP monitor's package ports go once no printer holds them; the monitor stays.
    HANDLE office = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Office"), &office, &all));
    ASSERT_TRUE(DeletePrinter(office));
    ClosePrinter(office);
    EXPECT_TRUE(MonitorAction({"Delete", "Standard TCP/IP Port"}).Perform());
    EXPECT_FALSE(HasPort("IP_10.0.0.5", "Standard TCP/IP Port"));
    EXPECT_FALSE(HasPort("IP_10.0.0.6", "Standard TCP/IP Port"));
    EXPECT_TRUE(MonitorAction::MonitorExists("Standard TCP/IP Port"));

    const struct {
        const char* port;
        bool windows;
    } ports[] = {{"LPT1:", true}, {"com1:", true}, {"FILE:", true}};
    for (const auto& c : ports) {
        SCOPED_TRACE(c.port);
        EXPECT_FALSE(PortAction(Args({"Delete", c.port, "Local Port"})).Perform());
        EXPECT_TRUE(logged(std::string("PortAction::deletePort: not deleting port ") + c.port + ":"));
    }
    for (const char* port : {"LPT1:", "COM1:", "FILE:"}) EXPECT_TRUE(HasPort(port, "Local Port")) << port;
}

TEST_F(PortActionTest, AssociateAndDisassociate) {
    BuildSpooler();
    // Drivers that need no re-adding lose a file: a re-add would fail on it.
    DeleteFileA((driverFolder + "\\3\\Laser Bidi.ini").c_str());
    DeleteFileA((driverFolder + "\\3\\Laser Other.ini").c_str());
    size_t before = log.Lines().size();
    // "Laser Other" cannot be re-added: the action fails, the others are
    // updated all the same.
    EXPECT_FALSE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"UpdatePrinterDriver: not updating alt driver Laser Old (version 2): wrong OS",
                       "DriverComponent::UpdatePrinterDriver: dependent file not found: " + driverFolder +
                           "\\3\\Laser Other.ini"}));
    EXPECT_EQ(MonitorOf("Laser Pro"), kLangMonitor);
    EXPECT_EQ(MonitorOf("Laser Bidi"), kLangMonitor);
    EXPECT_EQ(MonitorOf("Foreign"), "");
    EXPECT_EQ(MonitorOf("Laser Old"), "");
    // The files were staged in the printer-driver folder; the spooler took
    // them into the version folder, and none stays staged.
    EXPECT_TRUE(imagefiles::Exists(driverFolder + "\\3\\Laser Pro.ini"));
    for (const std::string& name : imagefiles::FolderNames(driverFolder))
        EXPECT_EQ(name.find('.'), std::string::npos) << name << " stays staged";
    // Printers of product drivers talk both ways now.
    for (const winshim::PrinterDescription& p : winshim::ListPrinters())
        EXPECT_EQ((p.attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0, p.name == "Office") << p.name;

    // Disassociate clears only this monitor; "Laser Other" names another one.
    before = log.Lines().size();
    EXPECT_FALSE(MonitorAction({"Disassociate", kLangMonitor, "1"}).Perform());
    EXPECT_EQ(MonitorOf("Laser Pro"), "");
    EXPECT_EQ(MonitorOf("Laser Other"), "Local Port");
    // "Laser Bidi" lacks its file: its re-add fails, and so does the action.
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"DriverComponent::UpdatePrinterDriver: dependent file not found: " + driverFolder +
                       "\\3\\Laser Bidi.ini"}));
}

// A re-add whose walk stops at a missing file (here the driver file, the
// last it copies): the copies it made in the printer-driver folder were
// listed in the record before the first was made, and are taken back (and
// so no longer listed); a file of a copy's name that was there before is
// not the product's and is neither copied over nor taken. The action fails.
TEST_F(PortActionTest, AReAddThatStopsTakesBackTheCopiesItListedAheadAndFails) {
    BuildSpooler();
    UninstallLog& record = GlobalUninstallLog();
    record.Clear();
    record.SetSpecial("DriverListNew", "Laser Other", "1");
    record.SetCurrentComponent("Comp");
    record.SetJournal(true);
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    ASSERT_TRUE(DeleteFileA((versionFolder + "\\Laser Other.dll").c_str()));
    const std::string before = driverFolder + "\\Laser Other.gpd";
    imagefiles::Put(before, "someone's");
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_FALSE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    }
    const Strings lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "DriverComponent::UpdatePrinterDriver: dependent file not found: " + versionFolder +
                            "\\Laser Other.dll"),
              lines.end());
    EXPECT_EQ(MonitorOf("Laser Other"), "Local Port");
    EXPECT_EQ(imagefiles::FolderNames(driverFolder), (Strings{"2", "3", "Laser Other.gpd"}));
    EXPECT_EQ(imagefiles::Get(before), "someone's");
    CStdStringList files;
    record.GetItems(UninstallLog::ItemFile, "Comp", files);
    EXPECT_TRUE(files.empty()) << testing::PrintToString(Strings(files.begin(), files.end()));

    // The journal named the copies before the first of them was made, and
    // what became of them after the last was taken back.
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    unsigned long long firstJournal = 0, lastJournal = 0, firstCopy = 0, lastCopy = 0;
    size_t copies = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
        const std::string what = upper(change.what);
        if (what.find(upper(journal)) != std::string::npos) {
            if (!firstJournal) firstJournal = change.number;
            lastJournal = change.number;
        }
        if (what.find(upper(driverFolder + "\\Laser Other.")) == 0) {
            if (!firstCopy) firstCopy = change.number;
            lastCopy = change.number;
            if (change.kind == "create" || change.kind == "rename") ++copies;
        }
    }
    EXPECT_GT(copies, 0u);
    EXPECT_NE(firstJournal, 0u);
    EXPECT_LT(firstJournal, firstCopy);
    EXPECT_GT(lastJournal, lastCopy);
    record.SetJournal(false);
    DeleteFileA(journal.c_str());
}

// A spooler without drivers has nothing to associate: done. A printer of a
// product driver that cannot be given bidirectional communication (its
// write failing) fails the Associate.
TEST_F(PortActionTest, AssociateWithoutDriversIsDoneAndAPrinterLeftWithoutBidiFailsIt) {
    EXPECT_TRUE(MonitorAction({"Associate", "Local Port", "1"}).Perform());
    EXPECT_TRUE(MonitorAction({"Disassociate", "Local Port", "1"}).Perform());

    BuildSpooler();
    ASSERT_TRUE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    // Again, every driver names the monitor: only the printer is written.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    GetDebugLog().SetFileName("");
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_TRUE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    }
    unsigned long long write = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (!write && change.kind == "registry") write = change.number;
    ASSERT_NE(write, 0u);
    GetDebugLog().SetFileName("C:\\logs\\test.log");
    const size_t before = log.Lines().size();
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(write)).c_str());
        EXPECT_FALSE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    }
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"UpdatePrinterDriver: not updating alt driver Laser Old (version 2): wrong OS",
                       "MonitorAction::checkBidi: SetPrinter of printer Office failed with code 1013"}));
}

TEST_F(PortActionTest, AssociateAsksTheRecordAtTheActionsLevel) {
    BuildSpooler();
    // Level 0 asks the old list, which lists nothing.
    EXPECT_TRUE(MonitorAction({"Associate", kLangMonitor, "0"}).Perform());
    EXPECT_EQ(MonitorOf("Laser Pro"), "");
    EXPECT_TRUE(MonitorAction({"Frob", kLangMonitor, "1"}).Perform());
    EXPECT_EQ(MonitorOf("Laser Pro"), "");
}

TEST_F(PortActionTest, UpdatePrinterDriverFailures) {
    BuildSpooler();
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrinterDriversA(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count));
    auto* drivers = reinterpret_cast<DRIVER_INFO_3A*>(buffer.data());
    DRIVER_INFO_3A* pro = nullptr;
    for (DWORD i = 0; i < count; ++i)
        if (std::string(drivers[i].pName) == "Laser Pro") pro = &drivers[i];
    ASSERT_TRUE(pro);
    std::vector<PathObject> files;
    DriverComponent::collectDriverFiles(files, reinterpret_cast<BYTE*>(pro), 3);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].GetFullPath(), versionFolder + "\\Laser Pro.ini");

    char unknownMonitor[] = "No Such Monitor";
    pro->pMonitorName = unknownMonitor;
    const size_t before = log.Lines().size();
    EXPECT_FALSE(DriverComponent::UpdatePrinterDriver(reinterpret_cast<BYTE*>(pro), 3));
    EXPECT_EQ(ActionLines(LinesAfter(log.Lines(), before)),
              (Strings{"DriverComponent::UpdatePrinterDriver: AddPrinterDriver failed with code 3000",
                       "\tDriver name: Laser Pro"}));
}

class VistaPortActionTest : public PortActionTest {
protected:
    VistaPortActionTest() : PortActionTest("Vista") {}
};

TEST_F(VistaPortActionTest, UpdatePrinterDriverUsesTheStrictUpgradeWhereItIsExported) {
    BuildSpooler();
    size_t before = log.Lines().size();
    EXPECT_TRUE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    EXPECT_EQ(MonitorOf("Laser Pro"), kLangMonitor);
    const Strings lines = ActionLines(LinesAfter(log.Lines(), before));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "DriverComponent::UpdatePrinterDriver: AddPrinterDriverEx succeded for Driver name: Laser Pro"),
              lines.end());

    // Without the export the driver is passed by as done.
    winshim::testing::ScopedEntryPointMissing missing("winspool.drv", "AddPrinterDriverExA");
    EXPECT_TRUE(MonitorAction({"Disassociate", kLangMonitor, "1"}).Perform());
    EXPECT_EQ(MonitorOf("Laser Pro"), kLangMonitor);
}

class Nt4PortActionTest : public PortActionTest {
protected:
    Nt4PortActionTest() : PortActionTest("NT4") {}
};

TEST_F(Nt4PortActionTest, AssociateReAddsTheKernelModeDriversAtLevel3) {
    BuildSpooler();
    const size_t before = log.Lines().size();
    EXPECT_TRUE(MonitorAction({"Associate", kLangMonitor, "1"}).Perform());
    const Strings lines = ActionLines(LinesAfter(log.Lines(), before));
    EXPECT_EQ(MonitorOf("Laser Old"), kLangMonitor);
    EXPECT_EQ(MonitorOf("Laser Pro"), "");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "UpdatePrinterDriver: not updating alt driver Laser Pro (version 3): wrong OS"),
              lines.end());
    // Staged first, then taken into the version folder by the spooler.
    EXPECT_TRUE(imagefiles::Exists(driverFolder + "\\2\\Laser Old.ini"));
    EXPECT_FALSE(imagefiles::Exists(driverFolder + "\\Laser Old.ini"));
}

// --- the product's drivers ---

TEST_F(PortActionTest, HasDriverListReadsTheListsOfItsMode) {
    UninstallLog& record = GlobalUninstallLog();
    record.SetSpecial("DriverListNew", "New Driver", "1");
    record.SetSpecial("DriverList", "Old Driver", "2");
    record.SetSpecial("DriverListNew", "Zero Driver", "0");
    record.SetSpecial("DriverList", "Zero Driver", "0");
    struct Case {
        const char* driver;
        int mode;
        bool listed;
    } cases[] = {
        {"New Driver", 1, true},   {"New Driver", 0, false},  {"New Driver", -1, true},
        {"Old Driver", 1, false},  {"Old Driver", 0, true},   {"Old Driver", -1, true},
        {"Zero Driver", -1, false}, {"Missing", -1, false},   {"New Driver", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasDriverList(c.driver, record, c.mode), c.listed) << c.driver << " " << c.mode;
}

TEST_F(PortActionTest, IsProductPrinterDriverOverItsThreeRules) {
    GlobalUninstallLog().SetSpecial("DriverListNew", "Listed", "1");
    imagefiles::Put("C:\\pkg\\Drivers.ini", "[Printer]\nA=Catalogued Model\n[Catalogued Model]\nStreams=PCL\n"
                                            "PCLName=Catalogued\n");
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    const std::string media = SystemPath(SystemPathMediaRoot, false).GetDir();
    ASSERT_FALSE(media.empty());
    imagefiles::Put(media + "\\Install\\Config\\DriverUnst.ini",
                    "[Printer]\nA=Net Model\nB=Local Model\nC=Plain Model\n"
                    "[Net Model]\nStreams=PS\nPSName=Net Driver\nNWLevel=1\n"
                    "[Local Model]\nStreams=PS\nPSName=Local Driver\nNWLevel=0\n"
                    "[Plain Model]\nStreams=PS\nPSName=Plain Driver\n");
    struct Case {
        const char* driver;
        int level;
        bool catalogue;
        bool product;
    } cases[] = {
        {"Listed", 1, false, true},          // the record's list
        {"Listed", 0, false, false},         // ... not the old one
        {"Catalogued", 1, true, true},       // the catalogue, when asked
        {"Catalogued", 1, false, false},
        {"Net Driver", 1, false, true},      // DriverUnst.ini at its level
        {"Net Driver", 0, false, false},
        {"Local Driver", -1, false, true},   // level 0 stands for any
        {"Local Driver", 1, false, false},
        {"Plain Driver", -1, false, true},   // no level reads as -1
        {"Plain Driver", 0, false, false},
        {"Stranger", -1, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProductPrinterDriver(c.driver, c.level, c.catalogue), c.product)
            << c.driver << " " << c.level << " " << c.catalogue;
}

// --- the product's ports in the install record ---

// The ports that the running component's Create made are listed, ahead of
// their making; one that was there (under any monitor) or that was not
// made is not.
TEST_F(PortActionTest, ACreateListsOnlyThePortItMade) {
    BuildSpooler();
    GlobalUninstallLog().SetCurrentComponent("Comp");
    const auto listed = [] {
        CStdStringList items;
        GlobalUninstallLog().GetItems(UninstallLog::ItemPort, "Comp", items);
        return Strings(items.begin(), items.end());
    };
    EXPECT_TRUE(PortAction({"Create", "IP_New", "Standard TCP/IP Port", "", "10.0.0.9"}).Perform());
    EXPECT_TRUE(PortAction({"Create", "ip_10.0.0.5", "Standard TCP/IP Port"}).Perform());
    EXPECT_TRUE(PortAction({"Create", "LPT1:", "Standard TCP/IP Port"}).Perform());
    PortAction unwritten({"Create", "IP_Unwritten", "Standard TCP/IP Port", "", "10.0.0.8"});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:2");
        EXPECT_FALSE(unwritten.Perform());
    }
    const struct {
        const char* typed;
        const char* port;
    } dialogs[] = {{"LPT6:", "LPT5:"}, {"LPT7:", "LPT7:"}, {nullptr, "LPT8:"}};
    for (const auto& d : dialogs) {
        winshim::testing::SetAddPortDialogAnswer(d.typed);
        PortAction({"CreateWithAddPort", d.port, "Local Port"}).Perform();
    }
    EXPECT_EQ(listed(), (Strings{"IP_New", "LPT7:"}));
    EXPECT_TRUE(HasPort("IP_New", "Standard TCP/IP Port"));
    EXPECT_FALSE(HasPort("IP_Unwritten", "Standard TCP/IP Port"));
    EXPECT_EQ(GlobalUninstallLog().getSection(UninstallLog::ItemPort, "Comp"), "Comp_Port,P1");
}

// A Delete takes only a port that the product's record lists, once the
// record tells its ports from others' (a component of this release holds
// "OwnItemsListed" from its entry on): one that was there before the
// install, another vendor's or the user's stays as it is, also with the
// user's printer on it, and never keeps the removal. A record of an
// earlier release, which lists no ports, deletes as it always did.
TEST_F(PortActionTest, ADeleteTakesOnlyAPortThatTheProductsRecordLists) {
    BuildSpooler();
    const struct {
        const char* name;
        bool listed;         // the product's Create made it
        bool earlierRecord;  // no port listed and no mark
        bool printed;        // a printer of the user's prints to it
        bool deleted;
    } cases[] = {
        {"IP_Own", true, false, false, true},
        {"IP_WasThere", false, false, false, false},
        {"IP_UsersPrinter", false, false, true, false},
        {"IP_OldRelease", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallLog& record = GlobalUninstallLog();
        ASSERT_NO_FATAL_FAILURE(FreshRecord(c.earlierRecord));
        if (c.listed) {
            EXPECT_TRUE(PortAction({"Create", c.name, "Standard TCP/IP Port", "", "10.0.0.9"}).Perform());
        } else {
            AddTcpPort(c.name);
        }
        if (c.printed) AddPrinter(std::string("Printer on ") + c.name, "Foreign", c.name);
        EXPECT_EQ(record.ProductListsPorts(), !c.earlierRecord);
        PortAction remove({"Delete", c.name, "Standard TCP/IP Port"});
        EXPECT_TRUE(remove.Perform());
        EXPECT_FALSE(remove.StopOnFailure());
        EXPECT_EQ(HasPort(c.name, "Standard TCP/IP Port"), !c.deleted);
        if (!c.deleted) {
            const Strings lines = log.Lines();
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                std::string("PortAction::deletePort: not deleting port ") + c.name +
                                    ": the product's install record does not list it; it is left as it is."),
                      lines.end());
        }
    }
}

// A Create over a port of that name under another monitor lists nothing,
// also when it is stopped (killed, in a process of its own) at any change
// before or after the monitor's call: the other vendor's port never enters
// the product's record, so that no removal of the product takes it.
TEST_F(PortActionTest, ACreateStoppedOverAnotherMonitorsPortListsNothing) {
    BuildSpooler();
    AddPortOf("ACME1:", "Local Port");
    UninstallLog& record = GlobalUninstallLog();
    record.SetCurrentComponent("Comp");
    ASSERT_TRUE(record.AddComponent("Comp", "Install", false));
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    for (unsigned k = 1; k <= 8; ++k) {
        SCOPED_TRACE("killed at change " + std::to_string(k));
        ASSERT_GE(testsupport::RunKilledAtChange(k,
                                                 [] {
                                                     GlobalUninstallLog().SetJournal(true);
                                                     PortAction({"Create", "ACME1:", "Standard TCP/IP Port", "",
                                                                 "10.0.0.9"})
                                                         .Perform();
                                                 }),
                  0);
        // What the next run reads: the record with the journal folded in.
        UninstallLog next(0);
        next.SetProductKey("P1");
        EXPECT_FALSE(next.HasItem(UninstallLog::ItemPort, "Comp", "ACME1:"));
        EXPECT_TRUE(HasPort("ACME1:", "Local Port"));
        DeleteFileA(journal.c_str());
        DeleteFileA(UninstallLog::GetRecordPath().GetFullPath().c_str());
    }
}

// A Delete that leaves the product's port (its deletion not written, a
// printer on it) fails its set, naming the printer; a run again deletes it,
// and one gone already is no failure.
TEST_F(PortActionTest, ADeleteThatLeavesThePortFailsItsSet) {
    BuildSpooler();
    AddTcpPort("IP_Acme");
    PortAction remove({"Delete", "IP_Acme", "Standard TCP/IP Port"});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:1");
        EXPECT_FALSE(remove.Perform());
    }
    EXPECT_TRUE(remove.StopOnFailure());
    EXPECT_TRUE(remove.FailureLeavesUndone());
    EXPECT_TRUE(HasPort("IP_Acme", "Standard TCP/IP Port"));
    const auto logged = [&](const std::string& line) {
        const Strings lines = log.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(logged("PortAction::deletePort: the port IP_Acme stays; its component stays with it for a run again."));
    EXPECT_TRUE(remove.Perform());
    EXPECT_FALSE(remove.StopOnFailure());
    EXPECT_FALSE(HasPort("IP_Acme", "Standard TCP/IP Port"));
    EXPECT_TRUE(remove.Perform());
    EXPECT_FALSE(remove.StopOnFailure());

    PortAction printed({"Delete", "IP_10.0.0.6", "Standard TCP/IP Port"});
    EXPECT_FALSE(printed.Perform());
    EXPECT_TRUE(printed.StopOnFailure());
    EXPECT_TRUE(HasPort("IP_10.0.0.6", "Standard TCP/IP Port"));
    EXPECT_TRUE(logged("PortAction::deletePort: the port IP_10.0.0.6 stays: the printer Office prints to it; its "
                       "component stays with it for a run again."));
}

// A monitor that a printer keeps says which port and which printer.
TEST_F(PortActionTest, AMonitorKeptByAPrinterNamesThePortAndThePrinter) {
    BuildSpooler();
    AddPortOf("LANG1:", kLangMonitor);
    AddPrinter("Label", "Laser Pro", "lang1:");
    MonitorAction lang({"Delete", kLangMonitor});
    EXPECT_FALSE(lang.Perform());
    const Strings lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "MonitorAction::deletePortMonitor: the port LANG1: of Lang Monitor stays: the printer Label "
                        "prints to it; the monitor stays with it."),
              lines.end());
}

// A printer's ports may be a list: any of them, in any case, is the port.
TEST(PortRecords, PrinterOnPortReadsEachPortOfAPrinter) {
    char office[] = "Office", pool[] = "Pool", none[] = "None";
    char officePorts[] = "IP_1", poolPorts[] = "LPT2:, lpt3:,IP_2";
    PRINTER_INFO_2A printers[3] = {};
    printers[0].pPrinterName = office;
    printers[0].pPortName = officePorts;
    printers[1].pPrinterName = pool;
    printers[1].pPortName = poolPorts;
    printers[2].pPrinterName = none;
    const struct {
        const char* port;
        const char* printer;
    } cases[] = {{"IP_1", "Office"}, {"ip_1", "Office"}, {"LPT3:", "Pool"}, {"IP_2", "Pool"},
                 {"LPT2:", "Pool"},  {"IP", ""},         {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(PrinterOnPort(printers, 3, c.port), c.printer) << c.port;
}

}  // namespace
