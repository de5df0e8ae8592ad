/*
 * Tests the framework's windows inside the guitest environment. The MainFrame fixture installs two
 * templates, builds a FrameWindow from the ROOT/MAIN template, and uses a RecordingScript to log
 * every section and script run the windows start. Each test calls Open first, sometimes with a
 * language and a screen DPI. It then sends wx events straight to a control's event handler and
 * checks the recorded calls, registry values, geometry or pixels. TearDown restores the DPI and
 * language and closes any frame still set. ModalEnder ends a modal PopupWindow from a timer, and
 * the last test compares pixels of a group box and a gauge in a left-to-right and a right-to-left
 * language.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/splitter.h>
#include <wx/timer.h>

#include "ChildWindow.h"
#include "ControlFactory.h"
#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "DefaultFonts.h"
#include "EditBox.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "PopupWindow.h"
#include "RecordingScript.h"
#include "ScreenScaling.h"
#include "StandardText.h"
#include "TextWindow.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

// The main template's frame, shown, with the script recorded from its start.
class MainFrame : public ::testing::Test {
protected:
    // Sets the language and its two texts and the DPI before any template is built, because both
    // affect what BuildTemplates and the FrameWindow produce. A failed ASSERT here returns only
    // from Open, not from the calling test.
    void Open(const std::string& language = "en", int dpi = 96) {
        guitest::UseLanguage(language, {"Title=Printer removal", "Heading=Remove printers"});
        guitest::SetScreenDpi(dpi);
        guitest::InstallTemplate("main.xml");
        guitest::InstallTemplate("second.xml");
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\main.xml")));
        ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
        ASSERT_NE(record, nullptr);
        frame = new FrameWindow(&guitest::App(), record, "Printer removal", wxDefaultPosition, wxSize(520, 400),
                                record->style);
        frame->Show();
        guitest::Pump();
        // The tests reach controls and client geometry through main, so the frame's main window
        // must be a ChildWindow.
        main = dynamic_cast<ChildWindow*>(frame->GetMainWindow());
        ASSERT_NE(main, nullptr);
    }
    // ExitApp(false) comes before Close(true), as in the tests that close the frame themselves. A
    // null frame means the test has already closed it.
    void TearDown() override {
        guitest::SetScreenDpi(96);
        if (frame) {
            guitest::App().ExitApp(false);
            frame->Close(true);
            guitest::Pump();
        }
        guitest::UseLanguage("en");
    }
    wxWindow* Control(const char* name) { return FindControlWindow(name); }
    int Id(const char* name) { return FindControlId(name); }
    // ProcessEvent runs synchronously, so the script's records can be checked as soon as Send
    // returns.
    void Send(wxEvent& event, wxWindow* target) { target->GetEventHandler()->ProcessEvent(event); }

    // calls holds entries such as "section MAIN.Init" and "run MAIN". The answers map controls
    // whether a section counts as found, and only a found section is followed by a run.
    RecordingScript script;
    FrameWindow* frame = nullptr;
    ChildWindow* main = nullptr;
};

TEST_F(MainFrame, NewWindowsRunTheirInitAndEnableSections) {
    Open();
    // What follows is the focus that the shown frame gives its first control.
    std::vector<std::string> sections = script.Sections();
    // Only the first four sections are compared, so sections from the first control's focus do not
    // affect the result.
    sections.resize(std::min<size_t>(sections.size(), 4));
    const std::vector<std::string> expected = {"Page.Init", "Page.EnableControls", "MAIN.Init",
                                               "MAIN.EnableControls"};
    EXPECT_EQ(sections, expected);
    // The frame's unnamed container runs no section, only the pending script.
    const std::vector<std::string> start(script.calls.begin(), script.calls.begin() + 7);
    // The leading "run " with an empty name is the unnamed container running its pending script.
    EXPECT_EQ(start, (std::vector<std::string>{"run ", "section Page.Init", "section Page.EnableControls", "run Page",
                                               "section MAIN.Init", "section MAIN.EnableControls", "run MAIN"}));
    EXPECT_EQ(main->GetLabel(), "Printer removal");
}

TEST_F(MainFrame, ControlEventsBecomeSectionsThenTheEnableSection) {
    Open();
    script.calls.clear();
    wxCommandEvent click(wxEVT_BUTTON, Id("Next"));
    click.SetEventObject(Control("Next"));
    Send(click, Control("Next"));
    // A click gives the control's ButtonClick section, then the window's EnableControls section,
    // then a run of MAIN.
    EXPECT_EQ(script.Sections(), (std::vector<std::string>{"MAIN.Next.ButtonClick", "MAIN.EnableControls"}));
    EXPECT_EQ(script.calls.back(), "run MAIN");

    // A hidden window runs no enable section after an event.
    ChildWindow* page = dynamic_cast<ChildWindow*>(Control("Page"));
    ASSERT_NE(page, nullptr);
    // Set to true so that showing the page below records a run after its section.
    script.answers["Page.EnableControls"] = true;
    page->Show(false);
    script.calls.clear();
    wxCommandEvent text(wxEVT_TEXT, Id("PageEdit"));
    Send(text, Control("PageEdit"));
    // While the page is hidden, the text change records only its EditChange section.
    EXPECT_EQ(script.Sections(), (std::vector<std::string>{"Page.PageEdit.EditChange"}));
    // Showing it runs the enable section, and the script when it was found.
    script.calls.clear();
    page->Show(true);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"section Page.EnableControls", "run Page"}));
    // With the answer false, showing the page records the section but no run.
    script.answers["Page.EnableControls"] = false;
    script.calls.clear();
    page->Show(true);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"section Page.EnableControls"}));
}

TEST_F(MainFrame, IdsFromAThousandRunNothing) {
    Open();
    // The button is parented to main but uses an id of 1000, outside the range handled by the
    // framework. It is deleted at the end so the frame does not own a stray child.
    wxButton* outside = new wxButton(main, 1000, "outside");
    script.calls.clear();
    wxCommandEvent click(wxEVT_BUTTON, 1000);
    click.SetEventObject(outside);
    Send(click, outside);
    EXPECT_TRUE(script.calls.empty());
    delete outside;
}

TEST_F(MainFrame, FocusRunsOnFocusOncePerControl) {
    Open();
    script.calls.clear();
    for (const char* name : {"Name", "Name", "Address"}) {
        wxFocusEvent focus(wxEVT_SET_FOCUS, Id(name));
        focus.SetEventObject(Control(name));
        Send(focus, Control(name));
    }
    // The second focus on Name records nothing, not even EnableControls. Only moving to a
    // different control (Address) runs OnFocus again.
    EXPECT_EQ(script.Sections(), (std::vector<std::string>{"MAIN.Name.OnFocus", "MAIN.EnableControls",
                                                           "MAIN.Address.OnFocus", "MAIN.EnableControls"}));
}

TEST_F(MainFrame, AnIpBoxRecordsItsAddressOnEachChange) {
    Open();
    EditBox* address = dynamic_cast<EditBox*>(Control("Address"));
    ASSERT_NE(address, nullptr);
    // An empty IP box shows the mask of four three-character fields.
    EXPECT_EQ(address->GetValue(), "   .   .   .   ");
    script.calls.clear();
    address->SetText("   .   .   .   ");
    EXPECT_EQ(GetControlValue(Id("Address")), "0.0.0.0");
    address->ChangeValue("192.168.  1. 20");
    wxCommandEvent change(wxEVT_TEXT, Id("Address"));
    Send(change, address);
    EXPECT_EQ(GetControlValue(Id("Address")), "192.168.1.20");
    EXPECT_EQ(script.Sections().front(), "MAIN.Address.EditChange");
    // Typing goes through the mask: 1, 9, 2 and the caret is past the dot.
    address->SetText("Blank_IP");
    address->SetInsertionPoint(0);
    for (int key : {'1', '9', '2'}) address->HandleKey(key);
    EXPECT_EQ(address->GetValue(), "192.   .   .   ");
    // After the first field has three digits, the caret skips the dot and lands at index 4. The
    // other empty fields are stored as 0.
    EXPECT_EQ(address->GetInsertionPoint(), 4);
    EXPECT_EQ(GetControlValue(Id("Address")), "192.0.0.0");
}

TEST_F(MainFrame, FactoryRecordsRegistryValuesFontsAndKinds) {
    Open();
    // A check box's value is stored as the text "false".
    EXPECT_EQ(GetControlValue(Id("Agree")), "false");
    EXPECT_EQ(GetControlValue(Id("Name")), "Caf\xE9");
    // Heading is checked as a TextWindow here in English. The right-to-left and far-east test
    // below expects a StandardText instead.
    EXPECT_EQ(dynamic_cast<EditBox*>(Control("Name"))->GetMaxLength(), 20);
    EXPECT_NE(dynamic_cast<TextWindow*>(Control("Heading")), nullptr);
    ASSERT_TRUE(GetFixedFont().IsOk());
    EXPECT_EQ(Control("Address")->GetFont(), GetFixedFont());
    EXPECT_EQ(Control("Name")->GetFont(), GetDefaultFont());
    EXPECT_EQ(Control("Agree")->GetWindowStyleFlag() & wxBORDER_MASK, static_cast<long>(wxBORDER_NONE));
    EXPECT_EQ(GetWindowExStyle(Control("Printers")), 0x2000);
    // Every control is behind a focus handler, taken off again when it goes.
    EXPECT_NE(Control("Name")->GetEventHandler(), Control("Name"));
}

TEST_F(MainFrame, GeometryFollowsTheScreenDpi) {
    struct Case {
        int dpi;
        wxRect next;
    } cases[] = {{96, wxRect(10, 50, 80, 25)}, {120, wxRect(12, 62, 100, 31)}};
    for (const Case& c : cases) {
        Open("en", c.dpi);
        wxWindow* next = Control("Next");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->GetRect(), c.next) << c.dpi;
        // The frame is closed and set to null on each pass, so the next Open starts fresh and
        // TearDown has nothing left to close.
        guitest::App().ExitApp(false);
        frame->Close(true);
        frame = nullptr;
        guitest::Pump();
    }
}

TEST_F(MainFrame, RightToLeftLanguagesMirrorControlsButNotWindows) {
    for (const char* language : {"ar", "he"}) {
        Open(language);
        const int client = main->GetClientSize().GetWidth();
        // The client width of 500 is the base that the mirrored x positions below are measured
        // from.
        ASSERT_EQ(client, 500) << language;
        wxWindow* next = Control("Next");
        // Next is at 410 both by GetPosition and by its screen offset from main, so mirroring does
        // not change the offset reported from the left.
        EXPECT_EQ(next->GetPosition().x, 410) << language;
        EXPECT_EQ(next->GetScreenPosition().x - main->GetScreenPosition().x, 410) << language;
        EXPECT_EQ(Control("Page")->GetPosition().x, 180) << language;
        EXPECT_EQ(GetWindowExStyle(frame) & 0x500000, 0x500000) << language;
        EXPECT_EQ(GetWindowExStyle(Control("Choice")) & 0x500000, 0x500000) << language;
        // The vertical splitter's sash mirrors too: 50 of 160 becomes 110.
        auto* split = dynamic_cast<wxSplitterWindow*>(Control("Split"));
        ASSERT_NE(split, nullptr);
        // The sash is mirrored within the splitter's width: 160 − 50 = 110.
        EXPECT_EQ(split->GetSashPosition(), 110) << language;
        guitest::App().ExitApp(false);
        frame->Close(true);
        frame = nullptr;
        guitest::Pump();
    }
}

TEST_F(MainFrame, FarEastAndRightToLeftTextsArePlain) {
    for (const char* language : {"ja", "he"}) {
        Open(language);
        // In both a far-east and a right-to-left language, Heading becomes a StandardText rather
        // than the TextWindow that English gets.
        EXPECT_NE(dynamic_cast<StandardText*>(Control("Heading")), nullptr) << language;
        guitest::App().ExitApp(false);
        frame->Close(true);
        frame = nullptr;
        guitest::Pump();
    }
}

TEST_F(MainFrame, ClosingAsksTheApplication) {
    Open();
    {
        // Any message box raised inside this scope answers IDNO, so the close request that asks
        // first is refused.
        winshim::testing::ScopedMessageBoxAnswer no(IDNO);
        guitest::App().ExitApp(true);
        guitest::Pump();
    }
    EXPECT_TRUE(frame->IsShown());
    // The id is read while the control still exists, because the registry lookups after closing
    // need it.
    const int nextId = Id("Next");
    guitest::App().ExitApp(false);  // closes the top window without asking
    guitest::Pump();
    // Set to null because the window is gone, so TearDown does not close it again.
    frame = nullptr;
    // The destroyed window's controls left the registry.
    EXPECT_EQ(GetControlWindow(nextId), nullptr);
    EXPECT_EQ(GetControlEntry(nextId).name, "");
}

class ModalEnder : public wxTimer {
public:
    explicit ModalEnder(int answer) : answer_(answer) {}
    // Scans all top-level windows for a modal PopupWindow. It records whether the hosted window is
    // parented to the popup while modal, then ends the modal loop with the given answer.
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<PopupWindow*>(w))
                if (d->IsModal()) {
                    parentDuring = d->GetHostedWindow()->GetParent() == d;
                    d->EndModal(answer_);
                }
    }
    bool parentDuring = false;

private:
    int answer_;
};

TEST_F(MainFrame, PopupsHostTemplateWindowsOrBorrowOne) {
    Open();
    {
        PopupWindow popup(frame, "Confirm", &guitest::App());
        ASSERT_TRUE(popup.IsReady());
        EXPECT_EQ(popup.GetTitle(), "Confirm");
        // While the popup exists it is registered under the template name plus "Popup", and it
        // leaves the registry when it is destroyed.
        EXPECT_EQ(FindControlWindow("ConfirmPopup"), &popup);
        ModalEnder ender(5100);
        // A 100 ms one-shot timer fires inside ShowModal's loop, which is what lets this test
        // return at all.
        ender.Start(100, wxTIMER_ONE_SHOT);
        EXPECT_EQ(popup.ShowModal(), 5100);
        EXPECT_TRUE(ender.parentDuring);
    }
    EXPECT_EQ(FindControlWindow("ConfirmPopup"), nullptr);
    wxWindow* page = Control("Page");
    const wxPoint at = page->GetPosition();
    {
        // Page is an existing control, so the popup borrows it for the modal run. Afterwards the
        // control is back under main at its old position.
        PopupWindow popup(frame, "Page", &guitest::App());
        ModalEnder ender(5101);
        ender.Start(100, wxTIMER_ONE_SHOT);
        EXPECT_EQ(popup.ShowModal(), 5101);
        EXPECT_TRUE(ender.parentDuring);
    }
    EXPECT_EQ(page->GetParent(), main);
    EXPECT_EQ(page->GetPosition(), at);
    // With an unknown template the popup is not ready, and ShowModal returns 0 without waiting, so
    // no timer is needed.
    PopupWindow nothing(frame, "NoSuchWindow", &guitest::App());
    EXPECT_FALSE(nothing.IsReady());
    EXPECT_EQ(nothing.ShowModal(), 0);
}

TEST_F(MainFrame, ScreenshotOfTheMainWindow) {
    Open();
    frame->Raise();
    guitest::PaintNow(frame);
    const wxImage image = guitest::ScreenImage(frame->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "main_window.png"));
    // The window was painted: its pixels are not all one colour.
    bool varied = false;
    // Every third pixel in each direction is compared with the top-left pixel on red and green
    // only. One difference is enough to count the image as painted.
    for (int y = 0; y < image.GetHeight() && !varied; y += 3)
        for (int x = 0; x < image.GetWidth() && !varied; x += 3)
            varied = image.GetRed(x, y) != image.GetRed(0, 0) || image.GetGreen(x, y) != image.GetGreen(0, 0);
    EXPECT_TRUE(varied);
}

// A frame's caption and a gauge's filling start from the reading side: in a
// right-to-left language the caption stands at the frame's right end and the
// gauge fills from the right, as a left-to-right one does from the left.
TEST(RightToLeftControls, FramesAndGaugesStartAtTheReadingSide) {
    // A value of −1 means nothing was seen. Each from/to pair is the first and last column where
    // ink or filling was found.
    struct Seen {
        int captionFrom = -1, captionTo = -1, fillFrom = -1, fillTo = -1, width = 0;
    };
    Seen seen[2];
    for (int rtl = 0; rtl < 2; ++rtl) {
        const char* language = rtl ? "he" : "en";
        SCOPED_TRACE(language);
        guitest::UseLanguage(language);
        // A new ControlWindow is built for each language after UseLanguage, so each pass creates
        // its controls with that language's layout direction.
        guitest::ControlWindow window("Progress", wxSize(460, 220));
        ControlData caption;
        caption.SetValue("Printers");
        wxWindow* box = window.Make(18, "Group", &caption, wxRect(20, 10, 400, 80));
        wxWindow* made = window.Make(9, "Gauge", nullptr, wxRect(20, 120, 400, 20));
        auto* gauge = dynamic_cast<wxGauge*>(made);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(gauge, nullptr);
        EXPECT_EQ(box->GetLayoutDirection(), rtl ? wxLayout_RightToLeft : wxLayout_LeftToRight);
        EXPECT_EQ(gauge->GetLayoutDirection(), rtl ? wxLayout_RightToLeft : wxLayout_LeftToRight);
        gauge->SetValue(40);
        guitest::PaintNow(window.frame);
        guitest::PaintNow(window.frame);
        // Through the parent, which runs left to right: a mirrored window's
        // own screen position is that of its right end.
        const auto shotOf = [&](wxWindow* w) {
            return guitest::ScreenImage(wxRect(window.child->ClientToScreen(w->GetPosition()), w->GetSize()));
        };
        const wxImage frameShot = shotOf(box), gaugeShot = shotOf(gauge);
        ASSERT_TRUE(frameShot.IsOk() && gaugeShot.IsOk());
        Seen& s = seen[rtl];
        s.width = frameShot.GetWidth();
        // The caption: dark ink in the frame's top band (its lines are light).
        for (int x = 0; x < frameShot.GetWidth(); ++x)
            for (int y = 0; y < 20; ++y)
                if (frameShot.GetRed(x, y) + frameShot.GetGreen(x, y) + frameShot.GetBlue(x, y) < 3 * 110) {
                    if (s.captionFrom == -1) s.captionFrom = x;
                    s.captionTo = x;
                }
        // The filling: the columns that differ from the empty part's colour
        // in some row, taken at the end where no gauge fills.
        const int emptyX = rtl ? 8 : gaugeShot.GetWidth() - 9;
        // Three columns at each edge are skipped. The break stops at the first differing row, so
        // each column is counted once.
        for (int x = 3; x < gaugeShot.GetWidth() - 3; ++x)
            for (int y = 0; y < gaugeShot.GetHeight(); ++y) {
                const int diff = std::abs(gaugeShot.GetRed(x, y) - gaugeShot.GetRed(emptyX, y)) +
                                 std::abs(gaugeShot.GetGreen(x, y) - gaugeShot.GetGreen(emptyX, y)) +
                                 std::abs(gaugeShot.GetBlue(x, y) - gaugeShot.GetBlue(emptyX, y));
                if (diff > 60) {
                    if (s.fillFrom == -1) s.fillFrom = x;
                    s.fillTo = x;
                    break;
                }
            }
        ASSERT_NE(s.captionFrom, -1) << "no caption seen";
        ASSERT_NE(s.fillFrom, -1) << "no filling seen";
        // Both shots are combined on a white 400×150 image, the frame at the top and the gauge at
        // y 110, and saved for inspection.
        wxImage both(400, 150);
        both.SetRGB(wxRect(0, 0, 400, 150), 255, 255, 255);
        both.Paste(frameShot, 0, 0);
        both.Paste(gaugeShot, 0, 110);
        EXPECT_TRUE(guitest::SaveArtifact(both, std::string("frame_and_gauge_") + language + ".png"));
    }
    const Seen& ltr = seen[0];
    const Seen& rtl = seen[1];
    // Both languages use the left-to-right width for mirroring. For example, with a width of 400,
    // last is 399, so a caption starting at x 10 in left-to-right should end near 389 in
    // right-to-left, within 3 pixels.
    const int last = ltr.width - 1;
    EXPECT_LT(ltr.captionTo, ltr.width / 2);
    EXPECT_GT(rtl.captionFrom, rtl.width / 2) << "the caption at the right end";
    EXPECT_NEAR(rtl.captionTo, last - ltr.captionFrom, 3) << "as far from the right end as from the left";
    EXPECT_LT(ltr.fillTo, ltr.width / 2);
    EXPECT_GT(rtl.fillFrom, rtl.width / 2) << "the gauge fills from the right";
    EXPECT_NEAR(rtl.fillFrom, last - ltr.fillTo, 3);
    EXPECT_NEAR(rtl.fillTo, last - ltr.fillFrom, 3);
    guitest::UseLanguage("en");
}

}  // namespace
