// The reminder pop-up: a supply (the toner, or the image drum) must be
// ordered. It carries its own coloured caption, the order and close buttons
// and the "already ordered" check box, and stays until it is closed.
#pragma once

#include "MfcWnd.h"
#include "MonitorWindows.h"

class CMonitorApp;

class CReminderDlg : public CDialog {
public:
    CReminderDlg(CMonitorApp& app, const ReminderInputs& inputs);

    BOOL OnInitDialog() override;
    void Update(const ReminderInputs& inputs);
    void DrawCaption();
    void OnNcPaint() override;
    void OnPaint() override;
    CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT kind) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* item) override;
    void OnOrder();
    void OnCloseButton();
    void OnAlreadyOrdered();
    void OnClose() override;
    void PostNcDestroy() override;

    ReminderInputs fields;
    bool alreadyOrdered = false;

private:
    void ApplyLayout();
    // "AlreadyOrderedPct" = percent and "NextDisplayedLowLevel" = -1, from the
    // toner reminder only.
    void WriteOrdered();

    CMonitorApp& m_app;
    CFont m_headline, m_normal;
    CImageList m_icon, m_drum, m_banner;
};
