/*
 * Keeps the program's language data as fixed tables and looks things up in them: a language table
 * whose row 0 holds column titles, a table from Windows language identifiers to locale names, and
 * one from identifiers to the product's language numbers. Each lookup scans its table from the
 * top, so the first match wins. The user's language comes from GetUserDefaultLangID, and the
 * locale name is built from the system's ISO names, with the identifier table as a fallback.
 * ChooseLanguage tries a wanted code as it is, then its group of interchangeable codes, then its
 * two-letter base, and ChooseLanguageOrDefault adds a final fallback on top of that.
 */
#include "LanguageTable.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "CStdStringList.h"

// Every cell is text. Lookups start at row 1, so the titles in row 0 never match a code.
// LanguageCodePage reads the last column with atoi, and "-1" or "0" there give no usable page, so
// those languages fall back to GetACP.
const char* const LanguageTable[LanguageTableRows][5] = {
    {"Language", "ISO Code", "Win Code", "Mac Code", "CodePage"},
    {"Afrikaans", "af", "0x36", "141", "1252"},
    {"Albanian", "sq", "0x1c", "36", "1250"},
    {"Amharic", "am", "0x5e", "85", "-1"},
    {"Arabic", "ar", "0x01", "12", "1256"},
    {"Armenian", "hy", "0x2b", "51", "0"},
    {"Assamese", "as", "0x4d", "68", "-1"},
    {"Azerbaijani", "az", "0x2c", "49", "-1"},
    {"Azerbaijani", "az", "0x2c", "50", "-1"},
    {"Basque", "eu", "0x2d", "129", "1252"},
    {"Bengali (Bangla)", "bn", "0x45", "67", "-1"},
    {"Bulgarian", "bg", "0x02", "44", "1251"},
    {"Burmese", "my", "0x55", "77", "-1"},
    {"Byelorussian (Belarusian)", "be", "0x23", "46", "1251"},
    {"Cambodian", "km", "0x53", "78", "-1"},
    {"Catalan", "ca", "0x03", "130", "1252"},
    {"Chinese (Simplified)", "zh", "0x0804", "33", "936"},
    {"Chinese (Traditional)", "zh_HK", "0x0404", "19", "950"},
    {"Chinese (Traditional)", "zh_TW", "0x0404", "19", "950"},
    {"Croatian", "hr", "0x1a", "18", "1250"},
    {"Czech", "cs", "0x05", "38", "1250"},
    {"Danish", "da", "0x06", "7", "1252"},
    {"Dutch", "nl", "0x13", "4", "1252"},
    {"English", "en", "0x09", "0", "1252"},
    {"Estonian", "et", "0x25", "27", "1257"},
    {"Faeroese", "fo", "0x38", "30", "1252"},
    {"Farsi", "fa", "0x29", "31", "1256"},
    {"Finnish", "fi", "0x0b", "13", "1252"},
    {"French", "fr", "0x0c", "1", "1252"},
    {"Frisian", "fy", "0x62", "-1", "-1"},
    {"Galician", "gl", "0x56", "140", "1252"},
    {"Gaelic (Scottish)", "gd", "0x3c", "144", "-1"},
    {"Gaelic (Scottish)", "gd", "0x043c", "144", "-1"},
    {"Georgian", "ka", "0x37", "52", "0"},
    {"German", "de", "0x07", "2", "1252"},
    {"Greek", "el", "0x08", "14", "1253"},
    {"Greek", "el", "0x08", "148", "1253"},
    {"Guarani", "gn", "0x74", "133", "-1"},
    {"Gujarati", "gu", "0x47", "69", "0"},
    {"Hausa", "ha", "0x68", "-1", "-1"},
    {"Hebrew", "he", "0x0d", "10", "1255"},
    {"Hebrew", "iw", "0x0d", "10", "1255"},
    {"Hindi", "hi", "0x39", "21", "0"},
    {"Hungarian", "hu", "0x0e", "26", "1250"},
    {"Icelandic", "is", "0x0f", "15", "1252"},
    {"Indonesian", "id", "0x21", "81", "1252"},
    {"Indonesian", "in", "0x21", "81", "1252"},
    {"Inuktitut", "iu", "0x5d", "143", "-1"},
    {"Irish", "ga", "0x3c", "35", "-1"},
    {"Irish", "ga", "0x083c", "146", "-1"},
    {"Italian", "it", "0x10", "3", "1252"},
    {"Japanese", "ja", "0x11", "11", "932"},
    {"Kannada", "kn", "0x4b", "73", "0"},
    {"Kashmiri", "ks", "0x60", "61", "-1"},
    {"Kazakh", "kk", "0x3f", "48", "1251"},
    {"Kirghiz", "ky", "0x40", "54", "1251"},
    {"Korean", "ko", "0x12", "23", "949"},
    {"Laothian", "lo", "0x54", "79", "-1"},
    {"Latin", "la", "0x76", "131", "-1"},
    {"Latvian (Lettish)", "lv", "0x26", "28", "1257"},
    {"Lithuanian", "lt", "0x27", "24", "1257"},
    {"Macedonian", "mk", "0x2f", "43", "-1"},
    {"Malay", "ms", "0x3e", "83", "1252"},
    {"Malay", "ms", "0x3e", "84", "1252"},
    {"Malayalam", "ml", "0x4c", "72", "-1"},
    {"Maltese", "mt", "0x3a", "16", "-1"},
    {"Marathi", "mr", "0x4e", "66", "0"},
    {"Mongolian", "mn", "0x50", "57", "1251"},
    {"Mongolian", "mn", "0x50", "58", "1251"},
    {"Nepali", "ne", "0x61", "64", "-1"},
    {"Norwegian", "no", "0x14", "9", "1252"},
    {"Oriya", "or", "0x48", "71", "-1"},
    {"Oromo (Afan, Galla)", "om", "0x72", "87", "-1"},
    {"Pashto (Pushto)", "ps", "0x63", "59", "-1"},
    {"Polish", "pl", "0x15", "25", "1250"},
    {"Portuguese", "pt", "0x16", "8", "1252"},
    {"Portuguese (Brazil)", "pt_BR", "0x416", "8", "1252"},
    {"Portuguese (Portugal)", "pt_PT", "0x816", "8", "1252"},
    {"Punjabi", "pa", "0x46", "70", "0"},
    {"Rhaeto-Romance", "rm", "0x17", "-1", "-1"},
    {"Romanian", "ro", "0x18", "37", "-1"},
    {"Russian", "ru", "0x19", "32", "1251"},
    {"Sanskrit", "sa", "0x4f", "65", "0"},
    {"Serbian", "sr", "0x1a", "42", "-1"},
    {"Serbian", "sr", "0x081a", "42", "1250"},
    {"Serbian", "sr", "0x0c1a", "42", "1251"},
    {"Sindhi", "sd", "0x59", "62", "-1"},
    {"Sinhalese", "si", "0x5b", "76", "-1"},
    {"Slovak", "sk", "0x1b", "39", "1250"},
    {"Slovenian", "sl", "0x24", "40", "1250"},
    {"Somali", "so", "0x77", "88", "-1"},
    {"Spanish", "es", "0x0a", "6", "1252"},
    {"Swahili (Kiswahili)", "sw", "0x41", "89", "1252"},
    {"Swedish", "sv", "0x1d", "5", "1252"},
    {"Tagalog", "tl", "0x64", "82", "-1"},
    {"Tajik", "tg", "0x28", "55", "-1"},
    {"Tamil", "ta", "0x49", "74", "0"},
    {"Tatar", "tt", "0x44", "135", "1251"},
    {"Telugu", "te", "0x4a", "75", "0"},
    {"Thai", "th", "0x1e", "22", "874"},
    {"Tibetan", "bo", "0x51", "63", "-1"},
    {"Tigrinya", "ti", "0x73", "86", "-1"},
    {"Tsonga", "ts", "0x31", "-1", "431"},
    {"Turkish", "tr", "0x1f", "17", "1254"},
    {"Turkmen", "tk", "0x42", "56", "-1"},
    {"Ukrainian", "uk", "0x22", "45", "1251"},
    {"Urdu", "ur", "0x20", "20", "1256"},
    {"Uzbek", "uz", "0x43", "47", "1254"},
    {"Vietnamese", "vi", "0x2a", "80", "1258"},
    {"Welsh", "cy", "0x52", "128", "-1"},
    {"Xhosa", "xh", "0x34", "-1", "-1"},
    {"Yiddish", "yi", "0x3d", "41", "-1"},
    {"Yiddish", "ji", "0x3d", "41", "-1"},
    {"Yoruba", "yo", "0x6a", "-1", "-1"},
    {"Zulu", "zu", "0x35 ", "-1", "-1"},
};

