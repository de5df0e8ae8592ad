// The window and control commands and conditions on the framework's main
// test template, shown under Xvfb, with what the script did read back from
// the windows, the control registry and the image's journal.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "BaseApp.h"
#include "ControlData.h"
#include "ControlInterfaces.h"
#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "DropdownMenu.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GridControl.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "LanguageGridData.h"
#include "MachineImage.h"
#include "ScriptTestSupport.h"
#include "ScriptWindowFixture.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

// Reads back the journal file under the machine image root, where the message box calls made under
// the shim are written.
std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }


TEST_F(ScriptWindows, ValuesEnablingAndShowing) {
    // Act sets values, disables Next and hides Page. It also sends a SetValue with no arguments
    // and three commands naming the unknown window "Nope": each of those logs its own error and
    // the run still succeeds.
    Open("[Act]\nSetValue(Name, Bob)\nEnableWindow(Next, false)\nShowWindow(Page, false)\nSetValue(Choice, Alpha)\n"
         "SetMaxSize(Name, 3)\nEnableWindow(Nope, true)\nShowWindow(Nope, true)\nSetFocus(Nope)\nSetValue()\n"
         "MoveWindow(Heading, 20, 30)\nResizeWindow(Page, 600, 400)\n"
         "[Back]\nEnableWindow(Next, TRUE)\nShowWindow(Page, true)\nSetFocus(Name)\nSetValue(Name)\n");
    guitest::LogCapture log;
    EXPECT_TRUE(Run("Act"));
    auto* name = dynamic_cast<wxTextCtrl*>(Control("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue(), "Bob");
    EXPECT_EQ(Value("Name"), "Bob");
    EXPECT_FALSE(Control("Next")->IsEnabled());
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(Value("Choice"), "Alpha");
    EXPECT_EQ(dynamic_cast<wxComboBox*>(Control("Choice"))->GetStringSelection(), "Alpha");
    EXPECT_EQ(Control("Heading")->GetPosition(), wxPoint(20, 30));
    // ResizeWindow on Page is checked through its virtual size, which takes the new 600 by 400.
    EXPECT_EQ(Control("Page")->GetVirtualSize(), wxSize(600, 400));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:EnableWindow: Window is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowWindow: Window is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:SetFocus: Control is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:SetValue: Invalid parameters."));

    // Back undoes Act. "TRUE" is taken as true, and SetValue with only a name clears the value to
    // empty.
    EXPECT_TRUE(Run("Back"));
    EXPECT_TRUE(Control("Next")->IsEnabled());
    EXPECT_TRUE(Control("Page")->IsShown());
    EXPECT_EQ(Value("Name"), "");
}

TEST_F(ScriptWindows, ConditionsOnControlsAndWindows) {
    Open("[S]\nif CheckValue(Name, eq, Caf\xe9)\n{\nA()\n}\nif CheckValue(Name, ne, x)\n{\nB()\n}\n"
         "if CheckSize(Choice, eq, 2)\n{\nC()\n}\nif CheckLength(Choice, gt, 1)\n{\nD()\n}\n"
         "if IsWindowActive(Page, MAIN)\n{\nE()\n}\nif IsWindowActive(Name, Page)\n{\nNever()\n}\n"
         "if CheckValue(#Name, begins, Caf)\n{\nF()\n}\nif CheckValue(Name, in, Choice)\n{\nNever2()\n}\n"
         "if IsTreeItemSelected(Items, All)\n{\nNever3()\n}\n");
    // Answers for a to f, so each branch the conditions choose is counted as a chosen action.
    extension.answers["a"] = extension.answers["b"] = extension.answers["c"] = extension.answers["d"] = 1;
    extension.answers["e"] = extension.answers["f"] = 1;
    // The edit box reported its start text into the registry.
    ASSERT_EQ(Value("Name"), "Caf\xe9");
    // The section is parsed but not run. TakePendingActions hands over the actions its conditions
    // chose, in order. Never, Never2 and Never3 stand for conditions that must fail: Name not
    // active inside Page, Name's value "in" Choice, and a tree item "All".
    ScriptControl::parseSection("S");
    std::vector<CStdString> chosen;
    ScriptControl::TakePendingActions(chosen);
    EXPECT_EQ(chosen, (std::vector<CStdString>{"A", "B", "C", "D", "E"})) << "F needs the registry value";
}

TEST_F(ScriptWindows, QuestionsAndMessagesGoThroughTheMessageBox) {
    Open("[S]\nif PromptMessage(%Ask%, %Title%, YesNo)\n{\nShowMessage(Done, %Title%, Error)\n}\n"
         "[T]\nif PromptMessage(%Ask%, %Title%)\n{\nShowMessage(Yes, %Title%, ok)\n} else\n{\nShowMessage(No, x, Cancel)\n}\n"
         "ShowMessage(too, few)\n");
    guitest::LogCapture log;
    {
        // For the scope of this block the shim's message box returns IDYES, so the prompt holds
        // and the Done message follows.
        winshim::testing::ScopedMessageBoxAnswer yes(IDYES);
        EXPECT_TRUE(Run("S"));
    }
    const std::string journal = Journal();
    // YesNo is journalled with a question icon and the second button as default. %Title% and %Ask%
    // are resolved to the language strings that appear in the journal.
    EXPECT_NE(journal.find("\"Printer removal\": Remove it? [MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2]"),
              std::string::npos)
        << journal;
    // The "Error" style is expected to appear as MB_ICONWARNING.
    EXPECT_NE(journal.find("\"Printer removal\": Done [MB_OK|MB_ICONWARNING]"), std::string::npos) << journal;
    {
        winshim::testing::ScopedMessageBoxAnswer no(IDNO);
        // With IDNO the else branch runs. The two-argument ShowMessage after it is rejected as
        // invalid parameters.
        EXPECT_TRUE(Run("T"));
    }
    EXPECT_NE(Journal().find("\"x\": No"), std::string::npos) << Journal();
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowMessage: Invalid parameters."));
}

TEST_F(ScriptWindows, ChangeWindowReplacesPagesAndSplitterPanes) {
    Open("[Swap]\nChangeWindow(Blank, Page)\n"
         "[Left]\nChangeWindow(Confirm, Split.left, capture)\n"
         "[Right]\nChangeWindow(Page, Split.right, capture)\n"
         "[Replace]\nChangeWindow(Blank, Split.right, capture)\n"
         "[Back]\nGoBack()\n"
         "[Ask]\nif IsWindowActive(Blank, Split.right)\n{\nYes()\n}\n");
    extension.answers["yes"] = 1;
    // Swap makes Blank from its template in Page's place, under the same parent. No capture was
    // asked for, so the navigation history stays empty.
    EXPECT_TRUE(Run("Swap"));
    wxWindow* blank = Control("Blank");
    ASSERT_NE(blank, nullptr) << "made from its template";
    EXPECT_TRUE(blank->IsShown());
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(blank->GetParent(), Control("Page")->GetParent());
    EXPECT_TRUE(guitest::App().NavigationHistory().empty());

    auto* splitter = dynamic_cast<wxSplitterWindow*>(Control("Split"));
    ASSERT_NE(splitter, nullptr);
    // A "Split.left" target puts the window into the splitter's first pane.
    ASSERT_TRUE(Run("Left"));
    wxWindow* confirm = Control("Confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(splitter->GetWindow1(), confirm);
    EXPECT_TRUE(Run("Right"));
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetWindow2(), Control("Page"));
    // Capture records "Page,Split.right" in the history as the window being replaced, which is
    // what GoBack restores later.
    EXPECT_TRUE(Run("Replace"));
    EXPECT_EQ(splitter->GetWindow2(), blank);
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(guitest::App().NavigationHistory(), (std::vector<CStdString>{"Page,Split.right"}));
    // Clears what the earlier sections offered, so only Ask's outcome is compared.
    extension.offered.clear();
    Run("Ask");
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Yes"});
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "script_change_window.png"));

    // GoBack puts Page back into the right pane, shows it and empties the history.
    EXPECT_TRUE(Run("Back"));
    EXPECT_EQ(splitter->GetWindow2(), Control("Page"));
    EXPECT_TRUE(Control("Page")->IsShown());
    EXPECT_TRUE(guitest::App().NavigationHistory().empty());
}

