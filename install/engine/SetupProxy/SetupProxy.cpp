/*
 * Reads Setup.ini from the program's own folder and starts the installer it names, waiting until
 * that installer ends. RunSetupProxy drives everything. It first opens a log in the temporary
 * folder. It then falls back to a default installer when there is no Setup.ini, and stops early
 * when the hardware wizard check finds the wizard window. Next it picks InstallPath, or
 * InstallPath64 under WOW64, and quotes that program against the folder with InstallerCommand.
 * Last it appends a language taken from the registry or from the first "/L" switch, but only if
 * IsPlainLanguageCode accepts it. Exit code 1 means an empty command or a missing 64-bit program;
 * the other paths return 0.
 */
#include "SetupProxy.h"

#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "IniFile.h"
#include "Launcher.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

// Created in the temporary folder; the tests read it back from there by this name.
const char kLogName[] = "TqProxy.log";
const char kFinishName[] = "SetupProxy";
const char kDefaultInstaller[] = "install\\InstallGui.exe";
// Resource id of the wizard's title string inside newdev.dll, and the size of the buffer that
// receives it.
const UINT kWizardTitleId = 2040;
const int kWizardTitleLength = 1024;

// Every relative path from Setup.ini, and Setup.ini itself, is resolved against this folder.
CStdString ProgramFolder() { return SystemPath(SystemPathProgramDir, false).GetDir(); }

// The installer starts in its own process group, detached, at normal priority;
// the launcher waits for its end without a message pump.
void StartAndWait(const CStdString& command) {
    Launcher launcher;
    DWORD exitCode = 0;
    // exitCode is filled in but never read, so neither the installer's result nor a failed start
    // changes what the launcher returns.
    launcher.RunAndWait(command.c_str(), false, exitCode, true, nullptr, SW_SHOWNA,
                        CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS | DETACHED_PROCESS, false);
}

// The command's first field (quotes removed) and what follows it.
void SplitCommand(const CStdString& command, CStdString& program, CStdString& arguments) {
    // The program comes from the quoting tokenizer. The arguments are found separately below, by
    // skipping the first field's raw text.
    Tokenizer(command.c_str(), ' ', Tokenizer::Quoted).NextToken(program);
    size_t at = command.find_first_not_of(" \t");
    // An empty or all-blank command has no arguments.
    if (at == CStdString::npos) {
        arguments.clear();
        return;
    }
    const char first = command[at];
    size_t end = CStdString::npos;
    // A quoted first field ends just past its closing quote. For example, "my
    // tools\InstallGui.exe" /y gives the arguments /y. With no closing quote, end stays npos and
    // there are no arguments.
    if (first == '"' || first == '\'') {
        end = command.find(first, at + 1);
        if (end != CStdString::npos) ++end;
    } else {
        // An unquoted first field ends at the first blank. For example, install\InstallGui.exe /x
        // gives /x. A tab does not end the field here.
        end = command.find(' ', at);
    }
    arguments = end == CStdString::npos ? CStdString() : CStdString(command.substr(end));
    arguments.TrimLeft();
    arguments.TrimRight();
}

// The system's text for an unsupported processor in the user's language, or
// in the neutral language when the system has none in it.
CStdString UnsupportedPlatformText(LANGID language) {
    char text[1024] = "";
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageA(flags, nullptr, ERROR_INSTALL_PLATFORM_UNSUPPORTED, language, text, sizeof text, nullptr);
    // A language without system texts falls back to the neutral one; the German case of the x64
    // tests takes this path.
    if (n == 0 && GetLastError() == ERROR_RESOURCE_LANG_NOT_FOUND)
        n = FormatMessageA(flags, nullptr, ERROR_INSTALL_PLATFORM_UNSUPPORTED, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                           text, sizeof text, nullptr);
    // Empty when both lookups fail.
    return n ? CStdString(text, n) : CStdString();
}

CStdString LanguageKey(const CStdString& oem, const CStdString& model) {
    // OEM "X" and model "M" give Software\Xinkjet\M\install; empty OEM and model give
    // Software\inkjet\\install.
    return "Software\\" + oem + "inkjet" + "\\" + model + "\\" + "install";
}

}  // namespace

bool IsHardwareWizardActive() {
    HMODULE newdev = LoadLibraryA("newdev.dll");
    // When the library cannot be loaded, the wizard counts as closed and the launch goes on.
    if (!newdev) return false;
    char title[kWizardTitleLength + 1] = "";
    bool active = false;
    // A missing title string also counts as closed. The buffer keeps one spare character beyond
    // the length passed.
    if (LoadStringA(newdev, kWizardTitleId, title, kWizardTitleLength) > 0)
        active = FindWindowA(nullptr, title) != nullptr;
    FreeLibrary(newdev);
    return active;
}

void GetValueAfterColon(const CStdString& token, CStdString& out) {
    const size_t colon = token.find(':');
    // Requiring colon > 0 means a leading ":" is ignored. "/L:" sets out to empty, "/LANG:de"
    // gives "de", and "/L" leaves out untouched.
    if (colon != CStdString::npos && colon > 0) out = token.substr(colon + 1);
}

