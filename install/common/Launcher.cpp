/*
 * Starts a command line as a new process and reports a Windows error code (0 when started), with
 * the exit code kept separate. LaunchProgram is the core: RunDetached calls it without waiting,
 * and RunAndWait calls it with waiting. A program ending in .BAT runs through the system's command
 * interpreter. Other programs go through CreateProcessA, or CreateProcessAsUserA when a token is
 * given. When asked, the current directory is switched to the program's folder for the launch and
 * restored afterwards. A wait can pump messages, calling OnWaitTick once per slice.
 */
#include "Launcher.h"

#include <cerrno>

#include "DebugLog.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "SystemPath.h"
#include "Tokenizer.h"

namespace {

// Milliseconds per wait. Queued messages are handled and OnWaitTick is called once after each
// slice, so a message may wait up to a second.
const DWORD kWaitSlice = 1000;

// Case-insensitive ".BAT" suffix only; a ".cmd" program goes to CreateProcess directly.
bool IsBatchFile(const CStdString& program) {
    return program.size() >= 4 && CStdString(program.substr(program.size() - 4)).EqualsNoCase(".BAT");
}

// The line that runs a batch file through the system's command interpreter.
CStdString InterpreterLine(const char* commandLine) {
    // On Win9x, Command.com from the Windows folder gets the line unquoted. Otherwise cmd.exe from
    // the system folder gets the line wrapped in one extra pair of quotes; cmd's /C strips that
    // outer pair and keeps a quoted program path intact.
    OSInfo os;
    CStdString line;
    if (os.isWin9x()) {
        SystemPath windows(SystemPathWindows, false);
        windows.SetName("Command.com");
        line.Format("%s /C %s", windows.GetFullPath().c_str(), commandLine);
    } else {
        SystemPath system(SystemPathSystem, false);
        system.SetName("cmd.exe");
        line = system.GetFullPath() + " /C \"" + commandLine + "\"";
    }
    return line;
}

// The Windows error for a C runtime that could not start the interpreter.
int ErrorFromErrno(int err) {
    // Any errno other than these three becomes ERROR_GEN_FAILURE.
    switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES: return ERROR_ACCESS_DENIED;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace

// Does nothing here; it is called once per wait slice while messages are pumped.
void Launcher::OnWaitTick() {}

void Launcher::LaunchProgram(const char* commandLine, bool wait, bool pump, bool changeDirectory, HANDLE token,
                             int showCommand, DWORD creationFlags, int& error, DWORD& exitCode, bool paintOnly) {
    // Both outputs are zeroed first, so an early return leaves error set and the exit code 0.
    error = 0;
    exitCode = 0;
    if (!commandLine || !*commandLine) {
        error = ERROR_INVALID_PARAMETER;
        return;
    }
    CStdString program;
    // The first token, respecting quotes, names the program: "\"C:\\My App\\run.bat\" /q" gives
    // C:\My App\run.bat, whose folder is C:\My App.
    Tokenizer(commandLine, ' ', Tokenizer::Quoted).NextToken(program);
    PathObject programPath;
    programPath.SetPath(program);
    const CStdString folder = programPath.GetDir();

    char previous[MAX_PATH + 1] = "";
    if (changeDirectory) {
        GetCurrentDirectoryA(MAX_PATH, previous);
        // A failed change is only logged, and the launch goes on in the directory that was current
        // before.
        if (!folder.empty() && !SetCurrentDirectoryA(folder.c_str())) {
            GetDebugLog() << "Launch:LaunchProgram: could not change dirs to " << folder << std::endl;
            GetDebugLog() << "\tError code " << GetLastError() << std::endl;
        }
    }

    // Three routes. A non-batch program starts directly and waits as asked. A batch file with a
    // token has its interpreter started through StartProcess with waiting forced on, whatever the
    // caller asked. A batch file without a token goes through shim_system.
    if (!IsBatchFile(program)) {
        error = StartProcess(commandLine, wait, pump, token, showCommand, creationFlags, paintOnly, exitCode);
    } else if (token) {
        // A batch file must not slip past the user token: its interpreter
        // starts with that token like any program, and is waited for as the
        // C runtime's route would.
        error = StartProcess(InterpreterLine(commandLine), true, pump, token, showCommand, creationFlags, paintOnly,
                             exitCode);
    } else {
        const CStdString line = InterpreterLine(commandLine);
        // Cleared first so that a stale errno is not read as a start failure.
        errno = 0;
        const int result = shim_system(line.c_str());
        if (result == -1 && errno != 0) {
            // The interpreter never ran: that is no result of the batch file.
            error = ErrorFromErrno(errno);
            GetDebugLog() << "Launcher::LaunchProgram: the command interpreter could not be started: " << line
                          << std::endl;
            GetDebugLog() << "\tError code " << error << std::endl;
        } else {
            // Any result other than -1 with errno set is taken as the exit code: a result of 1
            // gives exit code 1.
            exitCode = static_cast<DWORD>(result);
        }
    }

    // Reached on every path after the directory change, since nothing returns early past it.
    if (changeDirectory) SetCurrentDirectoryA(previous);
}

int Launcher::StartProcess(const CStdString& line, bool wait, bool pump, HANDLE token, int showCommand,
                           DWORD creationFlags, bool paintOnly, DWORD& exitCode) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // The window is placed at position 1,1, and a showCommand of 0 becomes SW_SHOWNA.
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USEPOSITION;
    startup.dwX = 1;
    startup.dwY = 1;
    startup.wShowWindow = static_cast<WORD>(showCommand ? showCommand : SW_SHOWNA);
    PROCESS_INFORMATION info = {};
    // CreateProcess may write into the line it is given.
    CStdString writable(line);
    // Handles are not inherited. Without a token, the process runs under the caller's own token.
    const BOOL started =
        token ? CreateProcessAsUserA(token, nullptr, &writable[0], nullptr, nullptr, FALSE, creationFlags, nullptr,
                                     nullptr, &startup, &info)
              : CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr,
                               &startup, &info);
    // The last error is returned as the result; 0 means the process started.
    if (!started) return static_cast<int>(GetLastError());
    // The exit code is read only after a wait. Otherwise it stays as the caller set it, which is 0
    // from LaunchProgram.
    if (wait) {
        if (pump)
            WaitWithPump(info.hProcess, paintOnly);
        else
            WaitForSingleObject(info.hProcess, INFINITE);
        GetExitCodeProcess(info.hProcess, &exitCode);
    }
    // Both handles are closed whether or not the call waited; closing them does not stop a process
    // left running.
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return 0;
}

