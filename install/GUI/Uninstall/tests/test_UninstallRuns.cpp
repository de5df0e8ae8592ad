// The uninstaller run as a process on a machine image, with the recording
// engine beside it: the start-up's refusals, the input script that a silent
// run gathers and writes, script runs, the engine's calls and the exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "ProductIni.h"
#include "RegistryTestUtil.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "UninstallPackage.h"
#include "WindowsStack.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using uninstalltest::UninstallPackage;
using Lines = std::vector<std::string>;

// The name as the uninstaller makes it on Windows 2000 and later.
const char kMutexName[] = "Global\\{50340165-E10A-43f1-8D04-62A5A078CD4A-InstallGui}";

bool Contains(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

size_t Count(const Lines& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

void ChangeFacts(const testsupport::MachineImage& image, void (*change)(winshim::MachineFacts&)) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    change(facts);
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
}

void InstallDriver(const std::string& name) {
    winshim::DriverDescription d;
    d.name = name;
    d.driverFile = "UNIDRV.DLL";
    d.dataFile = "LASER.GPD";
    d.configFile = "UNIDRVUI.DLL";
    std::string error;
    ASSERT_TRUE(winshim::AddPrinterDriver(d, error)) << error;
}

void InstallPrinter(const std::string& name, const std::string& driver) {
    winshim::PrinterDescription p;
    p.name = name;
    p.driver = driver;
    p.port = "LPT1:";
    std::string error;
    ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
}

// The expected calls of one run of the recording engine.
Lines EngineRun(const std::string& script, const std::string& variables, const std::string& log) {
    return {"SetupGuiIpc", "SetLanguageA\ten", "SetTestMode\t1",
            "DoUninstallA\t" + script + "\t" + variables + "\t" + log, "GetRebootAlert"};
}

// A silent run of the recording engine, which must end done: the input
// script that it wrote.
Lines WrittenBySilentRun(const UninstallPackage& package) {
    EXPECT_TRUE(package.ok());
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    return package.WrittenScript();
}

class UninstallRun : public ::testing::Test {
protected:
    std::string TempFile(const std::string& name) const { return UninstallPackage::TempFolder() + "\\" + name; }
    testsupport::MachineImage image_;
};

TEST_F(UninstallRun, SilentRunGathersWritesAndRemovesWithoutDisplay) {
    // Two printers of a product driver (one with a job), a product driver
    // that no printer uses, a foreign driver with its printer, and the
    // components A (A1 with A11, A2) and the uninstaller.
    InstallDriver("Acme Laser");
    InstallDriver("Acme Spare");
    InstallDriver("Other Driver");
    InstallPrinter("Acme Laser 1", "Acme Laser");
    InstallPrinter("Acme Laser 2", "Acme Laser");
    InstallPrinter("Foreign", "Other Driver");
    ASSERT_NE(winshim::testing::AddPrintJob("Acme Laser 2", "letter", 0, winshim::testing::kNever), 0u);
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent("A", "Install", false));
        ASSERT_TRUE(record.AddComponent("A1", "A", false));
        ASSERT_TRUE(record.AddComponent("A11", "A1", false));
        ASSERT_TRUE(record.AddComponent("A2", "A", false));
        ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverList", "Acme Spare", "2"));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    ASSERT_TRUE(package.ok());
    {
        // A silent run never needs a display.
        const char* display = getenv("DISPLAY");
        const std::string saved = display ? display : "";
        unsetenv("DISPLAY");
        EXPECT_EQ(package.Run("/s: Mode=quiet"), UninstallExitDone);
        if (display) setenv("DISPLAY", saved.c_str(), 1);
    }

    EXPECT_EQ(package.WrittenScript(),
              (Lines{"[Uninstall]", "Printers=2", "Drivers=2", "A=2", "", "[Printers]", "Acme Laser 1=2",
                     "Acme Laser 2=3", "", "[Drivers]", "Acme Spare=2", "", "[A]", "A1=2", "A2=2", "", "[A1]",
                     "A11=2", "", "[Version]", "ScriptVersion=10.5.0", ""}));
    EXPECT_EQ(package.EngineCalls(), EngineRun(TempFile("uninstall.isf"), "Mode=quiet\\n", TempFile("install.log")));
    const Lines log = package.Log();
    EXPECT_TRUE(Contains(log, "Gui bypassed by script file input."));
    EXPECT_TRUE(Contains(log, "Calling engine with script : " + TempFile("uninstall.isf")));
    EXPECT_TRUE(Contains(log, "Output log file: " + TempFile("install.log")));
    EXPECT_TRUE(Contains(log, "* Finished Uninstallation GUI : "));
}

