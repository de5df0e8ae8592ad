// The built program's GUI run as a process of the image on the display: it
// loads the module of its windows from its own folder and shows the main
// window of the run mode's templates, whose event loop then waits for the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "UninstallPackage.h"
#include "win32.h"

namespace {

const char kTitle[] = "Removal of the Acme software";

const char kTemplate[] =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n"
    "<gui>\r\n"
    "  <Window ID=\"MAIN\">\r\n"
    "    <PROPERTIES>\r\n"
    "      <TITLE>%Title%</TITLE>\r\n"
    "      <POSITION>0,0</POSITION>\r\n"
    "      <SIZE>400,200</SIZE>\r\n"
    "      <BGCOLOR>240,240,240</BGCOLOR>\r\n"
    "      <FGCOLOR>0,0,0</FGCOLOR>\r\n"
    "    </PROPERTIES>\r\n"
    "    <StaticText ID=\"Heading\">\r\n"
    "      <POSITION>20,20</POSITION>\r\n"
    "      <SIZE>360,30</SIZE>\r\n"
    "      <CAPTION>The windows come from UninstallGui.dll.</CAPTION>\r\n"
    "    </StaticText>\r\n"
    "  </Window>\r\n"
    "</gui>\r\n";

TEST(ProgramGuiRun, TheProgramShowsItsMainWindowFromTheModuleBesideIt) {
    testsupport::MachineImage image;
    uninstalltest::UninstallPackage package(RECORDING_ENGINE);
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_GUI_MODULE,
                                         std::string(uninstalltest::kProgramFolder) + "\\UninstallGui.dll"));
    imagefiles::Put(std::string(uninstalltest::kConfigFolder) + "\\uninstall.xml", kTemplate);
    const std::string texts = std::string(uninstalltest::kConfigFolder) + "\\NLS\\en.nls";
    std::string text = imagefiles::Get(texts);
    const size_t global = text.find("[Global]\r\n");
    ASSERT_NE(global, std::string::npos);
    text.insert(global + 10, std::string("Title=") + kTitle + "\r\n");
    imagefiles::Put(texts, text);

    HANDLE process = package.Start("/L:en");
    ASSERT_NE(process, nullptr);
    testsupport::ChildProcess snap(
        {SNAPWINDOW_PROGRAM, kTitle, std::string(GUI_ARTIFACTS) + "/uninstall_program_gui_run.png", "30"});
    const int found = snap.Stop();
    const bool stillRunning = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);

    EXPECT_EQ(found, 0) << "no window titled \"" << kTitle << "\"";
    EXPECT_TRUE(stillRunning) << "the event loop waits for the user";
    const std::vector<std::string> log = package.Log();
    const auto has = [&](const std::string& text) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    };
    // The windows' start-up ran: it looked for the run mode's script.
    EXPECT_TRUE(has("UninstallApp::OnInit: ScriptControl::Initialize() failed.")) << testing::PrintToString(log);
    EXPECT_FALSE(has("could not load the windows' module"));
    EXPECT_TRUE(package.EngineCalls().empty()) << "nothing is removed before the user asks";
}

}  // namespace
