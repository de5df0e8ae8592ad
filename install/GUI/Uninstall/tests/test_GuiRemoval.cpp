// A removal started from the windows, in this process under Xvfb: the
// engine on its own thread, its progress sent over the channel into real
// gauges and a real status text, the popup closed by the end of the run,
// boxes, programs queued for the exit, and one removal at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/textctrl.h>

#include "ControlRegistry.h"
#include "EngineThread.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "InProcessUninstaller.h"
#include "IpcGui.h"
#include "MachineImage.h"
#include "PopupWindow.h"
#include "SystemPath.h"
#include "TextWindow.h"
#include "UninstallGuiApp.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

// Window templates that SetUp writes as uninstall.xml. Runs without a popup use MAIN's MainGauge
// and MainStatus. Popup runs use the ProgressPage page with Status, Gauge and Gauge2, and the
// tests look that popup up under the name ProgressPagePopup.
const char kTemplates[] = R"(<?xml version="1.0" encoding="windows-1252"?>
<gui>
  <Window ID="MAIN">
    <PROPERTIES>
      <TITLE>Removal</TITLE>
      <SIZE>400,200</SIZE>
    </PROPERTIES>
    <GAUGE ID="MainGauge">
      <POSITION>10,10</POSITION>
      <SIZE>300,16</SIZE>
    </GAUGE>
    <StaticText ID="MainStatus">
      <POSITION>10,40</POSITION>
      <SIZE>300,30</SIZE>
    </StaticText>
  </Window>
  <Window ID="ProgressPage">
    <PROPERTIES>
      <TITLE>Removing</TITLE>
      <SIZE>360,120</SIZE>
      <BGCOLOR>240,240,240</BGCOLOR>
      <FGCOLOR>0,0,0</FGCOLOR>
    </PROPERTIES>
    <StaticText ID="Status">
      <POSITION>10,10</POSITION>
      <SIZE>340,30</SIZE>
    </StaticText>
    <GAUGE ID="Gauge">
      <POSITION>10,50</POSITION>
      <SIZE>340,18</SIZE>
    </GAUGE>
    <GAUGE ID="Gauge2">
      <POSITION>10,80</POSITION>
      <SIZE>340,18</SIZE>
    </GAUGE>
  </Window>
</gui>
)";

// Dispatches the GUI thread's events until the condition holds (or 20 s).
bool PumpUntil(const std::function<bool()>& condition) {
    // 4000 rounds of at least 5 ms bound the wait to about 20 s. Yield(true) skips a nested yield
    // instead of failing. ProcessPendingEvents runs the calls that other threads queued with
    // CallAfter.
    for (int i = 0; i < 4000 && !condition(); ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    // Checked once more, so a condition that became true during the last round still counts.
    return condition();
}

// The engine's side of the channel, as the engine library opens it.
class EngineSender : public IpcHandler {
public:
    // Closing here releases the engine's end of the channel when the sender leaves the worker
    // thread's scope.
    ~EngineSender() override { Close(); }
    // The engine's side only sends, so it takes on no request.
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return true; }
    // Waits until the uninstaller has opened its end.
    bool Connect() {
        // Init(1) opens the engine's end and fails until the uninstaller's end exists. 400 tries
        // 10 ms apart give up after about 4 s, and the thread then returns without sending
        // anything.
        for (int i = 0; i < 400; ++i) {
            if (Init(1)) return true;
            Sleep(10);
        }
        return false;
    }
};

// Anything that is not a TextWindow, including a null pointer from a failed lookup, reads as empty
// text. Assertions that search the text then fail instead of crashing.
std::string PageText(wxWindow* window) {
    TextWindow* html = dynamic_cast<TextWindow*>(window);
    return html ? html->ToText().ToStdString() : std::string();
}

class GuiRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        // The product key, language strings and templates the Uninstaller reads at OnInit must
        // exist before any test constructs it.
        guitest::WriteFile("C:\\Config\\product.ini", "[GENERAL]\r\nProductKey=ACME\r\n");
        guitest::UseLanguage("en", {"Removing=Removing the printer software", "ERROR_TITLE=Error"});
        guitest::WriteFile("C:\\Config\\uninstall.xml", kTemplates);
        // This resolves to C:\Uninstall\engine.dll through program_. The host folder is created
        // first because copy_file does not create parent folders.
        SystemPath engine(SystemPathProgramDir, false);
        engine.SetName("engine.dll");
        engine_ = engine.GetFullPath();
        std::error_code ec;
        std::filesystem::create_directories(guitest::HostPath("C:\\Uninstall"));
        // The error_code overload reports failure without throwing, so the assertion below can
        // print the message. overwrite_existing lets a leftover file be replaced.
        std::filesystem::copy_file(RECORDING_ENGINE, guitest::HostPath(engine_),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::filesystem::create_directories(guitest::HostPath("C:\\tools"));
        std::filesystem::copy_file(TESTPROG_PROGRAM, guitest::HostPath("C:\\tools\\testprog.exe"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // The recording engine reads these lines from beside its DLL. The tests use DoUninstallWaitMs
    // to keep a removal running for that many milliseconds.
    void SetEngineAnswers(const std::string& lines) { guitest::WriteFile(engine_ + ".answers", lines); }
    // Each DoUninstallA recorded in the .calls file counts as one removal. The search resumes one
    // past each hit, so two adjacent names are counted separately.
    int EngineRemovals() {
        const std::string calls = testsupport::ReadFileBytes(guitest::HostPath(engine_ + ".calls"));
        int count = 0;
        for (size_t at = calls.find("DoUninstallA"); at != std::string::npos; at = calls.find("DoUninstallA", at + 1))
            ++count;
        return count;
    }
    // The image's journal records message boxes, so the tests can check whether a box was shown
    // and what it said.
    std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }

    // Members are built in declaration order, so the image exists before program_ sets the program
    // path and outlives it on teardown.
    testsupport::MachineImage image_;
    // The program folder "C:\\Uninstall", whose parent holds "Config".
    winshim::testing::ScopedProgramWindowsPath program_{"C:\\Uninstall\\Uninstall.exe"};
    std::string engine_;
};

TEST_F(GuiRemoval, TheEnginesProgressMovesThePopupsGaugesAndStatusAndTheEndClosesIt) {
    // The 2.5 s wait keeps the removal, and so the popup, alive while the records below arrive.
    SetEngineAnswers("DoUninstallWaitMs 2500\n");
    guitest::LogCapture log;
    // This answers the box that the type 4 record asks for.
    winshim::testing::ScopedMessageBoxAnswer ok(IDOK);
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());

    // What the popup showed while the engine ran, read on the GUI thread.
    struct Seen {
        int range = -1, value = -1, secondRange = -1, secondValue = -1;
        std::string status;
        bool popupShown = false;
    };
    // Shared ownership keeps the results alive for the queued lambda, which captures the pointer
    // by value.
    auto seen = std::make_shared<Seen>();
    std::atomic<bool> sent{false};
    // Record types as the checks below trace them: 0 sets the range, 1 the second gauge's range, 2
    // adds a step to both gauges, 3 sets the status, 4 shows a box, 5 queues a program for the
    // exit.
    std::thread engine([&] {
        EngineSender sender;
        if (!sender.Connect()) return;
        sender.Send(0, "", 100);
        sender.Send(1, "", 50);
        for (int i = 0; i < 3; ++i) sender.Send(2, "", 10);
        sender.Send(3, "%Removing%", 0);
        sender.Send(4, "Printer in use\nThe printer Acme Laser is printing.", 0);
        sender.Send(5, "C:\\tools\\testprog.exe write-cmdline C:\\first.txt", 0);
        sender.Send(5, "C:\\tools\\testprog.exe write-cmdline C:\\second.txt", 0);
        // Each record has been handled once Send returns: look now.
        wxTheApp->CallAfter([seen] {
            wxGauge* gauge = dynamic_cast<wxGauge*>(FindControlWindow("Gauge"));
            wxGauge* second = dynamic_cast<wxGauge*>(FindControlWindow("Gauge2"));
            wxWindow* popup = FindControlWindow("ProgressPagePopup");
            if (gauge) seen->range = gauge->GetRange(), seen->value = gauge->GetValue();
            if (second) seen->secondRange = second->GetRange(), seen->secondValue = second->GetValue();
            seen->status = PageText(FindControlWindow("Status"));
            seen->popupShown = popup && popup->IsShown();
            if (popup) {
                popup->Raise();
                guitest::PaintNow(popup);
                guitest::SaveArtifact(guitest::ScreenImage(popup->GetScreenRect()), "uninstall_progress_popup.png");
            }
        });
        // The flag is set after the look is queued, so the wait below cannot end before the
        // queueing.
        sent = true;
    });
    app->RunEngine("ProgressPage", "Gauge", "Status", "Gauge2", false, true);
    EXPECT_TRUE(PumpUntil([&] { return sent.load(); }));
    engine.join();
    ASSERT_TRUE(sent);

    EXPECT_TRUE(seen->popupShown);
    EXPECT_EQ(seen->range, 100);
    // Three steps of 10 give 30 within the range of 100. The second gauge gets the same 30 steps
    // against its range of 50.
    EXPECT_EQ(seen->value, 30);
    EXPECT_EQ(seen->secondRange, 50);
    EXPECT_EQ(seen->secondValue, 30);
    EXPECT_NE(seen->status.find("Removing the printer software"), std::string::npos) << seen->status;
    EXPECT_FALSE(app->IsRemovalRunning());
    EXPECT_TRUE(app->LastRemovalDone());
    // The popup is gone after RunEngine returns, so the run's end closed it.
    EXPECT_EQ(FindControlWindow("ProgressPagePopup"), nullptr) << "the end of the run closed the popup";
    EXPECT_EQ(EngineRemovals(), 1) << log.Text();
    // The box was shown by its own thread, once the user could see it.
    EXPECT_TRUE(PumpUntil([&] { return Journal().find("Printer in use") != std::string::npos; })) << Journal();
    EXPECT_NE(Journal().find("MessageBox \"Printer in use\": The printer Acme Laser is printing."), std::string::npos)
        << Journal();
    // Each type 5 record queued one program, in the order sent.
    ASSERT_EQ(app->GetProgramsAtExit().size(), 2u);

    // Closing starts the queued programs, in their order.
    {
        // IDYES answers the exit question, and QueryExit then starts the queued programs. Each one
        // writes its file, which is polled for up to 400 × 25 ms = 10 s.
        winshim::testing::ScopedMessageBoxAnswer yes(IDYES);
        EXPECT_TRUE(app->QueryExit());
    }
    for (const char* file : {"C:\\first.txt", "C:\\second.txt"}) {
        const std::string host = guitest::HostPath(file);
        for (int i = 0; i < 400 && !std::filesystem::exists(host); ++i) Sleep(25);
        EXPECT_TRUE(std::filesystem::exists(host)) << file;
    }
}