// The record's lists name the product's drivers, also those that the
// catalogue does not (an earlier version's driver): a silent run takes them
// with their printers. A driver that another product's lists name too is
// that product's as well: it stays, with its printers, and the log says why.
// A driver that neither the catalogue nor any list names is not the
// product's. The lists of a product that has gone (no entry under
// "Install": an earlier removal left them) keep nothing.
TEST_F(UninstallRun, SilentRunGathersTheRecordsDriversButNotThoseAnotherProductLists) {
    InstallDriver("Acme Laser");    // the catalogue's, this product's list
    InstallDriver("Old Laser");     // not in the catalogue, this product's old list
    InstallDriver("Acme Spare");    // the catalogue's, listed by another product too
    InstallDriver("Shared Laser");  // not in the catalogue, listed by both
    InstallDriver("Other Driver");  // nobody's list
    InstallPrinter("Old 1", "Old Laser");
    InstallPrinter("Spare 1", "Acme Spare");
    InstallPrinter("Shared 1", "Shared Laser");
    InstallPrinter("Foreign", "Other Driver");
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverList", "Old Laser", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Spare", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Shared Laser", "1"));
        record.SetProductKey("ZETA");
        ASSERT_TRUE(record.AddComponent("ZetaTools", "Install", false));
        ASSERT_TRUE(record.SetSpecial("DriverList", "ACME SPARE", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Shared Laser", "2"));
        // A value that lists nothing keeps nothing.
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "0"));
        record.SetProductKey("GONE");
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    EXPECT_EQ(WrittenBySilentRun(package), (Lines{"[Uninstall]", "Printers=2", "Drivers=2", "", "[Printers]",
                                                  "Old 1=2", "", "[Drivers]", "Acme Laser=2", "", "[Version]",
                                                  "ScriptVersion=10.5.0", ""}));
    const Lines log = package.Log();
    for (const char* shared : {"Acme Spare", "Shared Laser"})
        EXPECT_TRUE(Contains(log, std::string("UninstallApp::ReadInstalledPrinters: the driver \"") + shared +
                                      "\" is listed by the product ZETA too; it is not removed, nor its printers."))
            << shared;
}

// Other products in the record list the product's drivers too. One whose
// uninstaller is gone (nothing it lists is there) keeps nothing: the
// gathering takes it out of the record first, and the driver's printers are
// removed. One whose uninstaller cannot run (its product file gone) while
// an item of it stays is still listed: its driver stays, with its printers.
TEST_F(UninstallRun, SilentRunGathersTheDriversOfAProductWhoseUninstallerIsGone) {
    InstallDriver("Acme Laser");
    InstallDriver("Acme Spare");
    InstallPrinter("Laser 1", "Acme Laser");
    InstallPrinter("Spare 1", "Acme Spare");
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Stuck", "Name", "Stuck"));
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Spare", "1"));
        for (const char* other : {"GONE", "STUCK"}) {
            record.SetProductKey(other);
            ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Uninstaller",
                                       std::string("C:\\") + other + "\\Uninstall\\config\\product.ini"));
        }
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegValue, "Uninstaller", "HKLM,SOFTWARE\\Stuck,Name"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Spare", "1"));
        record.SetProductKey("GONE");
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    EXPECT_EQ(WrittenBySilentRun(package), (Lines{"[Uninstall]", "Printers=2", "", "[Printers]", "Laser 1=2", "",
                                                  "[Version]", "ScriptVersion=10.5.0", ""}));
    const Lines log = package.Log();
    EXPECT_TRUE(Contains(log, "UninstallerComponent::TakeOutGoneProducts: the product GONE lists nothing but its "
                              "uninstaller, none of whose items is there any more"));
    EXPECT_TRUE(Contains(log, "UninstallerComponent::TakeOutGoneProducts: the product STUCK lists nothing but its "
                              "uninstaller, whose product file is gone"));
    EXPECT_TRUE(Contains(log, "UninstallApp::ReadInstalledPrinters: the driver \"Acme Spare\" is listed by the "
                              "product STUCK too; it is not removed, nor its printers."));
    EXPECT_FALSE(Contains(log, "is listed by the product GONE too"));
}

