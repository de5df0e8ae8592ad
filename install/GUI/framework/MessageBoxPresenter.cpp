/*
 * Turns message-box requests made with Win32 flag words into wxGenericMessageDialog boxes, and
 * turns their answers back into Win32 result codes. InstallMessageBoxPresenter registers
 * PresentOnGuiThread with winshim, and RemoveMessageBoxPresenter clears it. Each request runs
 * Present on the GUI thread. Present builds the box with MakeMessageBoxDialog, shows it modally,
 * maps the button pressed with MessageBoxAnswer, and deletes the box. The three-button sets reuse
 * the Yes/No/Cancel buttons with new labels, and MessageBoxAnswer decodes them by the same
 * positions.
 */
#include "MessageBoxPresenter.h"

#include <memory>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include "CStdString.h"
#include "GuiThread.h"
#include "win32.h"
#include "winshim/user32/presenter.h"

namespace {

// The box makes its window only when it is shown: a right-to-left layout is
// set once that window exists, before its contents are laid out.
class MessageBoxDialog : public wxGenericMessageDialog {
public:
    MessageBoxDialog(wxWindow* parent, const wxString& text, const wxString& caption, long style, bool rightToLeft)
        : wxGenericMessageDialog(parent, text, caption, style), m_rightToLeft(rightToLeft) {}

protected:
    void AddMessageDialogDetails(wxSizer*) override {
        if (m_rightToLeft) SetLayoutDirection(wxLayout_RightToLeft);
    }

private:
    bool m_rightToLeft;
};

int Present(const std::string& text, const std::string& caption, unsigned int type) {
    // The unique_ptr deletes the box after ShowModal returns.
    std::unique_ptr<wxGenericMessageDialog> dialog(MakeMessageBoxDialog(text, caption, type));
    return MessageBoxAnswer(dialog->ShowModal(), type);
}

int PresentOnGuiThread(const std::string& text, const std::string& caption, UINT type) {
    // Without an application object, 0 is returned and nothing is shown.
    if (!wxTheApp) return 0;
    // A worker's box is shown by the GUI thread; the worker waits for it.
    return RunOnGuiThread([&] { return Present(text, caption, type); });
}

}  // namespace

wxGenericMessageDialog* MakeMessageBoxDialog(const std::string& text, const std::string& caption, unsigned int type) {
    long style = 0;
    const unsigned int set = type & MB_TYPEMASK;
    // For a second default button, OK/Cancel makes Cancel the default and the Yes/No sets make No
    // the default. For example, MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 makes the No button, labelled
    // Retry, the default.
    const bool secondDefault = (type & MB_DEFMASK) == MB_DEFBUTTON2;
    switch (set) {
        case MB_OKCANCEL:
            style = wxOK | wxCANCEL | (secondDefault ? wxCANCEL_DEFAULT : 0);
            break;
        case MB_YESNO:
            style = wxYES_NO | (secondDefault ? wxNO_DEFAULT : 0);
            break;
        case MB_YESNOCANCEL:
        case MB_ABORTRETRYIGNORE:
        case MB_CANCELTRYCONTINUE:
            style = wxYES_NO | wxCANCEL | (secondDefault ? wxNO_DEFAULT : 0);
            break;
        // Retry/Cancel reuses the OK and Cancel buttons relabelled, and ignores a second default
        // button.
        case MB_RETRYCANCEL:
            style = wxOK | wxCANCEL;
            break;
        // MB_OK and any unrecognised set get a single OK button.
        default:
            style = wxOK;
            break;
    }
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            style |= wxICON_ERROR;
            break;
        case MB_ICONQUESTION:
            style |= wxICON_QUESTION;
            break;
        case MB_ICONEXCLAMATION:
            style |= wxICON_WARNING;
            break;
        case MB_ICONASTERISK:
            style |= wxICON_INFORMATION;
            break;
        default:
            // A box without an icon gets the toolkit's own choice.
            break;
    }
    if (type & MB_TOPMOST) style |= wxSTAY_ON_TOP;
    // The box is owned by the top window if there is one, and has no parent otherwise.
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxGenericMessageDialog* dialog = new MessageBoxDialog(parent, CStdString(text).ToWxString(),
                                                          CStdString(caption).ToWxString(), style,
                                                          (type & MB_RTLREADING) != 0);
    if (set == MB_ABORTRETRYIGNORE) dialog->SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    if (set == MB_CANCELTRYCONTINUE) dialog->SetYesNoCancelLabels("Cancel", "&Try Again", "&Continue");
    if (set == MB_RETRYCANCEL) dialog->SetOKCancelLabels("&Retry", "Cancel");
    return dialog;
}

// The answer is decoded by button position: the Yes, No and Cancel buttons stand for the first,
// second and third labels. For example, for MB_ABORTRETRYIGNORE, wxID_NO gives IDRETRY, and any
// other non-Yes answer gives IDIGNORE.
int MessageBoxAnswer(int toolkitAnswer, unsigned int type) {
    const unsigned int set = type & MB_TYPEMASK;
    switch (set) {
        case MB_YESNO:
            return toolkitAnswer == wxID_YES ? IDYES : IDNO;
        case MB_YESNOCANCEL:
            return toolkitAnswer == wxID_YES ? IDYES : toolkitAnswer == wxID_NO ? IDNO : IDCANCEL;
        case MB_ABORTRETRYIGNORE:
            return toolkitAnswer == wxID_YES ? IDABORT : toolkitAnswer == wxID_NO ? IDRETRY : IDIGNORE;
        case MB_CANCELTRYCONTINUE:
            return toolkitAnswer == wxID_NO ? IDTRYAGAIN : toolkitAnswer == wxID_CANCEL ? IDCONTINUE : IDCANCEL;
        case MB_RETRYCANCEL:
            return toolkitAnswer == wxID_OK ? IDRETRY : IDCANCEL;
        case MB_OKCANCEL:
            return toolkitAnswer == wxID_OK ? IDOK : IDCANCEL;
        // MB_OK and unknown sets always answer IDOK.
        default:
            return IDOK;
    }
}

void InstallMessageBoxPresenter() { winshim::SetMessageBoxPresenter(PresentOnGuiThread); }

void RemoveMessageBoxPresenter() { winshim::SetMessageBoxPresenter(nullptr); }
