/*
 * Tests the language table and the functions that read it: looking up a column by language code,
 * turning language identifiers into locale names and language numbers, script checks, choosing
 * among available languages, and reading the user's language and code page from a machine image.
 * The cases show the fallbacks each lookup takes: the full code first, then its first two letters
 * or its group, and finally English, the first language or the machine's code page.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LanguageTable.h"
#include "MachineImage.h"
#include "NlsFixture.h"

namespace {

// The list keeps the given order, which ChooseLanguageOrDefault relies on when it falls back to
// the first language.
CStdStringList ListOf(const std::vector<const char*>& codes) {
    CStdStringList list;
    for (const char* c : codes) list.Add(c);
    return list;
}

TEST(LanguageTable, HeaderAndRows) {
    // Row 0 is a header naming the columns, so language rows run from 1 to LanguageTableRows - 1;
    // the last row's trailing space is kept as stored.
    EXPECT_STREQ(LanguageTable[0][LanguageColumnCodePage], "CodePage");
    EXPECT_STREQ(LanguageTable[1][LanguageColumnName], "Afrikaans");
    EXPECT_STREQ(LanguageTable[LanguageTableRows - 1][LanguageColumnIsoCode], "zu");
    EXPECT_STREQ(LanguageTable[LanguageTableRows - 1][LanguageColumnWinCode], "0x35 ");
}

TEST(LanguageTable, ConvertLanguageCode) {
    struct Case {
        const char* code;
        int column;
        const char* expected;
    };
    // A code is matched in any case, with its own row first and then by its first two letters:
    // "zh_CN" has no row and takes "zh"'s 936. A column outside 0 to 4 gives empty text, and "ISO"
    // with no row gives its first two letters in lower case for column 1.
    const Case cases[] = {
        {"zh_CN", 4, "936"},        // through "zh"
        {"pt_BR", 4, "1252"},       // its own row
        {"pt_BR", 2, "0x416"},
        {"zh_TW", 2, "0x0404"},
        {"ZH_hk", 4, "950"},        // without regard to case
        {"en", 5, ""},              // no such column
        {"en", -1, ""},
        {"x", 4, ""},
        {"xx_YY", 4, ""},
        {"ja", 0, "Japanese"},
        {"el", 3, "14"},            // the first of two rows
        {"sr", 4, "-1"},
        {"zu", 2, "0x35 "},
        {"ISO", 1, "is"},           // no row: its first two letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + std::to_string(c.column));
        EXPECT_EQ(ConvertLanguageCode(c.code, c.column), c.expected);
    }
}

TEST(LanguageTable, LanguageIdentifiers) {
    struct Case {
        int langId;
        const char* locale;
        int number;
    };
    // Identifiers with no row, 0 and 99999 here, give en_US and number 0; two identifiers can
    // share a locale name yet have different numbers, as the two sr_YU cases do.
    const Case cases[] = {
        {1033, "en_US", 0}, {1036, "fr_FR", 1},  {5132, "fr_LU", 1},  {1031, "de_DE", 2},  {3079, "de_AT", 2},
        {1041, "ja_JP", 12}, {2052, "zh_CN", 13}, {1028, "zh_TW", 14}, {3076, "zh_HK", 14}, {1057, "in", 35},
        {2057, "en_UK", 0}, {1027, "ca_AD", 39}, {20490, "es_PR", 28}, {3082, "es_ES", 28}, {1037, "he_IL", 46},
        {9225, "en_JM", 0}, {2074, "sr_YU", 30}, {3098, "sr_YU", 31}, {0, "en_US", 0},     {99999, "en_US", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langId);
        EXPECT_EQ(LangIdToLocaleName(c.langId), c.locale);
        EXPECT_EQ(LangIdToLanguageCode(c.langId), c.number);
    }
}

TEST(LanguageTable, ScriptTests) {
    struct Case {
        const char* code;
        bool rightToLeft, farEast;
    };
    const Case cases[] = {{"he", true, false},    {"IW_il", true, false}, {"ar_SA", true, false},
                          {"ja", false, true},    {"Ko", false, true},    {"zh_TW", false, true},
                          {"en", false, false},   {"h", false, false},    {"", false, false}};
    // Both checks go by the first two letters in any case, so "IW_il" is right to left, while "h"
    // and the empty text are neither; NeedsComplexScript is true when either is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsRightToLeftLanguage(c.code), c.rightToLeft);
        EXPECT_EQ(IsFarEastLanguage(c.code), c.farEast);
        EXPECT_EQ(NeedsComplexScript(c.code), c.rightToLeft || c.farEast);
    }
}

TEST(LanguageTable, ChooseLanguage) {
    struct Case {
        std::vector<const char*> available;
        const char* wanted;
        const char* chosen;
        const char* orDefault;
    };
    const std::vector<const char*> four = {"de", "en", "fr", "zh_HK"};
    // Order of search: the wanted text itself, returned as asked, then its group, then its first
    // two letters; else empty. The default falls back to "en", then to the first language, and to
    // "en" for an empty list; a '_' anywhere but index 2 matches nothing.
    const Case cases[] = {
        {four, "de", "de", "de"},
        {four, "DE", "DE", "DE"},           // as asked
        {four, "zh_TW", "zh_HK", "zh_HK"},  // its group
        {four, "fr_CA", "fr", "fr"},        // two letters
        {four, "pt_BR", "", "en"},
        {{"no"}, "nb_NO", "no", "no"},      // two letters, then the group
        {{"nb", "nn"}, "no", "nb", "nb"},   // the group in ascending order
        {{"iw"}, "he_IL", "iw", "iw"},
        {{"de", "fr"}, "ja", "", "de"},     // no English: the first language
        {{}, "ja", "", "en"},
        {four, "f_r", "", "en"},            // '_' not at index 2
        {four, "fre_CA", "", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const CStdStringList available = ListOf(c.available);
        EXPECT_EQ(ChooseLanguage(available, c.wanted), c.chosen);
        EXPECT_EQ(ChooseLanguageOrDefault(available, c.wanted), c.orDefault);
    }
}

// The user's language of the image decides the locale name, the empty wanted
// language, the language number and the language's code page.
TEST(LanguageTable, UserLanguageFromTheImage) {
    struct Case {
        LANGID userLangId;
        const char* locale;
        const char* chosen;  // among de, en, fr, ja, zh_HK
        int number;
    };
    const Case cases[] = {
        {0x0409, "en_US", "en", 0},      {0x0c07, "de_AT", "de", 2},   {0x0411, "ja_JP", "ja", 12},
        {0x0404, "zh_TW", "zh_HK", 14},  {0x080c, "fr_BE", "fr", 1},   {0x0416, "pt_BR", "", 21},
        {0x0814, "nn_NO", "", 45},
        // No locale of the system: the table names it.
        {0x0009, "en_US", "en", 0},
    };
    const CStdStringList available = ListOf({"de", "en", "fr", "ja", "zh_HK"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userLangId);
        testsupport::MachineImage image("XP");
        // The user's language is changed on the image after it is built, so every call below reads
        // the case's language; 0x0009 has no locale of the system, so the table gives its name.
        nlsfixture::ChangeFacts([&](winshim::MachineFacts& f) { f.userLangId = c.userLangId; });
        EXPECT_EQ(GetUserLangId(), c.userLangId);
        EXPECT_EQ(GetUserLocaleName(), c.locale);
        EXPECT_EQ(ChooseLanguage(available, ""), c.chosen);
        EXPECT_EQ(GetUserLanguageCode(), c.number);
    }
}

TEST(LanguageTable, CodePageOfALanguage) {
    testsupport::MachineImage image("XP");
    struct Case {
        const char* code;
        UINT codePage;
    };
    const Case cases[] = {{"ja", 932}, {"zh_TW", 950}, {"zh_CN", 936}, {"ko", 949}, {"ru", 1251},
                          {"el", 1253}, {"he", 1255}, {"ar", 1256}, {"cs", 1250}, {"th", 874},
                          // Without a code page of its own: the machine's.
                          {"hi", 1252}, {"am", 1252}, {"ts", 1252}, {"xx", 1252}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Languages with a code page of their own give it; the others give the machine's ANSI code
        // page.
        EXPECT_EQ(LanguageCodePage(c.code), c.codePage);
    }
    // Changing the machine's code page moves only the languages without one of their own: "hi"
    // follows it to 1251, while "ja" stays at 932.
    nlsfixture::ChangeFacts([](winshim::MachineFacts& f) { f.ansiCodePage = 1251; });
    EXPECT_EQ(LanguageCodePage("hi"), 1251u);
    EXPECT_EQ(LanguageCodePage("ja"), 932u);
}

}  // namespace
