/*
 * Builds and drives the template grid control: a table whose columns come from the GridData of its
 * template and whose rows are ';'-separated texts, where a field with '|' becomes a choice cell.
 * CreateColumnsAndRows makes the table once and fills it through AddRow; RefreshRows empties it
 * and fills it again from the same data. Each choice cell pairs a GridCellChoiceRenderer, which
 * draws the text beside a drawn drop-down button, with a FastComboEditor. OnCellLeftClick records
 * the click's screen position in the editor's ClickPosition, and BeginEdit uses it to open the
 * list on that first click.
 */
#include "GridControl.h"

#include <algorithm>

#include <wx/combobox.h>
#include <wx/dc.h>
#include <wx/settings.h>

#include "ControlData.h"
#include "TemplateParseScope.h"

wxIMPLEMENT_CLASS(GridControl, wxGrid);

namespace {

// Keeps empty fields and always returns at least one part; for example "a;;b" gives "a", "", "b",
// and "a;" gives "a", "".
std::vector<CStdString> SplitAt(const CStdString& text, char separator) {
    std::vector<CStdString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == CStdString::npos ? CStdString::npos : at - start));
        if (at == CStdString::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

void GridCellChoiceRenderer::Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row,
                                  int col, bool isSelected) {
    wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
    // Side of the square button, two pixels less than the cell's shorter side and never negative;
    // a 100x20 cell gives 18.
    const int b = std::max(std::min(rect.width, rect.height) - 2, 0);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(isSelected ? grid.GetSelectionForeground() : attr.GetTextColour());
    dc.SetTextBackground(isSelected ? grid.GetSelectionBackground() : attr.GetBackgroundColour());
    dc.SetFont(attr.GetFont());
    int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_TOP;
    attr.GetAlignment(&hAlign, &vAlign);
    wxRect text = rect;
    // The text area gives up the button plus a two-pixel gap, so in a 100-pixel cell with an
    // 18-pixel button the text gets 80 pixels before the one-pixel deflate.
    text.width -= b + 2;
    text.Deflate(1);
    text.x = std::max(text.x, 0);
    text.y = std::max(text.y, 0);
    text.width = std::max(text.width, 0);
    text.height = std::max(text.height, 0);
    grid.DrawTextRectangle(dc, grid.GetTable() ? grid.GetTable()->GetValue(row, col) : wxString(), text, hAlign,
                           vAlign);
    // Below a 4-pixel side there is no room for the bevel and arrow, so only the text is drawn.
    if (b < 4) return;

    // The button sits flush with the cell's right edge less two pixels; for a 100-pixel cell at
    // x=0 with b=18, x0 is 80.
    const int x0 = rect.x + rect.width - b - 2;
    const int y0 = rect.y;
    const wxColour face = SystemColour(wxSYS_COLOUR_BTNFACE);
    const wxColour buttonText = SystemColour(wxSYS_COLOUR_BTNTEXT);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(wxPen(face, 1));
    dc.DrawRectangle(x0, y0 + 1, b, b);
    // Draws two joined segments; the three calls below give the dark outer bottom-right edge, the
    // inner shadow, and the highlight along the top and left.
    const auto edge = [&dc](const wxColour& colour, int x1, int y1, int x2, int y2, int x3, int y3) {
        dc.SetPen(wxPen(colour, 1));
        dc.DrawLine(x1, y1, x2, y2);
        dc.DrawLine(x2, y2, x3, y3);
    };
    edge(buttonText, x0, y0 + b, x0 + b - 1, y0 + b, x0 + b - 1, y0);
    edge(SystemColour(wxSYS_COLOUR_BTNSHADOW), x0 + 1, y0 + b - 1, x0 + b - 2, y0 + b - 1, x0 + b - 2, y0 + 1);
    edge(SystemColour(wxSYS_COLOUR_BTNHIGHLIGHT), x0 + b - 3, y0 + 2, x0 + 1, y0 + 2, x0 + 1, y0 + b - 1);
    // Centres a 7-wide, 4-tall triangle in the button; with b=18 it starts at x0+5, y0+8.
    const int ax = x0 + (b - 7) / 2;
    const int ay = y0 + (b - 4) / 2 + 1;
    const wxPoint arrow[3] = {wxPoint(ax, ay), wxPoint(ax + 6, ay), wxPoint(ax + 3, ay + 3)};
    dc.SetBrush(wxBrush(buttonText));
    dc.SetPen(wxPen(buttonText, 1));
    dc.DrawPolygon(3, arrow, 0, 0, wxODDEVEN_RULE);
}

