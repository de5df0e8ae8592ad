// Stand-in for the package's installer program InstallGui. Each start appends
// one line to C:\installgui.log: the program's name, its command line exactly
// as given and its current folder, separated by tabs. It ends with 0.
#include <string>

#include "win32.h"

#ifndef INSTALLGUI_NAME
#define INSTALLGUI_NAME "InstallGui"
#endif

int main() {
    char folder[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string line = std::string(INSTALLGUI_NAME) + "\t" + GetCommandLineA() + "\t" + folder + "\r\n";
    // Several starts may append at once: write access shared, each line written whole at the end.
    HANDLE log = CreateFileA("C:\\installgui.log", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    SetFilePointer(log, 0, nullptr, FILE_END);
    DWORD written = 0;
    const BOOL ok = WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return ok && written == line.size() ? 0 : 1;
}
