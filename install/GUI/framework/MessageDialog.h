// The message box of the framework: the toolkit's message dialog, shown as
// the system's message box with right-to-left reading for right-to-left
// languages. Answers 5100 (OK), 5103 (Yes), 5104 (No), 5101 (anything else).
#pragma once
#include <wx/msgdlg.h>

#include "CStdString.h"

class MessageDialog : public wxMessageDialog {
public:
    MessageDialog(wxWindow* parent, const wxString& message, const wxString& caption, long style,
                  const wxPoint& position);
    int ShowModal() override;
    // The system message-box flags for the toolkit's style bits.
    static unsigned int NativeFlags(long style, bool hasOwner, bool rightToLeft);
    // The dialog's answer for the system's (IDOK ...).
    static int AnswerFor(int systemAnswer);

private:
    int ShowOnGuiThread();

    long m_style24;
    CStdString m_text;
    CStdString m_caption;
};
