// Input as a user gives it, through the toolkit's UI simulator: the pointer
// moved onto a named control or onto a tree item's check box, and a click.
#pragma once

#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/window.h>

#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"
#include "Tree.h"

namespace uninstalltest {

// The named control when it is shown, else null.
inline wxWindow* Shown(const char* name) {
    wxWindow* w = FindControlWindow(name);
    return w && w->IsShown() ? w : nullptr;
}

// Pumps until the condition holds or about `rounds` repaints have passed (20
// take a second or so).
template <typename Condition>
bool Await(wxWindow* frame, Condition done, int rounds = 20) {
    for (int i = 0; i < rounds && !done(); ++i) guitest::PaintNow(frame);
    return done();
}

// A click as a user makes it: the pointer moved onto the control, the button
// pressed and released.
inline void RealClick(wxWindow* frame, const char* name) {
    wxWindow* w = FindControlWindow(name);
    ASSERT_NE(w, nullptr) << name;
    ASSERT_TRUE(w->IsShownOnScreen()) << name;
    wxUIActionSimulator sim;
    sim.MouseMove(w->GetScreenRect().GetPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y - 5));
    guitest::Pump();
    sim.MouseClick();
    guitest::PaintNow(frame);
}

// A click on the item's check box, which lies left of its text; the item is
// scrolled into view first.
inline void ClickBox(wxWindow* frame, Tree& tree, const wxTreeItemId& item) {
    ASSERT_TRUE(item.IsOk());
    tree.EnsureVisible(item);
    guitest::PaintNow(frame);
    wxRect rect;
    ASSERT_TRUE(tree.GetBoundingRect(item, rect, true));
    wxUIActionSimulator sim;
    sim.MouseMove(tree.ClientToScreen(wxPoint(rect.x - 9, rect.y + rect.height / 2)));
    guitest::Pump();
    sim.MouseClick();
    guitest::PaintNow(frame);
}

}  // namespace uninstalltest
