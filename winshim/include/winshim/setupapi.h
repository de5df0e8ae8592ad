// Compressed distribution files: SetupAPI's compression calls ("setupapi.dll")
// and the Lempel-Ziv expansion calls (LZ32, also exported by kernel32).
// Files are reached through the layer's own file calls, so paths map into the
// image and sharing rules apply as for any other open.
#pragma once

#include "winshim/types.h"

#define FILE_COMPRESSION_NONE 0
#define FILE_COMPRESSION_WINLZA 1
#define FILE_COMPRESSION_MSZIP 2
#define FILE_COMPRESSION_NTCAB 3

#define OFS_MAXPATHNAME 128

// SetupIterateCabinetA's notifications and the handler's answers to
// SPFILENOTIFY_FILEINCABINET.
#define SPFILENOTIFY_CABINETINFO 0x00000010
#define SPFILENOTIFY_FILEINCABINET 0x00000011
#define SPFILENOTIFY_NEEDNEWCABINET 0x00000012
#define SPFILENOTIFY_FILEEXTRACTED 0x00000013
#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_SKIP 2

typedef struct _FILE_IN_CABINET_INFO_A {
    PCSTR NameInCabinet;
    DWORD FileSize;
    DWORD Win32Error;
    WORD DosDate;
    WORD DosTime;
    WORD DosAttribs;
    CHAR FullTargetName[MAX_PATH];
} FILE_IN_CABINET_INFO_A, *PFILE_IN_CABINET_INFO_A;

typedef struct _FILEPATHS_A {
    PCSTR Target;
    PCSTR Source;
    UINT Win32Error;
    DWORD Flags;
} FILEPATHS_A, *PFILEPATHS_A;

typedef UINT(CALLBACK* PSP_FILE_CALLBACK_A)(PVOID Context, UINT Notification, UINT_PTR Param1, UINT_PTR Param2);

typedef struct _OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *POFSTRUCT, *LPOFSTRUCT;

#define OF_READ 0x00000000
#define OF_WRITE 0x00000001
#define OF_READWRITE 0x00000002
#define OF_SHARE_COMPAT 0x00000000
#define OF_SHARE_EXCLUSIVE 0x00000010
#define OF_SHARE_DENY_WRITE 0x00000020
#define OF_SHARE_DENY_READ 0x00000030
#define OF_SHARE_DENY_NONE 0x00000040
#define OF_PARSE 0x00000100
#define OF_DELETE 0x00000200
#define OF_VERIFY 0x00000400
#define OF_CANCEL 0x00000800
#define OF_CREATE 0x00001000
#define OF_PROMPT 0x00002000
#define OF_EXIST 0x00004000
#define OF_REOPEN 0x00008000

#define LZERROR_BADINHANDLE (-1)
#define LZERROR_BADOUTHANDLE (-2)
#define LZERROR_READ (-3)
#define LZERROR_WRITE (-4)
#define LZERROR_GLOBALLOC (-5)
#define LZERROR_GLOBLOCK (-6)
#define LZERROR_BADVALUE (-7)
#define LZERROR_UNKNOWNALG (-8)

extern "C" {
// The compression of a distribution file: FILE_COMPRESSION_WINLZA for an SZDD
// file, FILE_COMPRESSION_MSZIP for a cabinet, else FILE_COMPRESSION_NONE.
// When the name given is missing, the compressed forms of it (last character
// replaced by "_", then by "$") are tried; the name found is the actual
// source name. The target size is the expanded size (a cabinet's first file).
BOOL WINAPI SetupGetFileCompressionInfoExA(PCSTR SourceFileName, PSTR ActualSourceFileNameBuffer,
                                           DWORD ActualSourceFileNameBufferLen, PDWORD RequiredBufferLen,
                                           PDWORD SourceFileSize, PDWORD TargetFileSize, PUINT CompressionType);
// As above; the actual name comes in a buffer to release with LocalFree.
// Returns a Windows error code.
DWORD WINAPI SetupGetFileCompressionInfoA(PCSTR SourceFileName, PSTR* ActualSourceFileName, PDWORD SourceFileSize,
                                          PDWORD TargetFileSize, PUINT CompressionType);
// Expands (or copies) the source into the target file. A null type is
// detected from the file. A cabinet gives its first file. Returns a Windows
// error code.
DWORD WINAPI SetupDecompressOrCopyFileA(PCSTR SourceFileName, PCSTR TargetFileName, PUINT CompressionType);
// Calls the handler with SPFILENOTIFY_FILEINCABINET for each file of the
// cabinet (Param1 its FILE_IN_CABINET_INFO_A, Param2 the cabinet's path).
// FILEOP_DOIT extracts the file to the FullTargetName the handler filled in,
// then notifies SPFILENOTIFY_FILEEXTRACTED (Param1 a FILEPATHS_A whose
// Win32Error says how the extraction went); an answer other than NO_ERROR
// to that ends the walk, failing with that code. FILEOP_SKIP goes on;
// FILEOP_ABORT ends the walk, failing with the Win32Error the handler set.
// A cabinet that cannot be opened fails with its open error, a damaged or
// empty one with ERROR_INVALID_DATA; a null cabinet or handler, or a
// Reserved other than 0, with ERROR_INVALID_PARAMETER.
BOOL WINAPI SetupIterateCabinetA(PCSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_A MsgHandler, PVOID Context);

// Opens a file for the LZ calls: an SZDD file opened for reading is expanded
// as it is read; anything else is an ordinary file. A missing file opened
// with OF_READ alone is looked for under its compressed name (last character
// "_"). The full path goes into the OFSTRUCT, which holds at most
// OFS_MAXPATHNAME - 1 characters: longer paths fail. A negative result is a
// failure, its Windows error in nErrCode.
INT WINAPI LZOpenFileA(LPSTR lpFileName, LPOFSTRUCT lpReOpenBuf, WORD wStyle);
// Copies (expanding) from hfSource to hfDest; the bytes written, or an
// LZERROR_ code.
LONG WINAPI LZCopy(INT hfSource, INT hfDest);
void WINAPI LZClose(INT hFile);
// The name a compressed file had before COMPRESS stored it with "_" as its
// last character; an uncompressed file keeps its name. 1 on success.
INT WINAPI GetExpandedNameA(LPSTR lpszSource, LPSTR lpszBuffer);
}

#include <functional>
#include <string>

namespace winshim {

// Extracts every file of the cabinet whose name (its stored name without
// folders) the test accepts into the folder, under that name, replacing what
// is there. extracted counts the files written. A Windows error code: the
// cabinet's open error, ERROR_INVALID_DATA for a damaged or empty cabinet,
// ERROR_INVALID_NAME when a stored name would lead out of the folder
// (nothing is extracted then), or the error of a file that could not be
// written (which is not left behind half written).
DWORD ExtractCabinetFiles(const std::string& cabinet, const std::function<bool(const std::string&)>& wanted,
                          const std::string& folder, unsigned& extracted);

}  // namespace winshim