namespace {

// One pair in the identifier-to-locale table, searched linearly by LangIdToLocaleName.
struct IdName {
    int langId;
    const char* name;
};

// Several identifiers may share a name: 1034 and 3082 both give "es_ES", and 2074 and 3098 both
// give "sr_YU".
const IdName kLocaleNames[] = {
    {1025, "ar_SA"}, {1026, "bg_BG"}, {1027, "ca_AD"}, {1028, "zh_TW"}, {1029, "cs_CZ"}, {1030, "da_DK"},
    {1031, "de_DE"}, {1032, "el_GR"}, {1034, "es_ES"}, {1035, "fi_FI"}, {1036, "fr_FR"}, {1037, "he_IL"},
    {1038, "hu_HU"}, {1039, "is_IS"}, {1040, "it_IT"}, {1041, "ja_JP"}, {1042, "ko_KR"}, {1043, "nl_NL"},
    {1044, "no_NO"}, {1045, "pl_PL"}, {1046, "pt_BR"}, {1048, "ro_RO"}, {1049, "ru_RU"}, {1050, "hr_HR"},
    {1051, "sk_SK"}, {1052, "sq_AL"}, {1053, "sv_SE"}, {1054, "th_TH"}, {1055, "tr_TR"}, {1057, "in"},
    {1058, "uk_UA"}, {1059, "be_BY"}, {1060, "sl_SI"}, {1061, "et_EE"}, {1062, "lv_LV"}, {1063, "lt_LT"},
    {1066, "vi_VN"}, {1069, "eu_ES"}, {1078, "af_ZA"}, {1080, "fo_FO"}, {2052, "zh_CN"}, {2055, "de_CH"},
    {2057, "en_UK"}, {2058, "es_MX"}, {2060, "fr_BE"}, {2064, "it_CH"}, {2066, "ko_KR"}, {2067, "nl_BE"},
    {2068, "no_NO"}, {2070, "pt_PT"}, {2074, "sr_YU"}, {2077, "sv_FI"}, {3076, "zh_HK"}, {3079, "de_AT"},
    {3081, "en_AU"}, {3082, "es_ES"}, {3084, "fr_CA"}, {3098, "sr_YU"}, {4100, "zh_SG"}, {4103, "de_LU"},
    {4105, "en_CA"}, {4106, "es_GT"}, {4108, "fr_CH"}, {5127, "de_LI"}, {5129, "en_NZ"}, {5130, "es_CR"},
    {5132, "fr_LU"}, {6153, "en_IE"}, {6154, "es_PA"}, {7177, "en_ZA"}, {7178, "es_DO"}, {8201, "en_JM"},
    {8202, "es_VE"}, {9225, "en_JM"}, {9226, "es_CO"}, {10249, "en_BZ"}, {10250, "es_PE"}, {11273, "en_TT"},
    {11274, "es_AR"}, {12298, "es_EC"}, {13322, "es_CL"}, {14346, "es_UY"}, {15370, "es_PY"}, {16394, "es_BO"},
    {17418, "es_SV"}, {18442, "es_HN"}, {19466, "es_NI"}, {20490, "es_PR"},
};

// One pair in the identifier-to-language-number table, searched linearly by LangIdToLanguageCode.
struct IdNumber {
    int langId;
    int number;
};

// Many identifiers map to one number: every Spanish identifier here, from 1034 up to 20490, gives
// 28. An identifier such as 1033 is absent, so it gives 0.
const IdNumber kLanguageNumbers[] = {
    {1036, 1}, {2060, 1}, {3084, 1}, {4108, 1}, {5132, 1}, {1031, 2}, {2055, 2}, {3079, 2}, {4103, 2},
    {5127, 2}, {1040, 3}, {2064, 3}, {1030, 5}, {1044, 6}, {1043, 7}, {2067, 7}, {1053, 8}, {2077, 8},
    {1035, 9}, {2070, 10}, {1041, 12}, {2052, 13}, {4100, 13}, {1028, 14}, {3076, 14}, {1029, 15}, {1032, 16},
    {1038, 17}, {1039, 18}, {1042, 19}, {2066, 19}, {1045, 20}, {1046, 21}, {1049, 22}, {1051, 23}, {1055, 24},
    {1066, 25}, {1058, 26}, {1054, 27}, {1034, 28}, {2058, 28}, {3082, 28}, {4106, 28}, {5130, 28}, {6154, 28},
    {7178, 28}, {8202, 28}, {9226, 28}, {10250, 28}, {11274, 28}, {12298, 28}, {13322, 28}, {14346, 28},
    {15370, 28}, {16394, 28}, {17418, 28}, {18442, 28}, {19466, 28}, {20490, 28}, {1060, 29}, {2074, 30},
    {3098, 31}, {1048, 32}, {1063, 33}, {1062, 34}, {1057, 35}, {1080, 36}, {1061, 37}, {1050, 38}, {1027, 39},
    {1026, 40}, {1059, 41}, {1069, 42}, {1052, 43}, {1078, 44}, {2068, 45}, {1037, 46},
};

// Members of a group stand in for one another; each list is sorted, so the
// members are tried in ascending order.
CStdStringList MakeGroup(std::initializer_list<const char*> members) {
    CStdStringList group;
    for (const char* m : members) group.Add(m);
    return group;
}

// The function-local static is built on first use, so the groups exist whenever they are asked
// for, whatever the order of static initialization across files. In C++11 its initialization is
// thread-safe.
const std::vector<CStdStringList>& LanguageGroups() {
    static const std::vector<CStdStringList> groups = {
        MakeGroup({"zh_TW", "zh_HK"}),
        MakeGroup({"no", "nb", "nn"}),
        MakeGroup({"he", "iw"}),
    };
    return groups;
}

// Only the first two characters are compared, ignoring case, so "AR_sa" matches "ar". A
// one-character code can never match a two-letter prefix.
bool BeginsWithOneOf(const CStdString& code, std::initializer_list<const char*> prefixes) {
    const CStdString first = code.Left(2);
    for (const char* p : prefixes)
        if (first.CompareNoCase(p) == 0) return true;
    return false;
}

// Returns 0 when nothing matches. Row 0 is the title row, so 0 doubles as "not found". The
// comparison ignores case, so "FR" finds the "fr" row.
int FindLanguageRow(const CStdString& code) {
    for (int row = 1; row < LanguageTableRows; ++row)
        if (code.CompareNoCase(LanguageTable[row][LanguageColumnIsoCode]) == 0) return row;
    return 0;
}

}  // namespace

