// The locale facts that the programs read: the ISO names of a locale's
// language and country, for the locales of the languages that a machine image
// can be given as its user or system language.
#include <cstring>

#include "winshim/errors.h"
#include "winshim/nls.h"
#include "winshim/sysinfo.h"

namespace {

// One row per LANGID, holding the two names that GetLocaleInfoA hands out for it.
struct LocaleNames {
    LANGID id;
    const char* language;  // ISO 639
    const char* country;   // ISO 3166 (a UN M.49 number where no country fits)
};

// FindLocale searches this table in order and takes the first row whose id matches; an id missing
// from it makes the locale unknown to GetLocaleInfoA.
const LocaleNames kLocales[] = {
    {0x0401, "ar", "SA"}, {0x0402, "bg", "BG"}, {0x0403, "ca", "ES"}, {0x0404, "zh", "TW"},
    {0x0405, "cs", "CZ"}, {0x0406, "da", "DK"}, {0x0407, "de", "DE"}, {0x0408, "el", "GR"},
    {0x0409, "en", "US"}, {0x040a, "es", "ES"}, {0x040b, "fi", "FI"}, {0x040c, "fr", "FR"},
    {0x040d, "he", "IL"}, {0x040e, "hu", "HU"}, {0x040f, "is", "IS"}, {0x0410, "it", "IT"},
    {0x0411, "ja", "JP"}, {0x0412, "ko", "KR"}, {0x0413, "nl", "NL"}, {0x0414, "nb", "NO"},
    {0x0415, "pl", "PL"}, {0x0416, "pt", "BR"}, {0x0418, "ro", "RO"}, {0x0419, "ru", "RU"},
    {0x041a, "hr", "HR"}, {0x041b, "sk", "SK"}, {0x041c, "sq", "AL"}, {0x041d, "sv", "SE"},
    {0x041e, "th", "TH"}, {0x041f, "tr", "TR"}, {0x0420, "ur", "PK"}, {0x0421, "id", "ID"},
    {0x0422, "uk", "UA"}, {0x0423, "be", "BY"}, {0x0424, "sl", "SI"}, {0x0425, "et", "EE"},
    {0x0426, "lv", "LV"}, {0x0427, "lt", "LT"}, {0x0429, "fa", "IR"}, {0x042a, "vi", "VN"},
    {0x042d, "eu", "ES"}, {0x0436, "af", "ZA"}, {0x0438, "fo", "FO"}, {0x0804, "zh", "CN"},
    {0x0807, "de", "CH"}, {0x0809, "en", "GB"}, {0x080a, "es", "MX"}, {0x080c, "fr", "BE"},
    {0x0810, "it", "CH"}, {0x0813, "nl", "BE"}, {0x0814, "nn", "NO"}, {0x0816, "pt", "PT"},
    {0x081a, "sr", "CS"}, {0x081d, "sv", "FI"}, {0x0c04, "zh", "HK"}, {0x0c07, "de", "AT"},
    {0x0c09, "en", "AU"}, {0x0c0a, "es", "ES"}, {0x0c0c, "fr", "CA"}, {0x0c1a, "sr", "CS"},
    {0x1004, "zh", "SG"}, {0x1007, "de", "LU"}, {0x1009, "en", "CA"}, {0x100a, "es", "GT"},
    {0x100c, "fr", "CH"}, {0x1407, "de", "LI"}, {0x1409, "en", "NZ"}, {0x140a, "es", "CR"},
    {0x140c, "fr", "LU"}, {0x1809, "en", "IE"}, {0x180a, "es", "PA"}, {0x1c09, "en", "ZA"},
    {0x1c0a, "es", "DO"}, {0x2009, "en", "JM"}, {0x200a, "es", "VE"}, {0x2409, "en", "029"},
    {0x240a, "es", "CO"}, {0x2809, "en", "BZ"}, {0x280a, "es", "PE"}, {0x2c09, "en", "TT"},
    {0x2c0a, "es", "AR"}, {0x300a, "es", "EC"}, {0x340a, "es", "CL"}, {0x380a, "es", "UY"},
    {0x3c0a, "es", "PY"}, {0x400a, "es", "BO"}, {0x440a, "es", "SV"}, {0x480a, "es", "HN"},
    {0x4c0a, "es", "NI"}, {0x500a, "es", "PR"},
};

const LocaleNames* FindLocale(LCID locale) {
    // Only the low 16 bits take part, so any bits above them are ignored: 0x00010409 finds the
    // en-US row.
    LANGID id = static_cast<LANGID>(locale & 0xFFFF);
    // The neutral and default pseudo-locales stand for the user's or the system's language as the
    // image reports it, not for a table row of their own.
    if (locale == LOCALE_NEUTRAL || locale == LOCALE_USER_DEFAULT)
        id = GetUserDefaultLangID();
    else if (locale == LOCALE_SYSTEM_DEFAULT)
        id = GetSystemDefaultLangID();
    for (const LocaleNames& l : kLocales)
        if (l.id == id) return &l;
    return nullptr;
}

// Sets the last error and returns 0, the failure value of GetLocaleInfoA.
int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    // A negative size, or a nonzero size with no buffer, is refused before the locale is looked
    // up.
    if (cchData < 0 || (cchData > 0 && !lpLCData)) return Fail(ERROR_INVALID_PARAMETER);
    const LocaleNames* names = FindLocale(Locale);
    if (!names) return Fail(ERROR_INVALID_PARAMETER);
    const char* value = nullptr;
    // The two modifier flags are masked off, so they are accepted but change nothing; every other
    // type fails with ERROR_INVALID_FLAGS.
    switch (LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
        case LOCALE_SISO639LANGNAME:
            value = names->language;
            break;
        case LOCALE_SISO3166CTRYNAME:
            value = names->country;
            break;
        default:
            return Fail(ERROR_INVALID_FLAGS);
    }
    // The count includes the terminating NUL: "en" needs 3 and "029" needs 4.
    const int needed = static_cast<int>(std::strlen(value)) + 1;
    // A size of 0 only asks for the needed count, and the buffer is left untouched.
    if (cchData == 0) return needed;
    // A buffer that is too short gets nothing written to it.
    if (cchData < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpLCData, value, static_cast<size_t>(needed));
    return needed;
}
