/*
 * A modal dialog that hosts one named window. If the name already belongs to a control window,
 * that window is borrowed: InitDialog reparents it into the dialog, and the destructor puts it
 * back where it was. Otherwise the window is built from the "ROOT" template and is deleted with
 * the dialog. The dialog registers itself under the name plus "Popup". m_ready gates both
 * ShowModal and that registration.
 */
#include "PopupWindow.h"

#include "BaseApp.h"
#include "ControlFactory.h"
#include "ControlRegistry.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "ScreenScaling.h"
#include "StyleTranslation.h"

PopupWindow::PopupWindow(wxWindow* parent, const CStdString& windowName, BaseApp* app)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, TranslateTopLevelStyle(0x20000800),
               "dialog"),
      m_windowName(windowName) {
    // An existing window is preferred over building a new one.
    m_hosted = FindControlWindow(windowName);
    if (!m_hosted && app)
        if (ControlTemplate* record = app->FindWindowTemplate("ROOT", windowName)) {
            m_hosted = CreateControlFromTemplate(*record, this, app);
            m_createdHere = m_hosted != nullptr;
        }
    // Without a hosted window, m_ready stays false, no id is registered, and ShowModal returns 0
    // without showing.
    if (!m_hosted) return;
    if (IsRightToLeftLanguage(GetCurrentLanguage())) SetRightToLeftLayout(this);
    SetTitle(m_hosted->GetLabel());
    SetClientSize(m_hosted->GetSize());
    CentreOnParent(wxBOTH);
    const int id = RegisterControlName(windowName + "Popup");
    SetId(id);
    SetControlWindow(id, this);
    m_ready = true;
    const long style = static_cast<long>(static_cast<int32_t>(m_hosted->GetWindowStyleFlag()));
    // The hosted style is read as a 32-bit value. Only a positive value replaces the dialog's
    // style; zero or a negative value keeps the constructor's style.
    if (style > 0) SetWindowStyleFlag(TranslateTopLevelStyle(style));
}

PopupWindow::~PopupWindow() {
    if (m_hosted) {
        if (m_createdHere) {
            UnregisterControl(m_hosted->GetId());
            delete m_hosted;
        } else if (m_savedParent) {
            m_hosted->Reparent(m_savedParent);
            m_hosted->Move(m_savedPosition);
        }
    }
    if (m_ready) UnregisterControl(GetId());
}

void PopupWindow::InitDialog() {
    wxDialog::InitDialog();
    // A window built here already has the dialog as parent, so only a borrowed window is moved,
    // and only once.
    if (!m_hosted || m_hosted->GetParent() == this) return;
    m_savedPosition = m_hosted->GetPosition();
    m_savedParent = m_hosted->GetParent();
    m_hosted->Reparent(this);
    m_hosted->Move(0, 0);
}

int PopupWindow::ShowModal() { return m_ready ? wxDialog::ShowModal() : 0; }
