/*
 * A reminder keeps a copy of its inputs in fields. OnInitDialog makes the fonts and image lists,
 * then ApplyLayout sets the headline, phone text, title and button text from fields; Update runs
 * ApplyLayout again. The order and close buttons send WM_CLOSE, whose handler saves the place
 * under "PopupPosition" and destroys the window. PostNcDestroy then frees the fonts and lists and
 * reports the window to the app. The order button always calls WriteOrdered and the close button
 * only with the box ticked; WriteOrdered writes only for a toner reminder.
 */
#include "CReminderDlg.h"

#include "CMonitorApp.h"
#include "MonitorPainting.h"
#include "SuppliesRegistry.h"

CReminderDlg::CReminderDlg(CMonitorApp& app, const ReminderInputs& inputs)
    : CDialog(kReminderTemplate), fields(inputs), m_app(app) {
    SetOwnCaption(true);
    // The help commands get handlers that do nothing, so they have no effect in this dialog.
    for (UINT id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP}) OnCommandId(id, [] {});
    OnCommandId(1003, [this] { OnOrder(); });
    OnCommandId(1010, [this] { OnCloseButton(); });
    OnCommandId(1011, [this] { OnAlreadyOrdered(); });
}

BOOL CReminderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CFont bold;
    // Only m_normal and m_headline are kept; the bold font is local and is not used by this
    // dialog.
    MakeFonts(m_normal, bold, &m_headline);
    LoadPicture(m_banner, 133, RGB(0, 0, 0));
    LoadPicture(m_icon, fields.icon, kBandColour);
    LoadPicture(m_drum, 145, kBandColour);
    ApplyLayout();
    return TRUE;
}

void CReminderDlg::ApplyLayout() {
    // An exhausted drum takes precedence over a warning: with both set the headline is 1019, with
    // neither it is 1008.
    const int headline = fields.drumExhausted ? 1019 : fields.drumWarning ? 1018 : 1008;
    ShowOnly(this, {1008, 1018, 1019}, headline);
    GetDlgItem(headline)->SetFont(&m_headline);
    FillPhoneText(this, kReminderTemplate, fields.phone);
    CString title, order;
    // Title string 9 for either drum case, string 2 for the toner.
    title.LoadString(fields.drumWarning || fields.drumExhausted ? 9 : 2);
    SetWindowText(title);
    GetDlgItem(1011)->ShowWindow(SW_SHOW);
    order.LoadString(8);
    GetDlgItem(1003)->SetWindowText(order);
}

void CReminderDlg::Update(const ReminderInputs& inputs) {
    fields.kind = inputs.kind;
    fields.drumWarning = inputs.drumWarning;
    fields.drumExhausted = inputs.drumExhausted;
    fields.percent = inputs.percent;
    fields.phone = inputs.phone;
    fields.caption = inputs.caption;
    // The icon list is rebuilt only when the picture id changed; printer and model are not taken
    // from inputs, so a refresh keeps the printer the reminder was made for.
    if (fields.icon != inputs.icon) {
        fields.icon = inputs.icon;
        LoadPicture(m_icon, fields.icon, kBandColour);
    }
    ApplyLayout();
    Invalidate();
}

void CReminderDlg::DrawCaption() {
    CPaintDC dc(this);
    RECT window{};
    GetClientRect(&window);
    const int frameX = GetSystemMetrics(SM_CXDLGFRAME), frameY = GetSystemMetrics(SM_CYDLGFRAME);
    // The band starts inside the dialog frame and is one caption high less a border.
    const RECT band{frameX, frameY, window.right - frameX,
                    frameY + GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER)};
    dc.FillSolidRect(band, fields.caption);
    CString title;
    GetWindowText(title);
    dc.SelectObject(CFont::Caption());
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    RECT text = band;
    text.left += GetSystemMetrics(SM_CXBORDER) + 1;
    dc.DrawText(title, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
    const int button = GetSystemMetrics(SM_CXSIZE);
    // The close glyph sits at the band's right end, one caption button wide, inset by one pixel.
    const RECT close{band.right - button, band.top + 1, band.right - 1, band.bottom - 1};
    dc.DrawFrameControl(close, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

void CReminderDlg::OnNcPaint() { DrawCaption(); }

void CReminderDlg::OnPaint() {
    CPaintDC dc(this);
    if (IsIconic()) return;
    PaintBand(dc, this, m_banner);
    // The icon is centred in the left band, which is half the banner wide: a banner 120 wide and
    // an icon 32 wide give x = (60 - 32) / 2 = 14.
    const int band = m_banner.ImageSize().cx / 2;
    m_icon.Draw(&dc, 0, POINT{(band - m_icon.ImageSize().cx) / 2, CaptionStripHeight() + GetSystemMetrics(SM_CYDLGFRAME)},
                ILD_TRANSPARENT);
}

CBrush* CReminderDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) { return AlertColours(dc, control, kind, {}); }

void CReminderDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    // The drum picture appears only in a drum reminder.
    if (id == 1020 && (fields.drumWarning || fields.drumExhausted)) DrawAtBottom(item, m_drum);
}

void CReminderDlg::WriteOrdered() {
    // Drum reminders return here, so nothing is written for them.
    if (fields.kind != kReminderToner) return;
    WritePrinterDword(m_app.pass.vendor.c_str(), fields.printer.c_str(), fields.model.c_str(), "AlreadyOrderedPct",
                      static_cast<DWORD>(fields.percent));
    WritePrinterDword(m_app.pass.vendor.c_str(), fields.printer.c_str(), fields.model.c_str(),
                      "NextDisplayedLowLevel", static_cast<DWORD>(-1));
}

void CReminderDlg::OnAlreadyOrdered() {
    // The box's state is read on each click; OnCloseButton decides from this value.
    alreadyOrdered = static_cast<CButton*>(GetDlgItem(1011))->GetCheck() == BST_CHECKED;
}

void CReminderDlg::OnCloseButton() {
    if (alreadyOrdered) WriteOrdered();
    SendMessage(WM_CLOSE);
}

void CReminderDlg::OnOrder() {
    WriteOrdered();
    // " 1;" opens the order page rather than the order dialog.
    StartOrderProgram(fields.printer.c_str(), fields.model.c_str(), " 1;");
    SendMessage(WM_CLOSE);
}

void CReminderDlg::OnClose() {
    // The window is destroyed here rather than by the base handler, after its normal place is
    // saved.
    SavePlaceAndDestroy(this, m_app.pass.vendor, fields.printer, "PopupPosition");
}

void CReminderDlg::PostNcDestroy() {
    m_headline.DeleteObject();
    m_normal.DeleteObject();
    for (CImageList* list : {&m_icon, &m_drum, &m_banner}) list->DeleteImageList();
    // The app hears of the window only after its fonts and lists are freed.
    m_app.OnWindowClosed(this);
}
