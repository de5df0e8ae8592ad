/*
 * Checks the process-wide control registry. It covers ids handed out in rising order, name lookup
 * that ignores case, value entries keyed by id, the link from an id to its toolkit window, and the
 * button list a default button is picked from. Other tests in the same program take ids too. So
 * the checks compare ids with each other and not with fixed numbers, apart from the floor of 100.
 */
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>

#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"

namespace {

TEST(ControlRegistry, IdsGrowByOneAndAreNeverReused) {
    const int a = RegisterControlName("RegFirst");
    const int b = RegisterControlName("RegSecond");
    EXPECT_GE(a, 100);
    EXPECT_EQ(b, a + 1);
    UnregisterControl(b);
    // An unregistered id is not handed out again: the next registration gets b + 1.
    EXPECT_EQ(RegisterControlName("RegThird"), b + 1);
    EXPECT_EQ(GetControlWindow(b), nullptr);
}

TEST(ControlRegistry, NameLookupIgnoresCaseAndFindsTheSmallestId) {
    const int a = RegisterControlName("TwiceNamed");
    const int b = RegisterControlName("twicenamed");
    EXPECT_NE(a, b);
    // Both spellings stay as separate entries, and lookup answers the smaller id, a.
    EXPECT_EQ(FindControlId("TWICENAMED"), a);
    EXPECT_EQ(FindControlId("NoSuchControl"), -1);
    EXPECT_EQ(FindControlWindow("NoSuchControl"), nullptr);
    EXPECT_EQ(GetControlWindow(-1), nullptr);
}

TEST(ControlRegistry, ValueReadOfAnUnknownIdLeavesAnEmptyEntry) {
    // An id 100000 past the newest has never been registered, yet reading it yields an empty value
    // and name instead of failing, and a value can be stored under it.
    const int unknown = RegisterControlName("Probe") + 100000;
    EXPECT_EQ(GetControlValue(unknown), "");
    EXPECT_EQ(GetControlEntry(unknown).name, "");
    SetControlValueString(unknown, "x");
    EXPECT_EQ(GetControlValue(unknown), "x");
    UnregisterControl(unknown);
    UnregisterControl(unknown);  // nothing left: nothing happens
    EXPECT_EQ(GetControlValue(unknown), "");
    UnregisterControl(unknown);
}

TEST(ControlRegistry, AWindowDestroyedByTheToolkitIsForgotten) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "registry");
    const int id = RegisterControlName("Doomed");
    wxButton* button = new wxButton(frame, id, "x");
    SetControlWindow(id, button);
    EXPECT_EQ(GetControlWindow(id), button);
    frame->Destroy();
    // wxWidgets delays a frame's Destroy until idle, so the check comes after the pump.
    guitest::Pump();
    // Once the toolkit has destroyed the button, the registry answers null for its window but
    // keeps the entry and its name.
    EXPECT_EQ(GetControlWindow(id), nullptr);
    EXPECT_EQ(GetControlEntry(id).name, "Doomed");
}

TEST(ControlRegistry, DefaultButtonIsTheFirstShownAndEnabled) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "buttons");
    wxButton* hidden = new wxButton(frame, wxID_ANY, "hidden");
    wxButton* disabled = new wxButton(frame, wxID_ANY, "disabled");
    wxButton* usable = new wxButton(frame, wxID_ANY, "usable");
    frame->Show();
    hidden->Hide();
    disabled->Disable();
    // Unregistered buttons are never candidates, shown or not.
    EXPECT_EQ(FindDefaultButton(), nullptr);
    RegisterButton(hidden);
    RegisterButton(disabled);
    EXPECT_EQ(FindDefaultButton(), nullptr);
    RegisterButton(usable);
    // The same button registered twice counts twice, so one unregistration leaves it in the list.
    RegisterButton(usable);
    EXPECT_EQ(FindDefaultButton(), usable);
    UnregisterButton(usable);
    EXPECT_EQ(FindDefaultButton(), usable);  // its second registration stays
    UnregisterButton(usable);
    UnregisterButton(hidden);
    UnregisterButton(disabled);
    EXPECT_EQ(FindDefaultButton(), nullptr);
    frame->Destroy();
    guitest::Pump();
}

}  // namespace