void Launcher::WaitWithPump(HANDLE process, bool paintOnly) {
    while (WaitForSingleObject(process, kWaitSlice) == WAIT_TIMEOUT) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            // With paintOnly set, messages other than WM_PAINT are already removed by PM_REMOVE
            // and are dropped, not kept for later.
            if (paintOnly && message.message != WM_PAINT) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        OnWaitTick();
    }
}

// The exit code is thrown away; only the start error is returned.
int Launcher::RunDetached(const char* commandLine, bool changeDirectory, HANDLE token, int showCommand,
                          DWORD creationFlags) {
    int error = 0;
    DWORD exitCode = 0;
    LaunchProgram(commandLine, false, false, changeDirectory, token, showCommand, creationFlags, error, exitCode);
    return error;
}

int Launcher::RunAndWait(const char* commandLine, bool pump, DWORD& exitCode, bool changeDirectory, HANDLE token,
                         int showCommand, DWORD creationFlags, bool paintOnly) {
    int error = 0;
    LaunchProgram(commandLine, true, pump, changeDirectory, token, showCommand, creationFlags, error, exitCode,
                  paintOnly);
    return error;
}

void ShowWinHelp(HWND window, const CStdString& helpFile, UINT command, DWORD data) {
    // The help file path is cut to 259 characters, which is MAX_PATH without its terminator.
    WinHelpA(window, helpFile.Left(259).c_str(), command, data);
}
