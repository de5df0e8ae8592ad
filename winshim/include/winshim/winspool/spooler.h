// The print spooler of the image: printers, their jobs and the printer
// drivers. Printers are the keys under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers, drivers those under
// ...\Print\Environments\<environment>\Drivers\Version-<n> (Windows 95, 98
// and Me: ...\Drivers), ports those under ...\Print\Monitors\<monitor>\Ports,
// as Windows keeps them; queued jobs are kept by the layer under
// HKLM\SYSTEM\WinShim\Spooler\<printer>\Jobs. While the service "Spooler" does
// not run, every call fails with RPC_S_SERVER_UNAVAILABLE.
#pragma once

#include "winshim/kernel32/files.h"  // SYSTEMTIME
#include "winshim/advapi32/security.h"
#include "winshim/types.h"

typedef struct _devicemodeA DEVMODEA, *PDEVMODEA, *LPDEVMODEA;

#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040
#define PRINTER_ENUM_ICON8 0x00800000

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_FAX 0x00004000

#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004

#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_CONTROL_SET_STATUS 4

#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)

#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080

typedef struct _PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
} PRINTER_INFO_1A, *PPRINTER_INFO_1A, *LPPRINTER_INFO_1A;

typedef struct _PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    LPDEVMODEA pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    PSECURITY_DESCRIPTOR pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2A, *PPRINTER_INFO_2A, *LPPRINTER_INFO_2A;

typedef struct _PRINTER_INFO_4A {
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
} PRINTER_INFO_4A, *PPRINTER_INFO_4A, *LPPRINTER_INFO_4A;

typedef struct _PRINTER_INFO_5A {
    LPSTR pPrinterName;
    LPSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *PPRINTER_INFO_5A, *LPPRINTER_INFO_5A;

typedef struct _PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    LPDEVMODEA pDevMode;
    ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSA, *PPRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

typedef struct _JOB_INFO_1A {
    DWORD JobId;
    LPSTR pPrinterName;
    LPSTR pMachineName;
    LPSTR pUserName;
    LPSTR pDocument;
    LPSTR pDatatype;
    LPSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
} JOB_INFO_1A, *PJOB_INFO_1A, *LPJOB_INFO_1A;

typedef struct _DOC_INFO_1A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
} DOC_INFO_1A, *PDOC_INFO_1A, *LPDOC_INFO_1A;

#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002

// AddPrinterDriverExA's copy flags and DeletePrinterDriverExA's delete flags.
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define APD_COPY_FROM_DIRECTORY 0x00000010
#define DPD_DELETE_UNUSED_FILES 0x00000001
#define DPD_DELETE_SPECIFIC_VERSION 0x00000002
#define DPD_DELETE_ALL_FILES 0x00000004

// The record of XcvData "AddPort" of a TCP/IP port monitor.
#define PROTOCOL_RAWTCP_TYPE 1
#define PROTOCOL_LPR_TYPE 2
typedef struct _PORT_DATA_1 {
    WCHAR sztPortName[64];
    DWORD dwVersion;
    DWORD dwProtocol;
    DWORD cbSize;
    DWORD dwReserved;
    WCHAR sztHostAddress[49];
    WCHAR sztSNMPCommunity[33];
    DWORD dwDoubleSpool;
    WCHAR sztQueue[33];
    WCHAR sztIPAddress[16];
    BYTE Reserved[540];
    DWORD dwPortNumber;
    DWORD dwSNMPEnabled;
    DWORD dwSNMPDevIndex;
} PORT_DATA_1, *PPORT_DATA_1;

// The record of XcvData "DeletePort".
typedef struct _DELETE_PORT_DATA_1 {
    WCHAR psztPortName[64];
    BYTE Reserved[98];
    DWORD dwVersion;
    DWORD dwReserved;
} DELETE_PORT_DATA_1, *PDELETE_PORT_DATA_1;

typedef struct _PORT_INFO_1A {
    LPSTR pName;
} PORT_INFO_1A, *PPORT_INFO_1A, *LPPORT_INFO_1A;