TEST_F(ScriptWindows, SideBySidePanesAreMirroredForRightToLeftLanguages) {
    Open("[Left]\nChangeWindow(Confirm, Split.left)\n[Right]\nChangeWindow(Blank, Split.right)\n"
         "[Ask]\nif IsWindowActive(Confirm, Split.left)\n{\nLeftIsConfirm()\n}\n"
         "if IsWindowActive(Blank, Split.right)\n{\nRightIsBlank()\n}\n");
    extension.answers["leftisconfirm"] = extension.answers["rightisblank"] = 1;
    // The Hebrew language switches the layout to right to left. The test switches back to "en" at
    // its end.
    guitest::UseLanguage("he", {"Title=Printer removal"});
    auto* splitter = dynamic_cast<wxSplitterWindow*>(Control("Split"));
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    Run("Left");
    Run("Right");
    ASSERT_TRUE(splitter->IsSplit());
    // The template's left pane is drawn on the right.
    EXPECT_EQ(splitter->GetWindow1(), Control("Blank"));
    EXPECT_EQ(splitter->GetWindow2(), Control("Confirm"));
    extension.offered.clear();
    Run("Ask");
    // The conditions still name the panes by the template's sides, not by where they are drawn.
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"LeftIsConfirm", "RightIsBlank"}));
    guitest::UseLanguage("en");
}

