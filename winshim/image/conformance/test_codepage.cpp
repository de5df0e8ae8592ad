// MultiByteToWideChar and WideCharToMultiByte with code page 1252 and UTF-8.
#include <string>
#include <vector>

#include "conformance.h"

namespace {

using conformance::Bytes;
using conformance::kUntouchedError;
using conformance::Units;
using conformance::WString;

// What Windows gives for the bytes 0x80-0x9F of code page 1252. The five
// bytes that the code page leaves unassigned (81, 8D, 8F, 90, 9D) become the
// C1 control characters of the same value.
const unsigned kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Builds the 256 bytes 0x00 through 0xFF in order, NUL included. Callers pass the length
// explicitly, so the leading NUL is converted as an ordinary character and does not end the input.
std::string AllBytes() {
    std::string out;
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
    return out;
}

// The UTF-16 string that code page 1252 should give for AllBytes. Each byte outside 0x80-0x9F maps
// to the code point of the same value, so 0x41 gives U+0041 and 0xE9 gives U+00E9. The 32 bytes in
// that range are looked up in kCp1252High, so byte 0x80 gives kCp1252High[0].
WString Cp1252Expected() {
    WString out;
    for (unsigned b = 0; b < 256; ++b)
        out.push_back(static_cast<WCHAR>(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b));
    return out;
}

// The result of a conversion: the output, or 0 and the error it set.
struct Converted {
    // Units or bytes written by the second call. It stays 0 when the sizing call fails, so 0
    // always means the conversion failed.
    int result = 0;
    // Read from GetLastError only when a call did not return what was expected; otherwise it stays
    // ERROR_SUCCESS.
    DWORD error = ERROR_SUCCESS;
    WString wide;
    std::string narrow;
    // Written only when ToNarrow is asked for it; ToWide leaves it FALSE.
    BOOL usedDefault = FALSE;
};

// Asks for the size first, then converts into a buffer of exactly that size.
Converted ToWide(UINT cp, DWORD flags, const std::string& in) {
    Converted c;
    int length = static_cast<int>(in.size());
    // Seeding the last error ensures that a value read after a failing call was set by that call
    // and is not left over from earlier code.
    SetLastError(kUntouchedError);
    // A null output buffer with size 0 makes the call return the number of UTF-16 units needed
    // instead of converting.
    int needed = MultiByteToWideChar(cp, flags, in.data(), length, nullptr, 0);
    if (needed == 0) {
        c.error = GetLastError();
        return c;
    }
    c.wide.assign(static_cast<size_t>(needed), WCHAR{0});
    c.result = MultiByteToWideChar(cp, flags, in.data(), length, &c.wide[0], needed);
    // The error is read only on a mismatch. For example, if the sizing call says 3 and this call
    // returns 0, error holds the reason for the second failure.
    if (c.result != needed) c.error = GetLastError();
    return c;
}

// Works like ToWide in the other direction. defaultChar is passed unchanged to both calls, but the
// used-default flag's address is passed only when askUsedDefault is set, because for UTF-8 any
// non-null pointer there makes the call fail (see Utf8.HasNoDefaultCharacter).
Converted ToNarrow(UINT cp, DWORD flags, const WString& in, const char* defaultChar = nullptr,
                   bool askUsedDefault = false) {
    Converted c;
    int length = static_cast<int>(in.size());
    BOOL* used = askUsedDefault ? &c.usedDefault : nullptr;
    SetLastError(kUntouchedError);
    int needed = WideCharToMultiByte(cp, flags, in.data(), length, nullptr, 0, defaultChar, used);
    if (needed == 0) {
        c.error = GetLastError();
        return c;
    }
    c.narrow.assign(static_cast<size_t>(needed), '\0');
    c.result = WideCharToMultiByte(cp, flags, in.data(), length, &c.narrow[0], needed, defaultChar, used);
    if (c.result != needed) c.error = GetLastError();
    return c;
}

TEST(Cp1252, EveryByteMapsAsOnWindows) {
    const WString expected = Cp1252Expected();
    // CP_ACP must give the same table, so this case holds only where the process's ANSI code page
    // is 1252.
    for (UINT cp : {UINT{1252}, UINT{CP_ACP}}) {
        Converted c = ToWide(cp, 0, AllBytes());
        // The result is 256 units, not 257: with an explicit length, no terminating NUL is added.
        ASSERT_EQ(c.result, 256) << "code page " << cp << ", error " << c.error;
        for (size_t i = 0; i < 256; ++i)
            EXPECT_EQ(static_cast<unsigned>(c.wide[i]), static_cast<unsigned>(expected[i])) << "byte " << i;
    }
}

TEST(Cp1252, UnassignedBytesAreNotInvalid) {
    // Even with MB_ERR_INVALID_CHARS set, the five bytes the code page leaves unassigned each
    // convert to one unit equal to the byte, rather than failing.
    for (unsigned b : {0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du}) {
        Converted c = ToWide(1252, MB_ERR_INVALID_CHARS, Bytes({b}));
        ASSERT_EQ(c.result, 1) << "byte " << b << ", error " << c.error;
        EXPECT_EQ(static_cast<unsigned>(c.wide[0]), b);
    }
}

TEST(Cp1252, EveryByteComesBackUnchanged) {
    // Round trip of the whole table: each of the 256 code points converts back to its own byte.
    // Since every one of them is in the code page, the default character is never used.
    Converted c = ToNarrow(1252, 0, Cp1252Expected(), nullptr, true);
    ASSERT_EQ(c.result, 256) << "error " << c.error;
    EXPECT_EQ(c.narrow, AllBytes());
    EXPECT_FALSE(c.usedDefault);
}

TEST(Cp1252, CharactersOutsideTheCodePageGetTheDefaultCharacter) {
    struct Case {
        const char* what;
        WString in;
        DWORD flags;
        const char* defaultChar;
        std::string out;
        BOOL usedDefault;
    } cases[] = {
        {"all mapped", Units({'a', 0x20AC, 0xE9}), 0, nullptr, Bytes({'a', 0x80, 0xE9}), FALSE},
        {"no such character", Units({'a', 0x3042, 'b'}), 0, nullptr, "a?b", TRUE},
        {"own default character", Units({'a', 0x3042, 'b'}), 0, "#", "a#b", TRUE},
        {"best fit", Units({0x0100}), 0, nullptr, "A", FALSE},
        {"best fit refused", Units({0x0100}), WC_NO_BEST_FIT_CHARS, nullptr, "?", TRUE},
        {"surrogate pair, one default per unit", Units({0xD83D, 0xDE00}), 0, nullptr, "??", TRUE},
    };
    // Each case asks for the used-default flag. In "best fit", U+0100 becomes "A" without that
    // counting as a default, while WC_NO_BEST_FIT_CHARS turns the same character into "?" and sets
    // the flag. A surrogate pair gives two defaults, one per UTF-16 unit.
    for (const auto& c : cases) {
        Converted r = ToNarrow(1252, c.flags, c.in, c.defaultChar, true);
        EXPECT_EQ(r.result, static_cast<int>(c.out.size())) << c.what << ", error " << r.error;
        EXPECT_EQ(r.narrow, c.out) << c.what;
        EXPECT_EQ(r.usedDefault, c.usedDefault) << c.what;
    }
}

TEST(Utf8, DecodesValidSequences) {
    struct Case {
        std::string in;
        WString out;
    } cases[] = {
        {"abc", Units({'a', 'b', 'c'})},
        {Bytes({0xC3, 0xA9}), Units({0xE9})},
        {Bytes({0xE2, 0x82, 0xAC}), Units({0x20AC})},
        {Bytes({0xEF, 0xBF, 0xBF}), Units({0xFFFF})},
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), Units({0xD83D, 0xDE00})},
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), Units({0xDBFF, 0xDFFF})},
    };
    for (const auto& c : cases) {
        // Valid input must decode the same with and without MB_ERR_INVALID_CHARS. The last two
        // cases show a four-byte sequence becoming a surrogate pair.
        for (DWORD flags : {DWORD{0}, DWORD{MB_ERR_INVALID_CHARS}}) {
            Converted r = ToWide(CP_UTF8, flags, c.in);
            EXPECT_EQ(r.result, static_cast<int>(c.out.size())) << c.in << ", error " << r.error;
            EXPECT_TRUE(r.wide == c.out) << c.in;
        }
    }
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharactersOrFail) {
    const unsigned R = 0xFFFD;
    struct Case {
        const char* what;
        std::string in;
        // Empty: the number of replacement characters is not compared
        // (implementations disagree), only the strict failure is.
        WString lenient;
    } cases[] = {
        {"byte that never occurs", Bytes({'a', 0xFF, 'b'}), Units({'a', R, 'b'})},
        {"lone continuation byte", Bytes({0x80}), Units({R})},
        {"overlong encoding", Bytes({0xC0, 0xAF}), Units({R, R})},
        {"sequence cut short", Bytes({'a', 0xE2, 0x82}), Units({'a', R})},
        {"sequence interrupted", Bytes({0xE2, 0x82, 'b'}), Units({R, 'b'})},
        {"encoded surrogate", Bytes({0xED, 0xA0, 0x80}), WString()},
        {"beyond U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), WString()},
    };
    for (const auto& c : cases) {
        // An empty lenient string skips only the lenient comparison. Every case must still fail in
        // strict mode.
        if (!c.lenient.empty()) {
            Converted lenient = ToWide(CP_UTF8, 0, c.in);
            EXPECT_EQ(lenient.result, static_cast<int>(c.lenient.size())) << c.what << ", error " << lenient.error;
            EXPECT_TRUE(lenient.wide == c.lenient) << c.what;
        }
        // ToWide fails at its sizing call here, so result stays 0 and error comes from that first
        // call.
        Converted strict = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, c.in);
        EXPECT_EQ(strict.result, 0) << c.what;
        EXPECT_EQ(strict.error, DWORD{ERROR_NO_UNICODE_TRANSLATION}) << c.what;
    }
}