// Without the catalogue the record's lists alone say which drivers are the
// product's.
TEST_F(UninstallRun, SilentRunWithoutTheCatalogueGathersTheRecordsDrivers) {
    InstallDriver("Acme Laser");
    InstallDriver("Old Laser");
    InstallDriver("Other Driver");
    InstallPrinter("Laser 1", "Acme Laser");
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.SetSpecial("DriverList", "Old Laser", "2"));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(DeleteFileA((std::string(uninstalltest::kConfigFolder) + "\\Drivers.ini").c_str()));
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    EXPECT_EQ(package.WrittenScript(), (Lines{"[Uninstall]", "Printers=2", "Drivers=2", "", "[Printers]", "Laser 1=2",
                                              "", "[Drivers]", "Old Laser=2", "", "[Version]", "ScriptVersion=10.5.0",
                                              ""}));
}

// Names that the input script would write as a comment, as another key or
// trimmed are left out with a log line, and the run says that not everything
// went.
TEST_F(UninstallRun, NamesTheScriptCannotCarryAreRefused) {
    InstallDriver("Acme Laser");
    const std::string refused[] = {";Quiet Laser", "#2 Laser", "Laser = Floor 2", " Lead Blank", "Trail Blank ",
                                   "Quoted=\"x\""};
    for (const std::string& printer : refused) InstallPrinter(printer, "Acme Laser");
    InstallPrinter("[Floor 2] Laser", "Acme Laser");
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme Laser", "1"));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
    EXPECT_EQ(package.WrittenScript(), (Lines{"[Uninstall]", "Printers=2", "", "[Printers]", "[Floor 2] Laser=2", "",
                                              "[Version]", "ScriptVersion=10.5.0", ""}));
    EXPECT_EQ(package.EngineCalls().size(), 5u) << "what the script carries is removed";
    const Lines log = package.Log();
    for (const std::string& printer : refused)
        EXPECT_TRUE(Contains(log, "UninstallApp::ReadInstalledPrinters: the input script cannot carry the printer "
                                  "name \"" +
                                      printer + "\"; it is not removed."))
            << printer;
}

TEST_F(UninstallRun, ACycleInTheRecordEndsWithALogLine) {
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent("A", "Install", false));
        ASSERT_TRUE(record.AddComponent("A1", "A", false));
        ASSERT_TRUE(record.AddComponent("A", "A1", false));
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    EXPECT_EQ(package.WrittenScript(),
              (Lines{"[Uninstall]", "A=2", "", "[A]", "A1=2", "", "[Version]", "ScriptVersion=10.5.0", ""}));
    EXPECT_TRUE(Contains(package.Log(), "UninstallApp::ReadComponents: the install record lists A below itself"));
}

