// main() for programs that begin in WinMain.
#include "winshim/programs/winmain.h"

#include "winshim/modules.h"
#include "winshim/process.h"

namespace {

// What follows the program's name: the name is a quoted field or runs to the
// first blank, and the blanks after it are skipped, as Windows does.
LPSTR ArgumentsOf(LPSTR line) {
    if (!line) return line;
    char* p = line;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

int main() {
    STARTUPINFOA startup = {};
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    return WinMain(GetModuleHandleA(nullptr), nullptr, ArgumentsOf(GetCommandLineA()), show);
}