TEST_F(ScriptWindows, ExitAppSetsTheRestartAndTheQuestion) {
    Open("[Reboot]\nExitApp(noprompt, REBOOT)\n[Plain]\nExitApp(prompt)\n[Wrong]\nExitApp()\n");
    // The global is set first, so that it turning true can only come from the Reboot section.
    RebootRequired = false;
    EXPECT_TRUE(Run("Reboot"));
    EXPECT_TRUE(RebootRequired);
    EXPECT_FALSE(guitest::App().AskBeforeExit());
    frame = nullptr;  // closed by ExitApp
    EXPECT_TRUE(Run("Plain"));
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(guitest::App().AskBeforeExit());
    RebootRequired = true;
    // ExitApp with no arguments changes nothing: RebootRequired keeps the true set just before.
    Run("Wrong");
    EXPECT_TRUE(RebootRequired);
}

TEST_F(ScriptWindows, EnableSectionsThatShowEachOtherStop) {
    // The page's enable section shows the page, and showing a window runs
    // its enable section: without a stop this would never end.
    Open("[Page.EnableControls]\nShowWindow(Page, true)\nMark(page)\n[Go]\nShowWindow(Page, true)\n");
    extension.answers["mark"] = 1;
    extension.offered.clear();  // what the page's making ran
    guitest::LogCapture log;
    EXPECT_TRUE(Run("Go"));
    // The log line is followed by the refused section's name, indented by a tab.
    EXPECT_TRUE(log.Contains("ScriptControl::parseSection: Section raised while it runs, not run again."));
    EXPECT_TRUE(log.Contains("\tPage.EnableControls"));
    // The nested raise is refused, so the page's Mark runs once per run of Go.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Mark|page"}));
    EXPECT_TRUE(ScriptControl::PendingActions().empty());
    // Shown again later, the page runs its section again.
    EXPECT_TRUE(Run("Go"));
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Mark|page", "Mark|page"}));
}

