// Modules (libraries) of the process, the shell's special folders and the
// spooler's folders.
#pragma once

#include "winshim/sysinfo.h"  // HMODULE, FARPROC, GetModuleHandleA, GetProcAddress
#include "winshim/types.h"

typedef struct _SHITEMID {
    USHORT cb;
    BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
    SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LONG HRESULT;

#define S_OK (static_cast<HRESULT>(0L))
#define S_FALSE (static_cast<HRESULT>(1L))
#define E_FAIL (static_cast<HRESULT>(0x80004005L))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057L))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000EL))
#define SUCCEEDED(hr) ((static_cast<HRESULT>(hr)) >= 0)
#define FAILED(hr) ((static_cast<HRESULT>(hr)) < 0)

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_STARTUP 0x0007
#define CSIDL_SENDTO 0x0009
#define CSIDL_STARTMENU 0x000b
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_FONTS 0x0014
#define CSIDL_COMMON_STARTMENU 0x0016
#define CSIDL_COMMON_PROGRAMS 0x0017
#define CSIDL_COMMON_STARTUP 0x0018
#define CSIDL_COMMON_DESKTOPDIRECTORY 0x0019
#define CSIDL_APPDATA 0x001a
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILES_COMMON 0x002b

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

extern "C" {
// A system library name ("kernel32", "advapi32.dll", "setupapi.dll",
// "winspool.drv", ...; without regard to case, bare or with its extension,
// alone or in the System folder) gives a built-in module whose GetProcAddress
// returns the layer's own functions. Built-in modules never unload; kernel32
// is in the process from the start, the others once loaded.
//
// Any other name is a shared object at the mapped Windows path (".dll" added
// to a name without extension). A name without a folder is looked for in the
// program's folder, the System folder, the Windows folder, the current
// directory and the folders of the image's PATH, in that order; a library
// already loaded is found by its file name alone. ERROR_MOD_NOT_FOUND when
// there is no such file, ERROR_BAD_EXE_FORMAT when the file found cannot be
// loaded. Loads and frees are counted per library.
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
// Flags 0 and LOAD_WITH_ALTERED_SEARCH_PATH load as LoadLibraryA does; hFile
// must be null, other flags give ERROR_INVALID_PARAMETER.
HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// The module's Windows path; a too small buffer gets as much as fits, without
// terminator, and ERROR_INSUFFICIENT_BUFFER. The program's own path (NULL
// module) is where it lies in the image; a program started from outside the
// image is "C:\Program Files\" + its file name (".exe" added when missing).
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The folders of the CSIDL codes above, read from the image: the Shell
// Folders values of the user or of all users, the Windows and System folders,
// and the program folders that a 32-bit program sees (the "(x86)" ones on
// x64). The item list holds the path; free it with CoTaskMemFree. Unknown
// code: E_INVALIDARG; a folder that the image does not name: E_FAIL.
HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* ppidl);
// pszPath holds MAX_PATH characters. FALSE for an item list that the layer
// did not make.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
void WINAPI CoTaskMemFree(LPVOID pv);
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);

// The spooler's folders of the local computer (pName NULL, empty or this
// computer's name; other computers: RPC_S_SERVER_UNAVAILABLE). Environments
// "Windows NT x86", "Windows x64" and "Windows 4.0"; NULL is the image's own.
// Level 1 only.
BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pPrintProcessorInfo,
                                        DWORD cbBuf, LPDWORD pcbNeeded);
}
