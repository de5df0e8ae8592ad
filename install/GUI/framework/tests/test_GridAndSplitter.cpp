/*
 * Exercises GridControl with rows shaped like the language grid's, and SplitterWindow under
 * left-to-right and right-to-left languages. The Grids fixture builds a shown frame with one panel
 * and grid data of three columns and three rows. Make puts a new GridControl on that panel under a
 * freshly registered name, links the window to it and fills it, so tests reach the grid both
 * directly and through the by-name operations. Splitters reuses the same frame and panel. Two
 * tests save screenshots as artifacts, and the rest check cell text, editors, the choice renderer
 * and pane order.
 */
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ChildWindow.h"
#include "ControlData.h"
#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "GridControl.h"
#include "GuiTestEnvironment.h"
#include "LanguageGridData.h"
#include "SplitterWindow.h"

namespace {

// The language grid's rows as the language source makes them: component,
// installed language, and the choice of languages to use.
class LanguageRows : public LanguageGridData {
public:
    // Each row string is component;installed;choices, with the choices split by |. A lone - leaves
    // the choice cell read-only, as RowsColumnsAndChoiceCells checks.
    void Set(const std::vector<const char*>& rows) {
        m_rows.Clear();
        for (const char* r : rows) m_rows.Add(r);
    }
};

class Grids : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en");
        frame = new wxFrame(nullptr, wxID_ANY, "grid", wxPoint(30, 30), wxSize(470, 220));
        panel = new wxPanel(frame, wxID_ANY);
        data.AddColumn({"Component", 180});
        data.AddColumn({"Installed", 110});
        data.AddColumn({"Use", 140});
        data.Set({"Printer driver;English;English|German|French", "Status monitor;German;German|English",
                  "Help files;French;-"});
        frame->Show();
    }
    void TearDown() override {
        frame->Destroy();
        guitest::Pump();
    }
    GridControl* Make(ControlData* d) {
        // A name of its own: earlier tests' entries keep theirs.
        static int made = 0;
        // The names run LangGrid1, LangGrid2 and so on across the whole run.
        name.Format("LangGrid%d", ++made);
        const int id = RegisterControlName(name);
        GridControl* grid = new GridControl(panel, id, d, wxPoint(5, 5), wxSize(450, 150), 0x2040000, "panel");
        // Linking the id to the window lets by-name calls such as GetControlItemCount and
        // AddControlValue reach this grid.
        SetControlWindow(id, grid);
        grid->CreateColumnsAndRows();
        return grid;
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    LanguageRows data;
    CStdString name;
};

TEST_F(Grids, RowsColumnsAndChoiceCells) {
    GridControl* grid = Make(&data);
    // Make has already filled the grid, so a second fill reports false.
    EXPECT_FALSE(grid->CreateColumnsAndRows());
    ASSERT_EQ(grid->GetNumberCols(), 3);
    ASSERT_EQ(grid->GetNumberRows(), 3);
    EXPECT_EQ(grid->GetColLabelValue(0), "Component");
    EXPECT_EQ(grid->GetColSize(1), 110);
    // Row labels are hidden and the column label row is 25 pixels high.
    EXPECT_EQ(grid->GetRowLabelSize(), 0);
    EXPECT_EQ(grid->GetColLabelSize(), 25);
    EXPECT_FALSE(grid->CanDragGridSize());
    // Row text joins the cells with ; and gives the first choice of the choice cell.
    EXPECT_EQ(grid->GetRowText(0), "Printer driver;English;English");
    EXPECT_EQ(grid->GetRowValues(1), (std::vector<CStdString>{"Status monitor", "German", "German"}));
    // Plain cells are read-only; choice cells are editable, 20 pixels high,
    // with the choice renderer.
    EXPECT_TRUE(grid->IsReadOnly(0, 0));
    EXPECT_FALSE(grid->IsReadOnly(0, 2));
    EXPECT_EQ(grid->GetRowSize(0), 20);
    wxGridCellRenderer* renderer = grid->GetCellRenderer(0, 2);
    EXPECT_NE(dynamic_cast<GridCellChoiceRenderer*>(renderer), nullptr);
    // GetCellRenderer hands back a counted reference, which the test must release.
    renderer->DecRef();
    // Row 2's choices are -, so its choice cell stays read-only.
    EXPECT_TRUE(grid->IsReadOnly(2, 2));
    // A grid's item count is its number of rows.
    EXPECT_EQ(GetControlItemCount(name), 3);
}