typedef struct _PORT_INFO_2A {
    LPSTR pPortName;
    LPSTR pMonitorName;
    LPSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
} PORT_INFO_2A, *PPORT_INFO_2A, *LPPORT_INFO_2A;

typedef struct _MONITOR_INFO_1A {
    LPSTR pName;
} MONITOR_INFO_1A, *PMONITOR_INFO_1A, *LPMONITOR_INFO_1A;

typedef struct _MONITOR_INFO_2A {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
} MONITOR_INFO_2A, *PMONITOR_INFO_2A, *LPMONITOR_INFO_2A;

typedef struct _DRIVER_INFO_1A {
    LPSTR pName;
} DRIVER_INFO_1A, *PDRIVER_INFO_1A, *LPDRIVER_INFO_1A;

typedef struct _DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
} DRIVER_INFO_2A, *PDRIVER_INFO_2A, *LPDRIVER_INFO_2A;

typedef struct _DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles;  // names, each NUL-ended, then one more NUL
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
} DRIVER_INFO_3A, *PDRIVER_INFO_3A, *LPDRIVER_INFO_3A;

typedef struct _DRIVER_INFO_6A {
    DWORD cVersion;
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDriverPath;
    LPSTR pDataFile;
    LPSTR pConfigFile;
    LPSTR pHelpFile;
    LPSTR pDependentFiles;
    LPSTR pMonitorName;
    LPSTR pDefaultDataType;
    LPSTR pszzPreviousNames;
    FILETIME ftDriverDate;
    DWORDLONG dwlDriverVersion;
    LPSTR pszMfgName;
    LPSTR pszOEMUrl;
    LPSTR pszHardwareID;
    LPSTR pszProvider;
} DRIVER_INFO_6A, *PDRIVER_INFO_6A, *LPDRIVER_INFO_6A;

extern "C" {
// Local printers (PRINTER_ENUM_LOCAL, or PRINTER_ENUM_NAME with no or this
// computer's name), levels 1, 2, 4 and 5, in the order of their names. The
// records come first in the buffer and their texts after them; a buffer too
// small for all of them gets nothing, with ERROR_INSUFFICIENT_BUFFER and the
// size in pcbNeeded.
BOOL WINAPI EnumPrintersA(DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned);
// ERROR_INVALID_PRINTER_NAME for a printer that is not there. ",XcvMonitor
// NAME" opens the configuration interface of a port monitor (XcvDataW);
// asking it for SERVER_ACCESS_ADMINISTER needs an administrator. "\\SERVER\NAME"
// opens the printer (by name or share name) of another computer of the
// network whose spooler answers. Access:
// PRINTER_ACCESS_USE unless pDefault asks for more.
BOOL WINAPI OpenPrinterA(LPSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSA pDefault);
// Level 0 with PRINTER_CONTROL_PAUSE, _RESUME or _PURGE, which need
// PRINTER_ACCESS_ADMINISTER; a purge deletes every job with its spool files,
// and fails with the error that kept one (a spool file held by another
// program: ERROR_SHARING_VIOLATION), that job staying. Windows Vista refuses to pause a fax printer
// (ERROR_INVALID_PARAMETER). Level 2 (command 0) writes the record back:
// share name, port, driver, comment, location, separator file, print
// processor, data type, parameters, attributes (PRINTER_ATTRIBUTE_ENABLE_BIDI
// ...), priorities and times; the name stays. It needs
// PRINTER_ACCESS_ADMINISTER; an unknown port or driver gives
// ERROR_UNKNOWN_PORT or ERROR_UNKNOWN_PRINTER_DRIVER.
BOOL WINAPI SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Level 1.
BOOL WINAPI EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned);
// Ends a document still open on the handle (EndDocPrinter) first.
BOOL WINAPI ClosePrinter(HANDLE hPrinter);

