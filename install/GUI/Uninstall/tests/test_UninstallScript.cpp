// The uninstaller's own script commands on an application object of the
// test process: variables and texts, the input script, install actions, and
// the uninstall tree filled from the gathered script and saved back, on a
// real tree under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <wx/app.h>

#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "FileOp.h"
#include "DriversIni.h"
#include "FrameWindow.h"
#include "ImageFiles.h"
#include "SystemPath.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "Tree.h"
#include "FileUtil.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/setupapi/devices.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"
#include "UninstallGuiApp.h"
#include "UninstallScript.h"

namespace {

typedef std::vector<CStdString> Args;

class UninstallCommands : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en", {"[Components]", "Toolbox=Tool box", "Scan=Scan tools", "Deep=Deep tools",
                                    "Printers=Printers", "Drivers=Drivers"});
        UninstallApp::SetProgramArguments({"C:\\Program Files\\Uninstall.exe"});
        previous = wxApp::GetInstance();
        app.reset(new UninstallGuiApp);
        wxApp::SetInstance(previous);
        script = std::make_unique<UninstallScript>(*app);
        app->GetVariables()["Model"] = "Laser 5000";
        app->GetVariables()["Version"] = "6000";
    }
    void TearDown() override {
        window.reset();
        script.reset();
        app.reset();
        wxApp::SetInstance(previous);
    }
    int Run(const char* command, Args args) { return script->RunScript(command, args); }
    CStdString Var(const char* name) { return app->GetVariables()[name]; }
    IniFile& Input() { return app->GetInputScript(); }
    Tree* MakeTree() {
        window = std::make_unique<guitest::ControlWindow>("Remove", wxSize(420, 360));
        treeData.SetRootName("Components");
        return dynamic_cast<Tree*>(window->Make(21, "Items", &treeData, wxRect(10, 10, 380, 300)));
    }
    wxTreeItemId Find(Tree* tree, const char* path) {
        CStdString p = path;
        return tree->FindItem(p, false);
    }

    testsupport::MachineImage image;
    wxAppConsole* previous = nullptr;
    std::unique_ptr<UninstallGuiApp> app;
    std::unique_ptr<UninstallScript> script;
    TreeControlData treeData;
    std::unique_ptr<guitest::ControlWindow> window;
};

struct FormatCase {
    Args args;
    const char* result;
};

TEST_F(UninstallCommands, TextsAreFormattedOnlyAtTheirOwnPlaceholders) {
    const FormatCase cases[] = {
        {{"Printer %s on %s", "!Model", "LPT1", "R"}, "Printer Laser 5000 on LPT1"},
        {{"Printer %s on %s", "!Model", "R"}, "Printer Laser 5000 on "},
        {{"Printer %s on %s", "R"}, ""},
        {{"%n%x %s", "v", "R"}, "%n"},
        {{"Name %s.", "!Share", "R"}, "Name 50%d."},
        {{"no marker", "a", "R"}, "no marker"},
    };
    app->GetVariables()["Share"] = "50%d";
    for (const FormatCase& c : cases) {
        app->GetVariables()["R"] = "before";
        EXPECT_EQ(Run("FormatStringEx", c.args), 1);
        EXPECT_EQ(Var("R"), c.result) << c.args[0];
    }

    EXPECT_EQ(Run("formatstring", {"!Model", "5000", "!Version", "Out"}), 1);
    EXPECT_EQ(Var("Out"), "Laser 6000");
    EXPECT_EQ(Run("FormatString", {"!Unset", "a", "b", "Empty"}), 1);
    EXPECT_EQ(app->GetVariables().count("Empty"), 0u) << "an empty source sets nothing";

    EXPECT_EQ(Run("SetVariable", {"Copy", "!Model"}), 1);
    EXPECT_EQ(Var("Copy"), "Laser 5000");
    EXPECT_EQ(Run("SetVariable", {"Copy"}), 1);
    EXPECT_EQ(Var("Copy"), "Laser 5000");
    EXPECT_EQ(Run("NotOurs", {}), -1);
}

