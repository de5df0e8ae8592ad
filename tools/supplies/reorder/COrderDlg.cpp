/*
 * Runs the modal order dialog. OnInitDialog builds three fonts from the GUI font and two image
 * lists from bitmaps 130, 132 and 133, sizes the owner-drawn pictures to them, fills the country
 * list and sets the title. OnPaint, OnCtlColor and OnDrawItem draw a white dialog with a
 * band-coloured strip, a rule and the pictures. Control 1005 is subclassed as a link whose click
 * ends the dialog with IDOK, while control 1003 ends it with IDCANCEL. The fonts and image lists
 * outlive the window and are freed only in PostNcDestroy.
 */
#include "COrderDlg.h"

#include "CountryList.h"
#include "PhoneBook.h"

namespace {

constexpr COLORREF kBand = RGB(46, 135, 196);

CComboBox* List(CWnd* dialog) { return static_cast<CComboBox*>(dialog->GetDlgItem(1017)); }

}  // namespace

BOOL CLinkStatic::OnSetCursor() {
    AfxSetHandCursor(this, true);
    return TRUE;
}

void CLinkStatic::OnClicked() {
    AfxSetHandCursor(this, false);
    // SendMessage delivers WM_APP synchronously, so EndDialog(IDOK) has already been called by the
    // time this returns.
    if (GetParent()) GetParent()->SendMessage(WM_APP, 0, 0);
}

// The printer name is copied, so the pointer need not outlive the call. m_hasPrinter records
// whether a printer was given at all, which is separate from the name being empty.
COrderDlg::COrderDlg(const CStdString* printer)
    : CDialog(IDD), m_hasPrinter(printer != nullptr), m_printer(printer ? *printer : CStdString()) {
    // The platform's help commands do nothing here.
    for (UINT id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP}) OnCommandId(id, [] {});
    // Run opens the order page only on IDOK, so IDCANCEL means no order page.
    OnCommandId(1003, [this] { EndDialog(IDCANCEL); });
}

COrderDlg::~COrderDlg() = default;

bool COrderDlg::ControlRect(int id, RECT& rect) const {
    CWnd* control = GetDlgItem(id);
    if (!control) return false;
    control->GetWindowRect(&rect);
    ScreenToClient(&rect);
    return true;
}

BOOL COrderDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    LOGFONT gui{};
    CFont::DefaultGui()->GetLogFont(&gui);
    if (!m_bold.IsCreated()) {
        LOGFONT lf = gui;
        lf.lfWeight = FW_BOLD;
        m_bold.CreateFontIndirect(&lf);
    }
    if (!m_largeBold.IsCreated()) {
        LOGFONT lf = gui;
        lf.lfWeight = FW_BOLD;
        HDC screen = ::GetDC(nullptr);
        // This converts through points at the screen's vertical DPI. At 96 DPI a height of -11 is
        // -8 points, which becomes 12 points after adding four, and then -16 pixels.
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        // The GUI font four points larger (its height is negative).
        lf.lfHeight = -MulDiv(4 - MulDiv(gui.lfHeight, 72, dpi), dpi, 72);
        m_largeBold.CreateFontIndirect(&lf);
    }
    if (!m_underlined.IsCreated()) {
        LOGFONT lf = gui;
        lf.lfUnderline = TRUE;
        m_underlined.CreateFontIndirect(&lf);
    }

    CBitmap banner;
    if (banner.LoadBitmap(130)) {
        BITMAP info{};
        banner.GetBitmap(&info);
        m_banner.Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 1);
        m_banner.Add(&banner, RGB(0, 0, 0));
    }
    CBitmap phone, web;
    if (phone.LoadBitmap(132)) {
        BITMAP info{};
        phone.GetBitmap(&info);
        m_pictures.Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 2);
        // Green, the pictures' background, becomes transparent. The phone is image 0 and the web
        // picture, when it loads, is image 1; these are the indices OnDrawItem draws.
        m_pictures.Add(&phone, RGB(0, 255, 0));
        if (web.LoadBitmap(133)) m_pictures.Add(&web, RGB(0, 255, 0));
        for (int id : {1015, 1016}) {
            RECT rect{};
            if (!ControlRect(id, rect)) continue;
            // Top and right edges stay; the picture's size, 1015 five pixels wider.
            const int width = info.bmWidth + (id == 1015 ? 5 : 0);
            // With 40 by 24 pictures, 1015 becomes 45 by 24 and 1016 becomes 40 by 24, each
            // keeping the right edge the template gave it.
            GetDlgItem(id)->MoveWindow(rect.right - width, rect.top, width, info.bmHeight);
        }
    }

    for (int id : {1001, 1004, 1007})
        if (CWnd* control = GetDlgItem(id)) control->SetFont(&m_bold);
    if (CWnd* control = GetDlgItem(1000)) control->SetFont(&m_largeBold);
    if (CWnd* control = GetDlgItem(1005)) control->SetFont(&m_underlined);

    FillCountryList();

    if (CWnd* control = GetDlgItem(1008)) {
        CString format, text;
        control->GetWindowText(format);
        text.Format(format.c_str(), "");
        control->SetWindowText(text);
    }

    CString title;
    title.LoadString(1);
    // For printer "P1" the title becomes "P1 - " followed by string 1, which is the title
    // FindRunningInstance looks for first.
    SetWindowText(m_hasPrinter && !m_printer.empty() ? CString(std::string(m_printer.c_str()) + " - " + title.c_str()) : title);

    m_link.SubclassDlgItem(1005, this);
    return TRUE;
}

