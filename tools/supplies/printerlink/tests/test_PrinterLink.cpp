// The link over the stand-in library: finding the printer behind a port,
// registering, the requests of each protocol level, failures and exceptions.
#include <gtest/gtest.h>

#include <cstring>

#include "InstallLog.h"
#include "PrinterLink.h"
#include "SuppliesImage.h"
#include "win32.h"
#include "winshim/testing.h"

using suppliestest::AnyContains;
using suppliestest::SuppliesImage;

namespace {

// This is the .reg header plus a blank line, with CRLF ends; every text given to ImportReg starts
// with it.
const char kReg[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// Builds one Print\Printers key with Name and Port values; the trailing blank line separates it
// from any key appended after it.
std::string PrinterKeyReg(const std::string& name, const std::string& port) {
    return std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + name +
           "]\r\n\"Name\"=\"" + name + "\"\r\n\"Port\"=\"" + port + "\"\r\n\r\n";
}

// Maps a local device such as "LPT2:" to a remote print share. On failure ASSERT_EQ only returns
// from this helper, so the calling loop goes on.
void Redirect(const char* device, const char* remote) {
    NETRESOURCEA resource;
    std::memset(&resource, 0, sizeof resource);
    resource.dwType = RESOURCETYPE_PRINT;
    resource.lpLocalName = const_cast<LPSTR>(device);
    resource.lpRemoteName = const_cast<LPSTR>(remote);
    ASSERT_EQ(WNetAddConnection2A(&resource, nullptr, nullptr, 0), static_cast<DWORD>(NO_ERROR));
}

// One search scenario: the INI and registry text that set up the image, the printer and port given
// to Connect, the expected result and device id, and substrings that must or must not be in the
// journal. redirect and remote stay null for most cases, which skips both the redirection and its
// removal.
struct SearchCase {
    const char* name;
    const char* os;
    std::string printers;  // statlink.ini
    std::string reg;       // more of the image
    const char* printer;
    const char* port;
    int result;
    uint16_t deviceId;
    std::vector<std::string> calls;    // in the stand-in's journal
    std::vector<std::string> noCalls;  // not in it
    const char* redirect = nullptr;    // "LPT2:" to the remote below
    const char* remote = nullptr;
};

TEST(PrinterLinkSearch, FindsThePrinterBehindEachKindOfPort) {
    // These two records are shared by several cases so that only the port or the registry differs:
    // a printer on LPT1: with port type 2 and device 7, and a share \\srv\queue with device 21 on
    // server srv.
    const std::string laserOnLpt1 = "[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\nSpecific=1\n";
    const std::string sharedOnSrv = "[Printer S]\nName=Shared\nUnc=\\\\srv\\queue\nDeviceId=21\nServer=srv\n";
    // A failing case (result 1) expects device id 0. Because noCalls are substring checks,
    // "QxrEnumSpecific LPT1:" does not match a "QxrEnumSpecificPort 02 LPT1:" line. In "the last
    // printer of a port wins" the port enumeration reports 7 then 8, and the link keeps 8.
    const SearchCase cases[] = {
        {"a file port", "XP", laserOnLpt1, "", "Laser", "FILE:", 1, 0, {}, {"Register"}},
        {"a serial port in any case", "XP", laserOnLpt1, "", "Laser", "com3:", 1, 0, {}, {"Register"}},
        {"a local port by its port type", "XP", laserOnLpt1, "", "Laser", "LPT1:", 0, 7,
         {"QxrRegisterApp -> 0", "QxrEnumSpecificPort 02 LPT1: -> 7"}, {"QxrEnumSpecific LPT1:"}},
        {"the last printer of a port wins", "XP",
         "[Printer A]\nName=a\nDeviceId=7\nPort=LPT1:\nPortTypes=4\n[Printer B]\nName=b\nDeviceId=8\nPort=LPT1:\n"
         "PortTypes=4\n",
         "", "Laser", "LPT1:", 0, 8, {"QxrEnumSpecificPort 04 LPT1: -> 7 8"}, {}},
        {"a printer lacking a capability bit", "XP",
         "[Printer A]\nName=LPT1:\nDeviceId=7\nCapability=2\nPort=LPT1:\nPortTypes=2\n[Printer B]\nName=LPT1:\n"
         "DeviceId=9\nCapability=1\n",
         "", "Laser", "LPT1:", 1, 0, {"QxrUnregisterApp 0"}, {}},
        {"NTLocalBidi asks for the specific search", "XP", laserOnLpt1,
         "[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\Quellmon]\r\n\"NTLocalBidi\"=dword:00000001\r\n\r\n", "Laser",
         "LPT1:", 0, 7, {"QxrEnumSpecific LPT1: -> 7"}, {"QxrEnumSpecificPort"}},
        {"NTLocalBidi other than 1", "XP", laserOnLpt1,
         "[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\Quellmon]\r\n\"NTLocalBidi\"=dword:00000002\r\n\r\n", "Laser",
         "LPT1:", 0, 7, {}, {"QxrEnumSpecific LPT1:"}},
        {"Windows 98 searches specifically", "98", laserOnLpt1, "", "Laser", "LPT1:", 0, 7,
         {"QxrEnumSpecific LPT1: -> 7"}, {}},
        {"a name answered by the library", "XP",
         "[Printer A]\nName=other\nDeviceId=12\nName20=IP_10.0.0.9\n", "", "Laser", "IP_10.0.0.9", 0, 12,
         {"QxrGetPrinterName 12 20 -> IP_10.0.0.9"}, {}},
        {"a UNC port registers with its server", "XP", sharedOnSrv, "", "Shared", "\\\\srv\\queue", 0, 21,
         {"QxrRegisterWithRpcServer srv -> 0", "QxrEnumByUNC 26 \\\\srv\\queue -> 21"}, {"QxrRegisterApp"}},
        {"$NDS is refused and the wide search finds it", "XP", sharedOnSrv, "", "Shared", "\\\\$NDS\\queue", 1, 0,
         {"QxrRegisterApp -> 0", "QxrEnumByUNC 19 \\\\$NDS\\queue -> 21", "QxrEnumPrinters 19"},
         {"QxrRegisterWithRpcServer"}},
        {"a refused server falls back to the wide search", "XP", sharedOnSrv + "[Library]\nRefuseServers=srv\n", "",
         "Shared", "\\\\srv\\queue", 0, 21,
         {"QxrRegisterWithRpcServer srv -> -1", "QxrRegisterApp -> 0", "QxrEnumByUNC 19 \\\\srv\\queue -> 21"}, {}},
        {"a redirected port registers with the server behind it", "XP",
         "[Printer S]\nName=Shared\nUnc=\\\\SRV\\Laser\nDeviceId=30\nServer=SRV\n", "", "Laser", "LPT2:", 0, 30,
         {"QxrRegisterWithRpcServer SRV -> 0", "QxrEnumByUNC 26 \\\\SRV\\Laser -> 30"}, {}, "LPT2:", "\\\\SRV\\Laser"},
        {"a record on a redirected LPT port", "XP",
         "[Printer S]\nName=elsewhere\nDeviceId=31\nServer=SRV\nPortWord=0x20000\n", "", "Laser", "\\\\SRV\\Laser", 0,
         31, {"QxrEnumPrinters 26 -> 31"}, {}, "LPT2:", "\\\\SRV\\Laser"},
        {"a printer connection registers with its server", "XP",
         "[Printer S]\nName=x\nDeviceId=40\nServer=SRV\nPort=IP_1\nPortTypes=2\n", "", "\\\\SRV\\Shared Laser", "IP_1",
         0, 40, {"QxrRegisterWithRpcServer \\\\SRV -> 0", "QxrEnumSpecificPort 02 IP_1 -> 40"}, {"QxrRegisterApp"}},
    };
    for (const SearchCase& c : cases) {
        // Each case gets a fresh image, so one case's journal and registry cannot affect the next.
        SuppliesImage image(c.os);
        image.SetPrinters(c.printers);
        // Every image holds a local printer named Laser on LPT1:, and the case's own registry text
        // follows it.
        std::string reg = std::string(kReg) + PrinterKeyReg("Laser", "LPT1:") + c.reg;
        image.ImportReg(reg);
        // Cases that touch SRV, or that redirect a port, get a network computer SRV with a printer
        // "Shared Laser" on port IP_1. rfind at position 0 is a prefix test on the printer name.
        if (std::string(c.printer).rfind("\\\\SRV", 0) == 0 || c.redirect ||
            std::string(c.port).find("SRV") != std::string::npos) {
            const std::string server = testsupport::AddNetworkComputer(image.root(), "SRV");
            HKEY remote = nullptr;
            ASSERT_EQ(RegConnectRegistryA("\\\\SRV", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
            HKEY key = nullptr;
            RegCreateKeyExA(remote, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Shared Laser", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
            // Five bytes are written: the four characters of IP_1 plus the terminating NUL that a
            // REG_SZ size counts.
            RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>("IP_1"), 5);
            RegCloseKey(key);
            RegCloseKey(remote);
        }
        if (c.redirect) Redirect(c.redirect, c.remote);
        {
            // The inner scope ends the link before the journal is read, so any calls it makes when
            // destroyed are in the journal as well.
            CPrinterLink link;
            EXPECT_EQ(link.Connect(c.printer, c.port), c.result) << c.name;
            EXPECT_EQ(link.Connection().deviceId, c.deviceId) << c.name;
            // flagA and flagB are only checked when Connect found the printer.
            if (c.result == 0) {
                EXPECT_EQ(link.Connection().flagA, 2) << c.name;
                EXPECT_EQ(link.Connection().flagB, 1) << c.name;
            }
        }
        const std::vector<std::string> calls = image.StatlinkCalls();
        for (const std::string& call : c.calls) EXPECT_TRUE(AnyContains(calls, call)) << c.name << ": " << call;
        for (const std::string& call : c.noCalls) EXPECT_FALSE(AnyContains(calls, call)) << c.name << ": " << call;
        // The forced cancel (TRUE) removes the LPT2: mapping so that it does not carry into the
        // next case.
        if (c.redirect) WNetCancelConnection2A(c.redirect, 0, TRUE);
    }
}

// Covers four losses: with no statlink.dll, Connect fails and the tag stays empty. Without
// QxrRegisterApp, Connect also fails. Without QxrEnumSpecificPort, the search still reaches device
// 7. Without QxrSendBidi, Connect succeeds but the link is offline and SendRequest gives
// kLinkNoFunction.
TEST(PrinterLinkSearch, AMissingLibraryOrEntryPointEndsTheStep) {
    {
        SuppliesImage image("XP", false);
        CPrinterLink link;
        EXPECT_EQ(link.Connect("Laser", "LPT1:"), 1);
        CStdString tag;
        link.ReadServiceTag(tag);
        EXPECT_EQ(tag, "");
    }
    SuppliesImage image("XP");
    image.SetPrinters("[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\nLevel=12\n");
    {
        // Each block builds its own link under its own missing entry point, so one block's state
        // does not reach the next.
        winshim::testing::ScopedEntryPointMissing missing("statlink", "QxrRegisterApp");
        CPrinterLink link;
        EXPECT_EQ(link.Connect("Laser", "LPT1:"), 1);
    }
    {
        // Without the port search the enumeration of every printer finds it.
        winshim::testing::ScopedEntryPointMissing missing("statlink", "QxrEnumSpecificPort");
        CPrinterLink link;
        EXPECT_EQ(link.Connect("Laser", "LPT1:"), 0);
        EXPECT_EQ(link.Connection().deviceId, 7);
    }
    {
        winshim::testing::ScopedEntryPointMissing missing("statlink", "QxrSendBidi");
        CPrinterLink link;
        EXPECT_EQ(link.Connect("Laser", "LPT1:"), 0);
        EXPECT_TRUE(link.IsOffline());
        uint8_t reply[16];
        // The length goes in as the buffer size and may be written back. SendRequest gets a copy
        // of the connection.
        uint32_t length = sizeof reply;
        PrinterConnection connection = link.Connection();
        EXPECT_EQ(link.SendRequest(connection, 2, reply, length, nullptr, 0), kLinkNoFunction);
    }
}

// A printer on LPT1: with device 7, toner and drum figures, a serial and a ten-character
// ServiceTag. Tests append Level= and alert lines.
const char kSupplies[] =
    "[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\n"
    "TonerCapacity=1000\nTonerLevel=460\nTonerRated=5000\nTonerType=1\nTonerSerial=SER-42\n"
    "DrumCapacity=20000\nDrumLevel=15000\nDrumRated=25000\nServiceTag=ABCDEFGHIJ\n";

// Level 8 asks for neither the table nor the map. Levels 9 and 11 send requests 93 and 9A and get
// a two-entry table. Level 12 also gets the five-entry supply map, and only then are the toner and
// drum getters checked.
TEST(PrinterLinkRequests, EachProtocolLevelAsksForWhatItKnows) {
    struct Case {
        unsigned level;
        bool table, map;
    } cases[] = {{8, false, false}, {9, true, false}, {11, true, false}, {12, true, true}};
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        image.SetPrinters(std::string(kSupplies) + "Level=" + std::to_string(c.level) + "\n");
        CPrinterLink link;
        ASSERT_EQ(link.Connect("Laser", "LPT1:"), 0) << c.level;
        // Refresh fills Info() from the printer, and the checks below read what it stored.
        link.Refresh();
        EXPECT_FALSE(link.IsOffline());
        EXPECT_EQ(link.Info().protocolLevel, c.level);
        EXPECT_EQ(link.Info().table.size(), c.table ? 2u : 0u) << c.level;
        EXPECT_EQ(link.Info().map.size(), c.map ? 5u : 0u) << c.level;
        // Both requests appear in the journal exactly in the cases where a table is expected.
        EXPECT_EQ(AnyContains(image.StatlinkCalls(), "QxrSendBidi 0 7 93"), c.table) << c.level;
        EXPECT_EQ(AnyContains(image.StatlinkCalls(), "QxrSendBidi 0 7 9A"), c.table) << c.level;
        if (c.map) {
            EXPECT_EQ(link.GetTonerCapacity(), 1000u);
            EXPECT_EQ(link.GetTonerLevel(), 460u);
            EXPECT_EQ(link.GetTonerRatedSize(), 5000u);
            EXPECT_EQ(link.GetDrumLevel(), 15000u);
            EXPECT_EQ(link.GetDrumRatedSize(), 25000u);
            CStdString serial;
            link.GetBlackCartridgeSerial(serial);
            EXPECT_EQ(serial, "SER-42");
        }
        CStdString tag;
        link.ReadServiceTag(tag);
        // The record's tag has ten characters, but at every level only the first eight come back.
        EXPECT_EQ(tag, "ABCDEFGH");
    }
}

// Alerts set the error flag and the matching SupplyAlerts fields. A failed or throwing alert
// request keeps the flag, an answer with no alerts clears it, and the simple list can set it
// again.
TEST(PrinterLinkRequests, TheErrorFlagAndTheAlerts) {
    SuppliesImage image("XP");
    const std::string base = std::string(kSupplies) + "Level=12\n";
    image.SetPrinters(base + "Alerts=black-low,drum-warning\n");
    CPrinterLink link;
    ASSERT_EQ(link.Connect("Laser", "LPT1:"), 0);
    link.Refresh();
    EXPECT_TRUE(link.IsError());
    SupplyAlerts alerts;
    link.ReadAlerts(alerts);
    EXPECT_EQ(alerts.blackLow, 1);
    EXPECT_EQ(alerts.drumWarning, 1);
    EXPECT_EQ(alerts.drumExhausted, 0);

    // A failed or throwing alert request leaves the error flag standing.
    for (const char* broken : {"Fail=0xAD\n", "Throw=0xAD\n"}) {
        image.SetPrinters(base + broken);
        link.Refresh();
        EXPECT_TRUE(link.IsError()) << broken;
    }
    // An answer without alerts clears it; the simple list can set it again.
    image.SetPrinters(base);
    link.Refresh();
    EXPECT_FALSE(link.IsError());
    image.SetPrinters(base + "SimpleAlerts=drum-exhausted\n");
    link.Refresh();
    EXPECT_TRUE(link.IsError());
    link.ReadAlerts(alerts);
    EXPECT_EQ(alerts.drumExhausted, 1);
    EXPECT_EQ(alerts.blackLow, 0);
    // Up to here every simple list had an alert, so request 08 was not yet sent. The ReadAlerts
    // after the alerts are dropped is what brings it, along with an exception line.
    EXPECT_FALSE(AnyContains(image.StatlinkCalls(), "QxrSendBidi 0 7 08")) << "the first simple list had an alert";
    image.SetPrinters(base);
    link.ReadAlerts(alerts);
    EXPECT_EQ(alerts.drumExhausted, 0);
    EXPECT_TRUE(AnyContains(image.StatlinkCalls(), "QxrSendBidi 0 7 08"));
    EXPECT_TRUE(AnyContains(image.StatlinkCalls(), "-> exception"));

    // Offline: the device information fails.
    image.SetPrinters(base + "Fail=0x10\n");
    // A new link is connected after the failure is configured: Connect still returns 0, but the
    // link reports itself offline.
    CPrinterLink offline;
    ASSERT_EQ(offline.Connect("Laser", "LPT1:"), 0);
    EXPECT_TRUE(offline.IsOffline());
}

// The tag is read from byte 25 of the reply up to a NUL, at most eight characters, or up to the
// reply's end. With no ReplyAA line, or a reply that ends before byte 25, the tag keeps its
// earlier text.
TEST(PrinterLinkRequests, TheServiceTagIsReadWithinTheReply) {
    struct Case {
        const char* reply;  // hexadecimal; empty: none
        const char* tag;
    } cases[] = {
        {"", "unchanged"},
        {"000000000000000000000000000000000000000000000000005a5931323334353637383900", "ZY123456"},
        {"000000000000000000000000000000000000000000000000005a59313200", "ZY12"},
        {"000000000000000000000000000000000000000000000000005a593132", "ZY12"},  // no NUL: cut at the end
        {"00000000000000000000000000000000000000000000000000", "unchanged"},      // too short for byte 25
    };
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        // The reply line is added to the record as hex only when the case has one.
        image.SetPrinters(std::string("[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\n") +
                          (*c.reply ? std::string("ReplyAA=") + c.reply + "\n" : ""));
        CPrinterLink link;
        ASSERT_EQ(link.Connect("Laser", "LPT1:"), 0);
        // The tag starts as "unchanged" so that a read which writes nothing shows.
        CStdString tag = "unchanged";
        link.ReadServiceTag(tag);
        EXPECT_EQ(tag, c.tag) << c.reply;
    }
}

// Disconnect unregisters, sets the handle to -1, and leaves SendRequest with no function. Find
// then searches again and finds device 7, after which request 3 is refused as kLinkUnknownRequest
// rather than kLinkNoFunction.
TEST(PrinterLinkRequests, DisconnectingUnregistersAndAllowsANewSearch) {
    SuppliesImage image("XP");
    image.SetPrinters(std::string(kSupplies) + "Level=12\n");
    CPrinterLink link;
    ASSERT_EQ(link.Connect("Laser", "LPT1:"), 0);
    EXPECT_EQ(link.Disconnect(), 0);
    EXPECT_TRUE(AnyContains(image.StatlinkCalls(), "QxrUnregisterApp 0"));
    EXPECT_EQ(link.Connection().handle, -1);
    uint8_t reply[16];
    uint32_t length = sizeof reply;
    PrinterConnection connection = link.Connection();
    EXPECT_EQ(link.SendRequest(connection, 2, reply, length, nullptr, 0), kLinkNoFunction) << "library unloaded";
    link.Find("Laser", "LPT1:");
    EXPECT_EQ(link.Connection().deviceId, 7);
    // length is reset because SendRequest may have written back into it.
    length = sizeof reply;
    connection = link.Connection();
    EXPECT_EQ(link.SendRequest(connection, 3, reply, length, nullptr, 0), kLinkUnknownRequest);
}

}  // namespace

// Each log line is function, component and entry, separated by tabs. A value name gives
// AddRegistry with the key quoted and inner quotes doubled, a null value gives
// AddWholeRegistryKey, and the semicolon in a key is kept as it is.
TEST(InstallLogReports, AQuoteInAKeyIsDoubledWithinTheEntry) {
    SuppliesImage image("XP");
    SetInstallLogComponent("ToolsStallvane");
    RecordInstallLog("hklm", "SOFTWARE\\Vesk\\Supplies\\Vesk \"ML\"", "KTL");
    RecordInstallLog("hklm", "SOFTWARE\\Vesk\\Supplies\\A;B", nullptr);
    const std::vector<std::string> log = image.TavlogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "AddRegistry\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\\Vesk \"\"ML\"\"\", KTL");
    EXPECT_EQ(log[1], "AddWholeRegistryKey\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\\A;B\"");
}
