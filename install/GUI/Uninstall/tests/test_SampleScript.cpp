// A GUI run of the uninstaller on the sample package's windows and script:
// its buttons change pages and what is typed reaches the other page.
#include <gtest/gtest.h>

#include <memory>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "ControlRegistry.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "UninstallApp.h"
#include "UninstallScript.h"

#include <wx/frame.h>

namespace {

void InstallSampleFile(const std::string& name, const std::string& windowsName) {
    const std::string bytes = testsupport::ReadFileBytes(std::string(SAMPLE_CONFIG) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    guitest::WriteFile(windowsName, bytes);
}

void Click(const char* name) {
    wxWindow* button = FindControlWindow(name);
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    guitest::Pump();
}

bool Shown(const char* name) {
    wxWindow* w = FindControlWindow(name);
    return w && w->IsShown();
}

TEST(SampleScript, ButtonsChangePagesAndValuesFollow) {
    testsupport::MachineImage image;
    InstallSampleFile("uninstall.xml", "C:\\Config\\uninstall.xml");
    InstallSampleFile("uninstall.cgf", "C:\\Config\\uninstall.cgf");
    InstallSampleFile("product.ini", "C:\\Config\\product.ini");
    InstallSampleFile("NLS/en.nls", "C:\\Config\\NLS\\en.nls");
    guitest::LogCapture log;

    UninstallApp::SetProgramArguments({"C:\\Program Files\\Uninstall.exe", "/M", "/L:en"});
    wxAppConsole* previous = wxApp::GetInstance();
    std::unique_ptr<UninstallApp> app(new UninstallApp);
    wxApp::SetInstance(previous);
    ASSERT_TRUE(app->OnInit());
    FrameWindow* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(log.Contains("ScriptControl::Initialize() failed")) << log.Text();

    // The main window's start hides the second page; an empty name keeps
    // the way on closed.
    EXPECT_TRUE(Shown("Welcome"));
    EXPECT_FALSE(Shown("Options"));
    ASSERT_NE(FindControlWindow("Next"), nullptr);
    EXPECT_FALSE(FindControlWindow("Next")->IsEnabled());

    auto* computer = dynamic_cast<wxTextCtrl*>(FindControlWindow("Computer"));
    ASSERT_NE(computer, nullptr);
    computer->SetValue("PC7");
    guitest::Pump();
    EXPECT_EQ(GetControlValue(FindControlId("Computer")), "PC7");
    EXPECT_TRUE(FindControlWindow("Next")->IsEnabled());

    Click("Next");
    EXPECT_FALSE(Shown("Welcome"));
    EXPECT_TRUE(Shown("Options"));
    EXPECT_EQ(GetControlValue(FindControlId("Summary")), "PC7");
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "uninstall_sample_options.png"));

    Click("Back");
    EXPECT_TRUE(Shown("Welcome"));
    EXPECT_FALSE(Shown("Options"));
    EXPECT_FALSE(log.Contains("Action name is invalid")) << log.Text();
    EXPECT_FALSE(log.Contains("is invalid :")) << log.Text();

    frame->Destroy();
    guitest::Pump();
    app.reset();
    wxApp::SetInstance(previous);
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
    std::unique_ptr<UninstallApp> app(new UninstallApp);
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
