// Windows Resource Protection (sfc.dll): whether a file or a registry key is
// one that Windows keeps for itself. The image's answer is what a fresh
// image of its Windows version holds (what `winshim init` writes for that
// version): its files, its keys with every key above them, its values.
#pragma once

#include "winshim/registry.h"
#include "winshim/types.h"

// Nonzero when the file at the fully qualified path (any spelling that leads
// to it: short names, shares of this computer, links above the final name)
// is one of Windows' files. A link in the final name is not the file it
// leads to. RpcHandle is unused, as on Windows (pass null).
BOOL WINAPI SfcIsFileProtected(HANDLE RpcHandle, LPCWSTR ProtFileName);

// Nonzero when KeyHandle\SubKeyName (SubKeyName may be null) is a key of
// Windows or holds one. Unlike the keys that Windows protects with all below
// them, the image's keys of Windows are where programs register themselves
// ("Run", "Uninstall", "Services"), so a key that a program adds below one is
// the program's and not protected. HKEY_CLASSES_ROOT leads to HKLM\SOFTWARE\Classes,
// HKEY_CURRENT_USER to the user's hive under HKEY_USERS; on a 64-bit Windows
// KeySam's KEY_WOW64_32KEY or KEY_WOW64_64KEY, else the caller's bitness,
// chooses the view, as for the registry calls (winshim/registry.h). The layer
// answers on every version, also where Windows itself has no such call.
BOOL WINAPI SfcIsKeyProtected(HKEY KeyHandle, LPCWSTR SubKeyName, REGSAM KeySam);

// The layer's own addition: Windows protects the values of a key with the
// key, while a program's own value in a key of Windows (its entry under
// "Run") is the program's. Nonzero when the named value is one that Windows
// keeps: a value of the fresh image, or the list that every program adds to
// (PendingFileRenameOperations under Session Manager). Same key naming as
// SfcIsKeyProtected; a null or empty ValueName is the key's default value.
BOOL WINAPI SfcIsValueProtected(HKEY KeyHandle, LPCWSTR SubKeyName, LPCWSTR ValueName, REGSAM KeySam);