int GetUserLangId() { return GetUserDefaultLangID(); }

// Linear search: 2060 gives 1, and 1033 is not listed, so it gives 0.
int LangIdToLanguageCode(int langId) {
    for (const IdNumber& e : kLanguageNumbers)
        if (e.langId == langId) return e.number;
    return 0;
}

int GetUserLanguageCode() { return LangIdToLanguageCode(GetUserLangId()); }

// For example, 3084 gives "fr_CA". An identifier the table lacks, such as 1033, gives "en_US".
CStdString LangIdToLocaleName(int langId) {
    for (const IdName& e : kLocaleNames)
        if (e.langId == langId) return e.name;
    return "en_US";
}

CStdString GetUserLocaleNameFromTable() { return LangIdToLocaleName(GetUserLangId()); }

CStdString GetUserLocaleName() {
    // A LANGID used as an LCID names that language with the default sort order.
    const LCID locale = GetUserDefaultLangID();
    char country[20] = {};
    // When the country name can't be read, the whole name comes from the identifier table instead.
    if (!GetLocaleInfoA(locale, LOCALE_SISO3166CTRYNAME, country, sizeof country))
        return GetUserLocaleNameFromTable();
    char language[20] = {};
    GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, language, sizeof language);
    CStdString lang(language), ctry(country);
    lang.MakeLower();
    ctry.MakeUpper();
    CStdString name;
    // The language is lower-cased and the country upper-cased, so "DE" and "at" give "de_AT". Both
    // buffers hold 20 characters.
    name.Format("%s_%s", lang.c_str(), ctry.c_str());
    return name;
}

