// Well-known folders of the running system, asked for by a folder code.
#pragma once

#include "PathObject.h"

// The folder codes of SystemPath.
enum SystemPathCode {
    SystemPathMediaRoot = 0,          // root of the installation media
    SystemPathCommonFiles = 1,
    SystemPathCurrentDir = 2,
    SystemPathDesktop = 3,            // of the user or of all users
    SystemPathDriverCab = 4,          // the Windows driver cabinet (a file)
    SystemPathDriverCache = 5,        // of the processor
    SystemPathDriverCacheI386 = 6,
    SystemPathDriverCacheAmd64 = 7,
    SystemPathDriverCacheX64 = 8,
    SystemPathFonts = 9,
    SystemPathProgramDir = 10,
    SystemPathPrinterDriverDir = 11,
    SystemPathPrinterDriverVersionDir = 12,  // of the running driver version
    SystemPathPrintProcessorDir = 13,
    SystemPathProgramFiles = 14,
    SystemPathSendTo = 15,
    SystemPathSpoolDir = 16,
    SystemPathDriversDir = 17,        // above the environment folder
    SystemPathProgramsMenu = 18,      // of the user or of all users
    SystemPathSystem = 19,
    SystemPathInf = 20,
    SystemPathWindowsDrive = 21,
    SystemPathTemp = 22,
    SystemPathWindows = 23,
    SystemPathWin40DriverDir = 24,    // Windows 95 drivers of a print server
    SystemPathUserModeDriverDir = 25,
    SystemPathKernelModeDriverDir = 26,
    SystemPathCommonAppData = 27,
    SystemPathSourceRoot = 28,        // as SystemPathMediaRoot
    SystemPathMyDocuments = 29
};

// The shell's folder of a CSIDL code; empty when the shell does not tell it.
CStdString ShellFolderPath(int csidl);

// A PathObject whose directory is the folder that a code names (and, for the
// driver cabinet, whose name is the cabinet's file). A folder that the system
// does not tell leaves the directory empty, or holds only the sub-folder
// appended to it.
class SystemPath : public PathObject {
public:
    SystemPath() = default;
    // allUsers matters for the desktop (3) and the Programs menu (18) only:
    // false is the current user's folder, true the one of all users.
    SystemPath(int code, bool allUsers);

    using PathObject::SetPath;
    void SetPath(int code, bool allUsers);

    void setModuleDir();
    void setPrinterDriverDir();
    void setDriverCabPath();
};
