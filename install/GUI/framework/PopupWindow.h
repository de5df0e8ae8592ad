// A modal dialog that hosts one template window: one made for it from the
// set "ROOT", or an existing window borrowed while the dialog is shown.
#pragma once
#include <wx/dialog.h>

#include "CStdString.h"

class BaseApp;

class PopupWindow : public wxDialog {
public:
    PopupWindow(wxWindow* parent, const CStdString& windowName, BaseApp* app);
    ~PopupWindow() override;

    void InitDialog() override;
    int ShowModal() override;
    bool IsReady() const { return m_ready; }
    wxWindow* GetHostedWindow() const { return m_hosted; }

private:
    CStdString m_windowName;
    wxWindow* m_hosted = nullptr;
    bool m_createdHere = false;
    bool m_ready = false;
    wxPoint m_savedPosition;
    wxWindow* m_savedParent = nullptr;
};
