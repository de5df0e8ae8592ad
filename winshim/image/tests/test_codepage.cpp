/*
 * Checks the layer's code-page conversions through the Win32 calls MultiByteToWideChar,
 * WideCharToMultiByte, GetACP and the lead-byte queries. ToWide and ToBytes wrap the two-call
 * pattern of those APIs: they first ask for the size with a null buffer, then convert. The tests
 * compare the results with expected tables for single-byte, double-byte and UTF-8 pages. Each
 * error case checks both the return of 0 and the GetLastError code the call left. The last two
 * tests build a FactsImage with chosen machine code pages, so CP_ACP, CP_THREAD_ACP and CP_OEMCP
 * resolve to those pages for as long as the image lives.
 */
#include <gtest/gtest.h>

#include <string>

#include "FactsImage.h"
#include "win32.h"

namespace {

using winshim_tests::FactsImage;
using winshim_tests::FactsOf;

// Empty input gives an empty result: a length of 0 makes the sizing call return 0 (see
// SizingCallsAndTerminator), and the n > 0 guard then skips the second call.
std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0) {
    int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    // The explicit length does not include the terminator, so n counts only the converted units.
    // Any NUL inside s is converted like any other byte.
    if (n > 0) MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

TEST(CodePage, AnsiCodePageIs1252WithoutLeadBytes) {
    EXPECT_EQ(GetACP(), 1252u);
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
        // Starting at TRUE makes the EXPECT_FALSE below prove that the call cleared the flag, not
        // that it was left untouched.
        BOOL usedDefault = TRUE;
        // The page is given as 1252 rather than CP_ACP, so the reverse direction does not depend
        // on the default page staying 1252.
        ASSERT_EQ(WideCharToMultiByte(1252, 0, w.data(), 1, &back, 1, nullptr, &usedDefault), 1);
        EXPECT_EQ(static_cast<unsigned char>(back), c.byte);
        EXPECT_FALSE(usedDefault);
    }
}

TEST(CodePage, SizingCallsAndTerminator) {
    // -1 counts the terminating NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    char16_t buf[2];
    SetLastError(0);
    // The call needs 4 units ("abc" plus the NUL) but gets 2. It fails as a whole and writes no
    // partial count.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A length of 0 is refused, not answered with an empty result.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, UnmappableCharactersGetTheDefaultCharacter) {
    const char16_t text[] = {u'a', 0x3042, u'b'};
    char out[4] = {};
    BOOL usedDefault = FALSE;
    // Only 3 of the 4 zeroed bytes are written; std::string(out, 3) ignores the fourth.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, 3, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "a?b");
    EXPECT_TRUE(usedDefault);
    // The given default replaces the page's own "?" for the same unmappable unit.
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 3, out, 3, "#", &usedDefault), 3);
    EXPECT_EQ(std::string(out, 3), "a#b");
}

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
    std::string utf8 = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € and an emoji
    std::u16string w = ToWide(CP_UTF8, utf8);
    // 9 bytes give 4 units: 2 bytes become one unit, 3 bytes become one unit, and the 4-byte
    // sequence becomes the surrogate pair checked in w[2] and w[3].
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], 0x00E9);
    EXPECT_EQ(w[1], 0x20AC);
    EXPECT_EQ(w[2], 0xD83D);
    EXPECT_EQ(w[3], 0xDE00);
    char out[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), utf8);

    // Leniently the invalid byte becomes one replacement character. With MB_ERR_INVALID_CHARS the
    // whole call fails instead.
    EXPECT_EQ(ToWide(CP_UTF8, "a\xFF"), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    BOOL used = FALSE;
    // UTF-8 refuses a non-null usedDefault pointer even when every unit maps. The
    // EverySupportedPage test therefore passes nullptr for CP_UTF8.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w.data(), 1, out, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

std::string ToBytes(UINT cp, const std::u16string& w, LPCSTR defaultChar = nullptr, BOOL* usedDefault = nullptr) {
    // defaultChar and usedDefault go to both calls, so usedDefault holds what the second call
    // reported.
    int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, defaultChar, usedDefault);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), out.data(), n, defaultChar, usedDefault);
    return out;
}

struct ConversionCase {
    UINT cp;
    // A C string, so no entry can hold an embedded NUL. Cases that need one
    // (InvalidMultiByteInput) use std::string with an explicit length instead.
    const char* bytes;
    std::u16string wide;
};

