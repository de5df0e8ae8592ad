// Locale facts, the computer's name and the user's name: the values that the
// programs read and the buffer sizes that the calls ask for.
#include <cstring>
#include <string>

#include "conformance.h"

namespace {

using conformance::kUntouchedError;

// The longest user name, with its NUL.
constexpr DWORD kUserNameBuffer = 257;

// A locale id paired with the two-letter language code and country code that GetLocaleInfoA must
// return for it.
struct LocaleCase {
    LCID locale;
    const char* language;
    const char* country;
};

// The locales whose names the language choice relies on.
const LocaleCase kLocales[] = {
    {0x0409, "en", "US"}, {0x0809, "en", "GB"}, {0x0407, "de", "DE"}, {0x0c07, "de", "AT"},
    {0x040c, "fr", "FR"}, {0x0c0c, "fr", "CA"}, {0x0411, "ja", "JP"}, {0x0412, "ko", "KR"},
    {0x0804, "zh", "CN"}, {0x0404, "zh", "TW"}, {0x0c04, "zh", "HK"}, {0x040d, "he", "IL"},
    {0x0401, "ar", "SA"}, {0x0419, "ru", "RU"}, {0x0408, "el", "GR"}, {0x0405, "cs", "CZ"},
    {0x0415, "pl", "PL"}, {0x0416, "pt", "BR"}, {0x0816, "pt", "PT"}, {0x0414, "nb", "NO"},
    {0x0814, "nn", "NO"}, {0x040a, "es", "ES"}, {0x080a, "es", "MX"}, {0x041f, "tr", "TR"},
};

// GetLocaleInfoA returns the count of characters written including the NUL, so the string keeps n
// - 1 of them: for "en" it returns 3 and the result holds 2 characters. A return of 0 means
// failure, and "<failed>" then never matches an expected code, so the check reports a mismatch.
std::string LocaleText(LCID locale, LCTYPE type) {
    char buffer[20] = {};
    int n = GetLocaleInfoA(locale, type, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n - 1)) : std::string("<failed>");
}

TEST(Locale, IsoNamesOfLanguageAndCountry) {
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LocaleText(c.locale, LOCALE_SISO639LANGNAME), c.language);
        EXPECT_EQ(LocaleText(c.locale, LOCALE_SISO3166CTRYNAME), c.country);
        // LOCALE_NOUSEROVERRIDE combined into the type must not change which field is chosen, so
        // the call has to separate that flag from the type before the lookup.
        EXPECT_EQ(LocaleText(c.locale, LOCALE_SISO639LANGNAME | LOCALE_NOUSEROVERRIDE), c.language);
    }
}

TEST(Locale, UserDefaultIsTheUsersLanguage) {
    // The 16-bit language id widens to an LCID with a sort id of 0, which must name the same
    // locale as LOCALE_USER_DEFAULT.
    const LCID user = GetUserDefaultLangID();
    EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), LocaleText(user, LOCALE_SISO639LANGNAME));
    EXPECT_EQ(LocaleText(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), LocaleText(user, LOCALE_SISO3166CTRYNAME));
    EXPECT_EQ(LocaleText(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME),
              LocaleText(GetSystemDefaultLangID(), LOCALE_SISO639LANGNAME));
}

TEST(Locale, BufferSizes) {
    // Size 0 asks for the size, the NUL counted.
    SetLastError(kUntouchedError);
    // "en" is two characters, so the size with the NUL is 3; a call that succeeds leaves the last
    // error as it was.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SISO639LANGNAME, nullptr, 0), 3);
    EXPECT_EQ(GetLastError(), kUntouchedError);

    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(kUntouchedError);
    // Size 2 holds "US" but not its NUL, so the call fails with 0 rather than writing a truncated
    // string.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SISO3166CTRYNAME, buffer, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Size 3 fits "US" and its NUL exactly, and the return again counts the NUL.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SISO3166CTRYNAME, buffer, 3), 3);
    EXPECT_STREQ(buffer, "US");
}

TEST(Locale, UnknownLocaleAndTypeFail) {
    char buffer[20];
    SetLastError(kUntouchedError);
    // A locale id that is not known fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLocaleInfoA(0x7fff, LOCALE_SISO639LANGNAME, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    SetLastError(kUntouchedError);
    // An unknown type is reported with ERROR_INVALID_FLAGS, a different error from an unknown
    // locale.
    EXPECT_EQ(GetLocaleInfoA(0x0409, 0x0000FFFF, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));

    SetLastError(kUntouchedError);
    // A negative size is rejected as a bad parameter, not read as a large buffer.
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SISO639LANGNAME, buffer, -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ComputerName, TooSmallBufferTellsTheSizeWithTheNul) {
    DWORD size = 0;
    SetLastError(kUntouchedError);
    // With no buffer the call fails with ERROR_BUFFER_OVERFLOW and puts the needed size in size.
    // GetUserNameA uses ERROR_INSUFFICIENT_BUFFER for the same case. At least 2 means one
    // character plus the NUL.
    EXPECT_FALSE(GetComputerNameA(nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    ASSERT_GE(size, 2u);
    ASSERT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH + 1));
    const DWORD needed = size;

    // One character short still overflows and tells the same size.
    char buffer[MAX_COMPUTERNAME_LENGTH + 1];
    size = needed - 1;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    EXPECT_EQ(size, needed);

    // Exactly enough: the length without the NUL comes back.
    size = needed;
    ASSERT_TRUE(GetComputerNameA(buffer, &size));
    EXPECT_EQ(size, needed - 1);
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(needed - 1));

    char large[64];
    DWORD largeSize = sizeof large;
    // A buffer much larger than needed must give the same name, which shows the exact-size call
    // did not cut it short.
    ASSERT_TRUE(GetComputerNameA(large, &largeSize));
    EXPECT_EQ(std::string(large), std::string(buffer));
}

TEST(UserName, SizeAlwaysCountsTheNul) {
    DWORD size = 0;
    char buffer[kUserNameBuffer];
    SetLastError(kUntouchedError);
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GE(size, 2u);
    ASSERT_LE(size, kUserNameBuffer);
    const DWORD needed = size;

    size = needed - 1;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(GetUserNameA(buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, needed);

    size = needed;
    ASSERT_TRUE(GetUserNameA(buffer, &size));
    // Unlike GetComputerNameA, success leaves size still counting the NUL: a five-character name
    // gives needed 6, size 6 afterwards, and strlen 5.
    EXPECT_EQ(size, needed);
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(needed - 1));
}

TEST(CodePageValidity, ValidPagesAreTheConvertiblePages) {
    // Each of these code pages must be reported as valid.
    for (UINT cp : {874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        SCOPED_TRACE(cp);
        EXPECT_TRUE(IsValidCodePage(cp));
    }
    // These values must be reported as not valid.
    for (UINT cp : {0u, 1u, 3u, 431u, 12345u}) {
        SCOPED_TRACE(cp);
        EXPECT_FALSE(IsValidCodePage(cp));
    }
}

}  // namespace
