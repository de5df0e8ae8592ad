// Processes: starting the programs of the image, waiting for them and their
// exit codes; what a started program learns of its start; the Safer API that
// gives a normal user's token for programs that must not run with full rights.
#pragma once

#include "winshim/errors.h"
#include "winshim/types.h"

#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#define DETACHED_PROCESS 0x00000008
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_PROCESS_GROUP 0x00000200
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USECOUNTCHARS 0x00000008
#define STARTF_USEFILLATTRIBUTE 0x00000010
#define STARTF_FORCEONFEEDBACK 0x00000040
#define STARTF_FORCEOFFFEEDBACK 0x00000080
#define STARTF_USESTDHANDLES 0x00000100

// Show commands, shared with the window calls.
#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#endif

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// The Safer API (advapi32): levels of trust and the tokens computed from them.
typedef struct SAFER_LEVEL_HANDLE__* SAFER_LEVEL_HANDLE;
#define SAFER_SCOPEID_MACHINE 1
#define SAFER_SCOPEID_USER 2
#define SAFER_LEVELID_FULLYTRUSTED 0x40000
#define SAFER_LEVELID_NORMALUSER 0x20000
#define SAFER_LEVELID_CONSTRAINED 0x10000
#define SAFER_LEVELID_UNTRUSTED 0x01000
#define SAFER_LEVELID_DISALLOWED 0x00000
#define SAFER_LEVEL_OPEN 1
#define SAFER_TOKEN_NULL_IF_EQUAL 0x00000001
#define SAFER_TOKEN_COMPARE_ONLY 0x00000002
#define SAFER_TOKEN_MAKE_INERT 0x00000004
#define SAFER_TOKEN_WANT_FLAGS 0x00000008

extern "C" {
// Starts the program that a Windows command line names, as Windows finds it:
// with lpApplicationName NULL, the first field of the line (in quotes, or up
// to a blank; an unquoted path with blanks is tried at every blank in turn,
// "C:\Program Files\x.exe" first as "C:\Program"), ".exe" added to a name
// without extension, a name without folder looked for in the caller's
// program folder, the current directory, the System and Windows folders and
// the image's PATH. The program is a Linux executable of the image under its
// Windows name; "cmd.exe" of the System folder and "command.com" of the
// Windows folder are the image's command interpreter, and a batch file
// (.bat, .cmd) runs through it. No shell is involved: the program gets the
// line split into arguments by the C runtime's rules, GetCommandLineA gives
// it the line exactly, GetStartupInfoA the show command and flags. It works
// on the same image, in lpCurrentDirectory or the caller's current directory.
// Errors: ERROR_FILE_NOT_FOUND (nothing found, also for a missing folder or
// an empty line), ERROR_BAD_EXE_FORMAT (a file that is no program),
// ERROR_ACCESS_DENIED (a folder, or a file that may not be run),
// ERROR_DIRECTORY (lpCurrentDirectory is no folder), ERROR_INVALID_PARAMETER
// (no line and no name, no start-up record or no result record).
// Exit codes are those of the program, cut to 8 bits by the host; a program
// ended by a signal reports what Windows reports for the same end:
// 0xC0000005 (segmentation or bus fault), 0xC000001D (illegal instruction),
// 0xC0000094 (arithmetic fault), 3 (abort), the code given to
// TerminateProcess, else 1 (killed from outside).
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// The same with the rights of hToken: a normal user's token (Safer) makes
// the program, and every program it starts, run as a normal user.
// ERROR_INVALID_HANDLE when hToken is no token.
BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                                 BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation);
// STILL_ACTIVE while the process runs.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
[[noreturn]] VOID WINAPI ExitProcess(UINT uExitCode);
// The line the process was started with; for a program started from outside
// the layer, its Windows path in quotes followed by its arguments.
LPSTR WINAPI GetCommandLineA(void);
// The start-up record given by the process that started this one: its flags,
// show command, position and size (the rest zero).
VOID WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo);

// Present on Windows XP, Server 2003, Vista and their x64 forms (the machine
// fact Safer): elsewhere GetProcAddress does not find them, and calls fail
// with ERROR_CALL_NOT_IMPLEMENTED. Every level below fully trusted computes a
// normal user's token; fully trusted gives the caller's own rights.
BOOL WINAPI SaferCreateLevel(DWORD dwScopeId, DWORD dwLevelId, DWORD OpenFlags, SAFER_LEVEL_HANDLE* pLevelHandle,
                             LPVOID lpReserved);
BOOL WINAPI SaferComputeTokenFromLevel(SAFER_LEVEL_HANDLE LevelHandle, HANDLE InAccessToken,
                                       PHANDLE OutAccessToken, DWORD dwFlags, LPVOID lpReserved);
BOOL WINAPI SaferCloseLevel(SAFER_LEVEL_HANDLE hLevelHandle);
}