TEST_F(ScriptWindows, ListRefilledByTheEnableSectionDoesNotRaiseItAgain) {
    // Filling the page's list selects its first row, and the selection runs
    // the page's enable section again, which fills the list again ...
    Open("[Fill.EnableControls]\nAddValue(Rows, Office|LPT1, softRefresh)\nMark(enable)\n"
         "[Fill.Rows.ListboxChange]\nMark(selected)\n[Go]\nChangeWindow(Fill, Items)\n",
         "<Window ID=\"Fill\"><PROPERTIES><POSITION>10,190</POSITION><SIZE>150,100</SIZE></PROPERTIES>"
         "<ListBox ID=\"Rows\" TYPE=\"SCRIPT\"><POSITION>0,0</POSITION><SIZE>150,100</SIZE>"
         "<STYLE>LC_REPORT|LC_SINGLE_SEL</STYLE><COLUMNS><C>Printer,80</C><C>Port,60</C></COLUMNS></ListBox></Window>");
    extension.answers["mark"] = 1;
    guitest::LogCapture log;
    // Made, the page runs its enable section; shown, it runs it again, as
    // it has ended by then.
    EXPECT_TRUE(Run("Go"));
    // Traced: making the page runs its enable section, where AddValue selects the new first row,
    // so "selected" comes before "enable". Showing the page runs the section a second time. The
    // selection's nested raise of the section is the one refused and logged.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Mark|selected", "Mark|enable", "Mark|selected", "Mark|enable"}));
    EXPECT_TRUE(log.Contains("ScriptControl::parseSection: Section raised while it runs, not run again."));
    EXPECT_TRUE(log.Contains("\tFill.EnableControls"));
    auto* rows = dynamic_cast<wxListCtrl*>(Control("Rows"));
    ASSERT_NE(rows, nullptr);
    // Each run of the enable section appends one "Office|LPT1" row, so two runs leave two rows,
    // with the first field as the value.
    EXPECT_EQ(rows->GetItemCount(), 2);
    EXPECT_EQ(Value("Rows"), "Office");
    ASSERT_TRUE(Control("Fill")->IsShown());

    // A click on the second row: its change section and the enable section
    // run once each.
    extension.offered.clear();
    frame->Raise();
    guitest::PaintNow(frame);
    wxRect row;
    ASSERT_TRUE(rows->GetItemRect(1, row));
    wxUIActionSimulator input;
    // Moves to 20 pixels in from the left of row 1, at half its height. It pumps before the click
    // so the pointer is in place.
    input.MouseMove(rows->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
    guitest::Pump();
    input.MouseClick();
    // The click is handled asynchronously, so the test paints up to ten times until three marks
    // arrive.
    for (int i = 0; i < 10 && Marks().size() < 3; ++i) guitest::PaintNow(frame);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Mark|selected", "Mark|selected", "Mark|enable"}));
    // The enable section the click raised appended a third row.
    EXPECT_EQ(rows->GetItemCount(), 3);
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "script_enable_fills_list.png"));
}

TEST_F(ScriptWindows, WindowsWhoseInitMakesThemAgainStop) {
    // Confirm's Init asks for Confirm twice while it is still being made: each
    // new Confirm would run the same Init, doubling the windows every level.
    Open("[Confirm.Init]\nChangeWindow(Confirm, Page)\nChangeWindow(Confirm, Page)\nMark(init)\n"
         "[Go]\nChangeWindow(Confirm, Page)\n");
    extension.answers["mark"] = 1;
    guitest::LogCapture log;
    EXPECT_TRUE(Run("Go"));
    EXPECT_TRUE(log.Contains("ScriptControl::parseSection: Section raised while it runs, not run again."));
    EXPECT_TRUE(log.Contains("\tConfirm.Init"));
    EXPECT_EQ(Marks(), (std::vector<std::string>{"Mark|init"}));
    // Every window under the frame is walked depth first with an explicit stack, counting those
    // named Confirm.
    int made = 0;
    std::vector<wxWindow*> walk{frame};
    while (!walk.empty()) {
        wxWindow* w = walk.back();
        walk.pop_back();
        made += w->GetName() == "Confirm";
        for (wxWindow* child : w->GetChildren()) walk.push_back(child);
    }
    // The first, and the two its Init asked for before it was registered.
    EXPECT_EQ(made, 3);
    ASSERT_NE(Control("Confirm"), nullptr);
    EXPECT_TRUE(Control("Confirm")->IsShown());
    EXPECT_FALSE(Control("Page")->IsShown());
}

