/*
 * Tests MessageDialog and the message box presenter: how style bits become native MessageBox
 * flags, answers given through the test hook, right-to-left languages, the exit confirmation, and
 * real toolkit boxes, including boxes requested from a worker thread and shown by the GUI thread.
 * The timer classes run on the GUI thread inside the modal loop, find the open modal dialog among
 * the top-level windows and close it, press a button or inspect its layout. The image's journal
 * records each box with its caption, text, flags and, for real boxes, the answer, and the tests
 * search it for those lines.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <wx/button.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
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

// Traced rows: without an owner MB_TASKMODAL is added; 0x80 selects the second default button;
// 0x04 turns a Yes/No set into OK or OK/Cancel; of 0x100 and 0x200 together only 0x100's flag
// appears; 0x8000 adds MB_TOPMOST, and the rtl argument adds MB_RIGHT and MB_RTLREADING.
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
    // Each of the three codes gives the box the right-aligned, right-to-left reading flags.
    for (const char* language : {"he", "iw", "ar"}) {
        guitest::UseLanguage(language);
        winshim::testing::ScopedMessageBoxAnswer answer(IDOK);
        MessageDialog dialog(nullptr, "rtl", language, 0x04, wxDefaultPosition);
        dialog.ShowModal();
        const std::string line = std::string("MessageBox \"") + language + "\": rtl [MB_OK|MB_TASKMODAL|MB_RIGHT|MB_RTLREADING]";
        EXPECT_NE(Journal().find(line), std::string::npos) << language;
    }
    // Resets the language so later tests do not inherit a right-to-left layout.
    guitest::UseLanguage("en");
}

TEST(MessageDialog, ExitConfirmation) {
    guitest::UseLanguage("en", {"CancelRusure=Really quit?", "CancelRusureTitle=Setup"});
    BaseApp& app = guitest::App();
    // ExitApp(false) with no top window only sets the flag, so QueryExit agrees without showing a
    // box.
    app.ExitApp(false);  // no top window: only the flag
    EXPECT_TRUE(app.QueryExit());
    // After ExitApp(true) QueryExit asks: No keeps the program running, Yes lets it quit.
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
    // Runs on the GUI thread while a modal box is open; an answer of 0 closes the box as its close
    // button would, any other value ends it with that result.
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
    // MessageBoxAnswer maps a toolkit result to a Win32 answer depending on the buttons: closing a
    // Yes/No box has no Cancel to return.
    EXPECT_EQ(MessageBoxAnswer(wxID_CANCEL, MB_YESNO), IDNO);  // closing a Yes/No box answers No
    EXPECT_EQ(MessageBoxAnswer(wxID_YES, MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBoxAnswer(wxID_CANCEL, MB_OKCANCEL), IDCANCEL);
    Closer closer(wxID_YES);
    closer.Start(200);
    // MessageBoxA blocks in the box's modal loop, and the closer fires there after 200 ms.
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
    // The worker's box appears only while the GUI thread pumps events; the loop allows at most 200
    // rounds of 20 ms.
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
    // The click is sent to the button's own handler, as a real press would be; stopping after the
    // first press keeps a later box from being pressed too.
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

// What stderr received while the object lived: the toolkit's own warnings.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        // Flushing first keeps earlier buffered output out of the capture; fd 2 is pointed at a
        // temporary file, and if none could be made, nothing is redirected and Text returns "".
        std::fflush(stderr);
        saved_ = dup(2);
        if (file_) dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        Restore();
        if (file_) std::fclose(file_);
    }
    std::string Text() {
        Restore();
        std::string text;
        if (!file_) return text;
        std::rewind(file_);
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file_)) > 0;) text.append(block, got);
        return text;
    }

private:
    // saved_ is set to -1 once restored, so the destructor and repeated Text calls restore only
    // once.
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_;
    int saved_ = -1;
};

// Looks at the open box as it is shown, saves its picture, then presses OK.
class BoxInspector : public wxTimer {
public:
    explicit BoxInspector(std::string picture) : picture_(std::move(picture)) {}
    // Waits until the box is actually on screen so positions are real, and stops first so the box
    // is inspected and ended only once.
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* box = dynamic_cast<wxDialog*>(w);
            if (!box || !box->IsModal() || !box->IsShownOnScreen()) continue;
            Stop();
            direction = box->GetLayoutDirection();
            for (wxWindow* child : box->GetChildren()) {
                if (dynamic_cast<wxStaticBitmap*>(child)) iconX = child->GetScreenPosition().x;
                if (dynamic_cast<wxStaticText*>(child)) textX = child->GetScreenPosition().x;
                if (auto* button = dynamic_cast<wxButton*>(child))
                    buttonDirection = button->GetLayoutDirection();
            }
            // Paints the box before the screenshot so the picture shows its contents; an empty
            // picture name saves nothing.
            guitest::PaintNow(box);
            if (!picture_.empty()) saved = guitest::SaveArtifact(guitest::ScreenImage(box->GetScreenRect()), picture_);
            box->EndModal(wxID_OK);
        }
    }
    wxLayoutDirection direction = wxLayout_Default;
    wxLayoutDirection buttonDirection = wxLayout_Default;
    int iconX = -1, textX = -1;
    bool saved = false;

private:
    std::string picture_;
};

// A box in a right-to-left language is laid out right to left on screen: its
// icon to the right of its text. The direction is set on the box's window, so
// the toolkit has nothing to complain about.
TEST(MessageDialog, RightToLeftBoxesAreShownRightToLeft) {
    const struct Case {
        const char* language;
        wxLayoutDirection direction;
        const char* picture;
    } cases[] = {{"en", wxLayout_LeftToRight, ""},
                 {"he", wxLayout_RightToLeft, "message_box_rtl.png"},
                 {"ar", wxLayout_RightToLeft, ""}};
    for (const Case& c : cases) {
        guitest::UseLanguage(c.language);
        BoxInspector inspector(c.picture);
        inspector.Start(100);
        StderrCapture errors;
        // Style 0x104 gives an OK box with an icon, so both an icon and a text child exist; the
        // inspector's EndModal(wxID_OK) makes ShowModal return 5100.
        MessageDialog dialog(nullptr, "Remove the printer driver?", "Removal", 0x104, wxDefaultPosition);
        EXPECT_EQ(dialog.ShowModal(), 5100) << c.language;
        // Text restores stderr before the inspector stops, and any "CRITICAL" warning the toolkit
        // printed while the box was shown fails the case.
        const std::string complaints = errors.Text();
        inspector.Stop();
        EXPECT_EQ(complaints.find("CRITICAL"), std::string::npos) << c.language << complaints;
        EXPECT_EQ(inspector.direction, c.direction) << c.language;
        EXPECT_EQ(inspector.buttonDirection, c.direction) << c.language;
        ASSERT_GE(inspector.iconX, 0) << c.language;
        ASSERT_GE(inspector.textX, 0) << c.language;
        // The icon lies to the right of the text exactly when the layout is right to left.
        EXPECT_EQ(inspector.iconX > inspector.textX, c.direction == wxLayout_RightToLeft) << c.language;
        if (*c.picture) {
            EXPECT_TRUE(inspector.saved) << c.language;
        }
    }
    guitest::UseLanguage("en");
}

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
        // Sleeping 300 ms before any pumping shows whether the worker can finish without the GUI
        // thread's help; afterwards up to 250 rounds of 20 ms are pumped.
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
        // returned stays false: even the hooked answer waited for the GUI thread.
        EXPECT_EQ(ShowFromWorker(0x0a, &returned), 5103);
        EXPECT_FALSE(returned);
    }
    // A real box: the user presses No.
    Presser presser(wxID_NO);
    presser.Start(100);
    // 0x80 makes No the default and 0x400 adds the question icon, as the journal line below shows;
    // the presser answers No.
    EXPECT_EQ(ShowFromWorker(0x0a | 0x80 | 0x400), 5104);
    EXPECT_EQ(presser.message, "Worker");
    // The program's window owns the box: not task-modal.
    EXPECT_NE(Journal().find("MessageBox \"Worker\": Insert the next disk "
                             "[MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2] -> IDNO"),
              std::string::npos);
    // Destroying and pumping removes the frame, so later tests again run without an owner window.
    top->Destroy();
    guitest::Pump();
}

}  // namespace