TEST_F(GuiRemoval, ASecondRemovalShowsItsProgressInItsOwnControlsAndCarriesTheChoicesMadeSince) {
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    // The first: ends at once, very likely before its popup's loop starts.
    app->RunEngine("ProgressPage", "Gauge", "Status", "", false, true);
    EXPECT_FALSE(app->IsRemovalRunning());
    EXPECT_EQ(FindControlWindow("ProgressPagePopup"), nullptr);
    // The name is kept so the second run can be checked to reuse the same file.
    const CStdString script = app->GetInputScript().GetFileName();
    ASSERT_FALSE(script.empty());

    // The second waits, dispatching, with the main window's controls.
    app->GetInputScript().SetValue("Uninstall", "Docs", "2");
    SetEngineAnswers("DoUninstallWaitMs 1500\n");
    // The worker waits for the second DoUninstallA so that its records land while the second run
    // is going.
    std::thread engine([this] {
        // The engine reports while it removes.
        for (int i = 0; i < 400 && EngineRemovals() < 2; ++i) Sleep(10);
        EngineSender sender;
        if (!sender.Connect()) return;
        sender.Send(0, "", 10);
        sender.Send(2, "", 4);
        sender.Send(3, "Second run", 0);
    });
    app->RunEngine("", "MainGauge", "MainStatus", "", true, true);
    engine.join();
    wxGauge* gauge = dynamic_cast<wxGauge*>(FindControlWindow("MainGauge"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 10);
    // 4 of 10 means the second run's steps went into MainGauge.
    EXPECT_EQ(gauge->GetValue(), 4);
    EXPECT_NE(PageText(FindControlWindow("MainStatus")).find("Second run"), std::string::npos);
    EXPECT_EQ(app->GetInputScript().GetFileName(), script) << "the same file";
    const std::string written = testsupport::ReadFileBytes(guitest::HostPath(script));
    EXPECT_NE(written.find("Docs=2"), std::string::npos) << "rewritten with the later choice: " << written;
    EXPECT_EQ(EngineRemovals(), 2);
}

TEST_F(GuiRemoval, AUserGivenScriptStaysAsGiven) {
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    guitest::WriteFile("C:\\mine.isf", "[Uninstall]\r\nDocs=2\r\n");
    app->GetInputScript().SetFileName("C:\\mine.isf");
    app->GetInputScript().SetValue("Uninstall", "Fonts", "2");
    // A script the user named is passed as it is: the Fonts choice set afterwards is not written
    // into it.
    app->RunEngine("", "MainGauge", "", "", true, true);
    EXPECT_EQ(testsupport::ReadFileBytes(guitest::HostPath("C:\\mine.isf")), "[Uninstall]\r\nDocs=2\r\n");
}

TEST_F(GuiRemoval, WhileARemovalRunsASecondStartAndClosingAreRefused) {
    SetEngineAnswers("DoUninstallWaitMs 1200\n");
    guitest::LogCapture log;
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    // Neither popup nor wait: back at once, the engine still running.
    app->RunEngine("", "MainGauge", "MainStatus", "", false, true);
    EXPECT_TRUE(app->IsRemovalRunning());
    app->RunEngine("", "MainGauge", "MainStatus", "", false, true);
    EXPECT_TRUE(log.Contains("UninstallApp::RunEngine: a removal is running; this one is not started."));
    // The user closes the window: it stays, without a question.
    app->GetMainFrame()->Close(false);
    guitest::Pump();
    // The log says what happens: the close is refused, the program goes on.
    EXPECT_TRUE(log.Contains("UninstallApp::QueryExit: a removal is running; closing is refused: the window stays "
                             "open and the program goes on when the removal ends."))
        << log.Text();
    EXPECT_FALSE(log.Contains("ends after it")) << log.Text();
    EXPECT_TRUE(app->GetMainFrame()->IsShown());
    EXPECT_EQ(Journal().find("MessageBox"), std::string::npos);
    // The main window must stay shown after the running removal ends.
    EXPECT_TRUE(PumpUntil([&] { return !app->IsRemovalRunning(); }));
    EXPECT_EQ(EngineRemovals(), 1);
    guitest::Pump();
    EXPECT_TRUE(app->GetMainFrame()->IsShown()) << "the program went on after the removal";
    winshim::testing::ScopedMessageBoxAnswer yes(IDYES);
    EXPECT_TRUE(app->QueryExit());
}

TEST_F(GuiRemoval, ARunThatEndsBeforeThePopupsLoopStillClosesIt) {
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    PopupWindow popup(app->GetMainFrame(), "ProgressPage", app.get());
    ASSERT_TRUE(popup.IsReady());
    RemovalRun run;
    // The run is ended before the popup's modal loop starts. ShowModal must then return at once
    // with 5100 instead of waiting for an end that has already passed.
    EndRemovalRun(run, "Gauge");
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(popup.ShowModal(), 5100) << "closed as soon as it showed";
}

TEST_F(GuiRemoval, TheWindowHasItsIcon) {
    Uninstaller app({"/M"});
    ASSERT_TRUE(app->OnInit());
    ASSERT_NE(app->GetMainFrame(), nullptr);
    const wxIcon icon = app->GetMainFrame()->GetIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 32);
}

