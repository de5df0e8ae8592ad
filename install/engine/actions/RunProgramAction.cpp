#include "RunProgramAction.h"

#include <cstdlib>

#include "DebugLog.h"
#include "GuiTransfer.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "UninstallLog.h"

namespace {
// DETACHED_PROCESS | NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP
constexpr DWORD kCreationFlags = 0x228;
constexpr int kShowNoActivate = 8;

// The Safer entry points fetched one by one; the first one missing is logged.
HANDLE ComputeNormalUserToken(HMODULE advapi) {
    typedef BOOL(WINAPI * CreateLevelFn)(DWORD, DWORD, DWORD, SAFER_LEVEL_HANDLE*, LPVOID);
    typedef BOOL(WINAPI * ComputeTokenFn)(SAFER_LEVEL_HANDLE, HANDLE, PHANDLE, DWORD, LPVOID);
    typedef BOOL(WINAPI * CloseLevelFn)(SAFER_LEVEL_HANDLE);
    const char* names[] = {"SaferCreateLevel", "SaferComputeTokenFromLevel", "SaferCloseLevel"};
    FARPROC entries[3] = {};
    for (int i = 0; i < 3; ++i) {
        entries[i] = GetProcAddress(advapi, names[i]);
        if (!entries[i]) {
            GetDebugLog() << "RunProgramAction::GetLimitedUserToken(): cannot get " << names[i] << " function!"
                          << std::endl;
            return nullptr;
        }
    }
    CreateLevelFn createLevel = reinterpret_cast<CreateLevelFn>(reinterpret_cast<void (*)()>(entries[0]));
    ComputeTokenFn computeToken = reinterpret_cast<ComputeTokenFn>(reinterpret_cast<void (*)()>(entries[1]));
    CloseLevelFn closeLevel = reinterpret_cast<CloseLevelFn>(reinterpret_cast<void (*)()>(entries[2]));
    SAFER_LEVEL_HANDLE level = nullptr;
    if (!createLevel(SAFER_SCOPEID_USER, SAFER_LEVELID_NORMALUSER, 0, &level, nullptr)) return nullptr;
    HANDLE token = nullptr;
    const BOOL computed = computeToken(level, nullptr, &token, 0, nullptr);
    closeLevel(level);
    return computed ? token : nullptr;
}
}  // namespace

RunProgramAction::RunProgramAction(std::vector<CStdString> args, bool limitedUser)
    : mode(NoMode), limitedUser(limitedUser) {
    FitArguments(args, 4);
    program = "\"" + args[0] + "\"";
    arguments = args[3];
    PathObject path;
    path.SetPath(program);
    programName = path.GetName();
    if (args[1].CompareNoCase("TRUE") == 0)
        mode = Wait;
    else if (args[1].CompareNoCase("FALSE") == 0)
        mode = NoWait;
    else if (args[1].CompareNoCase("RunLater") == 0)
        mode = RunLater;
    weight = std::atoi(args[2].c_str());
}

bool RunProgramAction::Perform() {
    if (run()) return true;
    GetDebugLog() << "RunProgramAction::Perform: could not run " << programName << "." << std::endl;
    return false;
}

bool RunProgramAction::run() {
    const CStdString commandLine = program + " " + arguments;
    if (mode == RunLater) {
        if (!GlobalGuiTransfer) {
            GetDebugLog() << "RunProgramAction::run: no user interface to start the program later." << std::endl;
            return false;
        }
        GlobalGuiTransfer->SendCommand(5, commandLine, -1);
        return true;
    }
    if (mode != Wait && mode != NoWait) {
        GetDebugLog() << "RunProgramAction::run: unknown mode of " << programName << "." << std::endl;
        return false;
    }
    HANDLE token = limitedUser ? GetLimitedUserToken() : nullptr;
    bool started;
    if (mode == Wait) {
        started = runAndWait(commandLine, token);
    } else {
        Launcher launcher;
        started = launcher.RunDetached(commandLine.c_str(), true, token, 0, kCreationFlags) == 0;
    }
    if (token) CloseHandle(token);
    return started;
}

bool RunProgramAction::runAndWait(const CStdString& commandLine, HANDLE token) {
    UninstallLog& record = GlobalUninstallLog();
    const bool saved = record.Save();
    if (!saved)
        GetDebugLog() << "RunProgramAction::runAndWait: the install record could not be saved; it is kept in memory "
                         "and not read again."
                      << std::endl;
    RunProgramLauncher launcher(this);
    int error = 0;
    DWORD exitCode = 0;
    launcher.LaunchProgram(commandLine.c_str(), true, true, true, token, kShowNoActivate, kCreationFlags, error,
                           exitCode, false);
    // The file is now the truth: what the program removed must not come back
    // from memory when the file is merged in again. A file without what the
    // memory holds is not.
    if (saved) {
        record.Clear();
        record.Open(false, false);
    }
    return error == 0;
}

void RunProgramAction::advanceProgress(int units) {
    if (!GlobalGuiTransfer) return;
    if (units > weight) units = weight;
    if (units <= 0) return;
    GlobalGuiTransfer->AdvanceProgress(units);
    weight -= units;
}

bool RunProgramAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const RunProgramAction*>(other);
    return that && that->program.CompareNoCase(program.c_str()) == 0 &&
           that->arguments.CompareNoCase(arguments.c_str()) == 0 &&
           that->programName.CompareNoCase(programName.c_str()) == 0 && that->mode == mode;
}

HANDLE RunProgramAction::GetLimitedUserToken() {
    OSInfo os;
    const int type = os.getType();
    if (type != OSTypeNT52 && type != OSTypeXP && type != OSTypeVista) return nullptr;
    HMODULE advapi = LoadLibraryA("Advapi32.dll");
    if (!advapi) {
        GetDebugLog() << "RunProgramAction::GetLimitedUserToken(): cannot load advapi32.dll!" << std::endl;
        return nullptr;
    }
    HANDLE token = ComputeNormalUserToken(advapi);
    FreeLibrary(advapi);
    return token;
}

void RunProgramLauncher::OnWaitTick() {
    if (owner) owner->advanceProgress(1);
}
