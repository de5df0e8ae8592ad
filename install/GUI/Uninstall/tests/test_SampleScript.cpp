// GUI runs of the uninstaller on the sample package's windows and script:
// its pages reached by clicks in each of its languages, mirrored for a
// right-to-left one, and a picture of each page.
#include <gtest/gtest.h>

#include <memory>

#include <wx/gauge.h>
#include <wx/textctrl.h>

#include "CheckableControl.h"
#include "ChildWindow.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "ExtButton.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "NlsFile.h"
#include "RealInput.h"
#include "ScriptControl.h"
#include "TextWindow.h"
#include "Tree.h"
#include "UninstallGuiApp.h"
#include "UninstallScript.h"
#include "winshim/programs/reboot.h"

#include <wx/frame.h>

namespace {

void InstallSampleFile(const std::string& name, const std::string& windowsName) {
    const std::string bytes = testsupport::ReadFileBytes(std::string(SAMPLE_CONFIG) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    guitest::WriteFile(windowsName, bytes);
}

using uninstalltest::Await;
using uninstalltest::RealClick;
using uninstalltest::Shown;

// The control's left edge on the screen, from its page's left edge.
int LeftInPage(const char* page, const char* name) {
    return FindControlWindow(name)->GetScreenRect().x - FindControlWindow(page)->GetScreenRect().x;
}

// The page's controls stand where the template puts them, or at the mirrored
// place for a right-to-left language.
void ExpectPlaced(const char* page, const char* name, int x, int width, bool mirrored) {
    const int pageWidth = FindControlWindow(page)->GetClientSize().x;
    EXPECT_EQ(FindControlWindow(name)->GetSize().x, width) << name;
    // A bordered control's frame may add a pixel on the screen.
    EXPECT_NEAR(LeftInPage(page, name), mirrored ? pageWidth - width - x : x, 1) << page << "." << name;
}

// What a text control shows: an HTML text's words, or a plain text's own
// (complex scripts).
CStdString ShownText(const char* name) {
    wxWindow* w = FindControlWindow(name);
    if (auto* html = dynamic_cast<TextWindow*>(w)) return CStdString::FromWxString(html->ToText().Strip(wxString::both));
    if (auto* plain = dynamic_cast<wxTextCtrl*>(w)) return CStdString::FromWxString(plain->GetValue());
    return "(no text control)";
}

// A text of the language in use, as a page shows it.
std::string Text(const char* key) { return ResolveText(CStdString("%") + key + "%"); }

bool Picture(wxWindow* frame, const std::string& language, const std::string& page) {
    frame->Raise();
    guitest::PaintNow(frame);
    guitest::PaintNow(frame);
    return guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()),
                                 "uninstall_sample_" + language + "_" + page + ".png");
}

// What the tree population gives for the sample package installed with one
// printer: its components, printers and drivers, the spool helper needed by
// the driver and the driver needed by the status monitor.
void FillAsInstalled(Tree* tree) {
    tree->AddItem("PCLDriver", Text("Components.PCLDriver"), "", true, false, false);
    tree->AddItem("PCLDriver.AcmeSpoolHelper", Text("Components.AcmeSpoolHelper"), "", true, false, false);
    tree->AddItem("StatusMonitor", Text("Components.StatusMonitor"), "", true, false, false);
    tree->AddItem("Printers", Text("Components.Printers"), "", true, false, false);
    tree->AddItem("Printers.Printer#", "Acme LaserPrint 5000 PCL 6", "", true, false, false);
    tree->AddItem("Drivers", Text("Components.Drivers"), "", true, false, false);
    tree->AddItem("Drivers.Driver#", "Acme LaserPrint 5000 PCL 6", "", true, false, false);
    CStdString path = "PCLDriver";
    tree->AddItemDependency(tree->FindItem(path, false), "StatusMonitor");
    tree->ExpandAll();
    for (const char* p : {"PCLDriver", "PCLDriver.AcmeSpoolHelper", "StatusMonitor", "Printers", "Printers.Printer0",
                          "Drivers", "Drivers.Driver0"}) {
        CStdString each = p;
        tree->CheckItem(tree->FindItem(each, false), true, true, false);
    }
}

