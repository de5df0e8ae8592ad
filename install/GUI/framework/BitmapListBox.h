// The language pictures of a LangBitmapList one below the other in a
// scrolled white list; the user selects one with the mouse or the arrow
// keys, and each change tells the window (ImageListChange).
#pragma once
#include <wx/scrolwin.h>

#include "CStdString.h"
#include "ControlInterfaces.h"

class ControlData;
class ImageListData;
class LangBitmapList;

class BitmapListBox : public wxScrolledWindow, public BitmapListControl {
public:
    // The size is always the list's width by its visible rows.
    BitmapListBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, long style,
                  const wxString& name = "bitmapListBox");

    int GetSelection() const { return m_selection; }
    // The code of the selected picture; empty without selection.
    CStdString GetSelectedCode() const;
    int FindItem(const CStdString& code) const;
    void SelectIndex(int index);
    int GetItemCount() const;
    int GetItemHeight() const;

    CStdString GetCurrentValue() override { return GetSelectedCode(); }
    bool SelectItem(const CStdString& name) override;
    bool SelectFirst() override;

private:
    // The row under a point in unscrolled coordinates; -1 for none.
    int HitTest(const wxPoint& point) const;
    void DrawItem(wxDC& dc, int index);
    void OnPaint(wxPaintEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnFocus(wxFocusEvent& event);

    int m_selection = -1;
    LangBitmapList* m_list = nullptr;
    ImageListData* m_data = nullptr;

    wxDECLARE_CLASS(BitmapListBox);
};