TEST_F(UninstallCommands, WritingAndClearingTheInputScript) {
    guitest::LogCapture log;
    Input().SetFileName("C:\\Temp\\uninstall.isf");
    app->GetVariables()["Section"] = "Printers";
    EXPECT_EQ(Run("WriteToScript", {"A.B.C", "x"}), 1);
    EXPECT_EQ(Input().GetValue("A", "B"), "1");
    EXPECT_EQ(Input().GetValue("B", "C"), "x");
    EXPECT_EQ(Run("WriteToScript", {"!Section.Office", "TRUE"}), 1);
    EXPECT_EQ(Input().GetValue("Printers", "Office"), "1");
    EXPECT_EQ(Run("WriteToScript", {"Printers.Lab", "false"}), 1);
    EXPECT_EQ(Input().GetValue("Printers", "Lab"), "0");
    EXPECT_EQ(Run("WriteToScript", {"Single", "v"}), 1);
    EXPECT_EQ(Input().GetSection("Single"), nullptr);
    EXPECT_EQ(Run("WriteToScript", {}), 1);
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:WriteToScript: Invalid parameters."));

    EXPECT_EQ(Run("ClearScript", {}), 1);
    EXPECT_TRUE(Input().GetSections().empty());
    EXPECT_EQ(Input().GetFileName(), "C:\\Temp\\uninstall.isf");
}

TEST_F(UninstallCommands, PrinterQueuesAndInstallActions) {
    guitest::LogCapture log;
    EXPECT_EQ(Run("PrinterBusy", {"No such printer", "Busy"}), 1);
    EXPECT_EQ(Var("Busy"), "false");
    EXPECT_EQ(Run("PrinterBusy", {"No such printer"}), 1);
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:PrinterBusy: Invalid parameters."));

    EXPECT_EQ(Run("RunUnInstallAction", {"Done", "NoSuchAction", "x"}), 1);
    EXPECT_EQ(Var("Done"), "false");
    RebootRequired = false;
    EXPECT_EQ(Run("RunUnInstallAction", {"Done", "REBOOT", "x"}), 1);
    EXPECT_EQ(Var("Done"), "true");
    EXPECT_TRUE(RebootRequired) << "the restart action ran";
    RebootRequired = false;
    EXPECT_EQ(Run("RunUnInstallAction", {"Done", "Reboot"}), 1);
    EXPECT_FALSE(RebootRequired) << "too few arguments: nothing performed";
}

