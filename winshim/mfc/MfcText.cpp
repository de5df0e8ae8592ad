/*
 * Moves text between the program's byte strings, in the resources' code page, and the toolkit's
 * wxString, going through UTF-16 in both directions, and implements CString's helpers. The code
 * page comes from the installed resources, or CP_ACP when none are installed. LoadString uses the
 * same conversion, so strings stored as UTF-8 reach the program as code-page bytes.
 */
#include "MfcText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include <wx/string.h>
#include <wx/strconv.h>

#include "MfcResources.h"

namespace mfc {

namespace {

UINT TextCodePage() {
    // Read on each conversion, so installing resources later changes every conversion made after
    // that.
    const ResourceData* resources = Resources();
    return resources ? resources->codePage : CP_ACP;
}

std::u16string Utf16(const wxString& text) {
    // A failed conversion gives a null buffer and so an empty result; the byte length is halved to
    // get UTF-16 units.
    const wxCharBuffer bytes = wxMBConvUTF16().cWC2MB(text.wc_str());
    if (!bytes.data()) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.length() / 2);
}

wxString FromUtf16(const std::u16string& text) {
    if (text.empty()) return wxString();
    return wxString(reinterpret_cast<const char*>(text.data()), wxMBConvUTF16(), text.size() * 2);
}

std::string Narrow(const std::u16string& wide, UINT codePage) {
    if (wide.empty()) return std::string();
    // Two passes: the first call, with no buffer, gives the byte count, and the second fills a
    // string of exactly that size. A count of zero or less gives an empty string.
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::u16string Widen(const std::string& text, UINT codePage) {
    if (text.empty()) return std::u16string();
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace

wxString ToWx(const std::string& text) { return FromUtf16(Widen(text, TextCodePage())); }

std::string FromWx(const wxString& text) { return Narrow(Utf16(text), TextCodePage()); }

std::string FromUtf8(const char* text) {
    if (!text) return std::string();
    return Narrow(Utf16(wxString::FromUTF8(text)), TextCodePage());
}

}  // namespace mfc

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf uses up its va_list, so the length pass works on a copy and the formatting pass on
    // the original. A formatting error empties the string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        clear();
        return;
    }
    // The extra byte holds the terminator, which assign leaves out by taking only n bytes.
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    assign(buffer.data(), static_cast<size_t>(n));
}

BOOL CString::LoadString(UINT id) {
    const mfc::ResourceData* resources = mfc::Resources();
    if (!resources) return FALSE;
    auto it = resources->strings.find(id);
    if (it == resources->strings.end()) return FALSE;
    assign(mfc::FromUtf8(it->second));
    return TRUE;
}

int CString::Find(const char* text, int start) const {
    // A start past the end gives -1; a start equal to the length is allowed and matches only an
    // empty text.
    if (start < 0 || static_cast<size_t>(start) > size()) return -1;
    const size_t at = find(text ? text : "", static_cast<size_t>(start));
    return at == npos ? -1 : static_cast<int>(at);
}

// A negative n gives an empty string, and substr clamps a large n to the length.
CString CString::Left(int n) const { return CString(substr(0, n < 0 ? 0 : static_cast<size_t>(n))); }

CString CString::Mid(int start) const {
    // A start at or past the end gives an empty string instead of reaching substr.
    return start < 0 || static_cast<size_t>(start) >= size() ? CString() : CString(substr(static_cast<size_t>(start)));
}

void CString::Replace(const char* from, const char* to) {
    const std::string f = from ? from : "", t = to ? to : "";
    // An empty search text changes nothing. Each next search starts after the inserted text, so
    // Replace("a", "aa") on "aa" gives "aaaa" and ends.
    if (f.empty()) return;
    for (size_t at = find(f); at != npos; at = find(f, at + t.size())) replace(at, f.size(), t);
}