TEST_F(Grids, ShortAndLongRowsAndRowsAddedByName) {
    GridControl* grid = Make(&data);
    // Adding by name appends a row as AddRow does. A short row gets empty cells and a long one
    // drops the cells past the third: a;b;c;d;e keeps a;b;c.
    AddControlValue(name, "Only one", false);
    grid->AddRow("a;b;c;d;e");
    ASSERT_EQ(grid->GetNumberRows(), 5);
    EXPECT_EQ(grid->GetRowText(3), "Only one;;");
    EXPECT_FALSE(grid->IsReadOnly(3, 1));
    EXPECT_EQ(grid->GetRowText(4), "a;b;c");
    // The script's refresh reads the data's rows again.
    data.Set({"Fax driver;English;English|Spanish"});
    // RefreshRows replaces the grid's rows with the data's current ones, so three rows become one.
    EXPECT_TRUE(grid->RefreshRows());
    ASSERT_EQ(grid->GetNumberRows(), 1);
    EXPECT_EQ(grid->GetRowText(0), "Fax driver;English;English");
    // A column without a width is invisible.
    GridData plain;
    plain.AddColumn({"Hidden", -1});
    GridControl* other = Make(&plain);
    // The width of -1 makes the column 0 pixels wide.
    EXPECT_EQ(other->GetColSize(0), 0);
    // Without grid data: no columns, rows without cells.
    GridControl* empty = Make(nullptr);
    EXPECT_EQ(empty->GetNumberCols(), 0);
    empty->AddRow("x;y");
    // Without data there are no columns, so the added row has no cells and its text is empty.
    EXPECT_EQ(empty->GetRowText(0), "");
}

TEST_F(Grids, TheChoiceEditorCommitsBeforeARowIsRead) {
    GridControl* grid = Make(&data);
    guitest::Pump();
    // The cursor is put on the choice cell of row 0 so that its editor can be opened there.
    grid->SetGridCursor(0, 2);
    ASSERT_TRUE(grid->CanEnableCellControl());
    grid->EnableCellEditControl();
    wxGridCellEditor* editor = grid->GetCellEditor(0, 2);
    auto* combo = dynamic_cast<FastComboEditor*>(editor);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->GetCombo(), nullptr);
    EXPECT_EQ(combo->GetCombo()->GetCount(), 3u);
    EXPECT_EQ(combo->GetCombo()->GetWindowStyleFlag() & wxTAB_TRAVERSAL, 0);
    // Index 1 of English|German|French is German.
    combo->GetCombo()->SetSelection(1);
    // Still open: reading the row commits the choice first.
    EXPECT_EQ(grid->GetRowText(0), "Printer driver;English;German");
    // The table holds the committed choice too, not just the text read from the row.
    EXPECT_EQ(grid->GetTable()->GetValue(0, 2), "German");
    // The editor from GetCellEditor is a counted reference, released before editing is switched
    // off.
    editor->DecRef();
    grid->DisableCellEditControl();
}

