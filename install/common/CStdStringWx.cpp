// The one place where our text crosses into the GUI toolkit's strings. Kept
// apart so that the library builds without the toolkit where no GUI is wanted.
#include <string>

#include <wx/string.h>

#include "CStdString.h"
#include "win32.h"

wxString CStdString::ToWxString() const {
    // The toolkit's strings are Unicode; our bytes are in the ANSI code page.
    if (empty()) return wxString();
    int n = MultiByteToWideChar(CP_ACP, 0, data(), static_cast<int>(size()), nullptr, 0);
    if (n <= 0) return wxString();
    std::basic_string<WCHAR> wide(static_cast<size_t>(n), static_cast<WCHAR>(0));
    MultiByteToWideChar(CP_ACP, 0, data(), static_cast<int>(size()), wide.data(), n);
    wxString out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        out.Append(wxUniChar(static_cast<wxUint32>(c)));
    }
    return out;
}
