/*
 * Converts text between code-page bytes, UTF-16 and UTF-8, and upper-case folds names for
 * case-insensitive comparison. Every conversion uses the MultiByteToWideChar and
 * WideCharToMultiByte pair: one sizing call with a null buffer, then a filling call. UTF-8 to ANSI
 * and ANSI to UTF-8 both go through UTF-16. Pure-ASCII input skips the calls when the code page
 * keeps ASCII as it is. Folding upper-cases ASCII in place and sends any other name through
 * UTF-16, folding each unit.
 */
#include "text.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include <type_traits>

#include "winshim/nls.h"

namespace winshim::detail {

namespace {

// Most names and values are plain ASCII: they cross unchanged.
template <typename Char>
bool IsAscii(const Char* text, size_t length) {
    // Compares as unsigned so a byte such as 0xE9, negative as a signed char, still counts as
    // non-ASCII.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<std::make_unsigned_t<Char>>(text[i]) >= 0x80) return false;
    return true;
}

}  // namespace

std::u16string AnsiToUtf16(const char* text, size_t length, UINT codePage) {
    // Null or empty input gives an empty string before any conversion call is made.
    if (!text || length == 0) return std::u16string();
    // Each byte widens to the UTF-16 unit of the same value, so "abc" becomes u"abc" with no
    // conversion call.
    if (IsAscii(text, length) && AsciiUnchanged(codePage)) return std::u16string(text, text + length);
    int n = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    // A count of zero or less means the conversion failed, so an empty string comes back rather
    // than an exception.
    if (n <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), out.data(), n);
    return out;
}

std::string Utf16ToAnsi(const char16_t* text, size_t length, UINT codePage) {
    if (!text || length == 0) return std::string();
    // Narrowing each unit to one byte loses nothing, because every unit is below 0x80.
    if (IsAscii(text, length) && AsciiUnchanged(codePage)) return std::string(text, text + length);
    int n = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
    if (!text || length == 0) return std::string();
    // No code-page check is needed, because UTF-8 always encodes ASCII as the same single bytes.
    if (IsAscii(text, length)) return std::string(text, text + length);
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// UTF-8 is handled as code page CP_UTF8 on the ANSI path.
std::u16string Utf8ToUtf16(const std::string& text) { return AnsiToUtf16(text.data(), text.size(), CP_UTF8); }

std::string AnsiToUtf8(const std::string& text, UINT codePage) {
    // The ASCII case returns a copy of the input; otherwise a failed step yields an empty result.
    if (IsAscii(text.data(), text.size()) && AsciiUnchanged(codePage)) return text;
    std::u16string w = AnsiToUtf16(text.data(), text.size(), codePage);
    return Utf16ToUtf8(w.data(), w.size());
}

std::string Utf8ToAnsi(const std::string& text, UINT codePage) {
    if (IsAscii(text.data(), text.size()) && AsciiUnchanged(codePage)) return text;
    std::u16string w = Utf8ToUtf16(text);
    return Utf16ToAnsi(w.data(), w.size(), codePage);
}

std::string FoldName(const std::string& utf8) {
    std::string out;
    FoldAnsiNameInto(utf8, CP_UTF8, out);
    return out;
}

void FoldAnsiNameInto(std::string_view name, UINT codePage, std::string& out) {
    // Written in place: no allocation while the room out has will do.
    out.resize(name.size());
    // Upper-cases a-z by subtracting 32, so 'q' (0x71) becomes 'Q' (0x51). The loop stops at the
    // first byte of 0x80 or above, leaving out only partly written, but out is then replaced whole
    // below.
    bool ascii = true;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    // Only an all-ASCII name in a code page that keeps ASCII finishes here; out then holds the
    // fold, with name's length.
    if (ascii && AsciiUnchanged(codePage)) return;
    // The static locale is created once, on the first non-ASCII fold. If newlocale fails it stays
    // null, and the units are then left unfolded.
    static locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u16string w = AnsiToUtf16(name.data(), name.size(), codePage);
    for (char16_t& c : w) {
        // Windows folds each UTF-16 unit on its own; surrogates stay as they are.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        wint_t up = utf8Locale ? towupper_l(static_cast<wint_t>(c), utf8Locale) : static_cast<wint_t>(c);
        // An upper-case form above 0xFFFF does not fit one unit, so the unit is kept as it was.
        if (up <= 0xFFFF) c = static_cast<char16_t>(up);
    }
    // The result is UTF-8 whatever the input code page, so its length can differ from name's.
    out = Utf16ToUtf8(w.data(), w.size());
}

}  // namespace winshim::detail