TEST_F(ScriptWindows, ChangeWindowIntoItselfIsRefused) {
    Open("[Child]\nChangeWindow(MAIN, Page)\n[Same]\nChangeWindow(MAIN, MAIN)\n[Grandchild]\nChangeWindow(MAIN, PageEdit)\n"
         "[Pane]\nChangeWindow(MAIN, Split.left)\n[PageIntoItsEdit]\nChangeWindow(Page, PageEdit)\n");
    // MAIN's parent is kept so each refused case can be checked to leave it where it was.
    wxWindow* parent = main->GetParent();
    for (const char* section : {"Child", "Same", "Grandchild", "Pane", "PageIntoItsEdit"}) {
        guitest::LogCapture log;
        EXPECT_TRUE(Run(section));
        EXPECT_TRUE(log.Contains("ScriptControl::ChangeWindow: Target lies inside the window, not changed.")) << section;
        EXPECT_EQ(main->GetParent(), parent) << section;
        EXPECT_TRUE(main->IsShown()) << section;
        EXPECT_EQ(Control("Page")->GetParent(), main) << section;
        EXPECT_TRUE(Control("Page")->IsShown()) << section;
        EXPECT_TRUE(Control("PageEdit")->IsShown()) << section;
    }
    auto* splitter = dynamic_cast<wxSplitterWindow*>(Control("Split"));
    ASSERT_NE(splitter, nullptr);
    // The Pane case was refused too, so the splitter's first pane stays empty.
    EXPECT_EQ(splitter->GetWindow1(), nullptr);
}

// A language grid on a frame of its own beside the template's windows, over
// the components of "install.clm" in the Config folder beside the program.
class ScriptGrids : public ScriptWindows {
protected:
    // Writes "install.clm" into Config under the parent of the program folder. The tests rewrite
    // it before each RefreshGrid.
    void WriteClm(const std::string& text) {
        PathObject file = SystemPath(SystemPathProgramDir, false).GetParentDir();
        file.AppendDir("Config");
        file.SetName("install.clm");
        guitest::WriteFile(file.GetFullPath(), text);
    }
    // Builds three columns, the third holding the component key that Keys reads. The grid is
    // registered as "Languages" so the script can find it, and it sits on a frame of its own.
    GridControl* MakeLanguageGrid() {
        languages.AddColumn({"Component", 150});
        languages.AddColumn({"Installed", 140});
        languages.AddColumn({"Key", 100});
        languages.Fill();
        gridFrame = new wxFrame(nullptr, wxID_ANY, "languages", wxPoint(40, 40), wxSize(420, 160));
        gridId = RegisterControlName("Languages");
        auto* grid = new GridControl(gridFrame, gridId, &languages, wxPoint(0, 0), wxSize(400, 130), 0, "panel");
        SetControlWindow(gridId, grid);
        grid->CreateColumnsAndRows();
        gridFrame->Show();
        guitest::Pump();
        return grid;
    }
    // The component keys of the grid's rows.
    static std::vector<std::string> Keys(GridControl* grid) {
        std::vector<std::string> out;
        // Calls wxGrid's GetCellValue directly, reading the cell text the grid itself holds.
        for (int r = 0; r < grid->GetNumberRows(); ++r) out.push_back(grid->wxGrid::GetCellValue(r, 2).ToStdString());
        return out;
    }
    // Unregisters the grid before its frame is destroyed, then lets the base fixture tear down.
    void TearDown() override {
        if (gridFrame) {
            UnregisterControl(gridId);
            gridFrame->Destroy();
            guitest::Pump();
        }
        ScriptWindows::TearDown();
    }
    LanguageGridData languages;
    wxFrame* gridFrame = nullptr;
    int gridId = 0;
};