// Components whose names hold a dot, and components entered under two
// parents per level: the walk ends, and the script lists each component's
// parts once, in the section named after it; a part under two parents is
// an entry of both.
TEST_F(UninstallRun, TheComponentWalkListsEachComponentsPartsOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;  // component, parent
        Lines script;
        const char* logged;
    } cases[] = {
        {"dotted names",
         {{"A", "Install"}, {"B.A", "A"}, {"C", "B.A"}, {"A.B", "C"}},
         {"[Uninstall]", "A=2", "", "[A]", "B.A=2", "", "[B.A]", "C=2", "", "[C]", "A.B=2", "", "[Version]",
          "ScriptVersion=10.5.0", ""},
         nullptr},
        // The dotted path of A's part B names the top-level A.B: each keeps
        // its own parts.
        {"a component named like another's dotted path",
         {{"A", "Install"}, {"B", "A"}, {"B1", "B"}, {"A.B", "Install"}, {"X", "A.B"}},
         {"[Uninstall]", "A=2", "A.B=2", "", "[A]", "B=2", "", "[B]", "B1=2", "", "[A.B]", "X=2", "", "[Version]",
          "ScriptVersion=10.5.0", ""},
         nullptr},
        // A part named like a section the script keeps for the printers:
        // its own parts are not listed there.
        {"a part named Printers",
         {{"A", "Install"}, {"Printers", "A"}, {"P1", "Printers"}},
         {"[Uninstall]", "A=2", "", "[A]", "Printers=2", "", "[Version]", "ScriptVersion=10.5.0", ""},
         "UninstallApp::ReadComponents: the input script keeps the section Printers for something else; the parts "
         "of that component are not listed."},
        {"two parents per level",
         {{"L0", "Install"},
          {"A0", "L0"},
          {"B0", "L0"},
          {"L1", "A0"},
          {"L1", "B0"},
          {"A1", "L1"},
          {"B1", "L1"},
          {"L2", "A1"},
          {"L2", "B1"}},
         {"[Uninstall]", "L0=2", "", "[L0]", "A0=2", "B0=2", "", "[A0]", "L1=2", "", "[L1]", "A1=2", "B1=2", "",
          "[A1]", "L2=2", "", "[B1]", "L2=2", "", "[B0]", "L1=2", "", "[Version]", "ScriptVersion=10.5.0", ""},
         nullptr},
        // A part named like the record's top is neither listed nor followed:
        // its parts would be the top's.
        {"a part named Install",
         {{"A", "Install"}, {"INSTALL", "A"}, {"B", "A"}, {"C", "Install"}},
         {"[Uninstall]", "A=2", "C=2", "", "[A]", "B=2", "", "[Version]", "ScriptVersion=10.5.0", ""},
         "UninstallApp::ReadComponents: the install record lists a component named INSTALL below A; it cannot be "
         "told from the record's top: not followed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::MachineImage image;
        {
            UninstallLog record(2);
            record.SetProductKey(uninstalltest::kProductKey);
            ASSERT_TRUE(record.Open(false, false));
            for (const auto& entry : c.entries)
                ASSERT_TRUE(record.AddComponent(entry.first, entry.second, false)) << entry.first;
            ASSERT_TRUE(record.Save());
        }
        UninstallPackage package(RECORDING_ENGINE);
        EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
        EXPECT_EQ(package.WrittenScript(), c.script);
        if (c.logged) {
            EXPECT_TRUE(Contains(package.Log(), c.logged));
        }
    }
}

