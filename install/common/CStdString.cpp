/*
 * Implements the text type declared in CStdString.h on top of std::string, plus the two free
 * case-insensitive comparers used by it and by the sorted maps. Case folding and white space are
 * fixed to ASCII by the local helpers. Members that take a const char* pass it through IsText
 * first, so a null pointer or a resource identifier acts as an empty text or leaves the string
 * unchanged. Formatting retries vsnprintf with growing limits inside one stack buffer, and Replace
 * builds its result in a separate string and swaps it in.
 */
#include "CStdString.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "win32.h"

namespace {

// Case folding follows the classic locale whatever the C runtime's locale is:
// only A-Z and a-z change case, and white space is 0x09-0x0D and 0x20.
inline unsigned char LowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
inline unsigned char UpperByte(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
inline bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Pointer values below 0x10000 are resource identifiers, never texts.
inline bool IsText(const char* p) { return reinterpret_cast<uintptr_t>(p) >= 0x10000; }

// These are the limits FormatV tries in turn; the last one equals the stack buffer's size minus
// the terminator, so no attempt writes past the buffer.
const int kFormatSizes[] = {2048, 6144, 12288, 20480, 30720, 43008};

}  // namespace

// Walks both texts until the first lowered difference or the end of a; for example, "abc" against
// "ABD" stops at c and d and returns -1.
int ssicmp(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    unsigned char la, lb;
    do {
        la = LowerByte(*pa++);
        lb = LowerByte(*pb++);
    } while (la != 0 && la == lb);
    return static_cast<int>(static_cast<signed char>(la)) - static_cast<int>(static_cast<signed char>(lb));
}

// A null or negative-length side counts as empty. For example, "ab" (2) against "ABC" (3) matches
// for two bytes, and then the shorter a gives 1; "abc" against "abd" gives 1 at the third byte.
int ssicoll(const char* a, int lengthA, const char* b, int lengthB) {
    if (!a || lengthA < 0) lengthA = 0;
    if (!b || lengthB < 0) lengthB = 0;
    int n = std::min(lengthA, lengthB);
    for (int i = 0; i < n; ++i) {
        unsigned char la = LowerByte(static_cast<unsigned char>(a[i]));
        unsigned char lb = LowerByte(static_cast<unsigned char>(b[i]));
        if (la != lb) return la < lb ? 1 : -1;
    }
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? 1 : -1;
}

CStdString::CStdString(const char* text) {
    if (IsText(text)) assign(text);
}

CStdString& CStdString::operator=(const std::string& text) {
    std::string::operator=(text);
    return *this;
}

CStdString& CStdString::operator=(const char* text) {
    if (!IsText(text)) {
        clear();
    } else {
        // The text may point into our own characters.
        std::string copy(text);
        swap(copy);
    }
    return *this;
}

CStdString& CStdString::operator=(char c) {
    assign(1, c);
    return *this;
}

CStdString& CStdString::operator+=(const CStdString& text) {
    append(text);
    return *this;
}

CStdString& CStdString::operator+=(const std::string& text) {
    append(text);
    return *this;
}

// Copied first, like operator= above, so that a text pointing into this string's own characters is
// read before append changes them.
CStdString& CStdString::operator+=(const char* text) {
    if (IsText(text)) {
        std::string copy(text);
        append(copy);
    }
    return *this;
}

CStdString& CStdString::operator+=(char c) {
    push_back(c);
    return *this;
}

void CStdString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// For example, 3000 characters of output overflow the 2048 limit, so vsnprintf reports 3000 and
// the next limit, 6144, holds them. Output of 50000 characters overflows every limit and keeps
// only its first 43008 characters; an encoding error (a negative result) empties the text.
void CStdString::FormatV(const char* format, va_list args) {
    if (!format) {
        clear();
        return;
    }
    char buffer[43008 + 1];
    int written = -1;
    int size = 0;
    for (int attempt : kFormatSizes) {
        size = attempt;
        // A va_list is consumed by each formatting attempt; every retry
        // needs its own copy.
        va_list copy;
        va_copy(copy, args);
        written = std::vsnprintf(buffer, static_cast<size_t>(size) + 1, format, copy);
        va_end(copy);
        if (written < 0 || written <= size) break;
    }
    if (written < 0) {
        clear();
        return;
    }
    assign(buffer, static_cast<size_t>(std::min(written, size)));
}

CStdString CStdString::Left(int count) const {
    count = std::max(0, std::min(count, static_cast<int>(size())));
    return CStdString(substr(0, static_cast<size_t>(count)));
}

CStdString CStdString::Right(int count) const {
    int len = static_cast<int>(size());
    count = std::max(0, std::min(count, len));
    return CStdString(substr(static_cast<size_t>(len - count)));
}

// A first beyond the length gives an empty text, and so does a first equal to the length, through
// substr; substr also clamps a count that runs past the end.
CStdString CStdString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > static_cast<int>(size())) return CStdString();
    return CStdString(substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

// A first beyond the length makes the count negative, which Mid clamps to zero before returning
// empty.
CStdString CStdString::Mid(int first) const {
    if (first < 0) first = 0;
    return Mid(first, static_cast<int>(size()) - first);
}

// erase clamps count to the characters left after index, so Delete(2, 100) on "abcdef" leaves "ab"
// and returns 2; an index at or past the end changes nothing.
int CStdString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (index < static_cast<int>(size()) && count > 0) erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return static_cast<int>(size());
}

