// Reading INI files the way the private-profile calls of kernel32 do.
#pragma once

#include "winshim/types.h"

extern "C" {
// lpFileName without a folder lies in the Windows folder. Section and key
// names are found without regard to case; the first section and the first key
// of a name count. Names and values lose their surrounding blanks, and a value
// enclosed in a pair of the same quotes ('"' or "'") loses them. Lines whose
// first character is ";" are comments: left out of key lists, though a key
// of that whole name is still found.
// - A key: its value, cut to nSize - 1 characters; the result is the length
//   copied. A key or section not there, or no file: lpDefault (trailing blanks
//   removed; null as empty), cut the same way.
// - lpKeyName null: the section's key names (a section not there: lpDefault), each with its NUL, and a second
//   NUL at the end; a list that does not fit is cut, ends in two NULs and gives
//   nSize - 2.
// - lpAppName null: the section names, as the key names above.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName);
}
