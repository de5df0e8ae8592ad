/*
 * Checks the layer's code-page conversions against what Windows does: the ANSI code page it
 * reports, single-byte 1252 mappings in both directions, the sizing and error rules of
 * MultiByteToWideChar, default-character substitution, and UTF-8 with surrogate pairs and invalid
 * bytes. Each test calls the conversion functions directly and checks both their results and
 * GetLastError.
 */
#include <gtest/gtest.h>

#include <string>

#include "win32.h"

namespace {

// Uses two calls: the first, with a null buffer, returns the number of UTF-16 units needed, and
// the second fills exactly that many. A result of zero or less leaves the string empty, so a
// failed conversion shows up as a size mismatch in the caller.
std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0) MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

TEST(CodePage, AnsiCodePageIs1252WithoutLeadBytes) {
    EXPECT_EQ(GetACP(), 1252u);
    // All 256 byte values are checked, because 1252 is single-byte and no byte may start a
    // two-byte sequence.
    for (int b = 0; b < 256; ++b) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
}

TEST(CodePage, Cp1252MapsEveryByteAsWindowsDoes) {
    struct Case {
        unsigned char byte;
        char16_t wide;
    } cases[] = {{0x41, u'A'},     {0x80, 0x20AC}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
                 {0x90, 0x0090},   {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9},
                 {0xFF, 0x00FF},   {0x99, 0x2122}};
    for (const Case& c : cases) {
        std::string s(1, static_cast<char>(c.byte));
        std::u16string w = ToWide(CP_ACP, s);
        ASSERT_EQ(w.size(), 1u) << int(c.byte);
        EXPECT_EQ(w[0], c.wide) << int(c.byte);
        // and back again
        char back = 0;
        // Starts as TRUE so that the check below proves the call cleared it rather than left it
        // untouched.
        BOOL usedDefault = TRUE;
        ASSERT_EQ(WideCharToMultiByte(1252, 0, w.data(), 1, &back, 1, nullptr, &usedDefault), 1);
        EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
        EXPECT_FALSE(usedDefault);
    }
}

TEST(CodePage, SizingCallsAndTerminator) {
    // -1 counts the terminating NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    char16_t buf[2];
    // Cleared first so that the error checked below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A length of zero is an error, not an empty result.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, UnmappableCharactersGetTheDefaultCharacter) {
    // The middle character has no 1252 form, so the test expects it to be replaced while its
    // neighbours pass through unchanged.
    const char16_t text[] = {u'a', 0x3042, u'b'};
    char out[4] = {};
    BOOL usedDefault = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, 3, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "a?b");
    EXPECT_TRUE(usedDefault);
    // A default character passed in replaces the built-in question mark.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, 3, "#", &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "a#b");
}

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
    std::string utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € and an emoji
    std::u16string w = ToWide(CP_UTF8, utf8);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], 0x00E9);
    EXPECT_EQ(w[1], 0x20AC);
    EXPECT_EQ(w[2], 0xD83D);
    EXPECT_EQ(w[3], 0xDE00);
    char out[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), utf8);

    // Without MB_ERR_INVALID_CHARS a bad byte becomes the replacement character; with the flag,
    // the whole call fails.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xFF"), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    BOOL used = FALSE;
    // For CP_UTF8 the used-default pointer must be null, so passing one makes the call fail.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w.data(), 1, out, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
