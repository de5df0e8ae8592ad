// A GUI run of the uninstaller in this process: the main window made from
// the run mode's templates, the exit question, the restart at exit, and the
// refusals that a GUI run shows.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>
#include <wx/image.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "FileOp.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "InProcessUninstaller.h"
#include "MachineImage.h"
#include "UninstallGuiApp.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }

class GuiRun : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::WriteFile("C:\\Config\\product.ini", "[GENERAL]\r\nProductKey=ACME\r\n");
        guitest::UseLanguage("en", {"Title=Printer software removal", "Heading=Remove the printer software",
                                    "ERROR_TITLE=Error", "NoMultipleInstance=Already running.",
                                    "BuildTemplateErrorMessage=No windows.", "InstallErrorTitle=Install error"});
    }
    testsupport::MachineImage image_;
};

TEST_F(GuiRun, TheMainWindowComesFromTheRunModesTemplates) {
    guitest::InstallTemplate("main.xml", "uninstall.xml");
    guitest::LogCapture log;
    Uninstaller app;
    ASSERT_TRUE(app->OnInit());
    EXPECT_EQ(UninstallApp::LastExitCode(), UninstallExitDone);
    FrameWindow* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(app->GetTopWindow(), frame);
    EXPECT_EQ(frame->GetClientSize(), wxSize(500, 340));
    EXPECT_TRUE(log.Contains("UninstallApp::OnInit: ScriptControl::Initialize() failed."));
    EXPECT_FALSE(log.Contains("buildTemplates() failed")) << "the templates alone are enough";
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "uninstall_main_window.png"));

    {
        // The exit question answered No keeps the program running.
        winshim::testing::ScopedMessageBoxAnswer no(IDNO);
        EXPECT_FALSE(app->QueryExit());
    }
    EXPECT_NE(Journal().find("MB_YESNO|MB_DEFBUTTON2"), std::string::npos) << Journal();
    EXPECT_FALSE(log.Contains("* Finished Uninstallation GUI"));
    {
        winshim::testing::ScopedMessageBoxAnswer yes(IDYES);
        EXPECT_TRUE(app->QueryExit());
    }
    EXPECT_TRUE(log.Contains("* Finished Uninstallation GUI"));
    EXPECT_FALSE(winshim::RestartRequested());
}

// A main window template of one style and size, its page filled with one
// colour up to its edges.
struct FrameStyleCase {
    const char* label;
    const char* style;  // the STYLE entry; empty: none given
    int width, height;
};

std::string Rgb(const wxImage& image, const wxPoint& p) {
    return std::to_string(image.GetRed(p.x, p.y)) + "," + std::to_string(image.GetGreen(p.x, p.y)) + "," +
           std::to_string(image.GetBlue(p.x, p.y));
}

