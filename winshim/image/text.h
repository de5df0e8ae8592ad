// Text conversions inside the layer: ANSI bytes of a code page, UTF-16 as
// Windows keeps text, and UTF-8 as the layer stores names.
#pragma once

#include <string>

#include "winshim/types.h"

namespace winshim::detail {

std::u16string AnsiToUtf16(const char* text, size_t length, UINT codePage);
std::string Utf16ToAnsi(const char16_t* text, size_t length, UINT codePage);
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::u16string Utf8ToUtf16(const std::string& text);

inline std::string AnsiToUtf8(const std::string& text, UINT codePage) {
    std::u16string w = AnsiToUtf16(text.data(), text.size(), codePage);
    return Utf16ToUtf8(w.data(), w.size());
}
inline std::string Utf8ToAnsi(const std::string& text, UINT codePage) {
    std::u16string w = Utf8ToUtf16(text);
    return Utf16ToAnsi(w.data(), w.size(), codePage);
}

// Upper-case fold of a UTF-8 name, for case-insensitive look-ups as Windows
// does them (names compare by their upper-case form).
std::string FoldName(const std::string& utf8);

}  // namespace winshim::detail
