// The framework's edit field: an optional input mask (IP addresses among
// them), a digits-only mode and its own look when disabled.
#pragma once
#include <wx/textctrl.h>

#include "CStdString.h"

class EditBox : public wxTextCtrl {
public:
    EditBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position, const wxSize& size,
            long style, const CStdString& mask, int maxLength);

    bool Enable(bool enable = true) override;
    void SetMaxLength(unsigned long length) override;
    // The native length limit last set.
    int GetMaxLength() const { return m_maxLength; }
    virtual void SetText(const CStdString& text);
    virtual CStdString GetText();

    // One key through the mask rules; true when the key is swallowed.
    bool HandleKey(int keyCode);
    bool IsIpMode() const { return m_ipMode; }
    bool HasEnabledLook() const { return m_enabledLook; }
    CStdString GetMask() const { return m_mask; }

private:
    void OnChar(wxKeyEvent& event);
    void Show(const CStdString& text, bool notify);
    CStdString Shown() const;
    void ReplaceAt(long position, char c);
    void TidyIpField(long position);
    bool TemplateBlank(long position) const;

    CStdString m_mask;
    CStdString m_template;
    bool m_ipMode = false;
    bool m_digitsOnly = false;
    bool m_enabledLook = true;
    long m_style;
    int m_maxLength = 0;

    wxDECLARE_CLASS(EditBox);
    wxDECLARE_EVENT_TABLE();
};