std::string SizeText(const wxSize& size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

class MainWindowStyle : public GuiRun, public ::testing::WithParamInterface<FrameStyleCase> {};

TEST_P(MainWindowStyle, TheFrameTakesTheTemplatesSize) {
    const FrameStyleCase& c = GetParam();
    const std::string size = std::to_string(c.width) + "," + std::to_string(c.height);
    const std::string style = *c.style ? std::string("<STYLE>") + c.style + "</STYLE>" : std::string();
    guitest::WriteFile("C:\\Config\\uninstall.xml",
                       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<gui><Window ID=\"MAIN\"><PROPERTIES>"
                       "<TITLE>%Title%</TITLE><SIZE>" + size + "</SIZE>" + style +
                       "<BGCOLOR>0,128,0</BGCOLOR></PROPERTIES>"
                       "<StaticText ID=\"Heading\"><POSITION>10,10</POSITION><SIZE>280,24</SIZE>"
                       "<CAPTION>%Heading%</CAPTION></StaticText></Window></gui>\n");
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    FrameWindow* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    const std::string wanted = SizeText(wxSize(c.width, c.height));
    EXPECT_EQ(SizeText(frame->GetClientSize()), wanted);
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_EQ(SizeText(frame->GetClientSize()), wanted);

    // The screen shows the whole page: its colour reaches every corner of
    // the client area.
    const wxRect client(frame->ClientToScreen(wxPoint(0, 0)), wxSize(c.width, c.height));
    const wxImage shown = guitest::ScreenImage(client);
    ASSERT_TRUE(shown.IsOk());
    for (const wxPoint& p : {wxPoint(1, c.height - 2), wxPoint(c.width - 2, 1), wxPoint(c.width - 2, c.height - 2)})
        EXPECT_EQ(Rgb(shown, p), "0,128,0") << c.label << " at " << p.x << "," << p.y;
    EXPECT_TRUE(guitest::SaveArtifact(shown, std::string("uninstall_main_style_") + c.label + ".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Styles, MainWindowStyle,
    ::testing::Values(FrameStyleCase{"fixed", "CAPTION|SYSTEM_MENU|MINIMIZE_BOX", 500, 380},
                      FrameStyleCase{"resizable", "DEFAULT_FRAME_STYLE", 520, 400},
                      FrameStyleCase{"caption_only", "CAPTION", 480, 300},
                      FrameStyleCase{"no_caption", "SIMPLE_BORDER", 300, 200},
                      FrameStyleCase{"none_given", "", 460, 320},
                      // The size the toolkit gives a frame of no size.
                      FrameStyleCase{"fixed_toolkit_default_size", "CAPTION|SYSTEM_MENU", 400, 250}),
    [](const ::testing::TestParamInfo<FrameStyleCase>& info) { return std::string(info.param.label); });

TEST_F(GuiRun, ClosingWithARestartPendingRestartsWindows) {
    guitest::InstallTemplate("main.xml", "uninstall.xml");
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    app->ExitApp(false);  // no question, as the script's "ExitApp" with its prompt off
    RebootRequired = true;
    const bool closed = app->QueryExit();
    RebootRequired = false;
    EXPECT_TRUE(closed);
    std::string request;
    EXPECT_TRUE(winshim::RestartRequested(&request));
    EXPECT_EQ(Journal().find("MessageBox"), std::string::npos) << "no question after ExitApp";
}

TEST_F(GuiRun, RefusalsOfAGuiRun) {
    {
        // Neither script nor templates: the box, and no event loop.
        guitest::LogCapture log;
        winshim::testing::ScopedMessageBoxAnswer ok(IDOK);
        Uninstaller app;
        EXPECT_FALSE(app->OnInit());
        EXPECT_EQ(UninstallApp::LastExitCode(), UninstallExitRefused);
        EXPECT_TRUE(log.Contains("UninstallApp::OnInit: buildTemplates() failed."));
        EXPECT_NE(Journal().find("MessageBox \"Install error\": No windows. [MB_OK|MB_ICONINFORMATION"),
                  std::string::npos)
            << Journal();
    }
    {
        // Another instance holds the mutex (a thread of its own owns it).
        guitest::InstallTemplate("main.xml", "uninstall.xml");
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, done = false;
        std::thread holder([&] {
            HANDLE handle = CreateMutexA(nullptr, TRUE, "Global\\{50340165-E10A-43f1-8D04-62A5A078CD4A-InstallGui}");
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            ReleaseMutex(handle);
            CloseHandle(handle);
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        winshim::testing::ScopedMessageBoxAnswer ok(IDOK);
        Uninstaller app;
        EXPECT_FALSE(app->OnInit());
        EXPECT_EQ(UninstallApp::LastExitCode(), UninstallExitAlreadyRunning);
        EXPECT_EQ(app->GetMainFrame(), nullptr);
        EXPECT_NE(Journal().find("MessageBox \"Error\": Already running. [MB_OK|MB_ICONWARNING"), std::string::npos)
            << Journal();
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        changed.notify_all();
        holder.join();
    }
}

}  // namespace
