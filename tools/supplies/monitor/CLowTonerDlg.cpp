/*
 * The order pop-up dialog, which the application creates, refreshes through Update, and is told
 * about when the dialog is gone. OnInitDialog builds the fonts and image lists, sizes the gauge
 * and starts a one-shot timer. The timer, the order button and a user close all end in OnClose,
 * which saves the window's place and destroys it. PostNcDestroy then frees the GDI objects and
 * reports to the application, which deletes the object.
 */
#include "CLowTonerDlg.h"

#include "CMonitorApp.h"
#include "MonitorPainting.h"
#include "SuppliesRegistry.h"

CLowTonerDlg::CLowTonerDlg(CMonitorApp& app, const OrderPopupInputs& inputs)
    : CDialog(kOrderPopupTemplate), fields(inputs), m_app(app) {
    // The help commands are bound to empty handlers so they do nothing here; 1003 is the order
    // button.
    for (UINT id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP}) OnCommandId(id, [] {});
    OnCommandId(1003, [this] { OnOrder(); });
}

BOOL CLowTonerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    MakeFonts(m_normal, m_bold, &m_larger);
    LoadPicture(m_banner, 133, RGB(0, 0, 0));
    LoadPicture(m_icon, fields.icon, kBandColour);
    LoadPicture(m_gauge, fields.gauge, RGB(0, 0, 0));
    LoadPicture(m_drum, 145, kBandColour);
    for (int id : {1001, 1004, 1014, 1015})
        if (CWnd* control = GetDlgItem(id)) control->SetFont(&m_bold);
    GetDlgItem(1002)->SetFont(&m_normal);
    // The gauge grows to the next whole ten pixels.
    RECT gauge{};
    CWnd* control = GetDlgItem(1005);
    control->GetWindowRect(&gauge);
    ScreenToClient(&gauge);
    const int h = gauge.bottom - gauge.top;
    // For example, a height of 43 becomes 43 - 3 + 10 = 50, and an exact 40 also becomes 50.
    control->MoveWindow(gauge.left, gauge.top, gauge.right - gauge.left, h - h % 10 + 10);
    GetDlgItem(1008)->SetFont(&m_larger);
    FillPhoneText(this, kOrderPopupTemplate, fields.phone);
    SetWindowText(CString(fields.printer.c_str()));
    CString order;
    order.LoadString(8);
    GetDlgItem(1003)->SetWindowText(order);
    ApplyLayout();
    // A timer is started only if none runs; Update is what replaces a running one.
    if (!m_timer) m_timer = SetTimer(1, fields.timeout);
    return TRUE;
}

void CLowTonerDlg::ApplyLayout() {
    GetDlgItem(1002)->SetWindowText(CString(fields.statusText.c_str()));
    // Unlike the status window, a level that is not available is "ready".
    GetDlgItem(1012)->SetWindowText(PrinterStateText(fields.error, fields.offline));
    // Shows 1004 for a percentage in 0..100 and 1015 otherwise; 1014 is always hidden here.
    ShowOnly(this, {1004, 1014, 1015}, fields.percent >= 0 && fields.percent <= 100 ? 1004 : 1015);
    GetDlgItem(1006)->ShowWindow(SW_HIDE);
    GetDlgItem(1016)->ShowWindow(fields.drumWarningLine ? SW_SHOW : SW_HIDE);
    GetDlgItem(1021)->ShowWindow(fields.drumExhaustedLine ? SW_SHOW : SW_HIDE);
    GetDlgItem(1007)->ShowWindow(SW_SHOW);
}

void CLowTonerDlg::Update(const OrderPopupInputs& inputs) {
    // The printer, model and icon stay as they were first given; only the state figures change,
    // and the timer restarts with the new time-out.
    const OrderPopupInputs before = fields;
    fields = inputs;
    fields.printer = before.printer;
    fields.model = before.model;
    fields.icon = before.icon;
    ApplyLayout();
    LoadPicture(m_gauge, fields.gauge, RGB(0, 0, 0));
    Invalidate();
    if (m_timer) KillTimer(m_timer);
    m_timer = SetTimer(1, fields.timeout);
}

void CLowTonerDlg::OnPaint() {
    CPaintDC dc(this);
    // A minimised window skips painting, while the paint context still validates the area.
    if (IsIconic()) return;
    PaintBand(dc, this, m_banner);
    m_banner.Draw(&dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
    RECT from{}, to{}, sales{};
    CWnd* a = GetDlgItem(1001);
    CWnd* b = GetDlgItem(1005);
    CWnd* c = GetDlgItem(1008);
    if (!a || !b || !c) return;
    a->GetWindowRect(&from);
    b->GetWindowRect(&to);
    c->GetWindowRect(&sales);
    for (RECT* r : {&from, &to, &sales}) ScreenToClient(r);
    // Draws a three-pixel band 8 to 11 pixels above control 1008, from the left of 1001 to the
    // right of 1005.
    dc.GradientFillH(RECT{from.left, sales.top - 11, to.right, sales.top - 8}, kBandColour, RGB(255, 255, 255));
}

CBrush* CLowTonerDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    return AlertColours(dc, control, kind, {1006, 1007, 1016, 1021});
}

void CLowTonerDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    if (id == 1005) DrawGauge(item, m_gauge, nullptr);
    if (id == 1020 && (fields.drumWarningLine || fields.drumExhaustedLine)) DrawAtBottom(item, m_drum);
    if (id == 1007) DrawOrderInstruction(item, m_normal, m_bold);
}

void CLowTonerDlg::OnTimer(UINT_PTR id) {
    // Any timer is stopped on its first tick; only this dialog's own timer closes the window.
    KillTimer(id);
    if (id == m_timer) {
        // Cleared before closing so that OnClose does not kill the timer a second time.
        m_timer = 0;
        SendMessage(WM_CLOSE);
    }
}

void CLowTonerDlg::OnOrder() {
    StartOrderProgram(fields.printer.c_str(), fields.model.c_str(), " 1;");
    SendMessage(WM_CLOSE);
}

void CLowTonerDlg::OnClose() {
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    SavePlaceAndDestroy(this, m_app.pass.vendor, fields.printer, "LowPosition");
}

void CLowTonerDlg::PostNcDestroy() {
    m_normal.DeleteObject();
    m_bold.DeleteObject();
    m_larger.DeleteObject();
    for (CImageList* list : {&m_banner, &m_icon, &m_gauge, &m_drum}) list->DeleteImageList();
    // This must come last, because the application deletes this object here.
    m_app.OnWindowClosed(this);
}
