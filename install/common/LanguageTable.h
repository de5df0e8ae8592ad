// The program's language data: the language table (names, codes and code
// pages), the mapping of Windows language identifiers to locale names and to
// the product's language numbers, the user's language, and the choice of the
// best available language for a wanted one.
#pragma once

#include "CStdString.h"
#include "CStdStringList.h"
#include "win32.h"

// Columns of the language table.
enum LanguageTableColumn {
    LanguageColumnName = 0,
    LanguageColumnIsoCode = 1,
    LanguageColumnWinCode = 2,
    LanguageColumnMacCode = 3,
    LanguageColumnCodePage = 4
};

// 114 languages after the header row (row 0, never matched); a code listed
// twice is found in its first row.
constexpr int LanguageTableRows = 115;
extern const char* const LanguageTable[LanguageTableRows][5];

// GetUserDefaultLangID.
int GetUserLangId();
// The product's language number of a Windows language identifier; 0 for any
// identifier outside the product's languages (English among them).
int LangIdToLanguageCode(int langId);
int GetUserLanguageCode();
// The locale name ("fr_FR") of a Windows language identifier; "en_US" for an
// identifier that the table lacks.
CStdString LangIdToLocaleName(int langId);
CStdString GetUserLocaleNameFromTable();
// The user's locale as the system names it ("de_AT"), else from the table.
CStdString GetUserLocaleName();

// A column of the row whose ISO code equals the code (without regard to
// case), retried with the code's first two characters; empty when no row
// matches or the column is outside 0 to 4.
CStdString ConvertLanguageCode(const CStdString& code, int column);
// The ANSI code page in which texts of the language are written: the table's
// code page when the system can convert it, else the machine's (GetACP).
UINT LanguageCodePage(const CStdString& code);

bool IsRightToLeftLanguage(const CStdString& code);
bool IsFarEastLanguage(const CStdString& code);
bool NeedsComplexScript(const CStdString& code);

// The best language of the list for the wanted one (empty: the user's
// locale): the language itself, a member of its group, or its two-letter
// base; empty when none is available.
CStdString ChooseLanguage(const CStdStringList& available, const CStdString& wanted);
// As ChooseLanguage, then "en" when available, else the first available
// language, else "en".
CStdString ChooseLanguageOrDefault(const CStdStringList& available, const CStdString& wanted);
