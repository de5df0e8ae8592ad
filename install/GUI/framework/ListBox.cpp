/*
 * Shows the rows of a list source in report view, with a picture per row that stands for its check
 * state. Fill decides how the rows arrive. For a quick source, the source is filled and Populate
 * builds the rows at once. For a slow source, only a captioned column is shown and a
 * BoxDataWaitThread runs; the list is populated when EVT_TYPE_DATA_FINISHED comes back, and that
 * event is then passed on to the parent. The row's picture index holds its state: 0 and 1 for
 * enabled rows, 2 and 3 for disabled ones. Clicks on the picture and the space key toggle that
 * state.
 */
#include "ListBox.h"

#include <wx/bitmap.h>
#include <wx/image.h>

#include "BoxDataWaitThread.h"
#include "ControlData.h"
#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "ScriptHost.h"
#include "Tokenizer.h"
#include "WindowsImage.h"

wxIMPLEMENT_CLASS(ListBox, wxListCtrl);

namespace {

// A state's picture cut to the row picture's size; a blank one for a missing
// or unreadable file, so that the states keep their places 0-3.
wxBitmap RowPicture(const CStdString& file) {
    // If the file cannot be read, a white picture of row size stands in, so every state still
    // takes its slot.
    wxImage image = LoadWindowsImage(file, wxBITMAP_TYPE_BMP);
    if (!image.IsOk()) {
        image.Create(ListBox::kImageWidth, ListBox::kImageHeight);
        image.SetRGB(wxRect(0, 0, ListBox::kImageWidth, ListBox::kImageHeight), 255, 255, 255);
    }
    // The picture is cropped or padded from its top-left corner, with white as the fill. For
    // example, a 16x16 picture loses its four rightmost columns. White is then masked, so it draws
    // as transparent.
    image.Resize(wxSize(ListBox::kImageWidth, ListBox::kImageHeight), wxPoint(0, 0), 255, 255, 255);
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
}

}  // namespace

ListBox::ListBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
                 long style, const wxValidator& validator)
    : wxListCtrl(parent, id, position, size, style, validator, "wxListCtrl"),
      m_images(kImageWidth, kImageHeight, true, 4) {
    // The list's rows get the mouse and keys in its inner window.
    wxWindow* rows = this;
    // The inner window is the child whose address equals m_mainWin. If no child matches, the list
    // binds the events on itself.
    for (wxWindow* child : GetChildren())
        if (static_cast<void*>(child) == static_cast<void*>(m_mainWin)) rows = child;
    rows->Bind(wxEVT_LEFT_DOWN, &ListBox::OnMouseClick, this);
    rows->Bind(wxEVT_LEFT_DCLICK, &ListBox::OnMouseClick, this);
    rows->Bind(wxEVT_RIGHT_DOWN, &ListBox::OnMouseClick, this);
    rows->Bind(wxEVT_RIGHT_DCLICK, &ListBox::OnMouseClick, this);
    rows->Bind(wxEVT_CHAR, &ListBox::OnChar, this);
    // The wait thread's finished event arrives at the list itself and is handled by
    // OnDataFinished.
    Bind(OwnEvent(EVT_TYPE_DATA_FINISHED), &ListBox::OnDataFinished, this);
    // The list is filled as soon as it is built.
    BindData(data);
}

