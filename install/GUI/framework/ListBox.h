// The program's list in report view: rows of '|'-separated entries of its
// list source in the template's columns, each row with a check-state picture
// that the user toggles with the mouse or the space key. A slow source is
// filled on a wait thread while the list shows that it is searching.
#pragma once
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include "ControlInterfaces.h"

class BoxData;
class BoxDataWaitThread;
class ControlData;

class ListBox : public wxListCtrl, public BoxControl {
public:
    // Row pictures: 0 unchecked, 1 checked, 2 disabled and unchecked,
    // 3 disabled and checked.
    static constexpr int kImageWidth = 12;
    static constexpr int kImageHeight = 16;
    static constexpr int kDefaultColumnWidth = 80;

    ListBox(wxWindow* parent, wxWindowID id, ControlData* data, const wxPoint& position, const wxSize& size,
            long style, const wxValidator& validator = wxDefaultValidator);
    // Waits for a running fill: the wait thread refers to this list.
    ~ListBox() override;

    void BindData(ControlData* data);
    void Fill(bool soft, bool reload);
    void Populate();
    int GetItemCount() const;
    int GetColumnCount() const;
    bool IsChecked(long row) const;
    bool IsItemEnabled(long row) const;
    void SetChecked(long row, bool checked);
    bool IsFilling() const { return m_waitThread != nullptr; }

    BoxData* GetBoxData() override { return m_source; }
    void Refill(bool refill) override { Fill(refill, false); }

private:
    void LoadItemImages();
    int ItemImage(long row) const;
    void OnMouseClick(wxMouseEvent& event);
    void OnDataFinished(wxCommandEvent& event);
    void OnChar(wxKeyEvent& event);
    void JoinWaitThread();

    BoxData* m_source = nullptr;
    BoxDataWaitThread* m_waitThread = nullptr;
    bool m_populated = false;
    wxImageList m_images;

    wxDECLARE_CLASS(ListBox);
};
