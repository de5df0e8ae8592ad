// The status window: the printer's state, the status text and the toner
// gauge, with the alert texts above a reminder; it closes itself after its
// time-out.
#pragma once

#include "MfcWnd.h"
#include "MonitorWindows.h"

class CMonitorApp;

class CStatusDlg : public CDialog {
public:
    CStatusDlg(CMonitorApp& app, const StatusWindowInputs& inputs);

    BOOL OnInitDialog() override;
    // Takes the refreshed fields (lines left unchanged where asked).
    void Update(const StatusWindowInputs& inputs);
    void OnOrder();
    void OnClose() override;
    void OnTimer(UINT_PTR id) override;
    void PostNcDestroy() override;
    void OnPaint() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;

    StatusWindowInputs fields;

private:
    void ApplyLayout();

    CMonitorApp& m_app;
    CFont m_normal, m_bold;
    UINT_PTR m_timer = 0;
    CImageList m_banner, m_icon, m_gauge, m_drum;
};