TEST(Utf8, Encodes) {
    // U+00E9, U+20AC and the pair D83D DE00 encode as 2, 3 and 4 bytes, which gives 10 bytes
    // together with the 'a'.
    Converted ok = ToNarrow(CP_UTF8, 0, Units({'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(ok.narrow, Bytes({'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));

    // An unpaired high surrogate is replaced by the three-byte encoding of U+FFFD in lenient mode,
    // and makes the call fail when WC_ERR_INVALID_CHARS is set.
    Converted lone = ToNarrow(CP_UTF8, 0, Units({'a', 0xD800, 'b'}));
    EXPECT_EQ(lone.narrow, Bytes({'a', 0xEF, 0xBF, 0xBD, 'b'})) << "a lone surrogate becomes U+FFFD";
    Converted loneStrict = ToNarrow(CP_UTF8, WC_ERR_INVALID_CHARS, Units({'a', 0xD800, 'b'}));
    EXPECT_EQ(loneStrict.result, 0);
    EXPECT_EQ(loneStrict.error, DWORD{ERROR_NO_UNICODE_TRANSLATION});
}

TEST(Utf8, HasNoDefaultCharacter) {
    SKIP_ON_WINE("Wine ignores lpDefaultChar and lpUsedDefaultChar for UTF-8 instead of failing");
    // Both calls fail at ToNarrow's sizing step, so result stays 0. The input is plain ASCII, so
    // the failure can only come from the extra arguments, not from the text.
    Converted withDefault = ToNarrow(CP_UTF8, 0, Units({'a'}), "?");
    EXPECT_EQ(withDefault.result, 0);
    EXPECT_EQ(withDefault.error, DWORD{ERROR_INVALID_PARAMETER});
    Converted askingUsedDefault = ToNarrow(CP_UTF8, 0, Units({'a'}), nullptr, true);
    EXPECT_EQ(askingUsedDefault.result, 0);
    EXPECT_EQ(askingUsedDefault.error, DWORD{ERROR_INVALID_PARAMETER});
}

// Sizes, the terminating NUL and buffers: the same in both directions and
// for both code pages. Each case converts "abc".
struct SizingCase {
    const char* what;
    // -1 means the input is NUL-terminated, and the terminator is converted and counted. A
    // positive count converts exactly that many characters.
    int inLength;
    // false passes a null output pointer, which together with outSize 0 only asks for the size.
    bool buffer;
    int outSize;
    int result;
    // Checked only when result is 0.
    DWORD error;
};
// Traced with "abc": -1 needs 4 (NUL included) and 3 needs 3. A 4-character buffer fits, while a
// 3-character one fails with ERROR_INSUFFICIENT_BUFFER. A zero-length input fails with
// ERROR_INVALID_PARAMETER even though the buffer has room.
const SizingCase kSizing[] = {
    {"size with the NUL", -1, false, 0, 4, 0},
    {"size without it", 3, false, 0, 3, 0},
    {"exact buffer", -1, true, 4, 4, 0},
    {"buffer too small", -1, true, 3, 0, ERROR_INSUFFICIENT_BUFFER},
    {"empty input", 0, true, 8, 0, ERROR_INVALID_PARAMETER},
};

// convert(inLength, out, outSize) runs one direction; buf holds 8 characters
// and is left holding "abc" with its NUL.
template <typename Ch, typename Convert>
void ExpectSizing(Ch* buf, Convert convert) {
    for (const SizingCase& c : kSizing) {
        // Reset for each case, so a stale error from the previous case cannot satisfy the check.
        SetLastError(kUntouchedError);
        EXPECT_EQ(convert(c.inLength, c.buffer ? buf : nullptr, c.outSize), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
    }
    // The "buffer too small" case may leave partial output in buf. This last full conversion fills
    // buf with "abc" and its NUL before the caller reads it as a string.
    ASSERT_EQ(convert(-1, buf, 8), 4);
}

class Sizing : public ::testing::TestWithParam<UINT> {};

TEST_P(Sizing, ToWide) {
    const UINT cp = GetParam();
    WCHAR buf[8];
    // Only the code page varies. The flags and the input "abc" are fixed, so kSizing's counts hold
    // in both directions.
    ExpectSizing(buf, [cp](int inLength, WCHAR* out, int outSize) {
        return MultiByteToWideChar(cp, 0, "abc", inLength, out, outSize);
    });
    EXPECT_TRUE(WString(buf) == Units({'a', 'b', 'c'}));
}

TEST_P(Sizing, ToNarrow) {
    const UINT cp = GetParam();
    const WString abc = Units({'a', 'b', 'c'});
    char buf[8];
    ExpectSizing(buf, [cp, &abc](int inLength, char* out, int outSize) {
        return WideCharToMultiByte(cp, 0, abc.c_str(), inLength, out, outSize, nullptr, nullptr);
    });
    EXPECT_STREQ(buf, "abc");
}

// Runs both Sizing tests once for code page 1252 and once for UTF-8. The name generator labels
// them Cp1252 and Utf8 instead of by parameter index.
INSTANTIATE_TEST_SUITE_P(CodePages, Sizing, ::testing::Values(UINT{1252}, UINT{CP_UTF8}),
                         [](const ::testing::TestParamInfo<UINT>& info) {
                             return info.param == CP_UTF8 ? std::string("Utf8") : std::string("Cp1252");
                         });

TEST(CodePage, UnknownCodePageIsRefused) {
    const UINT unknown = 12345;
    const WString abc = Units({'a', 'b', 'c'});
    SetLastError(kUntouchedError);
    // Both directions refuse an unknown code page already at the size query.
    EXPECT_EQ(MultiByteToWideChar(unknown, 0, "abc", -1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    SetLastError(kUntouchedError);
    EXPECT_EQ(WideCharToMultiByte(unknown, 0, abc.c_str(), -1, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

}  // namespace
