// What SetupAPI tells of an INF file ("setupapi.dll"): its style and, for a
// copy that SetupCopyOEMInfA made in the INF folder ("oem<N>.inf"), the name
// of the INF it was copied from.
//
// The original name comes from the copy's precompiled companion beside it
// (the INF's name with ".PNF" for ".inf"), which SetupCopyOEMInfA writes
// (oeminf.h): a text whose line "Source=<full path>" names the INF copied.
// An INF without such a companion line was not copied so: its original name
// is its own. A "Source=" line that names no file (a folder, or nothing
// before a NUL) is passed by.
#pragma once

#include "winshim/setupapi/devices.h"  // INF_STYLE_*
#include "winshim/types.h"

#define INF_STYLE_NONE 0x00000000

#define INFINFO_INF_SPEC_IS_HINF 1
#define INFINFO_INF_NAME_IS_ABSOLUTE 2
#define INFINFO_DEFAULT_SEARCH 3
#define INFINFO_REVERSE_DEFAULT_SEARCH 4
#define INFINFO_INF_PATH_LIST_SEARCH 5

#ifndef ANYSIZE_ARRAY
#define ANYSIZE_ARRAY 1
#endif

typedef struct _SP_INF_INFORMATION {
    DWORD InfStyle;
    DWORD InfCount;
    BYTE VersionData[ANYSIZE_ARRAY];
} SP_INF_INFORMATION, *PSP_INF_INFORMATION;

typedef struct _SP_ORIGINAL_FILE_INFO_A {
    DWORD cbSize;
    CHAR OriginalInfName[MAX_PATH];
    CHAR OriginalCatalogName[MAX_PATH];
} SP_ORIGINAL_FILE_INFO_A, *PSP_ORIGINAL_FILE_INFO_A;

typedef struct _SP_ALTPLATFORM_INFO_V2 {
    DWORD cbSize;
    DWORD Platform;
    DWORD MajorVersion;
    DWORD MinorVersion;
    WORD ProcessorArchitecture;
    WORD Flags;
    DWORD FirstValidatedMajorVersion;
    DWORD FirstValidatedMinorVersion;
} SP_ALTPLATFORM_INFO_V2, *PSP_ALTPLATFORM_INFO_V2;
typedef SP_ALTPLATFORM_INFO_V2 SP_ALTPLATFORM_INFO;
typedef PSP_ALTPLATFORM_INFO_V2 PSP_ALTPLATFORM_INFO;

extern "C" {
// The information of one INF file: InfSpec its path, full with
// INFINFO_INF_NAME_IS_ABSOLUTE, a bare name looked for in Windows' INF
// folder, then its System folder, with INFINFO_DEFAULT_SEARCH (the other
// way round with INFINFO_REVERSE_DEFAULT_SEARCH). InfStyle INF_STYLE_WIN4
// for an INF whose [Version] has a Signature, else INF_STYLE_OLDNT; InfCount
// 1; VersionData is for the query calls only. RequiredSize receives the size
// in bytes; a null ReturnBuffer asks for it alone, a smaller one fails with
// ERROR_INSUFFICIENT_BUFFER. A missing file gives its open error; a handle
// (INFINFO_INF_SPEC_IS_HINF) or a search of the device path, which the
// layer does not provide, and an unknown search, ERROR_INVALID_PARAMETER.
BOOL WINAPI SetupGetInfInformationA(LPCVOID InfSpec, DWORD SearchControl, PSP_INF_INFORMATION ReturnBuffer,
                                    DWORD ReturnBufferSize, PDWORD RequiredSize);
// The original name of the INF at InfIndex of the information (see above),
// and its catalog (its [Version] CatalogFile, empty when none).
// OriginalFileInfo->cbSize must be sizeof(SP_ORIGINAL_FILE_INFO_A), else
// ERROR_INVALID_USER_BUFFER; an index beyond InfCount or a null argument
// fails with ERROR_INVALID_PARAMETER. AlternatePlatformInfo is not read.
BOOL WINAPI SetupQueryInfOriginalFileInformationA(PSP_INF_INFORMATION InfInformation, UINT InfIndex,
                                                  PSP_ALTPLATFORM_INFO AlternatePlatformInfo,
                                                  PSP_ORIGINAL_FILE_INFO_A OriginalFileInfo);
}