// A print job, as a program sends one: StartDocPrinterA (level 1; data type
// "RAW" or none) queues a job while it spools and returns its id; the data
// of WritePrinter, between StartPagePrinter and EndPagePrinter, goes into
// the job's spool file (the spool folder's "PRINTERS\<id>.SPL", five
// digits); EndDocPrinter leaves the job queued with its pages and size and
// writes "spooler: job <id> \"<document>\" queued on <printer>: <bytes>
// bytes in <spool file>" to the journal. Jobs are kept with the printer's
// state (see above) until they print or are purged; a job that goes takes
// its spool files with it (<id>.SPL and its shadow <id>.SHD). Job ids are the
// spooler's, unique across its printers. Failures: ERROR_INVALID_HANDLE (no
// printer, or a print server handle), ERROR_INVALID_LEVEL,
// ERROR_INVALID_PARAMETER (no DOC_INFO_1A), ERROR_INVALID_DATATYPE,
// ERROR_INVALID_PRINTER_STATE (a document already open on the handle),
// ERROR_PRINTER_DELETED (the printer is being deleted), ERROR_NOT_SUPPORTED
// (a printer of another computer), ERROR_SPL_NO_STARTDOC (a page or data
// without a document), RPC_S_SERVER_UNAVAILABLE once the spooler stops.
DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
// Level 2. A printer opened as "\\SERVER\PRINTER" (another computer's, as a
// printer connection is) reports pServerName "\\SERVER", that prefix on its
// name and the port it has there; this computer's printers have no server
// name. A buffer too small gets nothing, with ERROR_INSUFFICIENT_BUFFER and
// the size in pcbNeeded.
BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 1, 2, 3 and 6 of the local computer; environment null: the system's
// own, "all": every one. Paths are full paths in the driver's version folder;
// a driver without dependent files or without a language monitor has null
// pDependentFiles or pMonitorName.
BOOL WINAPI EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                LPDWORD pcbNeeded, LPDWORD pcReturned);

// Level 2 (pPrinterName, pPortName, pDriverName and pPrintProcessor needed),
// an administrator's call: a handle with PRINTER_ALL_ACCESS, else null with
// ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PORT,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_UNKNOWN_PRINTPROCESSOR,
// ERROR_INVALID_PRINTER_NAME, ERROR_INVALID_LEVEL or ERROR_ACCESS_DENIED.
HANDLE WINAPI AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter);
// Needs DELETE access (PRINTER_ALL_ACCESS holds it). A printer with queued
// jobs is marked PRINTER_STATUS_PENDING_DELETION, takes no new job and goes
// when its last job does; ERROR_ACCESS_DENIED when it is paused and has jobs.
// The handle stays to be closed.
BOOL WINAPI DeletePrinter(HANDLE hPrinter);
// The user's default printer, kept as Windows keeps it: win.ini's [windows]
// "device" ("PRINTER,winspool,PORT"; on the NT family the user's "Device"
// value under HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows).
// A printer that goes, deleted or at the end of a pending deletion, hands
// the default to the first printer left, or leaves none. Get: the name;
// ERROR_FILE_NOT_FOUND when there is no default, ERROR_INSUFFICIENT_BUFFER
// with the characters needed (its NUL counted) in *pcchBuffer.
BOOL WINAPI GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);
// A local printer's name; null or "" keeps the default there is, else takes
// the first printer. ERROR_INVALID_PRINTER_NAME when there is no such printer.
BOOL WINAPI SetDefaultPrinterA(LPCSTR pszPrinter);