// IpcGui by itself: records handed in from a worker thread while the GUI
// thread dispatches, into controls registered under the names.
class ProgressControls : public ::testing::Test {
protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "progress");
        // Each control is registered under a name, so IpcGui can find it by that name. Both gauges
        // start with a range of 100.
        gauge_ = Register<wxGauge>("PGauge", [&](int id) { return new wxGauge(frame_, id, 100); });
        second_ = Register<wxGauge>("PGauge2", [&](int id) { return new wxGauge(frame_, id, 100); });
        text_ = Register<wxTextCtrl>("PText", [&](int id) { return new wxTextCtrl(frame_, id, ""); });
        frame_->Show();
    }
    void TearDown() override {
        // Names are unregistered before the frame goes, so no name points at a destroyed window.
        // Pump lets the deferred Destroy finish.
        for (int id : ids_) UnregisterControl(id);
        frame_->Destroy();
        guitest::Pump();
    }
    template <typename T>
    T* Register(const char* name, const std::function<T*(int)>& make) {
        // The id comes from the name, the window is built with that id, and then the window is
        // bound to the id.
        const int id = RegisterControlName(name);
        T* window = make(id);
        SetControlWindow(id, window);
        ids_.push_back(id);
        return window;
    }
    // Hands the records to the handler from another thread.
    void Send(IpcGui& handler, const std::vector<std::tuple<int, std::string, int>>& records) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (const auto& r : records) handler.Handle(std::get<0>(r), std::get<1>(r), std::get<2>(r));
            done = true;
        });
        EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
        worker.join();
    }
    std::vector<int> ids_;
    wxFrame* frame_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxGauge* second_ = nullptr;
    wxTextCtrl* text_ = nullptr;
    testsupport::MachineImage image_;
};