ListBox::~ListBox() {
    // The wait thread must finish before the list goes. The member image list is then detached,
    // because SetImageList does not hand it over to the control.
    JoinWaitThread();
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void ListBox::JoinWaitThread() {
    // Does nothing when no fill is running, so it can be called again safely. Wait blocks until
    // the thread ends, and only then is the thread deleted.
    if (!m_waitThread) return;
    m_waitThread->Wait();
    delete m_waitThread;
    m_waitThread = nullptr;
}

void ListBox::BindData(ControlData* data) {
    // The cast gives null when the data is not a BoxData. A hard Fill then returns at once and the
    // list keeps whatever rows it had.
    m_source = dynamic_cast<BoxData*>(data);
    Fill(false, false);
}

// When soft is false, the source is filled and then shown. When soft is true, the current items
// are shown again, and the source is refilled only when reload is set. Refill always passes reload
// false.
void ListBox::Fill(bool soft, bool reload) {
    // Until DataFinished has been handled the running fill owns the source
    // and will populate the list.
    if (m_waitThread) return;
    if (!soft) {
        if (!m_source) return;
        // While the thread searches, a single column captioned with the source's name spans the
        // list.
        if (m_source->IsSlow()) {
            ClearAll();
            InsertColumn(0, m_source->GetName().ToWxString(), wxLIST_FORMAT_LEFT, GetClientSize().GetWidth());
            m_waitThread = new BoxDataWaitThread(m_source, this);
            // If the thread cannot start, the source is marked as not filling. The list keeps its
            // empty column, and a later Fill may try again.
            if (m_waitThread->Run() != wxTHREAD_NO_ERROR) {
                m_source->SetFilling(false);
                delete m_waitThread;
                m_waitThread = nullptr;
            }
            return;
        }
        m_source->Fill();
    } else if (m_source && reload) {
        m_source->Fill();
    }
    Populate();
}

void ListBox::LoadItemImages() {
    // The index i in kStates is also the picture index. Names are matched without regard to case,
    // and a later entry for the same state replaces an earlier one.
    static const char* const kStates[4] = {"Off", "On", "DisableOff", "DisableOn"};
    CStdString files[4];
    for (const ItemImageInfo& info : m_source->GetItemImages())
        for (int i = 0; i < 4; ++i)
            if (info.image.EqualsNoCase(kStates[i])) files[i] = info.text;
    m_images.RemoveAll();
    // Four pictures are always added, one per state, even when a file is missing.
    for (const CStdString& file : files) m_images.Add(RowPicture(file));
    SetImageList(&m_images, wxIMAGE_LIST_SMALL);
}

void ListBox::Populate() {
    ClearAll();
    if (!m_source) return;
    if (m_source->GetItemImages().empty()) SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    else LoadItemImages();

    // A width below zero means the default width of 80.
    const std::vector<ColumnInfo> columns = m_source->GetColumns();
    for (size_t k = 0; k < columns.size(); ++k)
        InsertColumn(static_cast<long>(k), columns[k].caption.ToWxString(), wxLIST_FORMAT_LEFT,
                     columns[k].width < 0 ? kDefaultColumnWidth : columns[k].width);
    // When there are no columns, one uncaptioned column spans the list, and count is 1, so only
    // the first field of each item is shown.
    if (columns.empty()) InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, GetClientSize().GetWidth());
    const size_t count = columns.empty() ? 1 : columns.size();

    const wxArrayString items = m_source->GetItems();
    for (size_t j = 0; j < items.size(); ++j) {
        // Each item is split on '|' with quoting, and its fields go to the columns in order. For
        // example, "Name|Size" with two columns puts Name in column 0 and Size in column 1.
        Tokenizer fields(CStdString::FromWxString(items[j]).c_str(), '|', Tokenizer::Quoted);
        for (size_t k = 0; k < count; ++k) {
            CStdString field;
            fields.NextToken(field);
            const wxString text = ResolveScriptString(field).ToWxString();
            // Rows of a list without pictures have none: the toolkit draws
            // no picture for a row only when its index is -1.
            if (k == 0) InsertItem(static_cast<long>(j), text, GetImageList(wxIMAGE_LIST_SMALL) ? 0 : -1);
            else SetItem(static_cast<long>(j), static_cast<int>(k), text);
        }
    }
    const int rows = wxListCtrl::GetItemCount();
    // The first row is selected, and its text becomes the control's value. With skip-highlight
    // set, this happens only when there is just one row. For example, one row is selected while
    // three rows are not.
    if (rows > 0 && !(rows > 1 && m_source->GetSkipHighlight())) {
        SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        SetControlValueString(GetId(), CStdString::FromWxString(GetItemText(0)));
    }
    // This is the only place m_populated is set, so both counts read 0 until the first Populate,
    // for instance during a slow fill.
    m_populated = true;
}

int ListBox::GetItemCount() const { return m_populated ? wxListCtrl::GetItemCount() : 0; }

int ListBox::GetColumnCount() const {
    return m_populated && m_source ? static_cast<int>(m_source->GetColumns().size()) : 0;
}

int ListBox::ItemImage(long row) const {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    // A missing row gives -1. A row whose picture is -1 counts as unchecked and enabled, because
    // -1 < 2.
    if (!GetItem(item)) return -1;
    return item.GetImage();
}

bool ListBox::IsChecked(long row) const { return ItemImage(row) == 1; }

bool ListBox::IsItemEnabled(long row) const { return ItemImage(row) < 2; }

void ListBox::SetChecked(long row, bool checked) {
    // The disabled offset of 2 is kept. For example, SetChecked(false) on row picture 3 gives 2,
    // and SetChecked(true) on picture 0 gives 1.
    SetItemImage(row, (checked ? 1 : 0) + (IsItemEnabled(row) ? 0 : 2));
}

void ListBox::OnDataFinished(wxCommandEvent&) {
    // Joining clears m_waitThread, so Fill calls after this one are no longer ignored.
    JoinWaitThread();
    Populate();
    wxCommandEvent finished(EVT_TYPE_DATA_FINISHED, GetId());
    finished.SetEventObject(this);
    // A new event carrying the list's id is queued to the parent, not sent directly.
    if (GetParent()) wxPostEvent(GetParent(), finished);
}

void ListBox::OnChar(wxKeyEvent& event) {
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Keys other than space, and space with no row selected, are passed on to the default
    // handling. Space on a disabled row is consumed without a change.
    if (event.GetKeyCode() != WXK_SPACE || row == -1) {
        event.Skip();
        return;
    }
    if (IsItemEnabled(row)) SetChecked(row, !IsChecked(row));
}

void ListBox::OnMouseClick(wxMouseEvent& event) {
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    // A click outside any row is consumed, not skipped.
    if (row == -1) return;
    // A click on the picture toggles the state. It is not skipped, so the selection stays as it
    // was. Clicks elsewhere on a row go on to the default selection handling.
    if (flags & wxLIST_HITTEST_ONITEMICON) {
        if (IsItemEnabled(row)) SetChecked(row, !IsChecked(row));
        return;
    }
    event.Skip();
}
