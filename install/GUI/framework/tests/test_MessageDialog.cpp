#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>

#include "FileUtil.h"
#include "GuiTestEnvironment.h"
#include "MessageBoxPresenter.h"
#include "MessageDialog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }

TEST(MessageDialog, StyleBitsBecomeNativeFlags) {
    struct Case {
        long style;
        bool owner, rtl;
        unsigned flags;
    } cases[] = {
        {0x8a, false, false, MB_YESNO | MB_DEFBUTTON2 | MB_TASKMODAL},
        {0x0a | 0x10, true, false, MB_YESNOCANCEL},
        {0x04, true, false, MB_OK},
        {0x04 | 0x10 | 0x0a, true, false, MB_OKCANCEL},  // OK replaces what Yes/No gave
        {0x04 | 0x100 | 0x200, true, false, MB_OK | 0x30},  // only the first icon row
        {0x04 | 0x800, true, false, MB_OK | 0x40},
        {0x04 | 0x400, true, false, MB_OK | 0x20},
        {0x04 | 0x200, true, false, MB_OK | 0x10},
        {0x04 | 0x8000, true, true, MB_OK | MB_TOPMOST | MB_RIGHT | MB_RTLREADING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageDialog::NativeFlags(c.style, c.owner, c.rtl), c.flags) << std::hex << c.style;
}

TEST(MessageDialog, AnswersThroughTheTestHook) {
    guitest::UseLanguage("en");
    struct Case {
        long style;
        int button, answer;
    } cases[] = {{0x04, IDOK, 5100}, {0x0a, IDYES, 5103}, {0x0a, IDNO, 5104}, {0x1a, IDCANCEL, 5101}};
    for (const Case& c : cases) {
        winshim::testing::ScopedMessageBoxAnswer answer(c.button);
        MessageDialog dialog(nullptr, "Question?", "Caption", c.style, wxDefaultPosition);
        EXPECT_EQ(dialog.ShowModal(), c.answer) << c.style;
    }
    EXPECT_NE(Journal().find("MessageBox \"Caption\": Question?"), std::string::npos);
}

TEST(MessageDialog, RightToLeftLanguagesReadRightToLeft) {
    for (const char* language : {"he", "iw", "ar"}) {
        guitest::UseLanguage(language);
        winshim::testing::ScopedMessageBoxAnswer answer(IDOK);
        MessageDialog dialog(nullptr, "rtl", language, 0x04, wxDefaultPosition);
        dialog.ShowModal();
        const std::string line = std::string("MessageBox \"") + language + "\": rtl [MB_OK|MB_TASKMODAL|MB_RIGHT|MB_RTLREADING]";
        EXPECT_NE(Journal().find(line), std::string::npos) << language;
    }
    guitest::UseLanguage("en");
}

TEST(MessageDialog, ExitConfirmation) {
    guitest::UseLanguage("en", {"CancelRusure=Really quit?", "CancelRusureTitle=Setup"});
    BaseApp& app = guitest::App();
    app.ExitApp(false);  // no top window: only the flag
    EXPECT_TRUE(app.QueryExit());
    app.ExitApp(true);
    {
        winshim::testing::ScopedMessageBoxAnswer answer(IDNO);
        EXPECT_FALSE(app.QueryExit());
    }
    {
        winshim::testing::ScopedMessageBoxAnswer answer(IDYES);
        EXPECT_TRUE(app.QueryExit());
    }
    EXPECT_NE(Journal().find("MessageBox \"Setup\": Really quit? [MB_YESNO|MB_DEFBUTTON2|MB_TASKMODAL]"),
              std::string::npos);
}

// The presenter shows a real toolkit box; it is closed from a timer.
class Closer : public wxTimer {
public:
    explicit Closer(int answer) : answer_(answer) {}
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w))
                if (d->IsModal()) {
                    if (answer_ == 0) d->Close();
                    else d->EndModal(answer_);
                    shown = true;
                }
    }
    bool shown = false;

private:
    int answer_;
};

TEST(MessageDialog, ThePresenterShowsARealBoxOnTheGuiThread) {
    EXPECT_EQ(MessageBoxAnswer(wxID_CANCEL, MB_YESNO), IDNO);  // closing a Yes/No box answers No
    EXPECT_EQ(MessageBoxAnswer(wxID_YES, MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBoxAnswer(wxID_CANCEL, MB_OKCANCEL), IDCANCEL);
    Closer closer(wxID_YES);
    closer.Start(200);
    EXPECT_EQ(MessageBoxA(nullptr, "Shown?", "Presenter", MB_YESNO | MB_ICONQUESTION), IDYES);
    closer.Stop();
    EXPECT_TRUE(closer.shown);
    EXPECT_NE(Journal().find("MessageBox \"Presenter\": Shown? [MB_YESNO|MB_ICONQUESTION] -> IDYES"),
              std::string::npos);

    // From a worker: the GUI thread shows it while the worker waits.
    Closer workerCloser(wxID_OK);
    workerCloser.Start(200);
    int answer = 0;
    bool done = false;
    std::thread worker([&] {
        answer = MessageBoxA(nullptr, "From a worker", "Worker", MB_OKCANCEL);
        done = true;
    });
    for (int i = 0; i < 200 && !done; ++i) {
        guitest::Pump();
        wxMilliSleep(20);
    }
    worker.join();
    workerCloser.Stop();
    EXPECT_EQ(answer, IDOK);
}

// Presses a button of the modal box that is open, as a user would.
class Presser : public wxTimer {
public:
    explicit Presser(wxWindowID button) : button_(button) {}
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<wxDialog*>(w);
            if (!box || !box->IsModal()) continue;
            message = box->GetTitle();
            if (wxWindow* button = box->FindWindow(button_)) {
                wxCommandEvent click(wxEVT_BUTTON, button_);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
                Stop();
            }
        }
    }
    wxString message;

private:
    wxWindowID button_;
};

// Runs the box on a worker while the GUI thread goes on with its events.
int ShowFromWorker(long style, bool* returnedWithoutGuiThread = nullptr) {
    int answer = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        MessageDialog dialog(nullptr, "Insert the next disk", "Worker", style, wxDefaultPosition);
        answer = dialog.ShowModal();
        done = true;
    });
    if (returnedWithoutGuiThread) {
        wxMilliSleep(300);
        *returnedWithoutGuiThread = done;
    }
    for (int i = 0; i < 250 && !done; ++i) {
        guitest::Pump();
        wxMilliSleep(20);
    }
    worker.join();
    return answer;
}

TEST(MessageDialog, AWorkersBoxIsShownByTheGuiThread) {
    guitest::UseLanguage("en");
    wxFrame* top = new wxFrame(nullptr, wxID_ANY, "Removal");
    top->Show();
    guitest::Pump();
    {
        // Even the test's answer waits for the GUI thread: the worker never
        // looks at the toolkit's windows itself.
        winshim::testing::ScopedMessageBoxAnswer hook(IDYES);
        bool returned = true;
        EXPECT_EQ(ShowFromWorker(0x0a, &returned), 5103);
        EXPECT_FALSE(returned);
    }
    // A real box: the user presses No.
    Presser presser(wxID_NO);
    presser.Start(100);
    EXPECT_EQ(ShowFromWorker(0x0a | 0x80 | 0x400), 5104);
    EXPECT_EQ(presser.message, "Worker");
    // The program's window owns the box: not task-modal.
    EXPECT_NE(Journal().find("MessageBox \"Worker\": Insert the next disk "
                             "[MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2] -> IDNO"),
              std::string::npos);
    top->Destroy();
    guitest::Pump();
}

}  // namespace
