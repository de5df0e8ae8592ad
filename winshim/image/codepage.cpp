// Text conversion between the ANSI and OEM code pages of the machine and
// UTF-16. Every code page but UTF-8 is a table of what each byte (and, on the
// double-byte pages, each lead and trail byte pair) means, built on first use
// from glibc's iconv, so that the Windows rules for invalid input, default
// characters and incomplete pairs are applied here, the same for every page.
// Code page 1252 has its own table: glibc refuses the five bytes that it
// leaves unassigned, which Windows maps to the C1 control characters of the
// same value.
#include <iconv.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "text.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/nls.h"

namespace {

const WCHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

struct LeadRange {
    BYTE first, last;
};

struct CodePageInfo {
    UINT id;
    const char* iconvName;  // null: the page's own table
    LeadRange leads[2];     // empty ranges ({0, 0}) on single-byte pages
    // What a byte sequence without a meaning becomes.
    WCHAR unicodeDefault;
};

const CodePageInfo kCodePages[] = {
    {437, "CP437", {}, u'?'},
    {850, "CP850", {}, u'?'},
    {874, "WINDOWS-874", {}, u'?'},
    {932, "WINDOWS-31J", {{0x81, 0x9F}, {0xE0, 0xFC}}, 0x30FB},
    {936, "WINDOWS-936", {{0x81, 0xFE}, {}}, u'?'},
    {949, "CP949", {{0x81, 0xFE}, {}}, u'?'},
    {950, "CP950", {{0x81, 0xFE}, {}}, u'?'},
    {1250, "CP1250", {}, u'?'},
    {1251, "CP1251", {}, u'?'},
    {1252, nullptr, {}, u'?'},
    {1253, "CP1253", {}, u'?'},
    {1254, "CP1254", {}, u'?'},
    {1255, "CP1255", {}, u'?'},
    {1256, "CP1256", {}, u'?'},
    {1257, "CP1257", {}, u'?'},
    {1258, "CP1258", {}, u'?'},
};
constexpr size_t kCodePageCount = sizeof kCodePages / sizeof kCodePages[0];

// No code page maps anything to U+FFFF.
constexpr WCHAR kUnmapped = 0xFFFF;

bool IsLead(const CodePageInfo& info, BYTE b) {
    for (const LeadRange& r : info.leads)
        if (r.first != 0 && b >= r.first && b <= r.last) return true;
    return false;
}

bool IsDoubleByte(const CodePageInfo& info) { return info.leads[0].first != 0; }

struct CodePageTable {
    const CodePageInfo* info = nullptr;
    std::array<WCHAR, 256> single{};
    std::vector<WCHAR> pairs;       // lead << 8 | trail; empty on single-byte pages
    std::array<bool, 256> trail{};  // bytes that complete a pair after some lead
    // The byte (below 0x100) or the pair (lead << 8 | trail) for a character.
    std::unordered_map<WCHAR, uint16_t> reverse;
    // Every byte below 0x80 is the character of the same value, both ways.
    bool asciiSame = false;
};

// One sequence through iconv: the character, or false when the page gives
// it no single UTF-16 unit.
bool ConvertOne(iconv_t cd, const BYTE* bytes, size_t n, WCHAR& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(const_cast<BYTE*>(bytes));
    size_t inLeft = n;
    unsigned char buf[8];
    char* outPtr = reinterpret_cast<char*>(buf);
    size_t outLeft = sizeof buf;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    // 1258 holds a base letter back in case a combining mark follows.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    if (inLeft != 0 || sizeof buf - outLeft != 2) return false;
    out = static_cast<WCHAR>(buf[0] | (buf[1] << 8));
    return true;
}

void AddReverse(CodePageTable& t, WCHAR w, uint16_t code) {
    if (w != kUnmapped) t.reverse.emplace(w, code);  // the first code wins
}

std::unique_ptr<CodePageTable> BuildTable(const CodePageInfo& info) {
    auto t = std::make_unique<CodePageTable>();
    t->info = &info;
    t->single.fill(kUnmapped);
    if (!info.iconvName) {
        for (int b = 0; b < 256; ++b)
            t->single[b] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<WCHAR>(b);
    } else {
        iconv_t cd = iconv_open("UTF-16LE", info.iconvName);
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
        for (int b = 0; b < 256; ++b) {
            BYTE byte = static_cast<BYTE>(b);
            if (!IsLead(info, byte)) ConvertOne(cd, &byte, 1, t->single[b]);
        }
        if (IsDoubleByte(info)) {
            t->pairs.assign(0x10000, kUnmapped);
            for (int lead = 0; lead < 256; ++lead) {
                if (!IsLead(info, static_cast<BYTE>(lead))) continue;
                for (int trail = 0; trail < 256; ++trail) {
                    const BYTE pair[2] = {static_cast<BYTE>(lead), static_cast<BYTE>(trail)};
                    WCHAR& w = t->pairs[static_cast<size_t>(lead << 8 | trail)];
                    if (ConvertOne(cd, pair, 2, w)) t->trail[trail] = true;
                }
            }
        } else {
            // Windows gives the unassigned bytes of 0x80-0x9F the C1 controls
            // of the same value, as in 1252.
            for (int b = 0x80; b < 0xA0; ++b)
                if (t->single[b] == kUnmapped) t->single[b] = static_cast<WCHAR>(b);
        }
        iconv_close(cd);
    }
    for (int b = 0; b < 256; ++b) AddReverse(*t, t->single[b], static_cast<uint16_t>(b));
    // A character with several codes gets the first; on 932 the NEC-selected
    // IBM extensions (leads 0xED and 0xEE) come last, as Windows writes the
    // IBM codes for them.
    for (int pass = 0; pass < 2 && !t->pairs.empty(); ++pass)
        for (int code = 0x100; code < 0x10000; ++code) {
            int lead = code >> 8;
            bool deferred = info.id == 932 && (lead == 0xED || lead == 0xEE);
            if (deferred == (pass == 1)) AddReverse(*t, t->pairs[static_cast<size_t>(code)], static_cast<uint16_t>(code));
        }
    t->asciiSame = true;
    for (WCHAR c = 0; c < 0x80 && t->asciiSame; ++c) {
        auto back = t->reverse.find(c);
        t->asciiSame = t->single[c] == c && !IsLead(info, static_cast<BYTE>(c)) && back != t->reverse.end() &&
                       back->second == c;
    }
    return t;
}

const CodePageInfo* FindCodePage(UINT cp) {
    for (const CodePageInfo& info : kCodePages)
        if (info.id == cp) return &info;
    return nullptr;
}

// The table of a supported code page; null for any other page, or when the
// system's iconv lacks the page.
const CodePageTable* FindTable(UINT cp) {
    static std::once_flag once[kCodePageCount];
    static std::unique_ptr<CodePageTable> tables[kCodePageCount];
    static std::atomic<bool> built[kCodePageCount];
    for (size_t i = 0; i < kCodePageCount; ++i) {
        if (kCodePages[i].id != cp) continue;
        if (!built[i].load(std::memory_order_acquire)) {
            std::call_once(once[i], [i] { tables[i] = BuildTable(kCodePages[i]); });
            built[i].store(true, std::memory_order_release);
        }
        return tables[i].get();
    }
    return nullptr;
}

UINT ResolveCodePage(UINT cp) {
    if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
    if (cp == CP_OEMCP) return winshim::Machine().oemCodePage;
    return cp;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Bytes to UTF-16 with a table. A byte or pair without a meaning, and a lead
// byte that nothing completes (at the end, or before a byte that cannot
// follow a lead), become the page's default character, or fail the whole
// call when strict.
bool DecodeWithTable(const CodePageTable& t, const BYTE* s, size_t n, bool strict, std::u16string& out) {
    const CodePageInfo& info = *t.info;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        WCHAR w;
        if (!t.pairs.empty() && IsLead(info, s[i])) {
            bool paired = i + 1 < n && t.trail[s[i + 1]];
            w = paired ? t.pairs[static_cast<size_t>(s[i] << 8 | s[i + 1])] : kUnmapped;
            i += paired ? 2 : 1;
        } else {
            w = t.single[s[i]];
            ++i;
        }
        if (w == kUnmapped) {
            if (strict) return false;
            w = info.unicodeDefault;
        }
        out.push_back(w);
    }
    return true;
}

// UTF-16 to bytes with a table; a character without a code becomes the
// default character (one byte, or a pair on a double-byte page).
// Windows writes a character that a page lacks as a near one where there is
// an obvious one (best fit): Latin letters without their marks, full-width
// forms as ASCII. 0 where there is none.
char BestFit(char32_t c) {
    static const char kLatinExtendedA[] =
        "AaAaAaCcCcCcCcDd"
        "DdEeEeEeEeEeGgGg"
        "GgGgHhHhIiIiIiIi"
        "Ii\0\0JjKkkLlLlLlL"
        "lLlNnNnNnnNnOoOo"
        "OoOoRrRrRrSsSsSs"
        "SsTtTtTtUuUuUuUu"
        "UuUuWwYyYZzZzZzs";
    if (c >= 0x100 && c <= 0x17F) return kLatinExtendedA[c - 0x100];
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFF01 + 0x21);
    return 0;
}