// An earlier removal left a file to the restart (a program held it open);
// the script's action makes it again: the restart keeps what the action put
// back, and takes the rest of what was left to it.
TEST_F(UninstallCommands, WhatAnActionPutsBackStaysAfterTheRestart) {
    imagefiles::Put("C:\\src\\tool.dll", "new");
    imagefiles::Put("C:\\Tool\\tool.dll", "old");
    imagefiles::Put("C:\\Tool\\other.dll", "to go");
    for (const char* path : {"C:\\Tool\\tool.dll", "C:\\Tool\\other.dll"})
        ASSERT_TRUE(MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << path;
    EXPECT_EQ(Run("RunUnInstallAction", {"Done", "File", "COPY", "C:\\src\\tool.dll", "C:\\Tool\\", "", "", "FALSE"}),
              1);
    EXPECT_EQ(Var("Done"), "true");
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(imagefiles::Get("C:\\Tool\\tool.dll"), "new") << report;
    EXPECT_FALSE(imagefiles::Exists("C:\\Tool\\other.dll")) << report;
}

TEST_F(UninstallCommands, TheTreeIsFilledFromTheGatheredScriptAndSavedBack) {
    Tree* tree = MakeTree();
    ASSERT_NE(tree, nullptr);
    for (const char* line : {"Uninstall|Printers|2", "Uninstall|Drivers|1", "Uninstall|Toolbox|1",
                             "Printers|Office|1", "Printers|Lab|1", "Drivers|Laser Driver|1", "Toolbox|Scan|1",
                             "Toolbox|Fax|1", "Scan|Deep|1", "Deep|Deeper|1", "Toolbox.Fax|Stray|1"}) {
        const CStdString text = line;
        const size_t a = text.find('|'), b = text.rfind('|');
        Input().SetValue(text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1));
    }
    // Lab has a job in its queue.
    std::string error;
    winshim::DriverDescription driver;
    driver.name = "Laser Driver";
    driver.driverFile = "laserdrv.dll";
    driver.dataFile = "laserdrv.ppd";
    driver.configFile = "laserui.dll";
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    for (const char* name : {"Office", "Lab"}) {
        winshim::PrinterDescription printer;
        printer.name = name;
        printer.driver = driver.name;
        printer.port = "LPT1:";
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }
    ASSERT_NE(winshim::testing::AddPrintJob("Lab", "report.txt", JOB_STATUS_PRINTING), 0u);
    // Components that need each other: the hold walk ends.
    app->GetInstallRecord().SetSpecial("Toolbox", "RequiredBy", "Drivers");
    app->GetInstallRecord().SetSpecial("Drivers", "RequiredBy", "Toolbox");

    guitest::LogCapture log;
    EXPECT_EQ(Run("PopulateUninstallTree", {"Items", "Remove;Page"}), 1);
    EXPECT_EQ(script->TreeKeys(), (std::vector<CStdString>{"Printers", "Drivers", "Toolbox"}));
    const wxTreeItemId office = Find(tree, "Printers.Printer0");
    ASSERT_TRUE(office.IsOk());
    EXPECT_EQ(tree->GetItemText(office), "Office");
    EXPECT_EQ(tree->GetItemData(office)->saveName, "Office");
    const wxTreeItemId lab = Find(tree, "Printers.Printer1");
    EXPECT_EQ(tree->GetItemText(lab), "Lab");
    EXPECT_EQ(tree->GetCheckState(lab), Tree::StateUnavailable) << "a printer with queued jobs";
    EXPECT_TRUE(tree->IsItemDisabled(lab));
    EXPECT_EQ(tree->GetCheckState(office), Tree::StateUnchecked);
    EXPECT_EQ(Run("PrinterBusy", {"Lab", "Busy"}), 1);
    EXPECT_EQ(Var("Busy"), "true");
    EXPECT_EQ(tree->GetItemText(Find(tree, "Drivers.Driver0")), "Laser Driver");
    EXPECT_EQ(tree->GetItemText(Find(tree, "Toolbox")), "Tool box");
    EXPECT_EQ(tree->GetItemText(Find(tree, "Toolbox.Fax")), "#Components.Fax#");
    EXPECT_EQ(tree->GetItemText(Find(tree, "Toolbox.Scan.Deep")), "Deep tools");
    // Three levels below the root; a page script adds deeper ones itself.
    EXPECT_FALSE(Find(tree, "Toolbox.Scan.Deep.Deeper").IsOk()) << "a third nested level is not shown";
    // A part's parts come from the section named after it, never from one
    // named by its dotted path, which another component may own.
    EXPECT_FALSE(Find(tree, "Toolbox.Fax.Stray").IsOk());
    EXPECT_EQ(tree->GetItemData(Find(tree, "Toolbox"))->dependencyNames, std::vector<CStdString>{"Drivers"});
    EXPECT_EQ(tree->GetItemData(Find(tree, "Toolbox"))->linkText, "Remove;Page");
    EXPECT_TRUE(tree->IsExpanded(Find(tree, "Printers")));
    EXPECT_FALSE(Find(tree, "scanner").IsOk());
    EXPECT_TRUE(log.Contains("UninstallScript::PopulateTree: scanner NOT found."));

    // A second fill without a tree lists the keys again.
    EXPECT_EQ(Run("PopulateUninstallTree", {"Nope"}), 1);
    EXPECT_EQ(script->TreeKeys().size(), 6u);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 3u);

    EXPECT_EQ(Run("TreeNodeCount", {"Items", "Printers", "Count"}), 1);
    EXPECT_EQ(Var("Count"), "2");
    EXPECT_EQ(Run("TreeNodeCount", {"Items", "Nowhere", "Count"}), 1);
    EXPECT_EQ(Var("Count"), "0");

    tree->CheckItem(tree->GetRootItem(), true, true, true);
    for (const char* path : {"Printers", "Drivers", "Toolbox"}) tree->CheckItem(Find(tree, path), true, true, true);
    EXPECT_TRUE(log.Contains("Tree::UpdateDependent: the dependencies lead back to ")) << log.Text();
    tree->CheckItem(Find(tree, "Printers.Printer1"), false, true, true);
    tree->CheckItem(Find(tree, "Toolbox.Fax"), false, true, true);
    guitest::PaintNow(window->frame);
    const wxRect area(tree->GetScreenPosition(), tree->GetSize());
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(area), "uninstall_tree.png"));

    Input().Clear();
    EXPECT_EQ(Run("WriteTreeToScript", {"Items"}), 1);
    EXPECT_EQ(Input().GetValue("Components", "Printers"), "2") << "the busy printer does not count";
    EXPECT_EQ(Input().GetValue("Printers", "Office"), "2") << "printers are saved under their own names";
    EXPECT_EQ(Input().GetValue("Printers", "Lab"), "0");
    EXPECT_EQ(Input().GetValue("Drivers", "Laser Driver"), "2");
    EXPECT_EQ(Input().GetValue("Toolbox", "Fax"), "0");
    EXPECT_EQ(Input().GetValue("Scan", "Deep"), "2");
    // Names of the filter give the item's variable text in place of a state.
    tree->GetItemData(Find(tree, "Toolbox"))->variableText = "tools chosen";
    EXPECT_EQ(Run("WriteTreeToScript", {"Items", "Other|Components"}), 1);
    EXPECT_EQ(Input().GetValue("Components", "Toolbox"), "tools chosen");
    EXPECT_EQ(Input().GetValue("Printers", "Office"), "2");

}

