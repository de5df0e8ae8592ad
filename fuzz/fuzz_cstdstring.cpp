// The text type: the input is three texts separated by NUL bytes (a text, a
// part of it to look for and its replacement), put through the operations.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CStdString.h"

namespace {

// Matches as Replace counts them: left to right, never overlapping.
int CountMatches(const std::string& text, const std::string& part) {
    if (part.empty()) return 0;
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find('\0');
    const size_t b = a == std::string::npos ? std::string::npos : input.find('\0', a + 1);
    const std::string text = input.substr(0, a);
    const std::string part = a == std::string::npos ? "" : input.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    std::string replacement = b == std::string::npos ? "" : input.substr(b + 1);
    replacement = replacement.substr(0, replacement.find('\0'));
    const int number = size ? static_cast<int>(static_cast<int8_t>(data[size - 1])) : 0;

    CStdString s(text);
    const int expected = CountMatches(text, part);
    if (s.Replace(part.c_str(), replacement.c_str()) != expected) std::abort();
    if (!part.empty() && s.size() != text.size() + expected * (replacement.size() - part.size())) std::abort();
    s = text;
    s.Find(part.c_str(), number);
    s.ReverseFind(part.c_str(), number);
    s.Left(number);
    s.Right(number);
    s.Mid(number, number / 2);
    s.Mid(number);
    s.Delete(number, number);
    s.CompareNoCase(part.c_str());
    s.CollateNoCase(part.c_str());
    s.EqualsNoCase(part.c_str());
    CStdString t(text);
    t.TrimLeft().TrimRight().MakeUpper().MakeLower();
    t.TrimRight(part.c_str());
    t.Replace(text.empty() ? 'a' : text[0], 'b');
    CStdString formatted;
    formatted.Format("%s|%d|%.3s", text.c_str(), number, part.c_str());
    return 0;
}