// Levels 2, 3 and 6, an administrator's call. The files are taken from the
// paths given, or by name from the environment's driver folder
// (GetPrinterDriverDirectoryA), and copied into its version folder
// ("<folder>\3"; Windows 95, 98 and Me: the System folder itself). Adding a
// driver that is there replaces its record, as an upgrade does, whatever
// its version: ranking an older driver below the one installed is the
// installer's part. Level 6 keeps ftDriverDate and dwlDriverVersion (the
// INF's DriverVer), which EnumPrinterDriversA reports at level 6; a driver
// added at a lower level reports 0 for both. Failures:
// ERROR_FILE_NOT_FOUND for a missing file, ERROR_UNKNOWN_PRINT_MONITOR for a
// language monitor that is not installed, ERROR_INVALID_ENVIRONMENT,
// ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER (no name or driver, data or
// configuration file; a version the system does not take), ERROR_ACCESS_DENIED.
BOOL WINAPI AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo);
// As AddPrinterDriverA; with APD_STRICT_UPGRADE a driver that is there is
// replaced only when none of the offered files is older than the installed
// one of that name (ERROR_PRINTER_DRIVER_ALREADY_INSTALLED otherwise).
BOOL WINAPI AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
// Every version of the driver in the environment: ERROR_UNKNOWN_PRINTER_DRIVER
// when there is none, ERROR_PRINTER_DRIVER_IN_USE while a printer uses it.
// The files stay.
BOOL WINAPI DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName);
// DPD_DELETE_SPECIFIC_VERSION: only version dwVersionFlag;
// DPD_DELETE_UNUSED_FILES / DPD_DELETE_ALL_FILES: also the driver's files
// that no other driver of the environment uses.
BOOL WINAPI DeletePrinterDriverExA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag,
                                   DWORD dwVersionFlag);

// Ports: levels 1 and 2, each port under its monitor ("Local Port",
// "Standard TCP/IP Port" ...), which is also its pMonitorName and
// pDescription. A buffer too small gets nothing, with
// ERROR_INSUFFICIENT_BUFFER and the size in pcbNeeded.
BOOL WINAPI EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
// The monitor's dialog asks for the new port's name; there is no user here:
// ERROR_CANCELLED unless a test has typed a name (winshim/testing.h).
// ERROR_INVALID_NAME for a monitor that is not installed,
// ERROR_ACCESS_DENIED for a user who is not an administrator.
BOOL WINAPI AddPortA(LPSTR pName, HWND hWnd, LPSTR pMonitorName);
// ERROR_UNKNOWN_PORT when there is no such port, ERROR_BUSY while a printer
// uses it, ERROR_ACCESS_DENIED for a user who is not an administrator.
BOOL WINAPI DeletePortA(LPSTR pName, HWND hWnd, LPSTR pPortName);
// A port monitor's configuration interface is opened with OpenPrinterA of
// ",XcvMonitor NAME" (Windows 2000 and later). XcvDataW is exported by
// "winspool.drv" and found with GetProcAddress, as on Windows. Its BOOL says
// whether the call reached the monitor (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER without pdwStatus or pcbOutputNeeded); the
// monitor's answer is *pdwStatus: "AddPort" (Local Port: the name as UTF-16
// text; other monitors: PORT_DATA_1) gives 0, ERROR_ALREADY_EXISTS,
// ERROR_INVALID_PARAMETER or, on a handle opened without
// SERVER_ACCESS_ADMINISTER, ERROR_ACCESS_DENIED; "DeletePort" (the name
// first, as in DELETE_PORT_DATA_1) gives 0, ERROR_UNKNOWN_PORT or ERROR_BUSY
// while a printer uses the port; another command ERROR_INVALID_PARAMETER.
BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                     DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

// Monitors (kept under ...\Print\Monitors\<name>, "Driver" their library):
// levels 1 and 2.
BOOL WINAPI EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned);
// Level 2; the library must be in the System folder (ERROR_MOD_NOT_FOUND).
// ERROR_PRINT_MONITOR_ALREADY_INSTALLED when the name is taken,
// ERROR_INVALID_ENVIRONMENT for another environment than the system's own.
BOOL WINAPI AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors);
// ERROR_UNKNOWN_PRINT_MONITOR when there is no such monitor,
// ERROR_PRINT_MONITOR_IN_USE while a printer uses one of its ports, and
// ERROR_INVALID_ENVIRONMENT for another environment than the system's own.
// Its ports go with it.
BOOL WINAPI DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);
}
