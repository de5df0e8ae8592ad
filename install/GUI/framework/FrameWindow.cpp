#include "FrameWindow.h"

#include "BaseApp.h"
#include "ChildWindow.h"
#include "ControlFactory.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "ScreenScaling.h"
#include "StyleTranslation.h"

FrameWindow::FrameWindow(BaseApp* app, ControlTemplate* record, const wxString& title, const wxPoint& position,
                         const wxSize& size, long style)
    : wxFrame(nullptr, wxID_ANY, title, position, size, TranslateTopLevelStyle(style), "frame"), m_app(app) {
    Centre(wxBOTH);
    if (IsRightToLeftLanguage(GetCurrentLanguage())) SetRightToLeftLayout(this);
    m_container = new ChildWindow(this, nullptr, app, wxPoint(0, 0), -1, -1, 0xC0080000);
    if (record) m_main = CreateControlFromTemplate(*record, m_container, app);
    Bind(wxEVT_MENU, &FrameWindow::OnMenu, this, 1);
    Bind(wxEVT_CLOSE_WINDOW, &FrameWindow::OnClose, this);
}

FrameWindow::~FrameWindow() {
    // The main window is a control of the container, which deletes it.
    m_main = nullptr;
}

bool FrameWindow::Show(bool show) {
    const wxSize client = GetClientSize();
    const bool changed = wxFrame::Show(show);
    // A frame without a resize border takes, when shown, the size that its
    // contents ask for, and the controls of a template stand at fixed places
    // and ask for none: the window would come up a pixel wide. The size set
    // before showing is given again; once shown, a frame keeps a size set.
    if (show && changed && GetClientSize() != client) SetClientSize(client);
    return changed;
}

void FrameWindow::OnMenu(wxCommandEvent&) { Close(true); }

void FrameWindow::OnClose(wxCloseEvent& event) {
    if (m_app && !m_app->QueryExit()) {
        if (event.CanVeto()) event.Veto();
        return;
    }
    Destroy();
}