TEST_F(UninstallCommands, AChosenScriptIsCheckedBeforeTheRemovalStarts) {
    guitest::UseLanguage("en", {"[Script]", "ScriptInvalid=That script does not exist.", "ScriptInvalidTitle=Script",
                                "[Global]", "ScriptNoinstalloptions=No removal options in it.",
                                "SelectExistingScript=Choose a script"});
    window = std::make_unique<guitest::ControlWindow>("Remove", wxSize(300, 200));
    ControlData boxData;
    wxWindow* box = window->Make(3, "Chosen", &boxData, wxRect(10, 10, 200, 24));
    ASSERT_NE(box, nullptr);
    const std::string journalPath = winshim::ImageRoot() + "/journal.log";
    guitest::LogCapture log;

    EXPECT_EQ(Run("StartUninstall", {"Popup"}), 1);
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:StartUninstall: Invalid parameters."));
    EXPECT_TRUE(Input().GetFileName().empty()) << "nothing started";

    SetControlValueString(FindControlId("Chosen"), "C:\\Scripts\\missing.isf");
    {
        winshim::testing::ScopedMessageBoxAnswer ok(IDOK);
        EXPECT_EQ(Run("StartUninstall", {"Popup", "Gauge", "Status", "Chosen"}), 0);
    }
    EXPECT_NE(testsupport::ReadFileBytes(journalPath).find("\"Script\": That script does not exist."), std::string::npos)
        << testsupport::ReadFileBytes(journalPath);
    EXPECT_TRUE(Input().GetFileName().empty()) << "nothing started";

    // An existing file that the engine cannot vouch for (none is installed).
    guitest::WriteFile("C:\\Scripts\\chosen.isf", "[Uninstall]\r\nPrinters=2\r\n");
    SetControlValueString(FindControlId("Chosen"), "C:\\Scripts\\chosen.isf");
    {
        winshim::testing::ScopedMessageBoxAnswer ok(IDOK);
        EXPECT_EQ(Run("StartUninstall", {"Popup", "Gauge", "Status", "Chosen"}), 0);
    }
    EXPECT_NE(testsupport::ReadFileBytes(journalPath).find("\"Choose a script\": No removal options in it."),
              std::string::npos);
    EXPECT_TRUE(Input().GetSections().empty()) << "the rejected script is not read";

    // Without a chosen script the removal road runs with the gathered script.
    EXPECT_EQ(Run("StartUninstall", {"Popup", "Gauge"}), 1);
    EXPECT_NE(Input().GetFileName().find("uninstall.isf"), CStdString::npos);
    EXPECT_FALSE(app->LastRemovalDone()) << "no engine in the image";
}

