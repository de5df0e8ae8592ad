// Text conversions inside the layer: ANSI bytes of a code page, UTF-16 as
// Windows keeps text, and UTF-8 as the layer stores names.
#pragma once

#include <string>
#include <string_view>

#include "winshim/types.h"

namespace winshim::detail {

// True when the code page (CP_ACP and the like resolved) gives every byte
// below 0x80 the character of the same value, and back.
bool AsciiUnchanged(UINT codePage);

std::u16string AnsiToUtf16(const char* text, size_t length, UINT codePage);
std::string Utf16ToAnsi(const char16_t* text, size_t length, UINT codePage);
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::u16string Utf8ToUtf16(const std::string& text);

std::string AnsiToUtf8(const std::string& text, UINT codePage);
std::string Utf8ToAnsi(const std::string& text, UINT codePage);

// Upper-case fold of a UTF-8 name, for case-insensitive look-ups as Windows
// does them (names compare by their upper-case form).
std::string FoldName(const std::string& utf8);
// The same of a name in a code page (CP_UTF8 for the stored form), into
// out, whose room is used again: no allocation for a name that fits what out
// held before.
void FoldAnsiNameInto(std::string_view name, UINT codePage, std::string& out);

}  // namespace winshim::detail
