/*
 * Hosts COrderApp under MFC. InitInstance runs the order flow only when no order dialog is already
 * open, then returns FALSE so the program exits.
 */
#include "COrderWinApp.h"

#include "COrderDlg.h"
#include "OrderResources.h"

COrderWinApp::COrderWinApp() : order(*this) { mfc::SetResources(&OrderResources()); }

BOOL COrderWinApp::InitInstance() {
    Enable3dControls();
    order.ReadCommandLine(m_lpCmdLine);
    CString title;
    title.LoadString(1);
    if (order.FindRunningInstance(title)) order.Run();
    return FALSE;
}

int COrderWinApp::ShowOrderDialog(const CStdString* printer) {
    COrderDlg dialog(printer);
    return static_cast<int>(dialog.DoModal());
}