// The last page's question section, read as after a removal whose engine
// asked for a restart.
void AskAboutRestart(wxWindow* finish) {
    ASSERT_TRUE(ScriptControl::parseSection("RestartQuestion"));
    ScriptControl::RunScript(dynamic_cast<ChildWindow*>(finish));
}

struct SampleLanguage {
    const char* code;
    bool mirrored;
};

class SampleUninstaller : public ::testing::TestWithParam<SampleLanguage> {
protected:
    void SetUp() override {
        for (const char* name : {"uninstall.xml", "uninstall.cgf", "product.ini"})
            InstallSampleFile(name, std::string("C:\\Config\\") + name);
        InstallSampleFile(std::string("NLS/") + GetParam().code + ".nls",
                          std::string("C:\\Config\\NLS\\") + GetParam().code + ".nls");
        InstallSampleFile("Image/uninstall.bmp", "C:\\Config\\Image\\uninstall.bmp");
        UninstallApp::SetProgramArguments(
            {"C:\\Program Files\\Uninstall.exe", "/M", std::string("/L:") + GetParam().code});
        previous_ = wxApp::GetInstance();
        app_.reset(new UninstallGuiApp);
        wxApp::SetInstance(previous_);
    }
    void TearDown() override {
        if (frame_ && wxTopLevelWindows.Find(frame_)) frame_->Destroy();
        guitest::Pump();
        app_.reset();
        wxApp::SetInstance(previous_);
        RebootRequired = false;
    }
    testsupport::MachineImage image_;
    wxAppConsole* previous_ = nullptr;
    std::unique_ptr<UninstallGuiApp> app_;
    FrameWindow* frame_ = nullptr;
};

