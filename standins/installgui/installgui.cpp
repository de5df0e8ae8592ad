// Stand-in for the package's installer program InstallGui. Each start appends
// one line to "installgui.log" in the user's temporary folder, where
// installers keep their logs: the program's name, its command line exactly
// as given and its current folder, separated by tabs. Built with the engine
// model (INSTALLGUI_INSTALLS), it then installs the package it lies in; it
// ends with 0 unless that failed.
#include <string>

#include "win32.h"

#ifdef INSTALLGUI_INSTALLS
#include "ProductSetup.h"
#endif

#ifndef INSTALLGUI_NAME
#define INSTALLGUI_NAME "InstallGui"
#endif

int main() {
    char folder[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string line = std::string(INSTALLGUI_NAME) + "\t" + GetCommandLineA() + "\t" + folder + "\r\n";
    // Several starts may append at once: write access shared, each line written whole at the end.
    char temp[MAX_PATH + 1] = "";
    const DWORD length = GetTempPathA(sizeof temp, temp);
    if (length == 0 || length > MAX_PATH) return 1;
    const std::string logPath = std::string(temp) + "installgui.log";
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    SetFilePointer(log, 0, nullptr, FILE_END);
    DWORD written = 0;
    const BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    if (!ok || written != line.size()) return 1;
#ifdef INSTALLGUI_INSTALLS
    return InstallPackage(GetCommandLineA());
#else
    return 0;
#endif
}
