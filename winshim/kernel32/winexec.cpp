// WinExec over CreateProcessA (see winexec.h).
#include "winshim/kernel32/winexec.h"

#include <string>

#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"
#include "winshim/kernel32/files.h"
#include "winshim/process.h"

namespace {

// The first token of a command line (quotes allowed) and the text after it.
void SplitCommand(const std::string& line, std::string& program, std::string& rest) {
    // Skips leading blanks. A line of blanks only leaves i at the end, so program and rest both
    // come out empty.
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) i = line.size();
    size_t end;
    // A quoted program runs to the next quote, blanks included, and takes the rest of the line
    // when no quote closes it. For example, "\"C:\\My App\\a.exe\" -x" gives the program C:\My
    // App\a.exe and the rest -x.
    if (i < line.size() && line[i] == '"') {
        end = line.find('"', i + 1);
        program = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        end = end == std::string::npos ? line.size() : end + 1;
    } else {
        end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        program = line.substr(i, end - i);
    }
    const size_t start = line.find_first_not_of(' ', end);
    rest = start == std::string::npos ? "" : line.substr(start);
}

bool IsExplorer(const std::string& program) {
    // Only the last path component is compared, ignoring case, so both C:\WINDOWS\Explorer.EXE and
    // explorer match.
    const size_t slash = program.find_last_of("\\/");
    const std::string file = slash == std::string::npos ? program : program.substr(slash + 1);
    return winshim::detail::EqualsNoCaseAscii(file, "explorer") ||
           winshim::detail::EqualsNoCaseAscii(file, "explorer.exe");
}

}  // namespace

extern "C" UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
    if (!lpCmdLine) return ERROR_FILE_NOT_FOUND;
    std::string program, rest;
    SplitCommand(lpCmdLine, program, rest);
    // Explorer with an argument is not started; the request is written to the journal instead,
    // giving 33 when it was recorded and 0 otherwise.
    if (IsExplorer(program) && !rest.empty())
        return winshim::AppendJournal("ShellExecute: open " + rest) ? 33 : 0;
    // CreateProcessA may write into its command line, so it gets a writable copy.
    std::string line = lpCmdLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(uCmdShow);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        // Failures are mapped onto the few codes this function answers with; any other error
        // becomes 0.
        switch (const DWORD error = GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_BAD_FORMAT: return error;
            case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
            case ERROR_INVALID_NAME:
            case ERROR_DIRECTORY: return ERROR_PATH_NOT_FOUND;
            default: return 0;
        }
    }
    // The handles are closed at once: the caller learns only whether the start succeeded.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 33;
}
