// Starting other programs and batch files, with or without waiting for their
// end.
#pragma once

#include "CStdString.h"
#include "win32.h"

class Launcher {
public:
    // Starts the program that the command line's first field names (a batch
    // file, ending in ".bat", through the command interpreter). error is 0 or
    // a Windows error code (87 for an empty line); exitCode is the program's
    // when it was waited for, else 0.
    virtual void LaunchProgram(const char* commandLine, bool wait, bool pump, bool changeDirectory, HANDLE token,
                               int showCommand, DWORD creationFlags, int& error, DWORD& exitCode,
                               bool paintOnly = false);
    // Called once a second while LaunchProgram waits with the message pump.
    virtual void OnWaitTick();
    virtual ~Launcher() = default;

    int RunDetached(const char* commandLine, bool changeDirectory, HANDLE token, int showCommand,
                    DWORD creationFlags);
    int RunAndWait(const char* commandLine, bool pump, DWORD& exitCode, bool changeDirectory, HANDLE token,
                   int showCommand, DWORD creationFlags, bool paintOnly);

private:
    int StartProcess(const CStdString& line, bool wait, bool pump, HANDLE token, int showCommand,
                     DWORD creationFlags, bool paintOnly, DWORD& exitCode);
    void WaitWithPump(HANDLE process, bool paintOnly);
};

// Opens a WinHelp file.
void ShowWinHelp(HWND window, const CStdString& helpFile, UINT command, DWORD data);
