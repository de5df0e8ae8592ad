// The one place where our text crosses into the GUI toolkit's strings and
// back. Kept apart so that the library builds without the toolkit where no
// GUI is wanted.
#include <string>

#include <wx/string.h>

#include "CStdString.h"
#include "NlsFile.h"
#include "win32.h"

wxString CStdString::ToWxString() const {
    // The toolkit's strings are Unicode; our bytes are in the code page of the
    // language in use, which a Japanese text needs even on a Western machine.
    if (empty()) return wxString();
    const UINT codePage = NlsFile::GetCodePage();
    int n = MultiByteToWideChar(codePage, 0, data(), static_cast<int>(size()), nullptr, 0);
    if (n <= 0) return wxString();
    std::basic_string<WCHAR> wide(static_cast<size_t>(n), static_cast<WCHAR>(0));
    MultiByteToWideChar(codePage, 0, data(), static_cast<int>(size()), wide.data(), n);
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

CStdString CStdString::FromWxString(const wxString& text) {
    if (text.empty()) return CStdString();
    std::basic_string<WCHAR> wide;
    wide.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (c >= 0x10000) {
            wide.push_back(static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10)));
            wide.push_back(static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<WCHAR>(c));
        }
    }
    const UINT codePage = NlsFile::GetCodePage();
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return CStdString();
    CStdString out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}