// Columns outside 0 to 4 give "" before any search. Example: "pt_BR" finds its own row. "fr_CA" is
// not in the table, is longer than two characters, and is retried as "fr", which yields the French
// row. A code of two characters or fewer that misses gives "" with no retry.
CStdString ConvertLanguageCode(const CStdString& code, int column) {
    if (column < 0 || column > 4) return "";
    int row = FindLanguageRow(code);
    if (row == 0) {
        if (code.size() <= 2) return "";
        row = FindLanguageRow(code.Left(2));
        if (row == 0) return "";
    }
    return LanguageTable[row][column];
}

UINT LanguageCodePage(const CStdString& code) {
    // "ja" gives 932, which is returned if IsValidCodePage accepts it. "am" gives -1, and an
    // unknown code gives "" and so atoi 0; both of these return GetACP.
    const int page = std::atoi(ConvertLanguageCode(code, LanguageColumnCodePage).c_str());
    if (page > 0 && IsValidCodePage(static_cast<UINT>(page))) return static_cast<UINT>(page);
    return GetACP();
}

// Because only the prefix is checked, "ar_SA" and "he_IL" count as right-to-left too.
bool IsRightToLeftLanguage(const CStdString& code) { return BeginsWithOneOf(code, {"he", "iw", "ar"}); }

