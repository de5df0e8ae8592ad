/*
 * Shows the pictures of a LangBitmapList one per row in a scrolled window. Clicks, left-button
 * drags and the up and down keys all go through SelectIndex. SelectIndex scrolls the row into
 * view, redraws the old and new rows and posts EVT_TYPE_IMAGELIST_CHANGE to the parent. A control
 * without ImageListData uses one shared default object.
 */
#include "BitmapListBox.h"

#include <memory>

#include <wx/dcclient.h>

#include "ControlData.h"
#include "GuiEvents.h"
#include "LangBitmapList.h"

wxIMPLEMENT_CLASS(BitmapListBox, wxScrolledWindow);

namespace {

// The defaults for a control without data of its kind, made on first use.
ImageListData* DefaultImageListData() {
    // The single default object lives until the program ends and is shared by every control
    // without data of its own.
    static std::unique_ptr<ImageListData> data(new ImageListData);
    return data.get();
}

// A negative size reported by the list counts as zero.
int Positive(int n) { return n > 0 ? n : 0; }

}  // namespace

BitmapListBox::BitmapListBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position,
                             long style, const wxString& name) {
    m_data = dynamic_cast<ImageListData*>(data);
    if (!m_data) m_data = DefaultImageListData();
    m_list = m_data->bitmapList;
    const int width = m_list ? Positive(m_list->GetLargestWidth()) : 0;
    // The height is the visible rows plus 3 pixels; 5 rows of 32 pixels gives 163.
    const wxSize size(width, m_data->listSize * GetItemHeight() + 3);
    Create(parent, id, position, size, style, name);
    SetMinSize(size);
    // The scroll unit is one row, so GetViewStart and Scroll below work in rows. An empty list, or
    // one with zero height, gets no scrollbars.
    if (GetItemHeight() > 0) SetScrollbars(0, GetItemHeight(), 0, GetItemCount(), 0, 0);
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &BitmapListBox::OnPaint, this);
    Bind(wxEVT_CHAR, &BitmapListBox::OnChar, this);
    Bind(wxEVT_LEFT_DOWN, &BitmapListBox::OnLeftDown, this);
    Bind(wxEVT_MOTION, &BitmapListBox::OnMotion, this);
    Bind(wxEVT_SET_FOCUS, &BitmapListBox::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &BitmapListBox::OnFocus, this);
}

int BitmapListBox::GetItemCount() const { return m_list ? m_list->GetCount() : 0; }

int BitmapListBox::GetItemHeight() const { return m_list ? Positive(m_list->GetLargestHeight()) : 0; }

CStdString BitmapListBox::GetSelectedCode() const {
    if (!m_list || m_selection < 0 || m_selection >= GetItemCount()) return CStdString();
    return m_list->GetLanguages()[static_cast<size_t>(m_selection)];
}

int BitmapListBox::FindItem(const CStdString& code) const { return m_list ? m_list->IndexOf(code) : -1; }

bool BitmapListBox::SelectItem(const CStdString& name) {
    const int index = FindItem(name);
    if (index < 0) return false;
    SelectIndex(index);
    return true;
}

bool BitmapListBox::SelectFirst() {
    if (GetItemCount() == 0) return false;
    SelectIndex(0);
    return true;
}

int BitmapListBox::HitTest(const wxPoint& point) const {
    const int height = GetItemHeight();
    // Points left of the list, right of its widest picture or above the top are misses. With rows
    // 32 pixels high, y 70 gives row 2.
    if (point.x < 0 || !m_list || point.x > m_list->GetLargestWidth() || height <= 0 || point.y < 0) return -1;
    const int row = point.y / height;
    return row < GetItemCount() ? row : -1;
}

void BitmapListBox::SelectIndex(int index) {
    // Choosing the selected row again neither redraws nor posts an event.
    if (index == m_selection) return;
    const int previous = m_selection;
    m_selection = index;
    const int height = GetItemHeight();
    if (height > 0) {
        int first = 0, unused = 0;
        GetViewStart(&unused, &first);
        // Only whole visible rows count. At start 0 with 5 rows shown, selecting row 5 scrolls to
        // start 1, so rows 1 to 5 show.
        const int shown = GetClientSize().GetHeight() / height;
        // A row just past the visible ones scrolls so that it becomes the
        // last visible row.
        if (index < first) Scroll(-1, index);
        else if (index >= first + shown) Scroll(-1, index - shown + 1);
    }
    {
        wxClientDC dc(this);
        DoPrepareDC(dc);
        // A previous value of -1 means there was no selection, so there is no old highlight to
        // clear.
        if (previous >= 0) DrawItem(dc, previous);
        DrawItem(dc, index);
    }
    wxCommandEvent changed(EVT_TYPE_IMAGELIST_CHANGE, GetId());
    changed.SetEventObject(this);
    // The event is posted, so the parent handles it after this method returns.
    if (GetParent()) wxPostEvent(GetParent(), changed);
}

void BitmapListBox::DrawItem(wxDC& dc, int index) {
    if (!m_list || index < 0 || index >= GetItemCount()) return;
    // The selection and focus flags let the list draw the highlight.
    m_list->Draw(index, dc, 0, index * GetItemHeight(), index == m_selection, HasFocus());
}

void BitmapListBox::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    for (int i = 0; i < GetItemCount(); ++i) DrawItem(dc, i);
}

void BitmapListBox::OnChar(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_UP:
            if (m_selection > 0) SelectIndex(m_selection - 1);
            break;
        case WXK_DOWN:
            if (m_selection + 1 < GetItemCount()) SelectIndex(m_selection + 1);
            break;
        case WXK_RETURN:
        // Enter is consumed without Skip, so no later handler sees it.
        case WXK_NUMPAD_ENTER:
            break;
        default:
            event.Skip();
            break;
    }
}

void BitmapListBox::OnLeftDown(wxMouseEvent& event) {
    // Unscrolled coordinates count from the first row, so the row number is right at any scroll
    // position.
    const int row = HitTest(CalcUnscrolledPosition(event.GetPosition()));
    if (row >= 0) SelectIndex(row);
}

void BitmapListBox::OnMotion(wxMouseEvent& event) {
    // Movement without the left button pressed is passed on unchanged.
    if (!event.LeftIsDown()) {
        event.Skip();
        return;
    }
    const int row = HitTest(CalcUnscrolledPosition(event.GetPosition()));
    if (row >= 0) SelectIndex(row);
}

void BitmapListBox::OnFocus(wxFocusEvent& event) {
    // Every row is repainted, since the way each row looks depends on HasFocus.
    Refresh();
    event.Skip();
}
