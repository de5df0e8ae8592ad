// Access tokens: whom a process runs as, in which groups, with which
// privileges. The process token is the image's user (machine.ini UserSid,
// Administrator) or, in a process started with a normal user's token, that
// user reduced to a normal user's rights. On the Windows 9x family, which has
// no tokens, every call fails with ERROR_CALL_NOT_IMPLEMENTED.
//
// Groups: Everyone and Users always; Administrators for an administrator,
// where a normal user's token keeps it for deny only
// (SE_GROUP_USE_FOR_DENY_ONLY). Privileges: an administrator holds the
// administrative ones, a user SeShutdownPrivilege, SeChangeNotifyPrivilege
// and SeUndockPrivilege, a normal user's token SeChangeNotifyPrivilege alone;
// only SeChangeNotifyPrivilege is enabled from the start.
#pragma once

#include "winshim/advapi32/security.h"
#include "winshim/kernel32/sync.h"  // GetCurrentThread
#include "winshim/types.h"

#define TOKEN_ASSIGN_PRIMARY 0x0001
#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008
#define TOKEN_QUERY_SOURCE 0x0010
#define TOKEN_ADJUST_PRIVILEGES 0x0020
#define TOKEN_ADJUST_GROUPS 0x0040
#define TOKEN_ADJUST_DEFAULT 0x0080
#define TOKEN_ADJUST_SESSIONID 0x0100
#define TOKEN_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FF)
#define TOKEN_READ (STANDARD_RIGHTS_READ | TOKEN_QUERY)

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001L
#define SE_PRIVILEGE_ENABLED 0x00000002L
#define SE_PRIVILEGE_REMOVED 0x00000004L
#define SE_PRIVILEGE_USED_FOR_ACCESS 0x80000000L

typedef struct _TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

typedef struct _SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
} SID_AND_ATTRIBUTES, *PSID_AND_ATTRIBUTES;

#define SE_GROUP_MANDATORY 0x00000001L
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002L
#define SE_GROUP_ENABLED 0x00000004L
#define SE_GROUP_OWNER 0x00000008L
#define SE_GROUP_USE_FOR_DENY_ONLY 0x00000010L

typedef struct _TOKEN_GROUPS {
    DWORD GroupCount;
    SID_AND_ATTRIBUTES Groups[1];
} TOKEN_GROUPS, *PTOKEN_GROUPS;

typedef struct _TOKEN_USER {
    SID_AND_ATTRIBUTES User;
} TOKEN_USER, *PTOKEN_USER;

typedef enum _TOKEN_INFORMATION_CLASS {
    TokenUser = 1,
    TokenGroups,
    TokenPrivileges,
    TokenOwner,
    TokenPrimaryGroup,
    TokenDefaultDacl,
    TokenSource,
    TokenType,
} TOKEN_INFORMATION_CLASS,
    *PTOKEN_INFORMATION_CLASS;

#define SE_CHANGE_NOTIFY_NAME "SeChangeNotifyPrivilege"
#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"
#define SE_REMOTE_SHUTDOWN_NAME "SeRemoteShutdownPrivilege"
#define SE_BACKUP_NAME "SeBackupPrivilege"
#define SE_RESTORE_NAME "SeRestorePrivilege"
#define SE_DEBUG_NAME "SeDebugPrivilege"
#define SE_TAKE_OWNERSHIP_NAME "SeTakeOwnershipPrivilege"
#define SE_SECURITY_NAME "SeSecurityPrivilege"
#define SE_LOAD_DRIVER_NAME "SeLoadDriverPrivilege"
#define SE_UNDOCK_NAME "SeUndockPrivilege"

extern "C" {
// Only the calling process itself (GetCurrentProcess) can be opened.
BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Threads here never impersonate: ERROR_NO_TOKEN, as for such a thread on
// Windows; the caller then opens the process token.
BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle);
// TokenUser, TokenGroups and TokenPrivileges (TOKEN_QUERY needed). A buffer
// that is too small (or none) gets ERROR_INSUFFICIENT_BUFFER and the size
// needed in *ReturnLength. Other classes: ERROR_INVALID_PARAMETER.
BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength);
// The well-known privilege numbers, the same on every Windows; names are
// compared without regard to case. ERROR_NO_SUCH_PRIVILEGE for an unknown
// name; another computer than this one must be reachable.
BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
// TOKEN_ADJUST_PRIVILEGES needed. Succeeds also when some privilege is not
// held, with ERROR_NOT_ALL_ASSIGNED as the last error (ERROR_SUCCESS when
// all were). The process token's privileges hold for the whole process.
BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                  DWORD BufferLength, PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);
}
