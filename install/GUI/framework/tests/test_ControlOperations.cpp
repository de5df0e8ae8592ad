/*
 * Drives the by-name control operations against a frame built from the test templates. Each test
 * sets a value through a control's registered name, then checks both the widget and the value the
 * registry recorded. Each control class shows a set value in its own way, so a combo box, list,
 * address edit box, static box and text window each show it differently. The registry keeps the
 * text as given, with %name% references resolved through the language table.
 */
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/statbox.h>

#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "EditBox.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "TextWindow.h"

namespace {

class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        // Word is the language entry that the %Word% values below resolve to.
        guitest::UseLanguage("en", {"Word=resolved word"});
        guitest::InstallTemplate("main.xml");
        guitest::InstallTemplate("second.xml");
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\main.xml")));
        frame = new FrameWindow(&guitest::App(), guitest::App().FindWindowTemplate("ROOT", "MAIN"), "ops",
                                wxDefaultPosition, wxSize(520, 400), 0x20400E40);
        frame->Show();
        guitest::Pump();
    }
    void TearDown() override {
        // The application is told to exit before its frame closes, and the pump then lets the
        // close run before the next test.
        guitest::App().ExitApp(false);
        frame->Close(true);
        guitest::Pump();
    }
    // Reads the recorded value by name: the name gives the id, and the id gives the value.
    CStdString Value(const char* name) { return GetControlValue(FindControlId(name)); }
    FrameWindow* frame = nullptr;
};

TEST_F(Operations, SetValueByClass) {
    SetControlValue("Choice", "Alpha");
    auto* combo = dynamic_cast<wxComboBox*>(FindControlWindow("Choice"));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetStringSelection(), "Alpha");
    SetControlValue("Choice", "Gamma");  // no such entry: no selection, recorded all the same
    EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(Value("Choice"), "Gamma");

    SetControlValue("Address", "10.1.2.3");
    EXPECT_EQ(dynamic_cast<EditBox*>(FindControlWindow("Address"))->GetValue(), "010.001.002.003");
    SetControlValue("Name", "%Word%");
    EXPECT_EQ(Value("Name"), "resolved word");
    SetControlValue("Group", "%Word%");
    EXPECT_EQ(FindControlWindow("Group")->GetLabel(), "resolved word");
    SetControlValue("Heading", "<i>%Word%</i>");
    EXPECT_EQ(Value("Heading"), "<i>resolved word</i>");
    // The recorded value keeps the markup, while ToText gives only the shown words.
    EXPECT_EQ(dynamic_cast<TextWindow*>(FindControlWindow("Heading"))->ToText(), "resolved word");
    SetControlValue("NoSuchControl", "x");  // nothing, silently
}

TEST_F(Operations, ListRowsAreSelectedByText) {
    auto* list = dynamic_cast<wxListCtrl*>(FindControlWindow("Printers"));
    ASSERT_NE(list, nullptr);
    list->InsertItem(0, "Office");
    list->InsertItem(1, "Lab");
    SetControlValue("Printers", "Lab");
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    EXPECT_EQ(Value("Printers"), "Lab");
    // Text matching no row leaves row 1 selected from before, yet the registry still records the
    // new text.
    SetControlValue("Printers", "Nowhere");
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
    EXPECT_EQ(Value("Printers"), "Nowhere");
    EXPECT_EQ(GetControlItemCount("Printers"), 2);
}

TEST_F(Operations, CountsAndLimits) {
    EXPECT_EQ(GetControlItemCount("Choice"), 2);
    EXPECT_EQ(GetControlItemCount("Next"), 0);
    EXPECT_EQ(GetControlItemCount("Nobody"), 0);
    SetControlValue("Name", "abcd");
    // For an edit box the item count is the length of its text, so abcd gives 4.
    EXPECT_EQ(GetControlItemCount("Name"), 4);
    auto* name = dynamic_cast<EditBox*>(FindControlWindow("Name"));
    // Zero, non-numeric and negative limits are each ignored, so the box keeps its length of 20.
    for (const char* bad : {"0", "abc", "-3"}) {
        SetEditBoxMaxSize("Name", bad);
        EXPECT_EQ(name->GetMaxLength(), 20) << bad;
    }
    SetEditBoxMaxSize("Name", "7");
    EXPECT_EQ(name->GetMaxLength(), 7);
}

}  // namespace