TEST_P(SampleUninstaller, PagesFollowTheClicksInTheLanguageInUse) {
    const std::string lang = GetParam().code;
    const bool rtl = GetParam().mirrored;
    guitest::LogCapture log;
    ASSERT_TRUE(app_->OnInit());
    frame_ = app_->GetMainFrame();
    ASSERT_NE(frame_, nullptr);
    EXPECT_FALSE(log.Contains("ScriptControl::Initialize() failed")) << log.Text();
    EXPECT_FALSE(log.Contains("Parsing GUI elements")) << log.Text();
    EXPECT_EQ(frame_->GetClientSize(), wxSize(500, 380));
    EXPECT_EQ(CStdString::FromWxString(frame_->GetTitle()), Text("ARP_DisplayName"));
    frame_->Raise();
    guitest::PaintNow(frame_);

    // Every text a page shows is the language's own.
    for (const char* key : {"Uninstall.WelcomeTitle", "Uninstall.Next", "Uninstall.RestartNow", "Components.Printers"})
        EXPECT_EQ(Text(key).find('#'), std::string::npos) << key << " missing from " << lang << ".nls";
    EXPECT_EQ(ShownText("WelcomeTitle"), Text("Uninstall.WelcomeTitle"));
    EXPECT_EQ(ShownText("SelectText"), Text("Uninstall.SelectText"));
    auto* remove = dynamic_cast<ExtButton*>(FindControlWindow("ConfirmRemove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->GetShownCaption(), "<center>" + Text("Uninstall.Remove") + "</center>");

    // The first page alone, its buttons at their places (mirrored for a
    // right-to-left language); the background picture fills the page.
    EXPECT_TRUE(Shown("Welcome"));
    for (const char* page : {"Select", "Confirm", "Progress", "Finish"}) EXPECT_FALSE(Shown(page)) << page;
    EXPECT_TRUE(dynamic_cast<ExtButton*>(FindControlWindow("WelcomeNext")));
    ExpectPlaced("Welcome", "WelcomeNext", 298, 92, rtl);
    ExpectPlaced("Welcome", "WelcomeCancel", 396, 92, rtl);
    EXPECT_TRUE(Picture(frame_, lang, "1_welcome"));

    RealClick(frame_, "WelcomeNext");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Select"); })) << log.Text();
    EXPECT_FALSE(Shown("Welcome"));
    auto* tree = dynamic_cast<Tree*>(FindControlWindow("Items"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetRootName(), "Uninstall");
    ExpectPlaced("Select", "SelectNext", 298, 92, rtl);
    ExpectPlaced("Select", "SelectBack", 200, 92, rtl);
    // Nothing is installed in the test's machine: the tree gets what the
    // sample package installed leaves, as its population would.
    if (tree->GetChildrenCount(tree->GetRootItem()) == 0) FillAsInstalled(tree);
    CStdString driver = "PCLDriver", monitor = "StatusMonitor";
    const wxTreeItemId driverItem = tree->FindItem(driver, false), monitorItem = tree->FindItem(monitor, false);
    ASSERT_TRUE(driverItem.IsOk());
    ASSERT_TRUE(monitorItem.IsOk());
    EXPECT_TRUE(tree->IsItemChecked(driverItem));
    EXPECT_TRUE(tree->IsItemChecked(monitorItem));
    EXPECT_TRUE(tree->IsItemDisabled(monitorItem)) << "goes with the driver it needs";
    EXPECT_FALSE(tree->IsItemDisabled(driverItem));
    EXPECT_TRUE(Picture(frame_, lang, "2_select"));

    // Back and forth again.
    RealClick(frame_, "SelectBack");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Welcome"); }));
    RealClick(frame_, "WelcomeNext");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Select"); }));
    RealClick(frame_, "SelectNext");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Confirm"); }));
    ExpectPlaced("Confirm", "ConfirmRemove", 298, 92, rtl);
    EXPECT_TRUE(Picture(frame_, lang, "3_confirm"));

    // Remove: the removal runs (here without an engine beside the program, so
    // it ends at once) and the last page follows, without the restart
    // question since the engine asked for none.
    RealClick(frame_, "ConfirmRemove");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Finish"); })) << log.Text();
    EXPECT_FALSE(Shown("Progress"));
    EXPECT_FALSE(Shown("Confirm"));
    EXPECT_FALSE(Shown("RestartNow"));
    EXPECT_FALSE(Shown("RestartText"));
    EXPECT_TRUE(Picture(frame_, lang, "5_finish"));

    // The progress page as the engine's messages leave it in mid-run.
    wxWindow* finish = FindControlWindow("Finish");
    wxWindow* progress = FindControlWindow("Progress");
    finish->Hide();
    progress->Show();
    auto* gauge = dynamic_cast<wxGauge*>(FindControlWindow("Gauge"));
    ASSERT_NE(gauge, nullptr);
    gauge->SetRange(100);
    gauge->SetValue(40);
    SetControlValue("Status", Text("Uninstall.RemovingPrinter") + " Acme LaserPrint 5000 PCL 6");
    EXPECT_EQ(GetControlValue(FindControlId("Status")), Text("Uninstall.RemovingPrinter") + " Acme LaserPrint 5000 PCL 6");
    EXPECT_TRUE(Picture(frame_, lang, "4_progress"));
    progress->Hide();

    // An engine that asks for a restart: the last page puts the question,
    // "now" chosen at first; Finish closes the program and restarts Windows.
    app_->SetEngineRebootAnswer(true);
    finish->Show();
    AskAboutRestart(finish);
    ASSERT_TRUE(Await(frame_, [] { return Shown("RestartNow") != nullptr; })) << log.Text();
    EXPECT_TRUE(Shown("RestartLater"));
    EXPECT_EQ(GetControlValue(FindControlId("RestartNow")), "true");
    ExpectPlaced("Finish", "RestartNow", 40, 420, rtl);
    // Its circle stands at the reading side's start: the right end in Hebrew.
    auto* restartNow = dynamic_cast<CheckableControl*>(FindControlWindow("RestartNow"));
    ASSERT_NE(restartNow, nullptr);
    EXPECT_EQ(restartNow->IsMirrored(), rtl);
    EXPECT_TRUE(Picture(frame_, lang, "6_restart"));
    RealClick(frame_, "FinishClose");
    EXPECT_TRUE(Await(frame_, [this] { return !wxTopLevelWindows.Find(frame_); })) << log.Text();
    EXPECT_TRUE(winshim::RestartRequested());
    EXPECT_FALSE(log.Contains("is invalid :")) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Sample, SampleUninstaller,
                         ::testing::Values(SampleLanguage{"en", false}, SampleLanguage{"de", false},
                                           SampleLanguage{"he", true}),
                         [](const ::testing::TestParamInfo<SampleLanguage>& info) { return info.param.code; });

// The restart question answered "later" closes the program and leaves
// Windows running.
TEST_P(SampleUninstaller, RestartLaterKeepsWindowsRunning) {
    guitest::LogCapture log;
    ASSERT_TRUE(app_->OnInit());
    frame_ = app_->GetMainFrame();
    ASSERT_NE(frame_, nullptr);
    frame_->Raise();
    guitest::PaintNow(frame_);
    RealClick(frame_, "WelcomeNext");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Select"); }));
    RealClick(frame_, "SelectNext");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Confirm"); }));
    RealClick(frame_, "ConfirmRemove");
    ASSERT_TRUE(Await(frame_, [] { return Shown("Finish"); }));
    app_->SetEngineRebootAnswer(true);
    AskAboutRestart(FindControlWindow("Finish"));
    ASSERT_TRUE(Await(frame_, [] { return Shown("RestartLater") != nullptr; }));
    RealClick(frame_, "RestartLater");
    EXPECT_TRUE(Await(frame_, [] { return GetControlValue(FindControlId("RestartLater")) == "true"; }));
    EXPECT_EQ(GetControlValue(FindControlId("RestartNow")), "false");
    RealClick(frame_, "FinishClose");
    EXPECT_TRUE(Await(frame_, [this] { return !wxTopLevelWindows.Find(frame_); })) << log.Text();
    EXPECT_FALSE(winshim::RestartRequested());
    EXPECT_TRUE(log.Contains("* Finished Uninstallation GUI")) << log.Text();
}

struct ResolveCase {
    const char* input;
    bool result;
    const char* output;
};

class UninstallReferences : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(UninstallReferences, ResolveControlsInputScriptAndVariables) {
    testsupport::MachineImage image;
    UninstallApp::SetProgramArguments({"C:\\Program Files\\Uninstall.exe"});
    wxAppConsole* previous = wxApp::GetInstance();
    std::unique_ptr<UninstallGuiApp> app(new UninstallGuiApp);
    wxApp::SetInstance(previous);
    app->GetVariables()["Model"] = "Laser 5000";
    app->GetVariables()["Section"] = "Printers";
    app->GetInputScript().SetValue("Printers", "Office", "2");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "refs");
    const int tree = RegisterControlName("Items");
    SetControlWindow(tree, frame);
    SetControlValueString(tree, "Components.A.B");

    UninstallScript script(*app);
    CStdString out = "unchanged";
    EXPECT_EQ(script.ResolveString(GetParam().input, out), GetParam().result);
    EXPECT_EQ(out, GetParam().output);

    UnregisterControl(tree);
    frame->Destroy();
    guitest::Pump();
    app.reset();
    wxApp::SetInstance(previous);
}

INSTANTIATE_TEST_SUITE_P(
    Script, UninstallReferences,
    ::testing::Values(ResolveCase{"plain text", true, "plain text"}, ResolveCase{"!Model", true, "Laser 5000"},
                      ResolveCase{"!Unset", true, ""}, ResolveCase{"!Section.Office", true, "Printers.Office"},
                      ResolveCase{"@Printers.Office", true, "2"}, ResolveCase{"@!Section.Office", true, "2"},
                      ResolveCase{"@Printers.Other", true, ""}, ResolveCase{"@NoDot", false, "@NoDot"},
                      ResolveCase{"#Items", true, "Components.A.B"},
                      ResolveCase{"#Items:1.Printers", true, "Components.A.Printers"},
                      ResolveCase{"#Items:5", true, ""}, ResolveCase{"#NoWindow", false, "#NoWindow"},
                      ResolveCase{"$WINDOWS_DRIVE$\\x", true, "C:\\x"}));

}  // namespace