TEST_F(ProgressControls, GaugesKeepWhatTheEngineSendsWithinTheirRange) {
    struct Case {
        std::vector<std::tuple<int, std::string, int>> records;
        int range, value;
    } cases[] = {
        {{{0, "", 100}, {2, "", 10}, {2, "", 10}, {2, "", 10}}, 100, 30},
        {{{0, "", 100}, {2, "", 70}, {2, "", 70}}, 100, 100},
        {{{0, "", 100}, {2, "", 20}, {2, "", -50}}, 100, 0},
        {{{0, "", 100}, {2, "", 80}, {0, "", 40}}, 40, 40},
        {{{0, "", -5}, {2, "", 3}}, 0, 0},
        {{{0, "", 100}, {2, "", 2147483647}, {2, "", 2147483647}}, 100, 100},
        {{{0, "", 100}, {7, "", 50}, {2, "", 5}}, 100, 5},
    };
    std::vector<CStdString> programs;
    for (const Case& c : cases) {
        // The gauges are shared by every case, so each case starts from range 100 and value 0.
        gauge_->SetRange(100);
        gauge_->SetValue(0);
        IpcGui handler("PGauge", "PText", "", programs);
        Send(handler, c.records);
        EXPECT_EQ(gauge_->GetRange(), c.range);
        EXPECT_EQ(gauge_->GetValue(), c.value);
    }
}

TEST_F(ProgressControls, TheSecondGaugeIsResetTextsAreResolvedAndNamesChangePerRun) {
    std::vector<CStdString> programs;
    guitest::UseLanguage("en", {"Busy=Removing files"});
    IpcGui handler("PGauge", "PText", "PGauge2", programs);
    // The range record resets the second gauge to 0 before setting range 20, so one step of 5
    // leaves 5, not 65.
    second_->SetValue(60);
    Send(handler, {{1, "", 20}, {2, "", 5}, {3, "%Busy%", 0}, {5, "a.exe", 0}, {5, "b.exe /x", 0}});
    EXPECT_EQ(second_->GetRange(), 20);
    EXPECT_EQ(second_->GetValue(), 5) << "reset to 0 before the range";
    EXPECT_EQ(gauge_->GetValue(), 5);
    EXPECT_EQ(text_->GetValue(), "Removing files");
    Send(handler, {{3, "%Missing%", 0}});
    // A key the language does not define shows as #key#.
    EXPECT_EQ(text_->GetValue(), "#Missing#");
    EXPECT_EQ(programs, (std::vector<CStdString>{"a.exe", "b.exe /x"}));

    // A later run's names: the old controls stay as they are.
    handler.SetControlNames("PGauge2", "", "");
    gauge_->SetValue(0);
    second_->SetValue(0);
    Send(handler, {{2, "", 7}, {3, "ignored", 0}});
    EXPECT_EQ(gauge_->GetValue(), 0);
    EXPECT_EQ(second_->GetValue(), 7);
    EXPECT_EQ(text_->GetValue(), "#Missing#");
}

TEST_F(ProgressControls, ABoxTextSplitsAtItsFirstLineBreak) {
    struct Case {
        const char* text;
        const char* title;
        const char* message;
    } cases[] = {{"Title\nLine one", "Title", "Line one"},
                 {"No break", "", "No break"},
                 {"T\nA\nB", "T", "A\nB"},
                 {"\nOnly message", "", "Only message"}};
    for (const Case& c : cases) {
        CStdString title, message;
        SplitBoxText(c.text, title, message);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ProgressControls, AHandlerThatEndsReleasesAWorkerWaitingForTheGuiThread) {
    std::vector<CStdString> programs;
    auto handler = std::make_unique<IpcGui>("PGauge", "", "", programs);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Handle blocks, because it waits for the GUI thread, which sleeps here instead of
        // dispatching.
        handler->Handle(0, "", 55);  // the GUI thread does not dispatch meanwhile
        done = true;
    });
    Sleep(100);
    // After 100 ms the worker is still waiting, which shows the wait.
    EXPECT_FALSE(done);
    // Destroying the handler releases the waiting worker, so the join below returns.
    handler.reset();
    worker.join();
    // Any update still queued gets a chance to run here. Range 100 shows it was dropped.
    guitest::Pump();
    EXPECT_EQ(gauge_->GetRange(), 100) << "dropped, never run after its handler went";
}

}  // namespace