// Characters that each page has, both ways.
const ConversionCase kRoundTrips[] = {
    {437, "\x80", u"\u00C7"},         {437, "\xB0", u"\u2591"},
    {437, "\x82", u"\u00E9"},         {850, "\xD5", u"\u0131"},
    {874, "\xA1", u"\u0E01"},         {874, "\x80", u"\u20AC"},
    {1250, "\x8A", u"\u0160"},        {1251, "\xC0", u"\u0410"},
    {1252, "\x80", u"\u20AC"},        {1253, "\xC1", u"\u0391"},
    {1254, "\xD0", u"\u011E"},        {1255, "\xE0", u"\u05D0"},
    {1256, "\xC7", u"\u0627"},        {1257, "\xC0", u"\u0104"},
    {1258, "\xC3", u"\u0102"},        {932, "\x82\xA0", u"\u3042"},
    {932, "\x88\x9F", u"\u4E9C"},     {932, "\xB1", u"\uFF71"},
    {932, "\\~", u"\\~"},             {936, "\xC4\xE3", u"\u4F60"},
    {936, "\x80", u"\u20AC"},         {949, "\xB0\xA1", u"\uAC00"},
    {950, "\xA4\xA4", u"\u4E2D"},     {65001, "\xE4\xB8\xAD", u"\u4E2D"},
    // Unassigned bytes of 0x80-0x9F are the C1 controls of the same value.
    {1250, "\x81", u"\u0081"},        {1253, "\x8D", u"\u008D"},
    // 1258 keeps a base letter and a combining mark apart.
    {1258, "A\xCC", u"A\u0300"},
    // Mixed single and double bytes.
    {932, "a\x82\xA0" "b\xB1", u"a\u3042b\uFF71"},
};

TEST(CodePage, EverySupportedPageConvertsBothWays) {
    for (const ConversionCase& c : kRoundTrips) {
        SCOPED_TRACE(std::to_string(c.cp) + " " + c.bytes);
        EXPECT_EQ(ToWide(c.cp, c.bytes), c.wide);
        BOOL used = TRUE;
        // CP_UTF8 is 65001, the one page in the table that takes no usedDefault pointer.
        BOOL* usedPtr = c.cp == CP_UTF8 ? nullptr : &used;
        EXPECT_EQ(ToBytes(c.cp, c.wide, nullptr, usedPtr), c.bytes);
        if (usedPtr) {
            EXPECT_FALSE(used);
        }
    }
}

TEST(CodePage, CharactersWithSeveralCodesGetTheOneWindowsWrites) {
    // 932 has NEC and IBM copies of some characters.
    const ConversionCase cases[] = {
        {932, "\xFA\x40", u"\u2170"}, {932, "\x87\x54", u"\u2160"},
        {932, "\x81\xE6", u"\u2235"}, {932, "\x81\xCA", u"\uFFE2"},
    };
    // Each case gives a character that several byte pairs decode to. Encoding must pick the one
    // expected here, while decoding accepts any copy, as the mixed string after the loop shows.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToBytes(932, c.wide), c.bytes);
    }
    // Every copy still reads as the character.
    EXPECT_EQ(ToWide(932, "\xEE\xEF\xFA\x40"), u"\u2170\u2170");
}