bool CheckInstallPath64(const CStdString& command) {
    CStdString program;
    // Only the first field is checked, without quotes; the arguments play no part in the test for
    // the file.
    Tokenizer(command.c_str(), ' ', Tokenizer::Quoted).NextToken(program);
    PathObject path;
    path.SetDir(ProgramFolder());
    path.SetName(program);
    if (FileOp::FileExists(path)) return true;

    const LANGID language = GetUserDefaultLangID();
    UINT style = MB_ICONERROR;
    const WORD primary = PRIMARYLANGID(language);
    // The tests' Arabic 0x0401 and Hebrew 0x040D have primary languages 1 and 13, and get a
    // right-aligned, right-to-left box.
    if (primary == 1 || primary == 13) style |= MB_RIGHT | MB_RTLREADING;
    MessageBoxA(nullptr, UnsupportedPlatformText(language).c_str(), "Autorun", style);
    // The program and the next sentence are joined with no blank between them, exactly as the
    // tests expect.
    GetDebugLog() << "SetupProxy:: the reference in setup.ini leads to missing file " << program
                  << "Assume that we try to run 32 bit CD only on 64 bit OS" << std::endl;
    // The finish line is written here because the caller returns 1 right after, without logging
    // further.
    GetDebugLog().WriteFinishLine(kFinishName);
    return false;
}

bool IsPlainLanguageCode(const CStdString& language) {
    // Any quote, blank or "&" rejects the text; "zh_TW" passes and "de&calc" does not. An empty
    // text passes, but the caller never passes one.
    for (char c : language) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-';
        if (!plain) return false;
    }
    return true;
}

CStdString InstallerCommand(const CStdString& programFolder, const CStdString& command) {
    CStdString program, arguments;
    SplitCommand(command, program, arguments);
    // The program is always quoted so folders with blanks work. For example, folder C:\pkg and
    // command install\InstallGui.exe /x give "C:\pkg\install\InstallGui.exe" /x.
    CStdString line = "\"" + programFolder + "\\" + program + "\"";
    if (!arguments.empty()) line += " " + arguments;
    return line;
}

int RunSetupProxy(const char* commandLine) {
    SystemPath logPath(SystemPathTemp, false);
    logPath.SetName(kLogName);
    GetDebugLog().SetFileName(logPath.GetFullPath());
    GetDebugLog().WriteStartBanner("Setup.exe", "", "", "SetupProxy: to Launch Install GUI.");

    const CStdString folder = ProgramFolder();
    PathObject iniPath;
    iniPath.SetDir(folder);
    iniPath.SetName("Setup.ini");
    // Without Setup.ini the default installer starts with no arguments and no language, "/L" is
    // ignored, and no finish line is written; the log then holds the banner alone.
    if (!FileOp::FileExists(iniPath)) {
        StartAndWait(InstallerCommand(folder, kDefaultInstaller));
        return 0;
    }
    IniFile ini(iniPath.GetFullPath());

    // Any non-empty value turns the check on, such as "1" or "yes".
    if (!ini.GetValue("HWZ", "HWZCHECK").empty()) {
        GetDebugLog() << "SetupProxy::HardwareWizardCheck is on." << std::endl;
        if (IsHardwareWizardActive()) {
            GetDebugLog() << "SetupProxy::HardwareWizard is active : Finish the SetupProxy..." << std::endl;
            // Returns without starting anything and without a finish line.
            return 0;
        }
    }

    CStdString command;
    // Under WOW64, InstallPath is never read, and outside it InstallPath64 is never read.
    if (IsWow64()) {
        command = ini.GetValue("Setup", "InstallPath64");
        GetDebugLog() << "SetupProxy::This is a 64 bit install! " << std::endl;
        // Any non-empty SupportedProcessors value enables the file check; without it, a missing
        // 64-bit program is launched anyway and the run still returns 0.
        if (!ini.GetValue("Setup", "SupportedProcessors").empty() && !CheckInstallPath64(command)) return 1;
    } else {
        command = ini.GetValue("Setup", "InstallPath");
    }

    const CStdString model = ini.GetValue("Setup", "Model");
    const CStdString oem = ini.GetValue("Setup", "OEM");
    const CStdString appName = ini.GetValue("Setup", "AppName");
    std::vector<CStdString> tokens;
    // A null command line counts as empty. These tokens are split on blanks without quote
    // handling.
    Tokenizer(commandLine ? commandLine : "", ' ').GetAllTokens(tokens);

    // Returns before the registry or switches are read, so the log holds just this line and no
    // finish line.
    if (command.empty()) {
        GetDebugLog() << "SetupProxy::Failed to launch the InstallGUI : the Command line is empty in Setup.ini. "
                      << std::endl;
        return 1;
    }
    command = InstallerCommand(folder, command);

    const CStdString key = LanguageKey(oem, model);
    GetDebugLog() << "SetupProxy::read registry for the language: " << key << std::endl;
    Registry registry;
    // The value named by AppName under HKLM at the key built from OEM and Model.
    CStdString language = registry.ReadString("HKLM", key.c_str(), appName.c_str());
    GetDebugLog() << "SetupProxy::language from the regstry: " << language << std::endl;

    // Only the first token starting with an upper-case "/L" counts, and it ends the search even
    // without a colon. So "x /L:de /L:it" gives de, "/L" keeps the registry's value, and "/l:de"
    // is ignored.
    for (const CStdString& token : tokens) {
        if (token.compare(0, 2, "/L") != 0) continue;
        GetValueAfterColon(token, language);
        break;
    }
    GetDebugLog() << "SetupProxy::language from Commandline: " << language << std::endl;

    // The command-line value overrides the registry's value; an empty result appends nothing.
    if (!language.empty()) {
        if (IsPlainLanguageCode(language))
            command += " /L:" + language;
        else
            GetDebugLog() << "SetupProxy::language is no language code and is left out: " << language << std::endl;
    }

    StartAndWait(command);
    // Logged only after the installer has ended, since StartAndWait blocks until then.
    GetDebugLog() << "SetupProxy:: the setup.ini exists; Launch InstallGUI:  " << command << std::endl;
    GetDebugLog().WriteFinishLine(kFinishName);
    return 0;
}