TEST_F(ScriptGrids, RefreshGridReadsTheLanguageComponentsAgainForItsModes) {
    Open("[Missing]\nRefreshGrid(Languages)\n[Empty]\nRefreshGrid(Languages, , Other)\n"
         "[Lang]\nRefreshGrid(Languages, langmismatch, ignored)\n[Other]\nRefreshGrid(Languages, Other)\n");
    guitest::UseLanguage("en", {"[Components]", "Driver=Printer driver", "Monitor=Status monitor",
                                "Help=Help files", "Fonts=Fonts", "Tools=Tools"});
    // A component counts only with a section of its own; its languages are
    // the section's, else those listed with it.
    WriteClm("[Components]\r\nDriver=fr\r\nSpoken=en\r\n[Driver]\r\nX=1\r\n[Spoken]\r\nX=1\r\n");
    GridControl* grid = MakeLanguageGrid();
    // Under "en", Spoken lists en and is left out, while Driver (fr) is shown.
    ASSERT_EQ(Keys(grid), std::vector<std::string>{"Driver"});

    struct Case {
        const char* section;
        const char* clm;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"Missing", "[Components]\r\nMonitor=de\r\nDriver=en\r\n[Monitor]\r\nX=1\r\n[Driver]\r\nX=1\r\n",
         {"Monitor"}},
        {"Empty", "[Components]\r\nHelp=fr,de\r\nFonts=de\r\n[Help]\r\nX=1\r\n[Fonts]\r\nX=1\r\n",
         {"Help", "Fonts"}},
        {"Other", "[Components]\r\nTools=de\r\n[Tools]\r\nX=1\r\n", {"Help", "Fonts"}},
        {"Lang", "[Components]\r\nTools=de\r\n[Tools]\r\nLanguages=fr\r\n", {"Tools"}},
    };
    guitest::LogCapture log;
    for (const Case& c : cases) {
        WriteClm(c.clm);
        EXPECT_TRUE(Run(c.section));
        EXPECT_EQ(Keys(grid), c.shown) << c.section;
    }
    // Tools is shown with its section's language fr, as "French", not with the "de" in its
    // listing.
    EXPECT_EQ(grid->GetRowValues(0), (std::vector<CStdString>{"Tools", "French", "Tools"}));
    // No "Action name is invalid" line means every mode word used above was accepted.
    EXPECT_FALSE(log.Contains("Action name is invalid")) << log.Text();
    gridFrame->Raise();
    guitest::PaintNow(gridFrame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(gridFrame->GetScreenRect()), "script_refresh_grid.png"));
}