TEST(CodePage, InvalidMultiByteInput) {
    struct Case {
        UINT cp;
        std::string bytes;
        std::u16string lenient;  // without MB_ERR_INVALID_CHARS
    } cases[] = {
        {932, "\x82", u"\u30FB"},             // a lead byte at the end
        {932, "a\x82", u"a\u30FB"},
        {932, "\x82 ", u"\u30FB "},           // a lead byte before a byte that cannot follow it
        {932, "\x85\x40", u"\u30FB"},        // a pair without a character
        {932, "\xA0", u"\u30FB"},             // a single byte without a character
        {936, "\xC4", u"?"},
        {949, "x\xB0", u"x?"},
        {950, std::string("\xA4\0", 2), std::u16string(u"?\0", 2)},
        {1253, "\xAA", u"?"},                  // unassigned outside 0x80-0x9F
        {65001, "\xE4\xB8", u"\uFFFD"},     // a cut-short character is one replacement
    };
    // The lenient replacement differs by page: 932 uses U+30FB, the other double-byte and
    // single-byte pages use "?", and UTF-8 uses U+FFFD.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cp) + " " + c.bytes);
        EXPECT_EQ(ToWide(c.cp, c.bytes), c.lenient);
        SetLastError(0);
        // The strict sizing call already fails, so the error is found before any buffer is needed.
        EXPECT_EQ(MultiByteToWideChar(c.cp, MB_ERR_INVALID_CHARS, c.bytes.data(), static_cast<int>(c.bytes.size()),
                                      nullptr, 0),
                  0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // With -1 the terminator follows the lone lead byte and is kept.
    char16_t buf[4] = {};
    // With -1 the input is the lead byte plus the terminator. The NUL is not taken as a trail
    // byte, so the result is 2 units: the replacement, then the kept NUL.
    ASSERT_EQ(MultiByteToWideChar(932, 0, "\x82", -1, buf, 4), 2);
    EXPECT_EQ(buf[0], 0x30FB);
    EXPECT_EQ(buf[1], 0);
}

TEST(CodePage, DefaultCharacterOnEveryKindOfPage) {
    struct Case {
        UINT cp;
        std::u16string wide;
        const char* defaultChar;
        std::string bytes;
    } cases[] = {
        {932, u"a\u00E9b", nullptr, "a?b"},
        {932, u"\u00E9", "\x81\x45", "\x81\x45"},  // a double-byte default character
        {932, u"\U0001F600", nullptr, "??"},          // one default for each unit of a surrogate pair
        {932, std::u16string(1, char16_t(0xD800)), nullptr, "?"},
        {1251, u"\u00E9", "#", "#"},
        {437, u"\u20AC", nullptr, "?"},
        {936, u"\u3042\uAC00", nullptr, "\xA4\xA2?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cp);
        BOOL used = FALSE;
        // usedDefault must end TRUE in every row, including the 936 row where only the second of
        // two characters is unmappable.
        EXPECT_EQ(ToBytes(c.cp, c.wide, c.defaultChar, &used), c.bytes);
        EXPECT_TRUE(used);
    }
}

TEST(CodePage, DoubleByteSizingAndShortBuffers) {
    const std::u16string text = u"\u3042\u3044x";
    // The two characters take 2 bytes each and "x" takes 1, so 5. With -1 the terminator adds one
    // byte, giving 6.
    EXPECT_EQ(WideCharToMultiByte(932, 0, text.data(), 3, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(WideCharToMultiByte(932, 0, text.data(), -1, nullptr, 0, nullptr, nullptr), 6);
    char out[4];
    SetLastError(0);
    // 4 bytes hold the two double-byte characters but not the "x", so the call fails rather than
    // truncating.
    EXPECT_EQ(WideCharToMultiByte(932, 0, text.data(), 3, out, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // 5 bytes decode to 3 units, so a 2-unit buffer is too small in this direction too.
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0\x82\xA2x", 5, nullptr, 0), 3);
    char16_t wide[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "\x82\xA0\x82\xA2x", 5, wide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(CodePage, LeadBytesOfTheDoubleBytePages) {
    struct Case {
        UINT cp;
        BYTE byte;
        BOOL lead;
    } cases[] = {
        {932, 0x80, FALSE}, {932, 0x81, TRUE},  {932, 0x9F, TRUE},  {932, 0xA0, FALSE}, {932, 0xDF, FALSE},
        {932, 0xE0, TRUE},  {932, 0xFC, TRUE},  {932, 0xFD, FALSE}, {932, 0x5C, FALSE}, {936, 0x80, FALSE},
        {936, 0x81, TRUE},  {936, 0xFE, TRUE},  {936, 0xFF, FALSE}, {949, 0x81, TRUE},  {949, 0xFF, FALSE},
        {950, 0x81, TRUE},  {950, 0xA4, TRUE},  {950, 0x7F, FALSE}, {1252, 0x81, FALSE}, {437, 0x81, FALSE},
        {1258, 0xCC, FALSE}, {65001, 0xE4, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cp) + " " + std::to_string(c.byte));
        // For 932 the rows bound the lead ranges at 0x81–0x9F and 0xE0–0xFC. Single-byte pages and
        // 65001 give FALSE for every byte tried.
        EXPECT_EQ(IsDBCSLeadByteEx(c.cp, c.byte), c.lead);
    }
}

TEST(CodePage, UnsupportedPagesAndFlagsAreRefused) {
    const char16_t wide[] = u"a";
    char bytes[4];
    char16_t out[4];
    // Each listed page fails in all three calls with ERROR_INVALID_PARAMETER, including the
    // lead-byte query, which also returns FALSE.
    for (UINT cp : {2u, 42u, 1200u, 1259u, 20127u, 65000u, 12345u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cp);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "a", 1, out, 4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_EQ(WideCharToMultiByte(cp, 0, wide, 1, bytes, 4, nullptr, nullptr), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_FALSE(IsDBCSLeadByteEx(cp, 0x81));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    // A known page with an unsupported flag fails with ERROR_INVALID_FLAGS, not
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(MultiByteToWideChar(932, 0x2 /* composite */, "a", 1, out, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1251, WC_ERR_INVALID_CHARS, wide, 1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // WC_NO_BEST_FIT_CHARS is accepted on 1251, and "a" still converts to 1 byte.
    EXPECT_EQ(WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide, 1, bytes, 4, nullptr, nullptr), 1);
}

TEST(CodePage, MachineCodePagesComeFromTheImage) {
    struct Case {
        UINT ansi, oem;
        const char* bytes;
        std::u16string acp, oemcp;
        BOOL ansiLead, oemLead;  // whether the first byte is a lead byte
    } cases[] = {
        {1252, 437, "\x82", u"\u201A", u"\u00E9", FALSE, FALSE},
        {932, 437, "\x82\xA0", u"\u3042", u"\u00E9\u00E1", TRUE, FALSE},
        {1251, 850, "\xD5", u"\u0425", u"\u0131", FALSE, FALSE},
        {936, 936, "\xC4\xE3", u"\u4F60", u"\u4F60", TRUE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ansi);
        // Each iteration starts from the "XP" facts and changes only the two pages. The image goes
        // out of scope at the end of the iteration, before the next one is built.
        winshim::MachineFacts facts = FactsOf("XP");
        facts.ansiCodePage = c.ansi;
        facts.oemCodePage = c.oem;
        FactsImage image(facts);
        EXPECT_EQ(GetACP(), c.ansi);
        EXPECT_EQ(ToWide(CP_ACP, c.bytes), c.acp);
        // CP_THREAD_ACP follows the machine's ANSI page here just as CP_ACP does.
        EXPECT_EQ(ToWide(CP_THREAD_ACP, c.bytes), c.acp);
        // The same bytes read through the OEM page. With OEM 437 the 932 pair becomes two separate
        // characters, because 437 has no lead bytes.
        EXPECT_EQ(ToWide(CP_OEMCP, c.bytes), c.oemcp);
        EXPECT_EQ(ToBytes(CP_ACP, c.acp), c.bytes);
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(c.bytes[0])), c.ansiLead);
        EXPECT_EQ(IsDBCSLeadByteEx(CP_OEMCP, static_cast<BYTE>(c.bytes[0])), c.oemLead);
    }
}

TEST(CodePage, OddCodePagesInMachineIniFailCleanly) {
    for (const char* value : {"0", "1", "3", "65000", "99999", "-5"}) {
        SCOPED_TRACE(value);
        // Both pages are set from the same unusable value, so every implicit page is invalid at
        // once.
        FactsImage image(std::string("[Machine]\nOS=XP\nAnsiCodePage=") + value + "\nOemCodePage=" + value + "\n");
        char16_t out[4];
        SetLastError(0);
        // The invalid machine page makes CP_ACP and CP_OEMCP fail as an unknown page number does,
        // rather than falling back to 1252.
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", 1, out, 4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, "a", 1, out, 4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_FALSE(IsDBCSLeadByte(0x81));
        // Explicit pages still work.
        EXPECT_EQ(ToWide(1252, "\x80"), u"\u20AC");
    }
    // A value that is not a number leaves the default page.
    FactsImage image(std::string("[Machine]\nAnsiCodePage=Japanese\n"));
    // A non-numeric AnsiCodePage is ignored, so GetACP still reports 1252.
    EXPECT_EQ(GetACP(), 1252u);
}

}  // namespace