CStdString& CStdString::TrimLeft() {
    size_t i = 0;
    while (i < size() && IsSpaceByte((*this)[i])) ++i;
    erase(0, i);
    return *this;
}

CStdString& CStdString::TrimRight() {
    size_t n = size();
    while (n > 0 && IsSpaceByte((*this)[n - 1])) --n;
    resize(n);
    return *this;
}

CStdString& CStdString::TrimLeft(char c) {
    size_t i = 0;
    while (i < size() && (*this)[i] == c) ++i;
    erase(0, i);
    return *this;
}

CStdString& CStdString::TrimRight(char c) {
    size_t n = size();
    while (n > 0 && (*this)[n - 1] == c) --n;
    resize(n);
    return *this;
}

// The explicit NUL test is needed because strchr also finds the set's terminator, which would
// otherwise strip trailing NUL bytes; a NUL byte therefore stops the trimming.
CStdString& CStdString::TrimRight(const char* set) {
    if (!IsText(set)) return *this;
    size_t n = size();
    while (n > 0 && std::strchr(set, (*this)[n - 1]) && (*this)[n - 1] != '\0') --n;
    resize(n);
    return *this;
}

// Uses only the ASCII folding above; ToUpper and ToLower below use the given locale's ctype facet
// instead, so bytes from 0x80 up can change there.
CStdString& CStdString::MakeUpper() {
    for (char& c : *this) c = static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
    return *this;
}

CStdString& CStdString::MakeLower() {
    for (char& c : *this) c = static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
    return *this;
}

CStdString& CStdString::ToUpper(const std::locale& loc) {
    for (char& c : *this) c = std::toupper(c, loc);
    return *this;
}

CStdString& CStdString::ToLower(const std::locale& loc) {
    for (char& c : *this) c = std::tolower(c, loc);
    return *this;
}

// A start past the end gives -1; an empty sub is found at start itself, so Find("", 3) on a text
// of length 5 returns 3.
int CStdString::Find(const char* sub, int start) const {
    if (!IsText(sub)) sub = "";
    if (start < 0) start = 0;
    if (start > static_cast<int>(size())) return -1;
    size_t pos = find(sub, static_cast<size_t>(start));
    return pos == npos ? -1 : static_cast<int>(pos);
}

// A negative start searches from the end of the text; a start past the end behaves the same way
// through rfind.
int CStdString::ReverseFind(const char* sub, int start) const {
    if (!IsText(sub)) sub = "";
    size_t from = start < 0 ? npos : static_cast<size_t>(start);
    size_t pos = rfind(sub, from);
    return pos == npos ? -1 : static_cast<int>(pos);
}

// Matches never overlap, because the search resumes after each match: replacing "aa" in "aaa"
// makes one replacement, and replacing X with "--" in "aXbXc" gives "a--b--c" and returns 2. An
// empty sub changes nothing and returns 0.
int CStdString::Replace(const char* sub, const char* replacement) {
    if (!IsText(sub) || *sub == '\0') return 0;
    std::string from(sub);
    std::string to(IsText(replacement) ? replacement : "");
    // One pass into a new text: replacing in place would move the tail once
    // for each match.
    int count = 0;
    size_t done = 0;
    std::string out;
    for (size_t pos = find(from); pos != npos; pos = find(from, done)) {
        if (count == 0) out.reserve(size());
        out.append(*this, done, pos - done);
        out += to;
        done = pos + from.size();
        ++count;
    }
    if (count == 0) return 0;
    out.append(*this, done, npos);
    swap(out);
    return count;
}

int CStdString::Replace(char oldChar, char newChar) {
    int count = 0;
    for (char& c : *this) {
        if (c == oldChar) {
            c = newChar;
            ++count;
        }
    }
    return count;
}

int CStdString::CompareNoCase(const char* other) const { return ssicmp(c_str(), IsText(other) ? other : ""); }

// Uses this text's full size but the other's strlen, so NUL bytes inside this text take part in
// the comparison.
int CStdString::CollateNoCase(const char* other) const {
    if (!IsText(other)) other = "";
    return ssicoll(c_str(), static_cast<int>(size()), other, static_cast<int>(std::strlen(other)));
}

// Only zero is tested, so the reversed sign of ssicoll does not matter here.
bool CStdString::EqualsNoCase(const char* other) const { return CollateNoCase(other) == 0; }

// The default -1 leaves the length alone; the pointer stays valid only until the string is next
// modified.
char* CStdString::GetBuf(int minLength) {
    if (minLength > static_cast<int>(size())) resize(static_cast<size_t>(minLength), '\0');
    return &(*this)[0];
}

char* CStdString::GetBufferSetLength(int length) {
    resize(static_cast<size_t>(std::max(length, 0)), '\0');
    return &(*this)[0];
}

CStdString operator+(const CStdString& a, const CStdString& b) {
    CStdString r(a);
    r.append(b);
    return r;
}

CStdString operator+(const CStdString& a, const char* b) {
    CStdString r(a);
    r += b;
    return r;
}

// Goes through CStdString(const char*), so an a that is null or a resource identifier yields just
// b.
CStdString operator+(const char* a, const CStdString& b) {
    CStdString r(a);
    r.append(b);
    return r;
}

CStdString operator+(char a, const CStdString& b) {
    CStdString r(1, a);
    r.append(b);
    return r;
}

CStdString operator+(const CStdString& a, char b) {
    CStdString r(a);
    r.push_back(b);
    return r;
}

bool StdStringLessNoCase::operator()(const CStdString& a, const CStdString& b) const {
    return ssicoll(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size())) < 0;
}