TEST_F(ScriptGrids, RefreshGridRebuildsOtherGridsFromTheirDataAndLeavesOtherControls) {
    Open("[Add]\nAddValue(Table, added)\n[Other]\nRefreshGrid(Table, Other)\n[Refresh]\nRefreshGrid(Table)\n"
         "[NotGrids]\nRefreshGrid(Name)\nRefreshGrid(Nope, LangMismatch)\nRefreshGrid()\n");
    auto* table = dynamic_cast<GridControl*>(Control("Table"));
    ASSERT_NE(table, nullptr);
    // Table's data is not language data, so RefreshGrid rebuilds it from its own data instead.
    ASSERT_EQ(dynamic_cast<LanguageGridData*>(table->GetGridData()), nullptr);
    Run("Add");
    ASSERT_EQ(table->GetNumberRows(), 1);
    Run("Other");
    // The "Other" mode leaves the table's added row in place.
    EXPECT_EQ(table->GetNumberRows(), 1);
    // The table's data holds no rows: the row the script added goes.
    Run("Refresh");
    EXPECT_EQ(table->GetNumberRows(), 0);

    guitest::LogCapture log;
    // RefreshGrid on a control that is not a grid, on an unknown name or with no arguments logs
    // nothing and leaves Name's value alone.
    EXPECT_TRUE(Run("NotGrids"));
    EXPECT_EQ(Value("Name"), "Caf\xe9");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ScriptWindows, ShowMenuPopsUpTheDropdownMenuWhoseChoiceReachesTheScript) {
    Open("[Bad]\nShowMenu(Name)\nShowMenu(Nope)\nShowMenu()\nShowMenu(Tasks, more)\n"
         "[Show]\nShowMenu(Tasks)\n[MAIN.Tasks.MenuClick]\nChosen()\n");
    extension.answers["chosen"] = 1;
    // The template's own Actions control is checked to be a DropdownMenu as well.
    ASSERT_TRUE(IsKindOfClass(Control("Actions"), "DropdownMenu")) << "the template's menu is one too";
    // A menu of labelled entries in the main window; it pops up at its own
    // position inside itself.
    BoxData entries;
    // Each entry is "key|label"; the bare "|" entry is added between the two.
    for (const char* e : {"queue|Open the print queue", "|", "page|Print a test page"}) entries.AddItem(e);
    const int id = RegisterControlName("Tasks");
    auto* dropdown = new DropdownMenu(main, id, &entries, wxPoint(30, 20), wxSize(10, 10), 0);
    SetControlWindow(id, dropdown);
    {
        guitest::LogCapture log;
        // ShowMenu on a control that is not a menu, or on an unknown name, is logged as invalid.
        // The extra argument on Tasks does not bring an invalid-window line for Tasks.
        EXPECT_TRUE(Run("Bad"));
        EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowMenu: Window is invalid : Name"));
        EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowMenu: Window is invalid : Nope"));
        EXPECT_EQ(log.Text().find("Window is invalid : Tasks"), std::string::npos);
    }
    // The extension was offered each of the four Bad commands, whatever the script then did with
    // them.
    EXPECT_EQ(extension.offered.size(), 4u);
    extension.offered.clear();

    // The popup holds the run until it closes: once it is open, take its
    // picture and choose its first entry with the keyboard.
    int opened = 0;
    // The popup holds the run, so acting on it has to happen from inside its loop. The counter
    // limits this to the first open, and CallAfter defers the screenshot and the keystrokes until
    // the popup is processing events.
    dropdown->GetMenu()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (opened++) return;
        dropdown->CallAfter([&] {
            guitest::Pump();
            EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "script_show_menu.png"));
            wxUIActionSimulator sim;
            sim.Char(WXK_DOWN);
            guitest::Pump();
            sim.Char(WXK_RETURN);
        });
    });
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_TRUE(Run("Show"));
    guitest::Pump();
    EXPECT_EQ(opened, 1);
    // The value becomes the chosen entry's key, and the MenuClick section runs Chosen.
    EXPECT_EQ(Value("Tasks"), "queue");
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"ShowMenu|Tasks", "Chosen"}));
    // Unregisters before destroying, so nothing is left pointing at the deleted menu.
    UnregisterControl(id);
    dropdown->Destroy();
}

// A list over a list source, as the framework's list box is: rows are the
// first fields of the source's items.
class SourceList : public wxListCtrl, public BoxControl {
public:
    explicit SourceList(wxWindow* parent) : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT) {
        AppendColumn("Name");
    }
    BoxData* GetBoxData() override { return &data; }
    // Records whether each refill was soft, then rebuilds every row from the text before the first
    // '|' of its item.
    void Refill(bool soft) override {
        refills.push_back(soft);
        DeleteAllItems();
        for (size_t i = 0; i < data.GetItems().size(); ++i)
            InsertItem(static_cast<long>(i), data.GetItems()[i].BeforeFirst('|'));
    }
    class Source : public BoxData {
    public:
        // Keeps the parameters as given, so the test can compare them after SetBoxParameters.
        void SetParameters(const std::vector<CStdString>& p) override { parameters = p; }
        std::vector<CStdString> parameters;
    } data;
    std::vector<bool> refills;
};

