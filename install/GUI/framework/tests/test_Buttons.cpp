/*
 * Tests the own button, check box and radio button classes at two levels. The OwnControls fixture
 * builds them directly on a panel that records each button, check and radio-select event with its
 * id and integer. It drives them with synthetic mouse and key events or with simulated real
 * clicks, and reads the record back through Taken after pumping the loop. CheckableGap and the
 * mirrored test read screen pixels to find where boxes and captions are drawn in left-to-right and
 * right-to-left layouts. ButtonWindow builds a whole frame from the buttons.xml template and
 * checks registry values, recorded script sections and the default button.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wfstream.h>

#include "CheckBox.h"
#include "ChildWindow.h"
#include "ControlData.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "ExtButton.h"
#include "FrameWindow.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "RadioButton.h"
#include "RecordingScript.h"
#include "ScreenScaling.h"
#include "TextWindow.h"

namespace {

// A frame whose own events are recorded: button clicks and the own control
// events, each with its id and integer.
class OwnControls : public ::testing::Test {
protected:
    // One recorded event; equality compares all three fields so expected sequences can be written
    // as brace lists.
    struct Seen {
        wxEventType type;
        int id;
        int value;
        bool operator==(const Seen& o) const { return type == o.type && id == o.id && value == o.value; }
    };
    void SetUp() override {
        guitest::UseLanguage("en");
        frame = new wxFrame(nullptr, wxID_ANY, "own controls", wxPoint(20, 20), wxSize(420, 260));
        panel = new wxPanel(frame, wxID_ANY);
        panel->SetBackgroundColour(wxColour(236, 233, 216));
        // The cast gives the initializer list one element type, since wxEVT_BUTTON is a typed tag
        // while the own event types are plain wxEventType values; all three are then bound as
        // command events.
        for (wxEventType type : {static_cast<wxEventType>(wxEVT_BUTTON), EVT_TYPE_CHECKBOX_CHECK, EVT_TYPE_RADIO_SELECT})
            panel->Bind(wxEventTypeTag<wxCommandEvent>(type), [this](wxCommandEvent& e) {
                seen.push_back({e.GetEventType(), e.GetId(), e.GetInt()});
            });
        // The frame is shown and the loop pumped before each test, so focus and painting behave as
        // on screen, which the caption-state and screenshot checks rely on.
        frame->Show();
        guitest::Pump();
    }
    void TearDown() override {
        frame->Destroy();
        guitest::Pump();
    }
    // Registers a control name and, only when a window is given, binds that window to the returned
    // id.
    int Register(const char* name, wxWindow* w = nullptr) {
        const int id = RegisterControlName(name);
        if (w) SetControlWindow(id, w);
        return id;
    }
    ExtButton* Button(ButtonData* data, const wxPoint& at = wxPoint(10, 10), int id = -1) {
        // With no id given, a new registration of the name Button supplies one; the button is
        // bound to its id either way.
        if (id == -1) id = Register("Button");
        ExtButton* b = new ExtButton(panel, id, data, at, wxSize(100, 30), wxBORDER_NONE);
        SetControlWindow(id, b);
        return b;
    }
    // Mouse and Key hand events straight to the window's handler, so state changes can be checked
    // at once without the system queue.
    void Mouse(wxWindow* w, wxEventType type, const wxPoint& at = wxPoint(5, 5)) {
        wxMouseEvent e(type);
        e.SetPosition(at);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
    bool Key(wxWindow* w, wxEventType type, int key, bool alt = false) {
        wxKeyEvent e(type);
        e.m_keyCode = key;
        e.m_altDown = alt;
        e.SetEventObject(w);
        e.SetId(w->GetId());
        // The return value is whether a handler consumed the key, which tells taken keys from keys
        // passed on.
        return w->GetEventHandler()->ProcessEvent(e);
    }
    // Pumps first so queued events arrive, then hands over and empties the record, so each check
    // sees only events since the previous call.
    std::vector<Seen> Taken() {
        guitest::Pump();
        std::vector<Seen> out;
        out.swap(seen);
        return out;
    }
    // Button data outlives the frame's windows.
    ButtonData& Data() {
        // Each call adds a new ButtonData owned by the fixture; the unique_ptr keeps its address
        // fixed while the vector grows.
        datas.push_back(std::make_unique<ButtonData>());
        return *datas.back();
    }
    std::vector<std::unique_ptr<ButtonData>> datas;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    std::vector<Seen> seen;
};

// Sets four captions but none for the focused state, so a focused button falls back to the normal
// caption.
ButtonData* Captions(ButtonData* d) {
    d->SetCaption(CaptionNormal, "Go");
    d->SetCaption(CaptionClicked, "Go clicked");
    d->SetCaption(CaptionSelectedClicked, "Go focused clicked");
    d->SetCaption(CaptionDisabled, "Go disabled");
    return d;
}

TEST_F(OwnControls, ButtonCaptionsFollowTheState) {
    ButtonData& data = Data();
    ExtButton* b = Button(Captions(&data));
    ExtButton* other = Button(Captions(&Data()), wxPoint(120, 10));
    // Focus goes to the second button first so that b starts unfocused.
    other->SetFocus();
    guitest::PaintNow(frame);
    // The state numbers follow the steps below: 0 before focus, 1 focused, 3 focused and pressed,
    // 4 disabled.
    EXPECT_EQ(b->GetCaptionState(), 0);
    EXPECT_EQ(b->GetShownCaption(), "Go");
    // Focused without a caption of its own: the normal one.
    b->SetFocus();
    guitest::PaintNow(frame);
    ASSERT_EQ(b->GetCaptionState(), 1);
    EXPECT_EQ(b->GetShownCaption(), "Go");
    Mouse(b, wxEVT_LEFT_DOWN);
    guitest::PaintNow(frame);
    EXPECT_EQ(b->GetCaptionState(), 3);
    EXPECT_EQ(b->GetShownCaption(), "Go focused clicked");
    // Pressed in the label's place while pressed.
    EXPECT_EQ(b->GetLabelWindow()->GetPosition(), wxPoint(5, 5));
    Mouse(b, wxEVT_LEAVE_WINDOW);
    guitest::PaintNow(frame);
    EXPECT_EQ(b->GetShownCaption(), "Go");
    // Leaving while pressed shows the normal caption again and moves the label back from (5,5) to
    // (4,4), so the one-pixel shift is only the pressed look.
    EXPECT_EQ(b->GetLabelWindow()->GetPosition(), wxPoint(4, 4));
    // Released outside, so no click is sent before disabling.
    Mouse(b, wxEVT_LEFT_UP);
    b->Enable(false);
    guitest::PaintNow(frame);
    EXPECT_EQ(b->GetCaptionState(), 4);
    EXPECT_EQ(b->GetShownCaption(), "Go disabled");
    EXPECT_FALSE(b->GetLabelWindow()->IsEnabled());
    // other is deleted here; b goes with the frame in TearDown.
    delete other;
}

TEST_F(OwnControls, FramedAndUnframedLabels) {
    ButtonData& framed = Data();
    framed.SetCaption(CaptionNormal, "A");
    ButtonData& unframed = Data();
    // simple = false makes the label unframed: it fills the button and its caption is read as
    // markup, so ToText drops the u tags.
    unframed.simple = false;
    unframed.SetCaption(CaptionNormal, "<u>more</u>");
    ExtButton* a = Button(&framed);
    ExtButton* u = Button(&unframed, wxPoint(120, 10));
    // In the 100 by 30 button the framed label sits at (4,4) sized 90 by 20, while the unframed
    // one starts at the corner and covers 99 by 29.
    EXPECT_EQ(a->GetLabelWindow()->GetRect(), wxRect(4, 4, 90, 20));
    EXPECT_EQ(u->GetLabelWindow()->GetRect(), wxRect(0, 0, 99, 29));
    // Unframed, the caption is the page itself.
    EXPECT_EQ(u->GetLabelWindow()->ToText(), "more");
    EXPECT_EQ(a->GetLabelWindow()->ToText(), "A");
}

TEST_F(OwnControls, ButtonClicksByMouseAndKeys) {
    ButtonData& data = Data();
    ExtButton* b = Button(Captions(&data));
    const int id = b->GetId();
    // A click is a single wxEVT_BUTTON carrying 1.
    const std::vector<Seen> one = {{wxEVT_BUTTON, id, 1}};
    struct Case {
        const char* what;
        std::vector<std::pair<bool, int>> steps;  // (mouse, event type or key)
        bool clicks;
    };
    // Mouse: down and up; down, out and up. Keys: space down and up (leaving
    // with the mouse between does not matter); Enter at key down.
    Mouse(b, wxEVT_LEFT_DOWN);
    Mouse(b, wxEVT_LEFT_UP);
    EXPECT_EQ(Taken(), one) << "click";
    Mouse(b, wxEVT_LEFT_DOWN);
    Mouse(b, wxEVT_LEAVE_WINDOW);
    Mouse(b, wxEVT_LEFT_UP);
    EXPECT_TRUE(Taken().empty()) << "released outside";
    // Releasing outside also clears the pressed state, not only the click.
    EXPECT_FALSE(b->IsPressed());
    Key(b, wxEVT_KEY_DOWN, WXK_SPACE);
    EXPECT_TRUE(Taken().empty()) << "space down";
    // A mouse leave between space down and space up does not cancel a keyboard press.
    Mouse(b, wxEVT_LEAVE_WINDOW);
    Key(b, wxEVT_KEY_UP, WXK_SPACE);
    EXPECT_EQ(Taken(), one) << "space up";
    Key(b, wxEVT_KEY_DOWN, WXK_RETURN);
    EXPECT_EQ(Taken(), one) << "Enter";
    // With Alt held, Enter and space are not consumed, so ProcessEvent returns false and they go
    // on to other handlers.
    EXPECT_FALSE(Key(b, wxEVT_KEY_DOWN, WXK_RETURN, true));
    EXPECT_FALSE(Key(b, wxEVT_KEY_DOWN, WXK_SPACE, true));
    EXPECT_TRUE(Taken().empty()) << "Alt passes the keys on";
    // Other keys are taken and do nothing.
    EXPECT_TRUE(Key(b, wxEVT_KEY_DOWN, 'A'));
    EXPECT_TRUE(Taken().empty());
}

TEST_F(OwnControls, RealClicksOnButtonAndCaption) {
    ButtonData& data = Data();
    ExtButton* b = Button(Captions(&data), wxPoint(20, 20));
    guitest::PaintNow(frame);
    wxUIActionSimulator sim;
    // On the caption: the label passes the click to the button.
    sim.MouseMove(b->GetLabelWindow()->GetScreenRect().GetPosition() + wxPoint(10, 8));
    guitest::Pump();
    sim.MouseClick();
    // The simulated click arrives asynchronously, so paint and pump up to five times until an
    // event is recorded.
    for (int i = 0; i < 5 && seen.empty(); ++i) guitest::PaintNow(frame);
    EXPECT_EQ(Taken(), (std::vector<Seen>{{wxEVT_BUTTON, b->GetId(), 1}}));
    // Focus ends on the button, not on the label the pointer was over.
    EXPECT_EQ(wxWindow::FindFocus(), b);
}

TEST_F(OwnControls, TheDefaultLookStaysOnTheFirstShownCandidate) {
    ButtonData& candidate = Data();
    // Both buttons share one data marked isDefault, so both are candidates and the first created
    // is found first.
    candidate.isDefault = true;
    ExtButton* first = Button(&candidate, wxPoint(10, 10));
    ExtButton* second = Button(&candidate, wxPoint(120, 10));
    ASSERT_EQ(FindDefaultButton(), first);
    first->SetDefault(true);
    // Hiding the button that is default hands its look to the next shown candidate, and showing it
    // again takes the look back.
    first->Hide();
    EXPECT_FALSE(first->IsDefaultLook());
    EXPECT_TRUE(second->IsDefaultLook());
    first->Show();
    EXPECT_TRUE(first->IsDefaultLook());
    EXPECT_FALSE(second->IsDefaultLook());
    // A button of the same window holding the focus keeps things as they are.
    ButtonData& plain = Data();
    ExtButton* focused = Button(&plain, wxPoint(230, 10));
    focused->SetFocus();
    guitest::Pump();
    ASSERT_EQ(wxWindow::FindFocus(), focused);
    first->Hide();
    EXPECT_TRUE(first->IsDefaultLook());
    EXPECT_FALSE(second->IsDefaultLook());
    // Deleting candidates removes them from the search; with none left FindDefaultButton returns
    // nullptr.
    delete first;
    EXPECT_EQ(FindDefaultButton(), second);
    delete second;
    EXPECT_EQ(FindDefaultButton(), nullptr);
}

// Box and radio button construction with their registry values.
TEST_F(OwnControls, CheckBoxStartsFromItsRegistryValue) {
    struct Case {
        const char* value;
        bool checked;
        std::vector<int> events;
    } cases[] = {{"true", true, {1, 1}}, {"false", false, {0}}, {"TRUE", false, {0}}, {"", false, {0}}};
    for (const Case& c : cases) {
        // The registry value is set before constructing because the box takes its starting state
        // from it.
        const int id = Register("Box");
        SetControlValueString(id, c.value);
        CheckBox* box = new CheckBox(panel, id, "Box", wxPoint(10, 50), wxSize(150, 22), wxBORDER_NONE,
                                     wxDefaultValidator, "check");
        EXPECT_EQ(box->GetValue(), c.checked) << c.value;
        std::vector<int> events;
        for (const Seen& s : Taken()) {
            EXPECT_EQ(s.type, EVT_TYPE_CHECKBOX_CHECK);
            EXPECT_EQ(s.id, id);
            events.push_back(s.value);
        }
        EXPECT_EQ(events, c.events) << c.value;
        delete box;
    }
}

TEST_F(OwnControls, CheckBoxMouseAndKeys) {
    const int id = Register("Box");
    CheckBox* box = new CheckBox(panel, id, "Box", wxPoint(10, 50), wxSize(150, 22), wxBORDER_NONE,
                                 wxDefaultValidator, "check");
    // Discards the events raised by construction.
    Taken();
    const std::vector<Seen> twiceOn = {{EVT_TYPE_CHECKBOX_CHECK, id, 1}, {EVT_TYPE_CHECKBOX_CHECK, id, 1}};
    // A press toggles at once; the release sends the event again.
    Mouse(box, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(box->GetValue());
    EXPECT_TRUE(box->HasDownLook());
    Mouse(box, wxEVT_LEFT_UP);
    EXPECT_EQ(Taken(), twiceOn);
    // Dragged out before the release: toggled, one event.
    Mouse(box, wxEVT_LEFT_DOWN);
    Mouse(box, wxEVT_LEAVE_WINDOW);
    Mouse(box, wxEVT_LEFT_UP);
    EXPECT_FALSE(box->GetValue());
    EXPECT_EQ(Taken(), (std::vector<Seen>{{EVT_TYPE_CHECKBOX_CHECK, id, 0}}));
    // Space toggles at key down and sends again at key up.
    Key(box, wxEVT_KEY_DOWN, WXK_SPACE);
    EXPECT_TRUE(box->GetValue());
    Key(box, wxEVT_KEY_UP, WXK_SPACE);
    EXPECT_EQ(Taken(), twiceOn);
    // Alt with space is passed on and does not toggle, so the box stays checked.
    EXPECT_FALSE(Key(box, wxEVT_KEY_DOWN, WXK_SPACE, true));
    EXPECT_TRUE(box->GetValue());
    // Setting the value it has sends nothing.
    box->SetValue(true);
    EXPECT_TRUE(Taken().empty());
}

TEST_F(OwnControls, RealClickOnACheckBoxCaption) {
    const int id = Register("Box");
    CheckBox* box = new CheckBox(panel, id, "Click my caption", wxPoint(20, 60), wxSize(200, 24), wxBORDER_NONE,
                                 wxDefaultValidator, "check");
    guitest::PaintNow(frame);
    Taken();
    wxUIActionSimulator sim;
    // Aims 30 pixels into the caption, clear of the box, so the label window must forward the
    // click to the box.
    sim.MouseMove(box->GetLabelWindow()->GetScreenRect().GetPosition() + wxPoint(30, 8));
    guitest::Pump();
    sim.MouseClick();
    // Waits for two events, since a mouse click checks at the press and sends again at the
    // release.
    for (int i = 0; i < 5 && seen.size() < 2; ++i) guitest::PaintNow(frame);
    EXPECT_TRUE(box->GetValue());
    EXPECT_EQ(Taken(), (std::vector<Seen>{{EVT_TYPE_CHECKBOX_CHECK, id, 1}, {EVT_TYPE_CHECKBOX_CHECK, id, 1}}));
}

// Radio buttons in a row: which are set after each step.
TEST_F(OwnControls, RadioGroupsOfSiblings) {
    struct Sibling {
        const char* name;
        bool radio;
        long style;
    } siblings[] = {{"R1", true, wxRB_GROUP}, {"R2", true, 0}, {"R3", true, 0}, {"R4", true, wxRB_GROUP},
                 {"R5", true, 0},          {"Text", false, 0}, {"R6", true, 0}};
    std::vector<wxWindow*> w;
    int y = 5;
    for (const Sibling& s : siblings) {
        const int id = Register(s.name);
        wxWindow* made;
        if (s.radio)
            made = new RadioButton(panel, id, s.name, wxPoint(10, y), wxSize(120, 20), s.style, wxDefaultValidator,
                                   "radioButton");
        else
            made = new wxStaticText(panel, id, s.name, wxPoint(10, y));
        SetControlWindow(id, made);
        w.push_back(made);
        y += 24;
    }
    // One character per sibling: 1 set, 0 clear, - for a window that is not a radio button.
    const auto states = [&] {
        std::string out;
        for (wxWindow* x : w)
            if (auto* r = dynamic_cast<RadioButton*>(x)) out += r->GetValue() ? '1' : '0';
            else out += '-';
        return out;
    };
    // 10010-0: the first button of each group is set at creation and R6, after the text, is not.
    EXPECT_EQ(states(), "10010-0");
    EXPECT_EQ(GetControlValue(w[0]->GetId()), "true");
    EXPECT_EQ(GetControlValue(w[1]->GetId()), "false");
    // Clicking the third clears the first; the group starting at the fourth
    // keeps its own.
    Mouse(w[2], wxEVT_LEFT_DOWN);
    EXPECT_EQ(states(), "10010-0") << "nothing before the release";
    Mouse(w[2], wxEVT_LEFT_UP);
    // 00110-0: R3 is set and R1 cleared, while R4 in the next group is untouched.
    EXPECT_EQ(states(), "00110-0");
    EXPECT_EQ(Taken(), (std::vector<Seen>{{EVT_TYPE_RADIO_SELECT, w[2]->GetId(), 1}}));
    // The control of another kind ends the walk.
    dynamic_cast<RadioButton*>(w[6])->SetValue(true);
    dynamic_cast<RadioButton*>(w[4])->SetValue(true);
    // 00101-1: setting R5 clears R4 in its group, but R6 past the text keeps its value.
    EXPECT_EQ(states(), "00101-1");
    // Space selects at key up; arrows do nothing; Enter is passed on.
    Key(w[3], wxEVT_KEY_DOWN, WXK_SPACE);
    EXPECT_EQ(states(), "00101-1");
    Key(w[3], wxEVT_KEY_UP, WXK_SPACE);
    EXPECT_EQ(states(), "00110-1");
    EXPECT_EQ(Taken(), (std::vector<Seen>{{EVT_TYPE_RADIO_SELECT, w[3]->GetId(), 1}}));
    // Arrows are consumed (true) yet move nothing; Enter is not consumed.
    EXPECT_TRUE(Key(w[3], wxEVT_KEY_DOWN, WXK_DOWN));
    EXPECT_FALSE(Key(w[3], wxEVT_KEY_DOWN, WXK_RETURN));
    EXPECT_EQ(states(), "00110-1");
    // Pressed and dragged out: nothing.
    Mouse(w[0], wxEVT_LEFT_DOWN);
    Mouse(w[0], wxEVT_LEAVE_WINDOW);
    Mouse(w[0], wxEVT_LEFT_UP);
    EXPECT_EQ(states(), "00110-1");
    EXPECT_TRUE(Taken().empty());
}

TEST_F(OwnControls, NewCaptionsSurviveRepaints) {
    const int id = Register("Box");
    CheckBox* box = new CheckBox(panel, id, "Old", wxPoint(10, 50), wxSize(150, 22), wxBORDER_NONE,
                                 wxDefaultValidator, "check");
    // The new text must reach both the label window and the stored caption so that a repaint does
    // not restore Old.
    box->SetLabelText("New caption");
    guitest::PaintNow(frame);
    box->Refresh();
    guitest::PaintNow(frame);
    EXPECT_EQ(box->GetLabelWindow()->ToText(), "New caption");
    EXPECT_EQ(box->GetLabelCaption(), "New caption");
    // The label starts 6 pixels past the box and 1 pixel down; the box size is the system's and
    // larger than 8.
    EXPECT_EQ(box->GetLabelWindow()->GetPosition(), wxPoint(box->GetBoxSize() + 6, 1));
    EXPECT_EQ(box->GetBoxSize(), CheckableControl::SystemBoxSize());
    EXPECT_GT(box->GetBoxSize(), 8);
}

// In a right-to-left layout (as the factory asks for it in Hebrew) a check
// box and a radio button draw their box at the right end with the caption to
// its left, neither covering the other; clicks still toggle and the group
// rule holds.
TEST_F(OwnControls, MirroredBoxesStandRightOfTheirCaptions) {
    guitest::UseLanguage("he");
    const wxSize size(200, 22);
    CheckBox* plain = new CheckBox(panel, Register("Plain"), "Plain", wxPoint(10, 10), size, wxBORDER_NONE,
                                   wxDefaultValidator, "check");
    CheckBox* box = new CheckBox(panel, Register("Box"), "Box", wxPoint(10, 40), size, wxBORDER_NONE,
                                 wxDefaultValidator, "check");
    RadioButton* first = new RadioButton(panel, Register("First"), "First", wxPoint(10, 70), size, wxRB_GROUP,
                                         wxDefaultValidator, "radioButton");
    RadioButton* second = new RadioButton(panel, Register("Second"), "Second", wxPoint(10, 100), size, 0,
                                          wxDefaultValidator, "radioButton");
    // Mirroring is applied by hand to each control and to its label window; plain is left alone
    // and stays left to right despite the Hebrew language.
    std::vector<CheckableControl*> mirrored{box, first, second};
    for (CheckableControl* c : mirrored) {
        SetRightToLeftLayout(c);
        SetRightToLeftLayout(c->GetLabelWindow());
    }
    first->SetValue(true);
    guitest::PaintNow(frame);
    guitest::PaintNow(frame);
    EXPECT_FALSE(plain->IsMirrored());

    // Dark pixels of the box's frame in a band at one end of the control.
    const auto boxPixels = [](CheckableControl* c, bool rightEnd) {
        const wxImage shot = guitest::ScreenImage(c->GetScreenRect());
        // The band is the box size plus the 6-pixel gap, taken from the chosen end; a pixel is
        // dark when its channel sum is under 420, 3 times 140.
        const int band = c->GetBoxSize() + 6, from = rightEnd ? shot.GetWidth() - band : 0;
        int dark = 0;
        for (int y = 0; y < shot.GetHeight(); ++y)
            for (int x = from; x < from + band; ++x)
                if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 3 * 140) ++dark;
        return dark;
    };
    EXPECT_GT(boxPixels(plain, false), 10);
    for (CheckableControl* c : mirrored) {
        SCOPED_TRACE(c->GetName().ToStdString());
        EXPECT_TRUE(c->IsMirrored());
        const wxRect label = c->GetLabelWindow()->GetRect();
        // Where the box band begins at the right end: a client width of 200 and a box size of 13
        // give 181, and the caption must end at or before it.
        const int boxLeft = c->GetClientSize().x - c->GetBoxSize() - 6;
        EXPECT_GE(label.x, 0);
        EXPECT_LE(label.GetRight(), boxLeft) << "the caption ends before the box";
        // Mirroring moves the caption but keeps the width it has unmirrored.
        EXPECT_EQ(label.width, plain->GetLabelWindow()->GetSize().x);
        EXPECT_GT(boxPixels(c, true), 10) << "the box at the right end";
    }
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(wxRect(panel->GetScreenPosition(), wxSize(220, 130))),
                                      "checkable_rtl.png"));

    // Clicks on the boxes where they are drawn.
    const auto clickBox = [&](CheckableControl* c) {
        wxMilliSleep(600);  // apart from the last click: no double click
        wxUIActionSimulator sim;
        // Aims at the box: half the box size plus 4 in from the right edge, at mid-height; with
        // width 200 and box size 13 that is x 190.
        sim.MouseMove(c->GetScreenPosition() +
                      wxPoint(c->GetClientSize().x - c->GetBoxSize() / 2 - 4, c->GetClientSize().y / 2));
        guitest::Pump();
        sim.MouseClick();
        guitest::PaintNow(frame);
    };
    clickBox(box);
    EXPECT_TRUE(box->GetValue());
    clickBox(box);
    EXPECT_FALSE(box->GetValue());
    clickBox(second);
    EXPECT_TRUE(second->GetValue());
    EXPECT_FALSE(first->GetValue()) << "one of a group";
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(wxRect(panel->GetScreenPosition(), wxSize(220, 130))),
                                      "checkable_rtl_clicked.png"));
}

// The gap between a box and the first ink of its caption, as the user sees
// it: the same whichever side the language reads from. The factory makes the
// controls as a page does; the box alone is seen with its caption hidden.
TEST(CheckableGap, SameGapBetweenBoxAndCaptionInBothDirections) {
    struct Case {
        int kind;
        const char* language;
        const char* caption;
        bool mirrored;
    };
    // The caption for the he cases, given as UTF-8 bytes.
    const char* const keepSettings = "\xd7\xa9\xd7\x9e\xd7\x95\xd7\xa8 "
                                     "\xd7\x94\xd7\x92\xd7\x93\xd7\xa8\xd7\x95\xd7\xaa";
    // Each kind is measured once per language; the trace name calls kind 3 a check box and the
    // other a radio button.
    const Case cases[] = {{3, "en", "Keep settings", false},
                          {16, "en", "Keep settings", false},
                          {3, "he", keepSettings, true},
                          {16, "he", keepSettings, true}};
    std::map<int, std::vector<int>> gaps;
    // A white strip of four 30-pixel rows, one row pasted per case, saved as the artifact at the
    // end.
    wxImage shots(400, 4 * 30);
    shots.SetRGB(wxRect(0, 0, 400, 4 * 30), 255, 255, 255);
    int row = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.kind == 3 ? "check box " : "radio button ") + c.language;
        SCOPED_TRACE(name);
        guitest::UseLanguage(c.language);
        guitest::ControlWindow window("Options", wxSize(420, 120));
        ControlData data;
        data.SetValue(CStdString::FromWxString(wxString::FromUTF8(c.caption)));
        // Make builds the control as a page would from kind, name, data and rect, with the data's
        // value as the caption.
        auto* box = dynamic_cast<CheckableControl*>(window.Make(c.kind, "Option", &data, wxRect(20, 20, 300, 22)));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->IsMirrored(), c.mirrored);
        guitest::PaintNow(window.frame);
        guitest::PaintNow(window.frame);
        const wxRect area = box->GetScreenRect();
        const wxImage whole = guitest::ScreenImage(area);
        // A second shot with the label hidden shows the box alone, so comparing the two shots
        // isolates the caption.
        box->GetLabelWindow()->Hide();
        guitest::PaintNow(window.frame);
        const wxImage boxOnly = guitest::ScreenImage(area);
        box->GetLabelWindow()->Show();
        ASSERT_TRUE(whole.IsOk() && boxOnly.IsOk());
        // The box: what differs from the control's background with the
        // caption hidden; the caption: what its showing changes.
        const wxPoint background(c.mirrored ? 2 : area.width - 3, area.height / 2);
        // Two pixels differ when their absolute channel differences add up to more than 90.
        const auto differs = [](const wxImage& a, const wxPoint& p, const wxImage& b, const wxPoint& q) {
            return std::abs(a.GetRed(p.x, p.y) - b.GetRed(q.x, q.y)) +
                       std::abs(a.GetGreen(p.x, p.y) - b.GetGreen(q.x, q.y)) +
                       std::abs(a.GetBlue(p.x, p.y) - b.GetBlue(q.x, q.y)) >
                   90;
        };
        // Column ranges start empty (from = width, to = -1) and widen to every column where a
        // difference shows.
        int boxFrom = area.width, boxTo = -1, textFrom = area.width, textTo = -1;
        for (int x = 0; x < area.width; ++x)
            for (int y = 0; y < area.height; ++y) {
                const wxPoint at(x, y);
                if (differs(boxOnly, at, boxOnly, background))
                    boxFrom = std::min(boxFrom, x), boxTo = std::max(boxTo, x);
                if (differs(whole, at, boxOnly, at)) textFrom = std::min(textFrom, x), textTo = std::max(textTo, x);
            }
        ASSERT_GE(boxTo, 0) << "no box seen";
        ASSERT_GE(textTo, 0) << "no caption seen";
        // The gap counts the columns strictly between box and caption: box columns 2 to 14 and a
        // caption from 20 give 20 - 14 - 1 = 5.
        const int gap = c.mirrored ? boxFrom - textTo - 1 : textFrom - boxTo - 1;
        EXPECT_GT(gap, 2) << "the caption touches its box: box columns " << boxFrom << "-" << boxTo
                          << ", caption columns " << textFrom << "-" << textTo;
        // Mirrored, the whole box lies right of the caption; otherwise the box ends first.
        EXPECT_EQ(c.mirrored, boxFrom > textTo) << "the box stands at the reading side's start";
        gaps[c.kind].push_back(gap);
        shots.Paste(whole.GetSubImage(wxRect(0, 0, std::min(area.width, 400), std::min(area.height, 30))), 0,
                    30 * row++);
    }
    // For each kind, the English and Hebrew gaps may differ by at most one pixel.
    for (const auto& [kind, each] : gaps) {
        ASSERT_EQ(each.size(), 2u);
        EXPECT_NEAR(each[0], each[1], 1) << (kind == 3 ? "check box" : "radio button");
    }
    EXPECT_TRUE(guitest::SaveArtifact(shots, "checkable_gaps_en_he.png"));
    // Switches back to English because this plain test has no fixture teardown to do it.
    guitest::UseLanguage("en");
}

// The factory's windows: values in the registry, sections of the script.
class ButtonWindow : public ::testing::Test {
protected:
    // Writes a 20 by 20 green bitmap with a red centre as up.bmp, installs buttons.xml, builds its
    // templates and opens the ROOT/MAIN window. Each test calls Open itself.
    void Open() {
        guitest::UseLanguage("en");
        wxImage up(20, 20);
        up.SetRGB(wxRect(0, 0, 20, 20), 0, 255, 0);
        up.SetRGB(wxRect(4, 4, 12, 12), 200, 0, 0);
        guitest::WriteFile("C:\\Config\\Image\\up.bmp", guitest::BmpBytes(up));
        guitest::InstallTemplate("buttons.xml");
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\buttons.xml")));
        ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
        ASSERT_NE(record, nullptr);
        frame = new FrameWindow(&guitest::App(), record, "Buttons", wxPoint(0, 0), wxSize(480, 290), record->style);
        frame->Show();
        guitest::Pump();
    }
    void TearDown() override {
        // frame stays null if an assertion in Open returned early, and then there is nothing to
        // close.
        if (frame) {
            guitest::App().ExitApp(false);
            frame->Close(true);
            guitest::Pump();
        }
    }
    wxWindow* Control(const char* name) { return FindControlWindow(name); }
    CStdString Value(const char* name) { return GetControlValue(FindControlId(name)); }
    // True when a section of that name is among the script's recorded sections.
    bool Ran(const std::string& section) const {
        const std::vector<std::string> sections = script.Sections();
        return std::find(sections.begin(), sections.end(), section) != sections.end();
    }
    RecordingScript script;
    FrameWindow* frame = nullptr;
};

TEST_F(ButtonWindow, FactoryMakesTheOwnClasses) {
    Open();
    for (const char* name : {"Ok", "Cancel", "Help", "Link"}) EXPECT_TRUE(IsKindOfClass(Control(name), "ExtButton"));
    EXPECT_TRUE(IsKindOfClass(Control("Agree"), "CheckBox"));
    EXPECT_TRUE(IsKindOfClass(Control("All"), "RadioButton"));
    EXPECT_FALSE(IsKindOfClass(Control("All"), "CheckBox"));
    // The check box made by the factory has no border and the background 236,233,216.
    EXPECT_EQ(Control("Agree")->GetWindowStyleFlag() & wxBORDER_MASK, static_cast<long>(wxBORDER_NONE));
    EXPECT_EQ(Control("Agree")->GetBackgroundColour(), wxColour(236, 233, 216));
    // Pumps so the values set during construction are in the registry before they are read.
    guitest::Pump();
    EXPECT_EQ(Value("Agree"), "false");
    EXPECT_EQ(Value("All"), "true");
    EXPECT_EQ(Value("Some"), "false");
    EXPECT_EQ(Value("Quick"), "true");
    auto* help = dynamic_cast<ExtButton*>(Control("Help"));
    ASSERT_NE(help, nullptr);
    guitest::PaintNow(frame);
    // After a paint, Help's label holds a picture.
    EXPECT_TRUE(help->GetLabelWindow()->HasPicture());
}

TEST_F(ButtonWindow, EventsBecomeRegistryValuesAndSections) {
    Open();
    guitest::Pump();
    // Clearing the recorded calls leaves only the sections run by the next step.
    script.calls.clear();
    // The string 1 checks the box and is stored back as true.
    SetControlValue("Agree", "1");
    EXPECT_TRUE(dynamic_cast<CheckBox*>(Control("Agree"))->GetValue());
    guitest::Pump();
    EXPECT_EQ(Value("Agree"), "true");
    EXPECT_TRUE(Ran("MAIN.Agree.CheckboxCheck"));
    // Clicking the third radio button records the group.
    script.calls.clear();
    wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
    // Raw down and up events with no position, handled directly by the None button.
    Control("None")->GetEventHandler()->ProcessEvent(down);
    Control("None")->GetEventHandler()->ProcessEvent(up);
    guitest::Pump();
    EXPECT_EQ(Value("All"), "false");
    EXPECT_EQ(Value("None"), "true");
    // Quick is in another group and keeps true.
    EXPECT_EQ(Value("Quick"), "true");
    // The click gives the button the focus first.
    EXPECT_TRUE(Ran("MAIN.None.RadioSelect"));
    // "false" on a radio button selects its group's first.
    SetControlValue("Some", "false");
    EXPECT_EQ(Value("All"), "true");
    EXPECT_TRUE(dynamic_cast<RadioButton*>(Control("All"))->GetValue());
    EXPECT_FALSE(dynamic_cast<RadioButton*>(Control("None"))->GetValue());
    // A text that is not a value is the new caption.
    SetControlValue("Restart", "Restart later");
    EXPECT_EQ(dynamic_cast<CheckBox*>(Control("Restart"))->GetLabelCaption(), "Restart later");
    // A caption change leaves the value at false.
    EXPECT_EQ(Value("Restart"), "false");
}

TEST_F(ButtonWindow, EnterInAnEditBoxPressesTheDefaultButton) {
    Open();
    script.calls.clear();
    wxWindow* name = Control("Name");
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    enter.SetId(name->GetId());
    enter.SetEventObject(name);
    // Enter reaches the Name edit box's handler; the default button Ok clicks, runs its section
    // and takes the focus.
    name->GetEventHandler()->ProcessEvent(enter);
    guitest::Pump();
    EXPECT_TRUE(Ran("MAIN.Ok.ButtonClick"));
    EXPECT_EQ(wxWindow::FindFocus(), Control("Ok"));
    // Disabled, the default button moves on to the next candidate.
    Control("Ok")->Enable(false);
    EXPECT_EQ(FindDefaultButton(), Control("Cancel"));
}

TEST_F(ButtonWindow, ScreenshotOfButtonsAndBoxes) {
    Open();
    // Sets up the shot: Restart checked, Cancel focused, Ok with the default look.
    SetControlValue("Restart", "true");
    Control("Cancel")->SetFocus();
    dynamic_cast<ExtButton*>(Control("Ok"))->SetDefault(true);
    frame->Raise();
    guitest::PaintNow(frame);
    const wxImage image = guitest::ScreenImage(frame->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "buttons_and_boxes.png"));
    // The Cancel button's face colour is on the screen.
    const wxPoint at = Control("Cancel")->GetScreenPosition() - frame->GetScreenPosition() + wxPoint(2, 15);
    // The point is 2 pixels in and 15 down inside Cancel, converted to frame coordinates because
    // the image starts at the frame's screen position.
    EXPECT_EQ(wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y)),
              wxColour(200, 220, 255));
}

}  // namespace
