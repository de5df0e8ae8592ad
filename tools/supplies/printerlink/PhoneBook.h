// The order telephone numbers of "SUPPHONE.INI", read through the
// private-profile calls; shared by the monitor and the reorder program.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

// The reorder program's folder (ReorderFolder), "\" and "SUPPHONE.INI"; empty
// when the folder is not known, and an empty path reads nothing.
CStdString SupphonePath();

// The key names of "phone numbers" in file order, read into 500 bytes (names
// beyond are lost).
std::vector<CStdString> GetPhoneKeys(const char* path);
// The key's value in "phone numbers" (or in "country names"), or the value of
// "default" there when the key's is missing or empty; at most 259 characters.
CStdString GetPhoneNumbers(const char* path, const char* key);
CStdString GetCountryNames(const char* path, const char* key);

// The language key of a language id: "0x%04x".
CStdString LanguageKey(LANGID language);
