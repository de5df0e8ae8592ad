// The reorder program's order dialog: the link to the order page, and the
// list of countries with their order telephone numbers.
#pragma once

#include "CStdString.h"
#include "MfcWnd.h"

// A static that looks and acts as a link: a hand over it, and a click tells
// its dialog with WM_APP.
class CLinkStatic : public CStatic {
public:
    BOOL OnSetCursor() override;
    void OnClicked() override;
};

class COrderDlg : public CDialog {
public:
    enum { IDD = 102 };
    explicit COrderDlg(const CStdString* printer);
    ~COrderDlg() override;

    BOOL OnInitDialog() override;
    void FillCountryList();
    void OnPaint() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLinkClicked();
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    // The control's rectangle in the dialog's client coordinates.
    bool ControlRect(int id, RECT& rect) const;

    bool m_hasPrinter;
    CStdString m_printer;
    CLinkStatic m_link;
    CFont m_bold, m_largeBold, m_underlined;
    CImageList m_banner, m_pictures;
};