// A chain of 5,000 parts, each below the one before: the gathering keeps no
// stack as deep as the record (on the stack a Windows thread has) and lists
// every part in its parent's section.
TEST_F(UninstallRun, ADeepChainOfPartsIsListedWhole) {
    const int kDepth = 5000;
    const char program[] = "C:\\deep\\Uninstall\\Uninstall.exe";
    winshim::testing::ScopedProgramWindowsPath programPath(program);
    imagefiles::Put("C:\\deep\\Config\\product.ini", "[GENERAL]\r\nProductKey=DEEP\r\n");
    ProductIni::GetIniFile().Clear();
    ProductIni::Read("C:\\deep\\Config\\product.ini");
    const auto name = [](int i) { return "C" + std::to_string(i); };
    {
        UninstallLog record(2);
        record.SetProductKey("DEEP");
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent(name(0), "Install", false));
        for (int i = 1; i < kDepth; ++i) ASSERT_TRUE(record.AddComponent(name(i), name(i - 1), false));
        ASSERT_TRUE(record.Save());
    }
    UninstallApp::SetProgramArguments({program, "/S:"});
    {
        UninstallApp app;
        ASSERT_TRUE(app.ParseCommandLine());
        testsupport::OnWindowsStack([&] { app.GatherInstalledItems(); });
        const IniFile& script = app.GetInputScript();
        EXPECT_EQ(script.GetValue("Uninstall", name(0)), "2");
        int listed = 0;
        for (int i = 1; i < kDepth; ++i) listed += script.GetValue(name(i - 1), name(i)) == "2";
        EXPECT_EQ(listed, kDepth - 1);
    }
    ProductIni::GetIniFile().Clear();
}

// Forty levels of components under two parents each: 2^40 paths, one walk.
TEST_F(UninstallRun, DoubledComponentsDoNotDoubleTheWalk) {
    {
        UninstallLog record(2);
        record.SetProductKey(uninstalltest::kProductKey);
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent("L0", "Install", false));
        for (int level = 0; level < 40; ++level) {
            const std::string n = std::to_string(level), next = "L" + std::to_string(level + 1);
            for (const std::string& parent : {"A" + n, "B" + n}) {
                ASSERT_TRUE(record.AddComponent(parent, "L" + n, false));
                ASSERT_TRUE(record.AddComponent(next, parent, false));
            }
        }
        ASSERT_TRUE(record.Save());
    }
    UninstallPackage package(RECORDING_ENGINE);
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    const Lines script = package.WrittenScript();
    // Every entry of the record below the top once in its parent's section:
    // the 80 components A and B, and each of the 40 below them under both.
    size_t entries = 0;
    std::string section;
    for (const std::string& line : script) {
        if (!line.empty() && line[0] == '[') section = line;
        else if (!line.empty() && section != "[Uninstall]" && section != "[Version]") ++entries;
    }
    EXPECT_EQ(entries, 160u) << "all but L0, which [Uninstall] lists";
}

