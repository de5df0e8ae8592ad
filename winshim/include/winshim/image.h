// The machine image: the folder that holds one emulated Windows machine.
//
//   machine.ini      the machine's facts that Windows does not keep in its registry
//   registry.db      the registry (SQLite, WAL); its table "files" keeps the
//                    8.3 names given out, and the attributes, creation times
//                    and versions given by tests of files that cannot carry
//                    them as extended attributes ("user.winshim.*", where
//                    they are kept otherwise)
//   drive_c/ ...     the drives, one folder per letter
//   network/NAME/    other computers, each an image of its own
//   restart-requested  a program asked for a restart (RequestRestart below)
//   run/             kernel objects and the window station (mode 0700);
//                    run/locks/ holds the share-mode lock table of each host
//                    device; run/filemeta.rows says that the table "files"
//                    holds rows of file attributes
//
// machine.ini:
//   [Machine]
//   OS=XP                      name given to `winshim init` (see KnownOperatingSystems)
//   Platform=NT                NT or 9x
//   Version=5.1.2600           major.minor.build reported by the system
//   ServicePack=2              0 when none
//   CSDVersion=Service Pack 2  the service-pack text ("A" style letters on 9x)
//   X64=0                      1 on a 64-bit Windows
//   AnsiCodePage=1252
//   OemCodePage=437
//   UserDefaultLangID=1033     decimal or 0x hexadecimal
//   SystemDefaultLangID=1033
//   ComputerName=PRINTHOST
//   UserName=Owner
//   UserSid=S-1-5-21-...       the user's hive under HKEY_USERS is HKCU
//   Administrator=1
//   MemoryMB=512
//   ProcessorMHz=2400
//   Processors=1
//   Reachable=1                0: other computers cannot reach this one
//   Safer=1                    the Safer API of advapi32 is there (XP and later);
//                              when missing, as the Windows version has it
//   Wmi=1                      0: the management service (WMI) cannot be reached
//   NetworkUser=Administrator  the account others connect with (see network.h);
//   NetworkPassword=secret     without a password no connection is needed
//   Address=127.0.1.7          the address its name resolves to (optional)
//   [Drive C]                  one section per drive
//   Type=fixed                 fixed, cdrom, removable, remote, ramdisk
//   TotalMB=40960
//   FreeMB=20480
//   Label=SYSTEM
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winshim/types.h"

namespace winshim {

struct DriveFacts {
    char letter = 'C';
    std::string type = "fixed";
    uint64_t totalMB = 0;
    uint64_t freeMB = 0;
    std::string label;
};

struct MachineFacts {
    std::string os;
    bool nt = true;
    DWORD major = 0, minor = 0, build = 0;
    int servicePack = 0;
    std::string csdVersion;
    bool x64 = false;
    UINT ansiCodePage = 1252;
    UINT oemCodePage = 437;
    LANGID userLangId = 0x0409;
    LANGID systemLangId = 0x0409;
    std::string computerName = "PRINTHOST";
    std::string userName = "Owner";
    std::string userSid;
    bool administrator = true;
    DWORD memoryMB = 512;
    DWORD processorMHz = 2400;
    DWORD processors = 1;
    bool reachable = true;
    bool safer = true;
    bool wmi = true;
    std::string networkUser;
    std::string networkPassword;
    std::string address;
    std::vector<DriveFacts> drives;
};

// Whether a Windows version has the Safer API: XP (5.1) and later.
bool VersionHasSafer(bool nt, DWORD major, DWORD minor);

// $WINSHIM_ROOT, else $XDG_DATA_HOME/winshim/machine, else
// ~/.local/share/winshim/machine.
std::string ConfiguredImageRoot();

// The folder of the image in use. A missing image is created on first use as
// the default machine (DefaultOperatingSystem).
const std::string& ImageRoot();

// The facts of the image in use, read once from its machine.ini.
const MachineFacts& Machine();

// Reads the machine.ini of an image folder; false when it is missing.
bool ReadMachineFacts(const std::string& imageDir, MachineFacts& out);
bool WriteMachineFacts(const std::string& imageDir, const MachineFacts& facts);

// The image folder of another computer ("\\NAME" or "NAME"), empty when there
// is no such computer. The local computer's own name gives ImageRoot().
std::string ComputerImageRoot(const std::string& computerName);
// Whether a server name of a UNC path reaches this computer: its name (in
// full, however long), "localhost", the loopback address 127.0.0.1 and the
// address machine.ini gives it (as written there, an address or a host name,
// without regard to case), as the file system reaches its own shares on
// Windows. The one rule for "this computer": the files and the registry of
// every name it accepts are this image's, and the removal's guard learns it
// from where the file system leads such a path.
bool ReachesThisComputer(const std::string& serverName);

// Whether this process is a 32-bit program on a 64-bit Windows (WOW64), as
// IsWow64Process reports it and as the registry gives it its view (see
// winshim/registry.h). Every program of the image is a 32-bit Windows
// program on an x64 image: the package's programs, the stand-ins (the
// installer's x64 twin InstallGui64 too: it runs the same engine model, which
// picks the x64 sections of a package by IsWow64Process) and the tests that
// run their code. The one native program is the image's host tool (`winshim`,
// with the command interpreter and System-folder programs that it carries
// out, which use no registry), which says so with DeclareNativeProgram
// before it touches the image.
bool ProcessIsWow64();
void DeclareNativeProgram();

// Windows versions that InitMachine writes, in release order.
const std::vector<std::string>& KnownOperatingSystems();
const char* DefaultOperatingSystem();

// Writes a ready machine of the given Windows version into dir (created when
// missing). False with a message in error for an unknown version or a folder
// that cannot be written.
// The System folder's programs that the layer carries out itself (see
// winshim/programs/sysprograms.h): InitMachine writes each as a one-line file
// of the mark followed by its file name; starting such a file runs it.
constexpr char kSystemProgramMark[] = "winshim system program ";
const char* const kSystemPrograms[] = {"msiexec.exe", "expand.exe"};

bool InitMachine(const std::string& dir, const std::string& os, std::string& error);

// Whether a program asked Windows to restart or shut down since the last
// restart (winshim/programs/reboot.h); request receives what it asked
// ("restart (EWX_REBOOT | EWX_FORCE)").
bool RestartRequested(std::string* request = nullptr);
// Leaves the image with a restart pending (the file "restart-requested" in
// the image folder holds the request). False when it cannot be written.
bool RequestRestart(const std::string& request);
// The file that holds a pending request; a restart removes it.
std::string RestartRequestPath();

// Forgets everything read from the image in use and closes its registry, so
// that the next call reads WINSHIM_ROOT afresh. For tests and tools.
void ResetLayerState();

}  // namespace winshim