TEST_F(Grids, ClicksReachTheEditorAsScreenPositions) {
    GridControl* grid = Make(&data);
    guitest::Pump();
    const wxRect cell = grid->CellToRect(1, 2);
    // The click lands 4 pixels inside cell (1,2) in the grid window's coordinates. Handling it
    // moves the cursor there and gives the point to the editor.
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, 1, 2, cell.x + 4, cell.y + 4);
    grid->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    EXPECT_EQ(grid->GetGridCursorCol(), 2);
    wxGridCellEditor* editor = grid->GetCellEditor(1, 2);
    auto* combo = dynamic_cast<FastComboEditor*>(editor);
    ASSERT_NE(combo, nullptr);
    // The editor keeps the click in screen coordinates, so the expected point goes through
    // ClientToScreen the same way.
    const wxPoint screen = grid->GetGridWindow()->ClientToScreen(wxPoint(cell.x + 4, cell.y + 4));
    EXPECT_EQ(combo->GetClickPosition().x, screen.x);
    EXPECT_EQ(combo->GetClickPosition().y, screen.y);
    editor->DecRef();
}

// The renderer on a memory picture: text, and a button only where there is room.
TEST_F(Grids, ChoiceCellsDrawAButtonWhenThereIsRoom) {
    GridControl* grid = Make(&data);
    struct Case {
        wxSize cell;
        bool button;
    } cases[] = {{wxSize(120, 20), true}, {wxSize(120, 6), true}, {wxSize(120, 5), false}, {wxSize(5, 30), false}};
    for (const Case& c : cases) {
        wxBitmap bitmap(140, 40);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        wxGridCellAttr* attr = grid->GetOrCreateCellAttr(0, 2);
        GridCellChoiceRenderer renderer;
        const wxRect rect(wxPoint(0, 0), c.cell);
        renderer.Draw(*grid, *attr, dc, rect, 0, 2, false);
        // The attribute from GetOrCreateCellAttr is a counted reference, released once drawing is
        // done.
        attr->DecRef();
        // The bitmap leaves the memory DC before it is converted into an image.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        // The button's arrow is in the button-text colour in its middle.
        const int b = std::max(std::min(c.cell.x, c.cell.y) - 2, 0);
        const int x0 = c.cell.x - b - 2;
        const int ax = x0 + (b - 7) / 2 + 3, ay = (b - 4) / 2 + 1 + 1;
        const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
        // A negative coordinate means there is no room at all, which counts as no arrow.
        const bool arrow = ax >= 0 && ay >= 0 && image.GetRed(ax, ay) == text.Red() &&
                           image.GetGreen(ax, ay) == text.Green() && image.GetBlue(ax, ay) == text.Blue();
        EXPECT_EQ(arrow, c.button) << c.cell.x << "x" << c.cell.y;
    }
}

TEST_F(Grids, ScreenshotOfTheLanguageGrid) {
    GridControl* grid = Make(&data);
    (void)grid;
    // The frame is raised and painted first so the captured screen area shows the grid and not a
    // window above it.
    frame->Raise();
    guitest::PaintNow(frame);
    const wxImage image = guitest::ScreenImage(frame->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "language_grid.png"));
}

class Splitters : public Grids {};

TEST_F(Splitters, PanesAndMirroring) {
    // In a right-to-left language a vertical split swaps the panes on screen, so Window1 becomes
    // b, while GetLeftWindow(false) and GetRightWindow still name a and b. A horizontal split is
    // not mirrored, even under he.
    struct Case {
        const char* language;
        wxSplitMode mode;
        bool swapped;
    } cases[] = {{"en", wxSPLIT_VERTICAL, false},
                 {"ar", wxSPLIT_VERTICAL, true},
                 {"he", wxSPLIT_HORIZONTAL, false}};
    for (const Case& c : cases) {
        guitest::UseLanguage(c.language);
        auto* split = new SplitterWindow(panel, RegisterControlName("Split"), wxPoint(0, 0), wxSize(300, 100), 0,
                                         "splitterWindow");
        wxPanel* a = new wxPanel(split);
        wxPanel* b = new wxPanel(split);
        split->SetSplitMode(c.mode);
        if (c.mode == wxSPLIT_VERTICAL) split->SplitVertically(a, b, 100);
        else split->SplitHorizontally(a, b, 40);
        EXPECT_EQ(split->GetWindow1(), c.swapped ? b : a) << c.language;
        EXPECT_EQ(split->GetLeftWindow(false), a) << c.language;
        EXPECT_EQ(split->GetRightWindow(), b) << c.language;
        EXPECT_EQ(split->IsMirrored(), c.swapped) << c.language;
        // One window left: with fallback, that one.
        split->Unsplit(c.swapped ? a : b);
        EXPECT_EQ(split->GetLeftWindow(true), c.swapped ? b : a) << c.language;
        // Without fallback, GetLeftWindow answers null once the logical left pane a is gone, which
        // happens only in the mirrored case.
        EXPECT_EQ(split->GetLeftWindow(false), c.swapped ? nullptr : a) << c.language;
        delete split;
    }
    guitest::UseLanguage("en");
}