bool IsFarEastLanguage(const CStdString& code) { return BeginsWithOneOf(code, {"ja", "ko", "zh"}); }

bool NeedsComplexScript(const CStdString& code) { return IsRightToLeftLanguage(code) || IsFarEastLanguage(code); }

// Trace: for wanted "zh_HK" with only "zh_TW" available, the exact code fails, its group contains
// it, and "zh_TW" is returned. For "fr_CA" with only "fr" available, no group holds "fr_CA", the
// "_" sits at index 2, and the retry with "fr" succeeds. After trimming, "fr" has no "_", so Find
// gives -1 and the loop ends with "".
CStdString ChooseLanguage(const CStdStringList& available, const CStdString& wanted) {
    CStdString c = wanted.empty() ? GetUserLocaleName() : wanted;
    for (;;) {
        if (available.Contains(c)) return c;
        for (const CStdStringList& group : LanguageGroups()) {
            if (!group.Contains(c)) continue;
            for (const CStdString& member : group)
                if (available.Contains(member)) return member;
            // The first group holding the code is the only one tried. When none of its members is
            // available, the search moves on to trimming the code.
            break;
        }
        if (c.Find("_") != 2) return "";
        c = c.Left(2);
    }
}

// Example: nothing matches and the list is {"de", "fr"}, so "de" (the front) is returned. An empty
// list gives "en".
CStdString ChooseLanguageOrDefault(const CStdStringList& available, const CStdString& wanted) {
    CStdString chosen = ChooseLanguage(available, wanted);
    if (!chosen.empty()) return chosen;
    if (available.Contains("en") || available.empty()) return "en";
    return available.front();
}
