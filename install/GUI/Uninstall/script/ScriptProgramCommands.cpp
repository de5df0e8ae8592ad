// The commands that reach outside the windows: programs, the shell, help
// files, a printer's test page and the removal of a folder tree.
#include <cstdlib>

#include "DebugLog.h"
#include "FileOp.h"
#include "GuardedRemoval.h"
#include "ImagePrinter.h"
#include "Launcher.h"
#include "NlsFile.h"
#include "PathObject.h"
#include "PrintTestPage.h"
#include "PrinterOp.h"
#include "RunProgramAction.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

typedef std::vector<CStdString> Args;

const DWORD kDetachedFlags = DETACHED_PROCESS | NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP;  // 0x228

// The files that Windows starts as programs (CreateProcess runs them); any
// other file is a document, opened by the program its type belongs to.
bool IsProgramFile(const CStdString& path) {
    const CStdString name = PathObject(path).GetName();
    const int dot = name.ReverseFind(".");
    if (dot < 0) return false;
    const CStdString extension = name.Mid(dot + 1);
    for (const char* program : {"exe", "com", "bat", "cmd"})
        if (extension.EqualsNoCase(program)) return true;
    return false;
}

int OpenThroughShell(const CStdString& file) {
    const HINSTANCE h = ShellExecuteA(nullptr, "open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<intptr_t>(h) >= 32 ? 0 : -1;
}

void RunProgram(const Args& args, bool asUser) {
    if (args.empty()) return;
    const char* command = asUser ? "RunProgramAsUser" : "RunProgram";
    const CStdString program = ResolvedArgument(args[0]);
    if (!FileOp::FileExists(PathObject(program))) return;
    const CStdString mode = args.size() > 1 ? args[1] : CStdString();
    const bool shell = mode.EqualsNoCase("shell");

    int result = 0;
    if (shell && (!asUser || !IsProgramFile(program))) {
        // A document opens in the program its type belongs to, as for the
        // plain form; only a program named here would get the uninstaller's
        // rights from the shell, so the AsUser form starts those below.
        result = OpenThroughShell(program);
    } else {
        HANDLE token = asUser ? RunProgramAction::GetLimitedUserToken() : nullptr;
        if (asUser && !token && shell) {
            // The shell would start it with full rights: refused.
            GetDebugLog() << "ScriptControl::RunScript:" << command
                          << ": No limited user token; not started through the shell: " << program << std::endl;
            result = -1;
        } else {
            if (asUser && !token)
                GetDebugLog() << "ScriptControl::RunScript:" << command
                              << ": No limited user token; starting with the caller's rights: " << program
                              << std::endl;
            CStdString line = "\"" + program + "\"";
            if (args.size() == 3) line += " " + ResolvedArgument(args[2]);
            Launcher launcher;
            if (mode.EqualsNoCase("wait")) {
                DWORD exitCode = 0;
                result = launcher.RunAndWait(line.c_str(), true, exitCode, true, token, 8, kDetachedFlags, true);
            } else {
                // The AsUser form's "shell" starts a program through the limited token too.
                result = launcher.RunDetached(line.c_str(), true, token, 0, kDetachedFlags);
            }
        }
        if (token) CloseHandle(token);
    }
    if (result != 0 && args.size() == 5) ShowScriptMessage(ResolveText(args[3]), ResolveText(args[4]), 0x200);
}

void RunShell(const Args& args) {
    if (args.size() != 1) return;
    const CStdString target = ResolvedArgument(args[0]);
    if (target.empty()) return;
    OpenThroughShell(target);
}

void OpenHelpFile(const Args& args) {
    if (args.size() != 3) return;
    ShowWinHelp(nullptr, ResolvedArgument(args[0]), static_cast<UINT>(std::atoi(args[1].c_str())),
                static_cast<DWORD>(std::atoi(args[2].c_str())));
}

void DeleteDir(const Args& args) {
    if (args.size() != 1) return;
    const CStdString resolved = ResolvedArgument(args[0]);
    const PathObject named(resolved);
    // Without the trailing "\" it is no folder: WipeOutDirectory says so.
    if (named.HasName()) {
        WipeOutDirectory(named);
        return;
    }
    // Judged and removed where the path leads, so that no other spelling of
    // a root or of a folder of Windows gets through.
    GuardedRemoval removal;
    if (!removal.RemoveTree(resolved))
        GetDebugLog() << "ScriptControl::RunScript:DeleteDir: Refused to remove the folder: " << resolved << std::endl
                      << "\t" << removal.Refusal() << std::endl;
}

void PrintPrinterTestPage(const Args& args) {
    if (args.empty() || args.size() > 2) return;
    const CStdString printerName = ResolvedArgument(args[0]);
    if (args.size() == 1) {
        PrinterOp::PrintTestPage(printerName);
        return;
    }
    const CStdString image = ResolvedArgument(args[1]);
    wxPrintData printData;
    printData.SetPrinterName(printerName.ToWxString());
    printData.SetQuality(wxPRINT_QUALITY_LOW);
    wxPrintDialogData dialogData(printData);
    ImagePrinter printer(dialogData);
    ::PrintTestPage page(printerName, image);
    if (!printer.Print(&page) && printer.GetLastError() == wxPRINTER_ERROR)
        GetDebugLog() << "ScriptControl::RunScript:PrintImageTestPage: Printer not setup properly" << std::endl;
}

}  // namespace

bool RunProgramCommand(ScriptRun&, const CStdString& name, const std::vector<CStdString>& args) {
    if (name.EqualsNoCase("RunProgram")) RunProgram(args, false);
    else if (name.EqualsNoCase("RunProgramAsUser")) RunProgram(args, true);
    else if (name.EqualsNoCase("RunShell")) RunShell(args);
    else if (name.EqualsNoCase("OpenHelpFile")) OpenHelpFile(args);
    else if (name.EqualsNoCase("PrintTestPage")) PrintPrinterTestPage(args);
    else if (name.EqualsNoCase("DeleteDir")) DeleteDir(args);
    else return false;
    return true;
}