// The grid's click handler reaches the click record through the editor's client data, so it needs
// no knowledge of this editor type.
FastComboEditor::FastComboEditor(const wxArrayString& choices) : wxGridCellChoiceEditor(choices, false) {
    SetClientData(&m_click);
}

FastComboEditor::FastComboEditor(const FastComboEditor& other)
    : wxGridCellChoiceEditor(other), m_click(other.m_click) {
    // A clone points its client data at its own record, not at the source editor's.
    SetClientData(&m_click);
}

void FastComboEditor::BeginEdit(int row, int col, wxGrid* grid) {
    wxGridCellChoiceEditor::BeginEdit(row, col, grid);
    wxComboBox* combo = Combo();
    if (!combo) return;
    // Removing tab traversal from the combo box stops Tab from moving focus inside the drop-down.
    combo->SetWindowStyleFlag(combo->GetWindowStyleFlag() & ~wxTAB_TRAVERSAL);
    // A negative coordinate means no click was recorded, for example when editing starts from the
    // keyboard, so the list stays closed.
    if (m_click.x < 0 || m_click.y < 0) return;
    // The stored screen position is replaced by combo-box client coordinates, matching the
    // ClickPosition rule.
    const wxPoint client = combo->ScreenToClient(wxPoint(m_click.x, m_click.y));
    m_click.x = client.x;
    m_click.y = client.y;
    // The click that opened the editor drops the list down at once.
    combo->Popup();
}

// Compares the table's current text with the combo box's text; false means no change to apply,
// also when the combo box or the table does not exist.
bool FastComboEditor::EndEdit(int row, int col, const wxGrid* grid, const wxString&, wxString* newValue) {
    wxComboBox* combo = Combo();
    if (!combo || !grid->GetTable()) return false;
    const wxString before = grid->GetTable()->GetValue(row, col);
    const wxString after = combo->GetValue();
    if (before == after) return false;
    // The chosen text is kept in m_value for the later step that writes it into the table.
    m_value = after;
    if (newValue) *newValue = after;
    return true;
}

GridControl::GridControl(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position,
                         const wxSize& size, long style, const wxString& name)
    : wxGrid(parent, id, position, size, style, name), m_data(dynamic_cast<GridData*>(data)) {
    SetGridLineColour(*wxBLACK);
    // Zero-width highlight pens and selection colours equal to the normal cell colours make the
    // cursor cell and selected cells look like any other cell.
    SetCellHighlightPenWidth(0);
    SetCellHighlightROPenWidth(0);
    SetSelectionBackground(GetDefaultCellBackgroundColour());
    SetSelectionForeground(GetDefaultCellTextColour());
    DisableDragGridSize();
    SetMargins(-1, 0);
    AdjustScrollbars();
    // A zero row-label width hides the row labels; only the 25-pixel column header row shows.
    SetRowLabelSize(0);
    SetColLabelSize(25);
    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &GridControl::OnCellLeftClick, this);
}

bool GridControl::CreateColumnsAndRows() {
    std::vector<ColumnInfo> none;
    // Without data, an empty local list gives a grid of zero columns and no rows.
    std::vector<ColumnInfo>& columns = m_data ? m_data->GetColumns() : none;
    // The table can be created only once; a second call changes nothing and reports false.
    if (GetTable()) return false;
    if (!CreateGrid(0, static_cast<int>(columns.size()), wxGridSelectCells)) return false;
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
        SetColLabelValue(c, columns[i].caption.ToWxString());
        // Negative widths become 0; a column entry without a width is parsed as -1, so such a
        // column is created with zero width.
        SetColSize(c, std::max(columns[i].width, 0));
    }
    if (m_data)
        for (const wxString& row : m_data->GetRows()) AddRow(CStdString::FromWxString(row));
    return true;
}

