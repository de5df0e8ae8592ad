// The table control of the templates: columns from the template, rows of
// ';'-separated cell texts; a cell holding "a|b|c" is a choice cell drawn
// with a drop-down button that opens its list with one click.
#pragma once
#include <vector>

#include <wx/grid.h>

#include "CStdString.h"
#include "ControlInterfaces.h"

class ControlData;
class GridData;

// Where the click that opens a choice cell's editor happened: screen
// coordinates from the grid, client coordinates of the combo box once the
// editor has used it; (-1, -1) when none.
struct ClickPosition {
    int x = -1;
    int y = -1;
};

class GridCellChoiceRenderer : public wxGridCellStringRenderer {
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxGridCellRenderer* Clone() const override { return new GridCellChoiceRenderer; }
};

class FastComboEditor : public wxGridCellChoiceEditor {
public:
    explicit FastComboEditor(const wxArrayString& choices);
    FastComboEditor(const FastComboEditor& other);
    wxGridCellEditor* Clone() const override { return new FastComboEditor(*this); }

    void BeginEdit(int row, int col, wxGrid* grid) override;
    // True, with the new text, when the choice differs from the table's value.
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldValue, wxString* newValue) override;

    ClickPosition& GetClickPosition() { return m_click; }
    wxComboBox* GetCombo() const { return Combo(); }

private:
    ClickPosition m_click;
};

class GridControl : public wxGrid, public GridRowsControl {
public:
    GridControl(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
                long style, const wxString& name);

    // False when the grid already has its table.
    virtual bool CreateColumnsAndRows();
    bool AddRow(const CStdString& text) override;
    virtual bool RefreshRows();
    virtual std::vector<CStdString> GetRowValues(int row);
    virtual CStdString GetRowText(int row);
    using wxGrid::GetCellValue;
    // Commits an edit in progress first.
    virtual wxString GetCellValue(int row, int col);

    int GetRowCount() override { return GetNumberRows(); }
    GridData* GetGridData() const { return m_data; }

private:
    void OnCellLeftClick(wxGridEvent& event);

    GridData* m_data;

    wxDECLARE_CLASS(GridControl);
};