TEST(ScriptLists, UpdateListValueAndBoxParametersWorkOnTheListSource) {
    RecordingExtension extension;
    // Traced against the three rows: Update with row "*" writes column 1 of successive rows from
    // "a|b" (r0 gets a, r1 gets b). Cell with column "*" replaces all of row 2. Outside names row
    // 3 or column 3, beyond the three rows and columns, and changes nothing.
    ScriptFixture script("[Update]\nUpdateListValue(Rows, *, 1, a|b)\n[Cell]\nUpdateListValue(Rows, 2, *, p|q|r)\n"
                         "[Outside]\nUpdateListValue(Rows, 3, 0, z)\nUpdateListValue(Rows, 0, 3, z)\n"
                         "[Params]\nSetBoxParameters(Rows, one|two, softRefresh)\n",
                         &extension);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "lists");
    auto* list = new SourceList(frame);
    const int id = RegisterControlName("Rows");
    SetControlWindow(id, list);
    for (const char* row : {"r0|x|y", "r1|x|y", "r2|x|y"}) list->data.AddItem(row);
    for (int i = 0; i < 3; ++i) list->data.AddColumn(ColumnInfo());
    list->Refill(false);
    // Row 1 is selected so the test can show the update keeps the selection.
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    auto items = [&] {
        std::vector<std::string> out;
        for (const wxString& item : list->data.GetItems()) out.push_back(item.ToStdString());
        return out;
    };
    // Parses and then runs the section with no window passed.
    auto run = [](const char* section) {
        ScriptControl::parseSection(section);
        ScriptControl::RunScript(nullptr);
    };

    run("Update");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "r2|x|y"}));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1) << "the selection stays";
    run("Cell");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "p|q|r"}));
    EXPECT_EQ(list->GetItemText(2), "p");
    run("Outside");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "p|q|r"}));
    run("Params");
    EXPECT_EQ(list->data.parameters, (std::vector<CStdString>{"one", "two"}));
    // softRefresh reaches the list as a soft refill.
    EXPECT_TRUE(list->refills.back());

    UnregisterControl(id);
    frame->Destroy();
    guitest::Pump();
}

TEST(ScriptNetwork, ValidateComputerUsesThePasswordOnce) {
    testsupport::MachineImage image;
    // Adds PRINTSRV to the machine image, and the logon after it gives it the user and password
    // that the check accepts.
    const std::string server = testsupport::AddNetworkComputer(winshim::ImageRoot(), "PRINTSRV");
    ASSERT_FALSE(server.empty());
    testsupport::SetNetworkLogon(server, "admin", "s3cret");
    RecordingExtension extension;
    extension.answers["ok"] = extension.answers["refused"] = 1;
    ScriptFixture script("[S]\nif ValidateComputer(Computer, User, Password)\n{\nOk()\n} else\n{\nRefused()\n}\n",
                         &extension);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "network");
    auto* password = new wxTextCtrl(frame, wxID_ANY, "s3cret", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    const int computerId = RegisterControlName("Computer");
    const int userId = RegisterControlName("User");
    const int passwordId = RegisterControlName("Password");
    // Only the password has a window. The computer and user values live in the control registry
    // alone.
    SetControlWindow(passwordId, password);
    SetControlValueString(computerId, "PRINTSRV");
    SetControlValueString(userId, "admin");
    SetControlValueString(passwordId, "s3cret");

    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Ok"});
    // Nothing of the password is left for a later script to copy.
    EXPECT_EQ(GetControlValue(passwordId), "");
    EXPECT_EQ(password->GetValue(), "");

    // Asked again without typing it anew, the connection is refused.
    extension.offered.clear();
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    // The password was cleared by the first check, so the same check now fails and takes the else
    // branch.
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Refused"});

    // Unregisters all three names before the frame is destroyed.
    for (int id : {computerId, userId, passwordId}) UnregisterControl(id);
    frame->Destroy();
    guitest::Pump();
}

}  // namespace