bool GridControl::AddRow(const CStdString& text) {
    const std::vector<CStdString> fields = SplitAt(text, ';');
    // The row count is read before appending, so r is the index of the new row.
    const int r = GetNumberRows();
    // With no table yet, the row is dropped but the call still reports success.
    if (!GetTable()) return true;
    AppendRows(1, true);
    // Extra fields beyond the column count are ignored; cells without a field stay empty and are
    // not marked read-only here.
    const int count = std::min(static_cast<int>(fields.size()), GetNumberCols());
    for (int c = 0; c < count; ++c) {
        const CStdString& field = fields[c];
        // Plain fields become read-only text; only choice fields can be edited.
        if (field.find('|') == CStdString::npos) {
            SetCellValue(r, c, field.ToWxString());
            SetReadOnly(r, c, true);
            continue;
        }
        wxArrayString choices;
        for (const CStdString& choice : SplitAt(field, '|')) choices.Add(choice.ToWxString());
        SetCellRenderer(r, c, new GridCellChoiceRenderer);
        SetCellEditor(r, c, new FastComboEditor(choices));
        SetRowSize(r, 20);
        // The first choice is the initial value; SplitAt never returns an empty list, so
        // choices[0] exists.
        SetCellValue(r, c, choices[0]);
    }
    return true;
}

bool GridControl::RefreshRows() {
    if (GetTable()) {
        // Values are cleared before every row is deleted; afterwards the rows are rebuilt from the
        // data's current row texts.
        ClearGrid();
        if (GetNumberRows() > 0) DeleteRows(0, GetNumberRows(), true);
    }
    if (m_data)
        for (const wxString& row : m_data->GetRows()) AddRow(CStdString::FromWxString(row));
    return true;
}

CStdString GridControl::GetRowText(int row) {
    CStdString text;
    for (int c = 0; c < GetNumberCols(); ++c) {
        if (c > 0) text += ";";
        // Goes through the overriding GetCellValue, so an edit in progress is committed before its
        // text is read.
        text += CStdString::FromWxString(GetCellValue(row, c));
    }
    return text;
}

// A cell text that itself holds ';' splits into more values than there are columns.
std::vector<CStdString> GridControl::GetRowValues(int row) { return SplitAt(GetRowText(row), ';'); }

wxString GridControl::GetCellValue(int row, int col) {
    // The editor's current value is written into the table first, so the result includes a choice
    // that is still being edited.
    SaveEditControlValue();
    return GetTable() ? GetTable()->GetValue(row, col) : wxString();
}

void GridControl::OnCellLeftClick(wxGridEvent& event) {
    // Releasing this same click opens the cell's editor; the toolkit would
    // otherwise wait for a second click.
    m_waitForSlowClick = true;
    SetGridCursor(event.GetRow(), event.GetCol());
    // GetCellEditor returns an editor with an extra reference, which DecRef releases below.
    wxGridCellEditor* editor = GetCellEditor(event.GetRow(), event.GetCol());
    if (editor) {
        // Only editors whose client data is a ClickPosition, as FastComboEditor sets it, get the
        // position; others have no client data here.
        if (auto* click = static_cast<ClickPosition*>(editor->GetClientData())) {
            // Screen coordinates are stored because the combo box does not exist yet; BeginEdit
            // converts them once it does.
            const wxPoint screen = GetGridWindow()->ClientToScreen(event.GetPosition());
            click->x = screen.x;
            click->y = screen.y;
        }
        editor->DecRef();
    }
    // Skipping lets wxGrid's own left-click handling continue.
    event.Skip();
}
