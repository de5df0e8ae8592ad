/*
 * The status window holds its inputs in fields and lays its controls out from them in ApplyLayout.
 * A timer started in OnInitDialog sends WM_CLOSE after fields.timeout, and each Update merges new
 * inputs and restarts that timer. Closing, by the timer, the order button or the user, stops the
 * timer, saves the place under "NormalPosition" and destroys the window; PostNcDestroy frees the
 * fonts and lists and reports to the app.
 */
#include "CStatusDlg.h"

#include "CMonitorApp.h"
#include "MonitorPainting.h"
#include "SuppliesRegistry.h"

CStatusDlg::CStatusDlg(CMonitorApp& app, const StatusWindowInputs& inputs)
    : CDialog(kStatusTemplate), fields(inputs), m_app(app) {
    for (UINT id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP}) OnCommandId(id, [] {});
    OnCommandId(1003, [this] { OnOrder(); });
}

BOOL CStatusDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    MakeFonts(m_normal, m_bold, nullptr);
    LoadPicture(m_banner, 133, RGB(0, 0, 0));
    LoadPicture(m_icon, fields.icon, kBandColour);
    LoadPicture(m_gauge, fields.gauge, RGB(0, 0, 0));
    LoadPicture(m_drum, 145, RGB(0, 0, 0));
    // Controls that are missing from the template are skipped.
    for (int id : {1001, 1004, 1014, 1015})
        if (CWnd* control = GetDlgItem(id)) control->SetFont(&m_bold);
    if (CWnd* control = GetDlgItem(1002)) control->SetFont(&m_normal);
    ApplyLayout();
    // Timer id 1 is started only if none runs yet.
    if (!m_timer) m_timer = SetTimer(1, fields.timeout);
    return TRUE;
}

void CStatusDlg::ApplyLayout() {
    const bool anyLine = fields.tonerLine || fields.drumWarningLine || fields.drumExhaustedLine;
    // A level that is not available (above 100 as unsigned) shows as offline.
    const bool offline = fields.offline || (!fields.tonerLine && static_cast<unsigned>(fields.percent) > 100);
    GetDlgItem(1012)->SetWindowText(PrinterStateText(fields.error, offline));
    ShowOnly(this, {1004, 1014, 1015},
             fields.tonerLine ? 1014 : fields.percent >= 0 && fields.percent <= 100 ? 1004 : 1015);
    GetDlgItem(1002)->SetWindowText(CString(fields.statusText.c_str()));
    GetDlgItem(1006)->ShowWindow(fields.tonerLine ? SW_SHOW : SW_HIDE);
    GetDlgItem(1017)->ShowWindow(fields.drumWarningLine ? SW_SHOW : SW_HIDE);
    GetDlgItem(1021)->ShowWindow(fields.drumExhaustedLine ? SW_SHOW : SW_HIDE);
    // The order instruction and the order button are never shown together: any alert line replaces
    // the button by the instruction.
    GetDlgItem(1007)->ShowWindow(anyLine ? SW_SHOW : SW_HIDE);
    GetDlgItem(1003)->ShowWindow(anyLine ? SW_HIDE : SW_SHOW);
    SetWindowText(CString(fields.printer.c_str()));
}

void CStatusDlg::Update(const StatusWindowInputs& inputs) {
    const StatusWindowInputs before = fields;
    fields = inputs;
    // Printer, model and icon stay as at creation; an alert line given as kLineUnchanged keeps its
    // previous value.
    fields.printer = before.printer;
    fields.model = before.model;
    fields.icon = before.icon;
    if (inputs.tonerLine == kLineUnchanged) fields.tonerLine = before.tonerLine;
    if (inputs.drumWarningLine == kLineUnchanged) fields.drumWarningLine = before.drumWarningLine;
    if (inputs.drumExhaustedLine == kLineUnchanged) fields.drumExhaustedLine = before.drumExhaustedLine;
    ApplyLayout();
    LoadPicture(m_gauge, fields.gauge, RGB(0, 0, 0));
    Invalidate();
    // Restarting the timer gives the window its full time-out again after each refresh.
    if (m_timer) KillTimer(m_timer);
    m_timer = SetTimer(1, fields.timeout);
}

void CStatusDlg::OnOrder() {
    StartOrderProgram(fields.printer.c_str(), fields.model.c_str(), " 0;");
    SendMessage(WM_CLOSE);
}

void CStatusDlg::OnTimer(UINT_PTR id) {
    // Whatever timer fired is stopped, but only the window's own timer closes it; m_timer is
    // cleared first so OnClose does not stop it a second time.
    KillTimer(id);
    if (id == m_timer) {
        m_timer = 0;
        SendMessage(WM_CLOSE);
    }
}

void CStatusDlg::OnClose() {
    if (m_timer) KillTimer(m_timer);
    m_timer = 0;
    SavePlaceAndDestroy(this, m_app.pass.vendor, fields.printer, "NormalPosition");
}

void CStatusDlg::PostNcDestroy() {
    m_normal.DeleteObject();
    m_bold.DeleteObject();
    for (CImageList* list : {&m_banner, &m_icon, &m_gauge, &m_drum}) list->DeleteImageList();
    m_app.OnWindowClosed(this);
}

void CStatusDlg::OnPaint() {
    CPaintDC dc(this);
    if (IsIconic()) return;
    PaintBand(dc, this, m_banner);
    // The banner is drawn at the top left, over the band.
    m_banner.Draw(&dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
}

CBrush* CStatusDlg::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    return AlertColours(dc, control, kind, {1006, 1007, 1017, 1021});
}

void CStatusDlg::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    // The icon is drawn on the gauge only while the toner line is shown.
    if (id == 1005) DrawGauge(item, m_gauge, fields.tonerLine ? &m_icon : nullptr);
    if (id == 1020 && (fields.drumWarningLine || fields.drumExhaustedLine)) DrawAtBottom(item, m_drum);
    if (id == 1007) DrawOrderInstruction(item, m_normal, m_bold);
}
