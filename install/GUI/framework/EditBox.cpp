/*
 * An edit field that, when it has a mask, handles keystrokes itself: digits go only into '#'
 * positions and literals stay put. In IP mode each three-digit field is right-aligned and capped
 * at 255 when the caret leaves it. Without a mask, keys pass to the native control unless
 * digits-only mode refuses them. SetText and GetText convert between dotted addresses and the
 * zero-padded form that is shown.
 */
#include "EditBox.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include <wx/utils.h>

#include "StyleTranslation.h"

wxIMPLEMENT_CLASS(EditBox, wxTextCtrl);

wxBEGIN_EVENT_TABLE(EditBox, wxTextCtrl)
    EVT_CHAR(EditBox::OnChar)
wxEND_EVENT_TABLE()

namespace {

const char kIpMask[] = "###.###.###.###";
const char kBlankIp[] = "   .   .   .   ";
// The same bit as TE_READONLY in the element style table.
const long kReadOnly = 16;

bool IsMaskInput(char c) { return c == '#' || c == '7' || c == 'a' || c == 'N' || c == 'X' || c == 'C'; }

// Four integers separated by dots and nothing else (blanks before a number
// allowed, as the number reader skips them).
bool ReadFourNumbers(const CStdString& text, int out[4]) {
    std::vector<CStdString> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == CStdString::npos ? CStdString::npos : dot - start));
        if (dot == CStdString::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 4) return false;
    for (int i = 0; i < 4; ++i) {
        CStdString p = parts[i];
        p.TrimLeft();
        // More than nine digits is refused, which keeps atoi within int range.
        if (p.empty() || p.find_first_not_of("0123456789") != CStdString::npos || p.size() > 9) return false;
        out[i] = std::atoi(p.c_str());
    }
    return true;
}

}  // namespace

EditBox::EditBox(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& position, const wxSize& size,
                 long style, const CStdString& mask, int maxLength)
    : wxTextCtrl(parent, id, value, position, size, TranslateControlStyle(7, style), wxDefaultValidator, "text"),
      m_mask(mask),
      m_style(style) {
    if (m_mask.EqualsNoCase("IPADDRESS")) m_mask = kIpMask;
    m_ipMode = m_mask.EqualsNoCase(kIpMask);
    if (!m_mask.empty()) {
        m_template = m_mask;
        // The template is the mask with its input characters blanked, so the IP mask shows as
        // blanks and three dots.
        for (char& c : m_template)
            if (IsMaskInput(c)) c = ' ';
        Show(m_template, false);
        SetMaxLength(static_cast<unsigned long>(m_mask.size()));
    }
    m_digitsOnly = (style & 1) != 0;
    // This later call sets the final limit: maxLength, or 255 when it is not positive.
    SetMaxLength(static_cast<unsigned long>(maxLength > 0 ? maxLength : 255));
}

CStdString EditBox::Shown() const { return CStdString::FromWxString(GetValue()); }

void EditBox::Show(const CStdString& text, bool notify) {
    if (notify) SetValue(text.ToWxString());
    else ChangeValue(text.ToWxString());
}

void EditBox::SetText(const CStdString& text) {
    if (text.EqualsNoCase(kBlankIp) || text.EqualsNoCase("Blank_IP")) {
        Show(kBlankIp, true);
        return;
    }
    if (m_ipMode) {
        int n[4];
        // A text that is no address leaves the box blank, ready for typing.
        if (!ReadFourNumbers(text, n)) {
            Show(kBlankIp, true);
            return;
        }
        CStdString shown;
        shown.Format("%03d.%03d.%03d.%03d", n[0], n[1], n[2], n[3]);
        Show(shown, true);
        return;
    }
    Show(text, true);
    SetInsertionPointEnd();
}

