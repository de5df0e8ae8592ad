// Code page 1252 and UTF-8 conversions. glibc's iconv refuses the five bytes
// that Windows-1252 leaves unassigned, while Windows maps them to the C1
// control characters of the same value, so 1252 has its own table here.
#include <string>

#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/nls.h"

namespace {

// Indexed by byte minus 0x80. WideToCp1252 finds bytes by scanning this table, so the entries must
// stay distinct for conversions to round trip.
const WCHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

WCHAR Cp1252ToWide(unsigned char c) {
    // Only 0x80 to 0x9F differ from their own code point. Example: 0x80 gives entry 0, U+20AC,
    // while 0xE9 stays U+00E9.
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return c;
}

// -1 when the character has no byte in code page 1252.
int WideToCp1252(char32_t w) {
    // Code points equal to their byte return directly; the rest are searched. Example: U+2122 is
    // entry 0x19, so it becomes byte 0x99.
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return static_cast<int>(w);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == w) return 0x80 + i;
    // Anything not covered above, such as U+0080 or a surrogate half, has no byte.
    return -1;
}

UINT ResolveCodePage(UINT cp) {
    // Both aliases become the image's ANSI code page; other values pass through, and callers
    // reject the ones they do not support.
    if (cp == CP_ACP || cp == CP_THREAD_ACP) return GetACP();
    return cp;
}

// Decodes UTF-8 into UTF-16 units. Invalid sequences become U+FFFD, or fail
// the whole call when strict.
bool DecodeUtf8(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        char32_t cp = 0;
        // len stays 0 for a stray continuation byte or a lead that cannot start a valid sequence
        // (0xC0, 0xC1, 0xF5 to 0xFF), which marks it invalid below.
        size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // The lead keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4; each continuation byte
            // shifts in 6 more.
            cp = c & 0x1F;
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07;
            len = 4;
        }
        // A sequence cut off by the end of input is invalid too, so reads never pass s[n - 1].
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Three-byte forms must encode at least U+0800, else they are overlong, and no surrogate.
        // Example: E0 80 80 decodes to 0 and fails.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            if (strict) return false;
            out.push_back(0xFFFD);
            // Only the lead byte is consumed and the rest are examined again, so E0 80 80 gives
            // three U+FFFD, one per byte.
            ++i;
            continue;
        }
        // Example: U+1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 =
        // DE00.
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

// Shortest UTF-8 form of one code point. Example: U+20AC becomes E2 82 AC.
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

// Copies a converted result into the caller's buffer with the Windows rules:
// a zero-sized buffer asks for the size; a too small one fails.
template <typename Ch, typename Str>
int Deliver(const Str& result, Ch* buffer, int capacity) {
    if (result.empty()) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // Counted in units of the output type, including the terminating zero when the caller passed
    // -1, since the input length then counted it.
    int needed = static_cast<int>(result.size());
    // A zero capacity only asks for the size; the buffer is not touched and may be null.
    if (capacity == 0) return needed;
    // Nothing is written when the buffer is too small, not even a partial result.
    if (capacity < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < needed; ++i) buffer[i] = static_cast<Ch>(result[static_cast<size_t>(i)]);
    return needed;
}

}  // namespace

extern "C" UINT WINAPI GetACP(void) { return winshim::Machine().ansiCodePage; }

extern "C" BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
    (void)TestChar;
    UINT cp = ResolveCodePage(CodePage);
    // Neither supported code page has lead bytes, so the answer is always FALSE; only an
    // unsupported code page also sets an error.
    if (cp == 1252 || cp == CP_UTF8) return FALSE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

extern "C" BOOL WINAPI IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

extern "C" int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                          LPWSTR lpWideCharStr, int cchWideChar) {
    // All of these fail before the code page is looked at: null input, zero length, lengths below
    // -1, negative capacity, capacity with no buffer, or output at the input's address.
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = ResolveCodePage(CodePage);
    // -1 means a zero-terminated string with the terminator counted. Example: "abc" gives n = 4
    // and a result of 4 units ending in zero.
    size_t n = cbMultiByte == -1 ? std::char_traits<char>::length(lpMultiByteStr) + 1
                                 : static_cast<size_t>(cbMultiByte);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    std::u16string out;
    if (cp == 1252) {
        if (dwFlags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(Cp1252ToWide(s[i]));
    } else if (cp == CP_UTF8) {
        if (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        // With MB_ERR_INVALID_CHARS the first invalid sequence fails the whole call; without it
        // each becomes U+FFFD.
        if (!DecodeUtf8(s, n, (dwFlags & MB_ERR_INVALID_CHARS) != 0, out)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(out, lpWideCharStr, cchWideChar);
}

extern "C" int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                          LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                          LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = ResolveCodePage(CodePage);
    size_t n = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                 : static_cast<size_t>(cchWideChar);
    std::string out;
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    if (cp == CP_UTF8) {
        // UTF-8 has no default character.
        if (lpDefaultChar || lpUsedDefaultChar || (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS))) {
            // A default character or used-default pointer gives ERROR_INVALID_PARAMETER even when
            // the flags are bad too; bad flags alone give ERROR_INVALID_FLAGS.
            SetLastError(lpDefaultChar || lpUsedDefaultChar ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FLAGS);
            return 0;
        }
        for (size_t i = 0; i < n; ++i) {
            char32_t c = lpWideCharStr[i];
            // A high surrogate followed by a low one is one code point. Example: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                // A lone surrogate fails the call under WC_ERR_INVALID_CHARS; otherwise it is
                // written as U+FFFD, bytes EF BF BD.
                if (dwFlags & WC_ERR_INVALID_CHARS) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                c = 0xFFFD;
            }
            AppendUtf8(c, out);
        }
    } else if (cp == 1252) {
        // No best-fit mapping is done either way, so the one accepted flag changes nothing.
        if (dwFlags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        char defaultChar = lpDefaultChar ? lpDefaultChar[0] : '?';
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            char32_t c = lpWideCharStr[i];
            // A surrogate pair is one character and gets one default byte.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] <= 0xDFFF)
                ++i;
            // After a pair c still holds the high surrogate, which has no byte, so the pair yields
            // one default byte.
            int b = WideToCp1252(c);
            if (b < 0) {
                out.push_back(defaultChar);
                if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
            } else {
                out.push_back(static_cast<char>(b));
            }
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(out, lpMultiByteStr, cbMultiByte);
}