void COrderDlg::FillCountryList() {
    CComboBox* list = List(this);
    if (!list) return;
    list->ResetContent();
    const CountryList countries = BuildCountryList(SupphonePath().c_str(), GetUserDefaultLangID());
    for (const CStdString& entry : countries.entries) list->AddString(entry);
    // The selection is -1 when neither the user's language nor 0x0409 has an entry, and that
    // leaves nothing selected.
    list->SetCurSel(countries.selection);

    // Kept as it was: the edges and the scroll bar are taken off, not added.
    CClientDC* dc = GetDC();
    for (const CStdString& entry : countries.entries) {
        const int width =
            dc->GetTextExtent(entry).cx - 2 * GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL);
        if (list->GetHorizontalExtent() < width) {
            list->SetHorizontalExtent(width);
            list->SetDroppedWidth(width);
        }
    }
    ReleaseDC(dc);
}

void COrderDlg::OnPaint() {
    CPaintDC dc(this);
    if (IsIconic()) return;
    RECT ruleFrom{}, ruleTo{};
    if (ControlRect(1001, ruleFrom) && ControlRect(1003, ruleTo)) {
        // This is a 3-pixel rule ending 8 pixels above control 1001, running from its left edge to
        // the right edge of control 1003.
        const RECT rule{ruleFrom.left, ruleFrom.top - 8 - 3, ruleTo.right, ruleFrom.top - 8};
        dc.FillSolidRect(rule, kBand);
    }
    RECT client{};
    GetClientRect(&client);
    const SIZE banner = m_banner.ImageSize();
    // The strip is half the banner's width, so 45 pixels for the 90-pixel banner, and runs the
    // client's full height; the banner is then drawn over it at the corner.
    dc.FillSolidRect(RECT{0, 0, banner.cx / 2, client.bottom}, kBand);
    m_banner.Draw(&dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
}

CBrush* COrderDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    // The dialog and every static get a white background, and statics draw their text
    // transparently on it. Control 1005 is drawn in blue, which together with its underlined font
    // makes it look like a link.
    if (kind == CTLCOLOR_DLG) return CBrush::White();
    if (kind == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        if (control && control->GetDlgCtrlID() == 1005) dc->SetTextColor(RGB(0, 0, 255));
        return CBrush::White();
    }
    return CDialog::OnCtlColor(dc, control, kind);
}

void COrderDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    if (id == 1015) m_pictures.Draw(item->dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
    if (id == 1016) m_pictures.Draw(item->dc, 1, POINT{0, 0}, ILD_TRANSPARENT);
}

LRESULT COrderDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) return OnLinkClicked();
    return CDialog::OnMessage(message, wParam, lParam);
}

LRESULT COrderDlg::OnLinkClicked() {
    EndDialog(IDOK);
    return 1;
}

void COrderDlg::OnDestroy() {
    if (m_link.IsSubclassed()) m_link.UnsubclassWindow();
    CDialog::OnDestroy();
}

void COrderDlg::PostNcDestroy() {
    // These are deleted only after the window and its controls are gone, because the controls use
    // these fonts and image lists until then.
    m_bold.DeleteObject();
    m_largeBold.DeleteObject();
    m_underlined.DeleteObject();
    m_banner.DeleteImageList();
    m_pictures.DeleteImageList();
    CDialog::PostNcDestroy();
}