void EncodeWithTable(const CodePageTable& t, const WCHAR* w, size_t n, const std::string& defaultChar, bool bestFit,
                     std::string& out, bool& usedDefault) {
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Each UTF-16 unit stands alone: a surrogate pair gets two default characters.
        WCHAR c = w[i];
        if (c < 0x80 && t.asciiSame) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        auto it = t.reverse.find(c);
        if (it != t.reverse.end()) {
            if (it->second > 0xFF) out.push_back(static_cast<char>(it->second >> 8));
            out.push_back(static_cast<char>(it->second & 0xFF));
            continue;
        }
        char near = bestFit ? BestFit(c) : 0;
        if (near) {
            out.push_back(near);
        } else {
            out += defaultChar;
            usedDefault = true;
        }
    }
}

// Decodes UTF-8 into UTF-16 units. An invalid sequence becomes one U+FFFD
// for its longest start that could still have been valid (so a cut-short
// character is one replacement, not one per byte), or fails the whole call
// when strict.
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        size_t k = 1;
        for (; len && k < len && i + k < n; ++k) {
            unsigned char b = s[i + k];
            unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!len || k < len) {
            if (strict) return false;
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD, or fails the whole
// call when strict.
bool EncodeUtf8(const WCHAR* w, size_t n, bool strict, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        char32_t c = w[i];
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(w[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict) return false;
            c = 0xFFFD;
        }
        AppendUtf8(c, out);
    }
    return true;
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Copies a converted result into the caller's buffer with the Windows rules:
// a zero-sized buffer asks for the size; a too small one fails.
template <typename Ch, typename Str>
int Deliver(const Str& result, Ch* buffer, int capacity) {
    if (result.empty()) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    int needed = static_cast<int>(result.size());
    if (capacity == 0) return needed;
    if (capacity < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (int i = 0; i < needed; ++i) buffer[i] = static_cast<Ch>(result[static_cast<size_t>(i)]);
    return needed;
}

}  // namespace

namespace winshim::detail {

bool AsciiUnchanged(UINT codePage) {
    const UINT cp = ResolveCodePage(codePage);
    if (cp == CP_UTF8) return true;
    // Asked for nearly every name and text that crosses the layer, almost
    // always of one page: the last answer is kept (the page shifted left,
    // the answer in the lowest bit; 0 for none).
    static std::atomic<uint64_t> last{0};
    const uint64_t known = last.load(std::memory_order_relaxed);
    if (known != 0 && (known >> 1) == cp) return (known & 1) != 0;
    const CodePageTable* table = FindTable(cp);
    const bool same = table && table->asciiSame;
    last.store(static_cast<uint64_t>(cp) << 1 | (same ? 1 : 0), std::memory_order_relaxed);
    return same;
}

}  // namespace winshim::detail

extern "C" UINT WINAPI GetACP(void) { return winshim::Machine().ansiCodePage; }

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    UINT cp = ResolveCodePage(CodePage);
    if (cp == CP_UTF8) return FALSE;
    const CodePageInfo* info = FindCodePage(cp);
    if (!info) return Fail(ERROR_INVALID_PARAMETER);
    return IsLead(*info, TestChar) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

// The symbolic pages (CP_ACP, CP_OEMCP ...) are not pages of their own.
extern "C" BOOL WINAPI IsValidCodePage(UINT CodePage) {
    if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_THREAD_ACP) return FALSE;
    if (CodePage == CP_UTF8) return TRUE;
    return FindTable(CodePage) != nullptr ? TRUE : FALSE;
}

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
        return Fail(ERROR_INVALID_PARAMETER);
    UINT cp = ResolveCodePage(CodePage);
    size_t n = cbMultiByte == -1 ? std::char_traits<char>::length(lpMultiByteStr) + 1
                                 : static_cast<size_t>(cbMultiByte);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    std::u16string out;
    bool decoded;
    if (cp == CP_UTF8) {
        if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        decoded = DecodeUtf8(s, n, strict, out);
    } else {
        const CodePageTable* table = FindTable(cp);
        if (!table) return Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        decoded = DecodeWithTable(*table, s, n, strict, out);
    }
    if (!decoded) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Deliver(out, lpWideCharStr, cchWideChar);
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr)))
        return Fail(ERROR_INVALID_PARAMETER);
    UINT cp = ResolveCodePage(CodePage);
    size_t n = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                 : static_cast<size_t>(cchWideChar);
    std::string out;
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    if (cp == CP_UTF8) {
        // UTF-8 has no default character.
        if (lpDefaultChar || lpUsedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        if (!EncodeUtf8(lpWideCharStr, n, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out))
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        return Deliver(out, lpMultiByteStr, cbMultiByte);
    }
    const CodePageTable* table = FindTable(cp);
    if (!table) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) return Fail(ERROR_INVALID_FLAGS);
    std::string defaultChar = "?";
    if (lpDefaultChar) {
        // On a double-byte page the default character may be a pair.
        bool pair = !table->pairs.empty() && IsLead(*table->info, static_cast<BYTE>(lpDefaultChar[0])) &&
                    lpDefaultChar[1] != '\0';
        defaultChar.assign(lpDefaultChar, pair ? 2 : 1);
    }
    bool usedDefault = false;
    EncodeWithTable(*table, lpWideCharStr, n, defaultChar, (dwFlags & WC_NO_BEST_FIT_CHARS) == 0, out, usedDefault);
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    return Deliver(out, lpMultiByteStr, cbMultiByte);
}
