// The order pop-up: the printer's state and gauge with the ways to order
// supplies on line and by telephone; it closes itself after its time-out.
#pragma once

#include "MfcWnd.h"
#include "MonitorWindows.h"

class CMonitorApp;

class CLowTonerDlg : public CDialog {
public:
    CLowTonerDlg(CMonitorApp& app, const OrderPopupInputs& inputs);

    BOOL OnInitDialog() override;
    void Update(const OrderPopupInputs& inputs);
    void OnPaint() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    void OnTimer(UINT_PTR id) override;
    void OnOrder();
    void OnClose() override;
    void PostNcDestroy() override;

    OrderPopupInputs fields;

private:
    void ApplyLayout();

    CMonitorApp& m_app;
    CFont m_normal, m_bold, m_larger;
    UINT_PTR m_timer = 0;
    CImageList m_banner, m_icon, m_gauge, m_drum;
};