CStdString EditBox::GetText() {
    const CStdString shown = Shown();
    if (m_ipMode) return shown;
    int n[4];
    if (!shown.empty() && ReadFourNumbers(shown, n)) {
        CStdString out;
        out.Format("%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
        return out;
    }
    return shown;
}

void EditBox::SetMaxLength(unsigned long length) {
    m_maxLength = static_cast<int>(length);
    wxTextCtrl::SetMaxLength(length);
}

bool EditBox::Enable(bool enable) {
    // Returns false and changes nothing when the look already matches.
    if (enable == m_enabledLook) return false;
    if (enable) {
        SetForegroundColour(*wxBLACK);
        SetBackgroundColour(*wxWHITE);
    } else {
        SetForegroundColour(wxColour(128, 128, 128));
        SetBackgroundColour(wxColour(212, 208, 200));
    }
    // A box styled read-only stays uneditable when enabled.
    if (!(m_style & kReadOnly)) SetEditable(enable);
    m_enabledLook = enable;
    Refresh();
    return true;
}

bool EditBox::TemplateBlank(long position) const {
    // Positions past the template's end count as blank.
    return position < 0 || position >= static_cast<long>(m_template.size()) || m_template[position] == ' ';
}

void EditBox::ReplaceAt(long position, char c) {
    CStdString text = Shown();
    if (position < 0 || position >= static_cast<long>(text.size())) return;
    text[position] = c;
    Show(text, true);
}

void EditBox::TidyIpField(long position) {
    // c is the index of the field's last digit: a caret from 0 to 3 means the first field (0 to
    // 2), from 4 to 7 the second, and so on.
    const long c = position <= 3 ? 2 : position <= 7 ? 6 : position <= 11 ? 10 : 14;
    CStdString text = Shown();
    if (static_cast<long>(text.size()) <= c) return;
    CStdString field = text.substr(c - 2, 3);
    if (field.find(' ') == CStdString::npos) {
        // Example: "300" becomes "255", and "7  " becomes "  7".
        if (std::atoi(field.c_str()) >= 256) field = "255";
    } else {
        CStdString digits;
        for (char ch : field)
            if (ch != ' ') digits += ch;
        field = CStdString(3 - digits.size(), ' ') + digits;
    }
    text.replace(c - 2, 3, field);
    // The caret is saved and restored around the rewrite so the typing position survives it.
    const long caret = GetInsertionPoint();
    Show(text, true);
    SetInsertionPoint(caret);
}

bool EditBox::HandleKey(int k) {
    if (!m_enabledLook) return true;
    if (m_mask.empty()) {
        if (m_digitsOnly && k >= 32 && k <= 126 && !std::isdigit(k)) {
            wxBell();
            return true;
        }
        return false;
    }
    const long p = GetInsertionPoint();
    const long n = static_cast<long>(m_mask.size());
    // At or past the mask's end only Left, or Backspace over an input position, goes to the native
    // control.
    if (p >= n) {
        if (k == WXK_LEFT) return false;
        if (k == WXK_BACK && TemplateBlank(p - 1)) return false;
        return true;
    }
    if (k == WXK_RIGHT) {
        if (m_ipMode && (p == 3 || p == 7 || p == 11)) TidyIpField(p);
        return false;
    }
    if (k == WXK_LEFT) {
        if (m_ipMode && (p == 4 || p == 8 || p == 12)) {
            TidyIpField(p);
            SetInsertionPoint(p);
        }
        return false;
    }
    if (k == WXK_BACK) {
        if (p > 0) {
            // Backspace and Delete only blank input positions and are swallowed, so the native
            // control never shifts the mask's literals.
            if (TemplateBlank(p - 1)) ReplaceAt(p - 1, ' ');
            SetInsertionPoint(p - 1);
        }
        return true;
    }
    if (k == WXK_DELETE) {
        if (TemplateBlank(p)) ReplaceAt(p, ' ');
        SetInsertionPoint(p);
        return true;
    }
    if (k >= '0' && k <= '9' && m_mask[p] == '#') {
        ReplaceAt(p, static_cast<char>(k));
        long e = p;
        while (!TemplateBlank(e + 1)) ++e;
        if (e + 1 < n && m_mask[e + 1] == ' ') ++e;
        // The field is tidied when the caret leaves it over a literal or at the mask's last
        // position.
        if (m_ipMode && (e > p || e + 1 == static_cast<long>(m_template.size()))) TidyIpField(p);
        SetInsertionPoint(e > p ? e + 1 : p + 1);
        return true;
    }
    // Other keys, digits on positions that are not '#' among them, are swallowed.
    return true;
}

void EditBox::OnChar(wxKeyEvent& event) {
    // Skip hands the keys that HandleKey lets through to the native control.
    if (!HandleKey(event.GetKeyCode())) event.Skip();
}
