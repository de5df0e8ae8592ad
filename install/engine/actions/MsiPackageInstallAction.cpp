/*
 * Runs the Windows Installer engine setup and then msiexec on the package, each as a detached
 * process that is waited for, and turns a restart exit code from either step into the engine's
 * restart flag. The constructor decides from its arguments whether the engine step runs at all.
 * Perform calls runAndWait once for each step, in order, and stops at the first step that fails.
 */
#include "MsiPackageInstallAction.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "Launcher.h"
#include "PathObject.h"
#include "Registry.h"
#include "win32.h"

namespace {
// DETACHED_PROCESS | NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP
constexpr DWORD kCreationFlags = 0x228;
constexpr int kShowNoActivate = 8;
constexpr DWORD kRestartNeeded = 3010;

CStdString Quoted(const CStdString& text) { return "\"" + text + "\""; }

bool Succeeded(DWORD exitCode) { return exitCode == 0 || exitCode == kRestartNeeded; }

// The folder of msiexec; the System folder when the installer names none.
CStdString InstallerFolder() {
    Registry registry;
    CStdString folder =
        registry.ReadString("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Installer", "InstallerLocation");
    // A missing or empty registry value falls back to the System folder. A zero return, or a path
    // that does not fit the buffer, leaves the folder empty.
    if (folder.empty()) {
        char system[MAX_PATH + 1] = {};
        const UINT n = GetSystemDirectoryA(system, MAX_PATH);
        if (n > 0 && n < MAX_PATH) folder = system;
    }
    while (!folder.empty() && folder[folder.size() - 1] == '\\') folder.erase(folder.size() - 1);
    return folder;
}
}  // namespace

MsiPackageInstallAction::MsiPackageInstallAction(std::vector<CStdString> arguments) : skipEngineStep(false) {
    FitArguments(arguments, 2);
    engineSetup = arguments[0];
    packagePath = arguments[1];
    // An empty second argument means the single one given is the package, so the engine step is
    // skipped.
    if (packagePath.empty()) {
        skipEngineStep = true;
        packagePath = arguments[0];
    }
    weight = 1;
}

bool MsiPackageInstallAction::runAndWait(const CStdString& commandLine, DWORD& code) {
    Launcher launcher;
    DWORD exitCode = 0;
    const int error = launcher.RunAndWait(commandLine.c_str(), true, exitCode, true, nullptr, kShowNoActivate,
                                          kCreationFlags, false);
    // A start error takes the place of the exit code, so the logged code tells why the program did
    // not run.
    code = error != 0 ? static_cast<DWORD>(error) : exitCode;
    return error == 0 && Succeeded(exitCode);
}

bool MsiPackageInstallAction::Perform() {
    bool restart = false;
    if (!skipEngineStep) {
        DWORD code = 0;
        if (!runAndWait(Quoted(engineSetup) + " /c:\"msiinst /delayrebootq\"", code)) {
            GetDebugLog() << "Failed to install Windows Installer (error code " << code << ")" << std::endl;
            return false;
        }
        // The engine step's restart request is kept here, because the package step reuses code.
        restart = code == kRestartNeeded;
    }
    DWORD code = 0;
    if (!runAndWait(Quoted(InstallerFolder() + "\\msiexec") + " /i " + Quoted(packagePath) + " /q", code)) {
        PathObject package;
        package.SetPath(packagePath);
        GetDebugLog() << "Failed to install " << package.GetName() << " (error code " << code << ")" << std::endl;
        return false;
    }
    // A restart asked for by either step sets the flag.
    if (restart || code == kRestartNeeded) {
        GetDebugLog() << "! Reboot Required: Due to MSI installation. Inside MsiPackageInstallAction::Perform."
                      << std::endl;
        RebootRequired = true;
    }
    return true;
}

bool MsiPackageInstallAction::IsEqual(const Action*) { return false; }