TEST_F(Splitters, FocusOnlyWithAFocusablePaneAndPanesGoWithTheSplitter) {
    const int id = RegisterControlName("Split");
    auto* split = new SplitterWindow(panel, id, wxPoint(0, 0), wxSize(300, 100), 0, "splitterWindow");
    SetControlWindow(id, split);
    // A splitter with no panes takes no focus.
    EXPECT_FALSE(split->AcceptsFocus());
    const int paneId = RegisterControlName("Pane");
    ChildWindow* pane = new ChildWindow(split, nullptr, nullptr, wxPoint(0, 0), 300, 100, 0x80000);
    pane->SetId(paneId);
    SetControlWindow(paneId, pane);
    split->Initialize(pane);
    // The pane has no children yet, so neither it nor the splitter accepts focus.
    EXPECT_FALSE(pane->AcceptsFocus());
    EXPECT_FALSE(split->AcceptsFocus());
    new wxTextCtrl(pane, wxID_ANY);
    // One text control inside makes the pane focusable, and the splitter follows its pane.
    EXPECT_TRUE(pane->AcceptsFocus());
    EXPECT_TRUE(split->AcceptsFocus());
    delete split;
    // Deleting the splitter takes the pane with it, and both ids now read as empty entries.
    EXPECT_EQ(GetControlEntry(paneId).name, "");
    EXPECT_EQ(GetControlEntry(id).name, "");
}

}  // namespace

namespace {

TEST_F(Splitters, ScreenshotOfARightToLeftSplitWindow) {
    guitest::UseLanguage("ar");
    auto* split = new SplitterWindow(panel, RegisterControlName("ShownSplit"), wxPoint(5, 5), wxSize(440, 160), 0,
                                     "splitterWindow");
    ChildWindow* left = new ChildWindow(split, nullptr, nullptr, wxPoint(0, 0), 150, 160, 0x80000);
    ChildWindow* right = new ChildWindow(split, nullptr, nullptr, wxPoint(0, 0), 290, 160, 0x80000);
    left->SetBackgroundColour(wxColour(180, 210, 250));
    right->SetBackgroundColour(wxColour(250, 230, 170));
    new wxStaticText(left, wxID_ANY, "left pane", wxPoint(10, 10));
    new wxStaticText(right, wxID_ANY, "right pane", wxPoint(10, 10));
    // The template's sash at 150 of 440 is drawn at 290 from the left, and
    // the left pane is on the right.
    split->SplitVertically(left, right, 440 - 150);
    frame->Raise();
    guitest::PaintNow(frame);
    // The sash is checked within 8 pixels of 290, and the left pane must lie to the right of the
    // right one.
    EXPECT_NEAR(split->GetSashPosition(), 290, 8);
    EXPECT_GT(left->GetPosition().x, right->GetPosition().x);
    const wxImage image = guitest::ScreenImage(frame->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "split_window.png"));
    // The language goes back to en for the tests that follow.
    guitest::UseLanguage("en");
}

}  // namespace