TEST_F(UninstallCommands, AScriptTheEngineAcceptsIsReadAndRemoved) {
    SystemPath engine(SystemPathProgramDir, false);
    engine.SetName("engine.dll");
    imagefiles::MakeFolder(SystemPath(SystemPathProgramDir, false).GetFullPath());
    std::error_code ec;
    std::filesystem::copy_file(RECORDING_ENGINE, imagefiles::HostPath(engine.GetFullPath()), ec);
    ASSERT_FALSE(ec) << engine.GetFullPath();
    imagefiles::Put(engine.GetFullPath() + ".answers", "ValidateScriptA 1\n");
    guitest::WriteFile("C:\\Scripts\\chosen.isf", "[Uninstall]\r\nPrinters=2\r\n");
    const int box = RegisterControlName("Chosen");
    SetControlValueString(box, "C:\\Scripts\\chosen.isf");
    Input().SetValue("Gathered", "Kept", "1");

    EXPECT_EQ(Run("StartUninstall", {"Popup", "Gauge", "Status", "Chosen", "WAIT"}), 1);
    EXPECT_EQ(Input().GetFileName(), "C:\\Scripts\\chosen.isf");
    EXPECT_EQ(Input().GetValue("Uninstall", "Printers"), "2");
    EXPECT_EQ(Input().GetValue("Gathered", "Kept"), "1") << "added to what the input script held";
    const std::string calls = imagefiles::Get(engine.GetFullPath() + ".calls");
    EXPECT_NE(calls.find("ValidateScriptA\tC:\\Scripts\\chosen.isf"), std::string::npos) << calls;
    EXPECT_NE(calls.find("DoUninstallA\tC:\\Scripts\\chosen.isf"), std::string::npos) << calls;
    UnregisterControl(box);
}

TEST_F(UninstallCommands, ALanguageChangeIsQueuedToTheTopWindow) {
    window = std::make_unique<guitest::ControlWindow>("Remove", wxSize(200, 120));
    wxWindow* previousTop = wxTheApp->GetTopWindow();
    wxTheApp->SetTopWindow(window->frame);
    std::vector<std::string> received;
    window->frame->Bind(wxEventTypeTag<wxCommandEvent>(8010), [&](wxCommandEvent& event) {
        received.push_back(event.GetString().utf8_string() + "/" + std::to_string(event.GetId()));
    });
    app->GetVariables()["Lang"] = "de";
    EXPECT_EQ(Run("ChangeLanguage", {"!Lang"}), 1);
    EXPECT_EQ(Run("ChangeLanguage", {"a", "b"}), 1);
    EXPECT_TRUE(received.empty()) << "queued, not sent";
    guitest::Pump();
    EXPECT_EQ(received, std::vector<std::string>{"de/0"});
    wxTheApp->SetTopWindow(previousTop);
}

TEST_F(UninstallCommands, AScannerTheCatalogueKnowsGetsTheLastItem) {
    guitest::UseLanguage("en", {"[Components]", "scanner=Scanner software", "Toolbox=Tool box"});
    imagefiles::Put("C:\\pkg\\Drivers.ini", "[Scanners]\r\nScanner1=USB\\VID_04A9&PID_220D\r\n");
    DriversIni::GetCatalogue().Clear();
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    winshim::DeviceSpec device;
    device.instanceId = "USB\\VID_04A9&PID_220D\\5&1";
    device.hardwareIds = {"USB\\VID_04A9&PID_220D"};
    device.className = "Image";
    device.classGuid = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
    std::string error;
    ASSERT_TRUE(winshim::AddDevice(device, error)) << error;
    Tree* tree = MakeTree();
    ASSERT_NE(tree, nullptr);
    Input().SetValue("Uninstall", "Toolbox", "2");

    guitest::LogCapture log;
    EXPECT_EQ(Run("PopulateUninstallTree", {"Items"}), 1);
    EXPECT_TRUE(log.Contains("UninstallScript::PopulateTree: scanner found."));
    const wxTreeItemId last = tree->GetLastChild(tree->GetRootItem());
    ASSERT_TRUE(last.IsOk());
    EXPECT_EQ(tree->GetItemData(last)->name, "scanner");
    EXPECT_EQ(tree->GetItemText(last), "Scanner software");
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetCatalogue().SetFileName("");
}

TEST_F(UninstallCommands, AnEmptyUninstallSectionMarksTheUninstallerOnly) {
    Tree* tree = MakeTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Run("PopulateUninstallTree", {"Items"}), 1);
    EXPECT_EQ(Input().GetValue("Uninstall", "Uninstaller"), "1");
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 0u);
    EXPECT_TRUE(script->TreeKeys().empty());
}

}  // namespace
