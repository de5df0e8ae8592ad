// Copies of driver INF files into the system's INF folder ("setupapi.dll").
//
// A copied INF becomes "oem<N>.inf" in the Windows folder's "inf", with the
// first N for which neither "oem<N>.inf" nor its precompiled companion
// "oem<N>.PNF" exists; the companion is written beside it. An INF whose
// bytes equal those of an "oem*.inf" already there is not copied again.
#pragma once

#include "winshim/types.h"

#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#define SPOST_MAX 3

#define SP_COPY_DELETESOURCE 0x0000001
#define SP_COPY_REPLACEONLY 0x0000002
#define SP_COPY_NOOVERWRITE 0x0000008

extern "C" {
// Copies the INF into the INF folder; DestinationInfFileName receives the
// full path of the copy (RequiredSize: its length with the closing zero;
// DestinationInfFileNameComponent: where its file name begins in the
// buffer). An identical INF already there is the destination: with
// SP_COPY_NOOVERWRITE the call fails with ERROR_FILE_EXISTS and the buffer
// holds that INF's path; otherwise it succeeds with it. SP_COPY_REPLACEONLY
// without such an INF fails with ERROR_FILE_NOT_FOUND; SP_COPY_DELETESOURCE
// removes the source after a copy. A missing source gives its open error; a
// buffer too small ERROR_INSUFFICIENT_BUFFER (nothing copied); a media type
// above SPOST_URL ERROR_INVALID_PARAMETER; a user who is not an
// administrator of an NT system ERROR_ACCESS_DENIED.
BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                             DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                             PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent);
}