// An earlier run's "uninstall.isf" that this run cannot replace is never
// handed to the engine: the user is told and the run fails.
TEST_F(UninstallRun, ASilentRunThatCannotWriteItsScriptRemovesNothing) {
    const std::string earlier = "[Uninstall]\r\nPrinters=2\r\n\r\n[Printers]\r\nOther Product Laser=2\r\n";
    enum Blocker { ReadOnly, HeldOpen };
    for (Blocker blocker : {ReadOnly, HeldOpen}) {
        SCOPED_TRACE(blocker == ReadOnly ? "read-only" : "held open by a reader");
        testsupport::MachineImage image;
        UninstallPackage package(RECORDING_ENGINE);
        const std::string script = TempFile("uninstall.isf");
        imagefiles::Put(script, earlier);
        std::unique_ptr<testsupport::ChildProcess> holder;
        if (blocker == ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(script.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            holder.reset(new testsupport::ChildProcess({FILE_HOLDER_PATH, script, "r", "-"}));
            ASSERT_EQ(holder->ReadLine(), "open");
        }
        EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed);
        holder.reset();
        SetFileAttributesA(script.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(package.EngineCalls().empty()) << "the engine was not called";
        EXPECT_EQ(imagefiles::Get(script), earlier);
        const Lines journal = package.Journal();
        EXPECT_EQ(Count(journal, "MessageBox "), 1u);
        EXPECT_TRUE(Contains(journal, "MessageBox \"Uninstall error\": The list of what to remove could not be "
                                      "written. Nothing was removed. [MB_OK|MB_ICONWARNING|MB_TASKMODAL]"));
        EXPECT_TRUE(Contains(package.Log(), "UninstallApp::WriteNewScript: the input script " + script +
                                                " could not be written; nothing is removed."));
    }
}

TEST_F(UninstallRun, AScriptRunHandsTheNamedFileOverUnchanged) {
    UninstallPackage package(RECORDING_ENGINE);
    const std::string script = std::string(uninstalltest::kProgramFolder) + "\\only-tools.isf";
    const std::string text = "[Uninstall]\r\nTools=2\r\n";
    imagefiles::Put(script, text);
    EXPECT_EQ(package.Run("/I:only-tools.isf /L:en A=1 b=c=d"), UninstallExitDone);
    EXPECT_EQ(imagefiles::Get(script), text);
    EXPECT_FALSE(imagefiles::Exists(TempFile("uninstall.isf")));
    EXPECT_EQ(package.EngineCalls(), EngineRun(script, "A=1\\nb=c=d\\n", TempFile("install.log")));
}

TEST_F(UninstallRun, RefusalsShowTheirBoxAndRemoveNothing) {
    struct Case {
        const char* os;
        bool administrator;
        const char* platform;
        int exitCode;
        const char* box;  // empty: none
    } cases[] = {
        {"XP", true, "WIN98", UninstallExitRefused,
         "MessageBox \"Error\": This system is not supported. [MB_OK|MB_ICONWARNING|MB_TASKMODAL]"},
        {"XP", false, "", UninstallExitRefused,
         "MessageBox \"Uninstall error\": Only an administrator may remove the software. "
         "[MB_OK|MB_ICONWARNING|MB_TASKMODAL]"},
        // Everybody is an administrator on the 9x family.
        {"98", false, "", UninstallExitDone, ""},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image(c.os);
        if (!c.administrator) ChangeFacts(image, [](winshim::MachineFacts& f) { f.administrator = false; });
        const std::string platform = *c.platform ? std::string("Platform=") + c.platform + "\r\n" : "";
        UninstallPackage package(RECORDING_ENGINE, platform);
        EXPECT_EQ(package.Run("/S:"), c.exitCode) << c.os << " " << c.platform;
        const Lines journal = package.Journal();
        if (*c.box) {
            EXPECT_EQ(Count(journal, "MessageBox "), 1u) << c.os;
            EXPECT_TRUE(Contains(journal, c.box)) << c.box;
            EXPECT_TRUE(package.EngineCalls().empty()) << "nothing is removed";
        } else {
            EXPECT_EQ(Count(journal, "MessageBox "), 0u) << c.os;
            EXPECT_EQ(package.EngineCalls().size(), 5u);
        }
        EXPECT_EQ(Contains(package.Log(), "UninstallApp::OnInit: OS not supported. Halting GUI."),
                  *c.platform != 0);
    }
}

// A second instance ends at once; with "/M" it waits for the mutex instead
// (an install or another removal writes the record meanwhile), and reads
// and removes only once it has it.
TEST_F(UninstallRun, ASecondInstanceEndsAtOnceOrWaitsWhenSeveralAreAllowed) {
    UninstallPackage package(RECORDING_ENGINE);
    // Another process (this one) holds the single-instance mutex.
    HANDLE held = CreateMutexA(nullptr, TRUE, kMutexName);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(package.Run("/S:"), UninstallExitAlreadyRunning);
    EXPECT_TRUE(package.EngineCalls().empty());
    EXPECT_FALSE(Contains(package.Journal(), "MessageBox")) << "a silent second instance ends silently";
    EXPECT_TRUE(package.WrittenScript().empty()) << "nothing gathered or written before the mutex";
    HANDLE waiting = package.Start("/S: /m");
    ASSERT_NE(waiting, nullptr);
    const char waits[] = "UninstallApp::ObtainInstanceMutex: an install or removal of the product is running";
    bool ended = false;
    for (int i = 0; i < 3000 && !ended && !Contains(package.Log(), waits); ++i) {
        ended = WaitForSingleObject(waiting, 0) == WAIT_OBJECT_0;
        Sleep(10);
    }
    EXPECT_FALSE(ended) << "a run with /M ended beside the mutex's holder";
    EXPECT_TRUE(package.EngineCalls().empty());
    EXPECT_TRUE(package.WrittenScript().empty()) << "nothing gathered or written before the mutex";
    ReleaseMutex(held);
    CloseHandle(held);
    EXPECT_EQ(WaitForSingleObject(waiting, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(waiting, &code);
    CloseHandle(waiting);
    EXPECT_EQ(code, static_cast<DWORD>(UninstallExitDone));
    EXPECT_EQ(package.EngineCalls().size(), 5u);
    // The run released the mutex although no exit handler ran after it.
    EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
    HANDLE again = CreateMutexA(nullptr, FALSE, kMutexName);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    ReleaseMutex(again);
    CloseHandle(again);
}

TEST_F(UninstallRun, ASecondUninstallWhileOneRunsEndsAtOnce) {
    UninstallPackage package(RECORDING_ENGINE);
    package.SetEngineAnswers("DoUninstallWaitMs 3000\n");
    HANDLE first = package.Start("/S:");
    ASSERT_NE(first, nullptr);
    // Wait until the first one is in its removal.
    for (int i = 0; i < 500 && !Contains(package.EngineCalls(), "DoUninstallA"); ++i) Sleep(10);
    ASSERT_TRUE(Contains(package.EngineCalls(), "DoUninstallA"));
    const DWORD started = GetTickCount();
    EXPECT_EQ(package.Run("/S:"), UninstallExitAlreadyRunning);
    EXPECT_LT(GetTickCount() - started, 2500u) << "the second one does not wait for the first";
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(first, &code);
    CloseHandle(first);
    EXPECT_EQ(code, static_cast<DWORD>(UninstallExitDone));
    EXPECT_EQ(Count(package.EngineCalls(), "DoUninstallA"), 1u);
}

TEST_F(UninstallRun, EngineFailuresEndWithTheirExitCode) {
    {
        UninstallPackage package(RECORDING_ENGINE);
        package.SetEngineAnswers("DoUninstallA 0\n");
        EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed) << "a failed removal is not reported as done";
        EXPECT_EQ(package.EngineCalls().size(), 5u);
    }
    {
        // Missing exports are skipped; the others are still called.
        UninstallPackage package(PARTIAL_ENGINE);
        EXPECT_EQ(package.Run("/S:"), UninstallExitDone);
        EXPECT_EQ(package.EngineCalls(),
                  (Lines{"SetLanguageA\ten",
                         "DoUninstallA\t" + TempFile("uninstall.isf") + "\t\t" + TempFile("install.log")}));
    }
    {
        // No engine beside the program, then a file that is no library.
        const std::string engine = std::string(uninstalltest::kProgramFolder) + "\\engine.dll";
        for (const char* content : {"", "MZ not a library"}) {
            UninstallPackage package("");
            DeleteFileA(engine.c_str());
            if (*content) imagefiles::Put(engine, content);
            EXPECT_EQ(package.Run("/S:"), UninstallExitRemovalFailed) << content;
            const Lines log = package.Log();
            EXPECT_EQ(Count(log, "InstallEngine::loadTheDll: could not load " + engine + " (error code: "), 2u)
                << "once by the call, once by the run";
            EXPECT_EQ(Count(log, "); the uninstaller is incomplete without it: install the product again, which "
                                 "completes it, then remove it."),
                      2u);
            EXPECT_EQ(Count(log, "InstallEngine::ourGetProcAddress: DLL has not been loaded."), 5u);
            EXPECT_TRUE(Contains(log, "* Finished Uninstallation GUI : "));
        }
    }
}

}  // namespace
