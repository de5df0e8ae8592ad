#include "MessageDialog.h"

#include <wx/app.h>

#include "BoxStyle.h"
#include "CStdString.h"
#include "GuiThread.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "win32.h"

namespace {

// The style bits as templates and scripts give them; the toolkit is only
// handed the button set, so that its checks of the style hold.
long ToolkitStyle(long style) {
    const long cancel = style & wxCANCEL;
    if (style & kBoxOk) return wxOK | cancel;
    if (style & kBoxYesNo) return wxYES_NO | cancel;
    return wxOK | cancel;
}

}  // namespace

MessageDialog::MessageDialog(wxWindow* parent, const wxString& message, const wxString& caption, long style,
                             const wxPoint& position)
    : wxMessageDialog(parent, message, caption, ToolkitStyle(style), position),
      m_style24(style),
      m_text(CStdString::FromWxString(message)),
      m_caption(CStdString::FromWxString(caption)) {}

unsigned int MessageDialog::NativeFlags(long style, bool hasOwner, bool rightToLeft) {
    return BoxStyleFlags(style, hasOwner, rightToLeft);
}

int MessageDialog::ShowModal() {
    // A box asked for by a worker (the engine's message boxes) is chosen and
    // shown by the GUI thread, the only one that may look at its windows.
    return RunOnGuiThread([this] { return ShowOnGuiThread(); });
}

int MessageDialog::ShowOnGuiThread() {
    if (wxTheApp && !wxTheApp->GetTopWindow()) wxTheApp->Yield(true);
    wxWindow* owner = GetParent();
    if (!owner && wxTheApp) owner = wxTheApp->GetTopWindow();
    const unsigned int flags = NativeFlags(m_style24, owner != nullptr, IsRightToLeftLanguage(GetCurrentLanguage()));
    return AnswerFor(MessageBoxA(nullptr, m_text.c_str(), m_caption.c_str(), flags));
}

int MessageDialog::AnswerFor(int systemAnswer) {
    switch (systemAnswer) {
        case IDOK:
            return 5100;
        case IDYES:
            return 5103;
        case IDNO:
            return 5104;
        default:
            return 5101;
    }
}
