#include "UninstallApp.h"

#include <system_error>

#include "DebugLog.h"
#include "InstallEngine.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "ProductIni.h"
#include "SystemFacts.h"
#include "SystemPath.h"
#include "win32.h"

const char kUninstallGuiModule[] = "UninstallGui.dll";
const char kUninstallGuiEntry[] = "UninstallGuiMain";

namespace {

const char kVersion[] = "10.5.0";
const char kScriptName[] = "uninstall.isf";
const char kFinishName[] = "Uninstallation GUI";
const char kRemovalDoneVariable[] = "RemovalDone";

std::vector<CStdString> g_programArguments;
int g_exitCode = UninstallExitDone;

// The text of key in the language files, else the built-in one: a removal's
// last pass takes the language files before the program, and a box then
// still needs its words.
CStdString TextOr(const char* key, const CStdString& builtIn) {
    const CStdString text = NlsFile::GetString(key);
    return NlsFile::IsResolved(text) ? text : builtIn;
}

const char kErrorTitle[] = "Uninstall error";

// A path from the command line; one without a folder is placed in `code`'s.
CStdString CompletedPath(const CStdString& text, int code) {
    PathObject path(text);
    if (!path.HasDir()) path.SetDir(SystemPath(code, false).GetDir());
    return path.GetFullPath();
}

}  // namespace

UninstallApp::ArgumentKind UninstallApp::ClassifyArgument(const CStdString& argument) {
    if (!argument.empty() && argument[0] == '/') {
        if (argument.size() < 2) return ArgumentIgnored;
        const char letter = static_cast<char>(toupper(static_cast<unsigned char>(argument[1])));
        if (argument.size() >= 3 && argument[2] == ':') {
            switch (letter) {
                case 'I':
                    return ArgumentScript;
                case 'L':
                    return ArgumentLanguage;
                case 'O':
                    return ArgumentLog;
                case 'R':
                    return ArgumentMode;
                case 'S':
                    return ArgumentSilent;
                default:
                    return ArgumentIgnored;
            }
        }
        // "/M" alone or "/Mxyz"; a switch is never a variable.
        return letter == 'M' ? ArgumentSeveral : ArgumentIgnored;
    }
    return argument.find('=') != CStdString::npos ? ArgumentVariable : ArgumentIgnored;
}

bool UninstallApp::WantsWindows(const std::vector<CStdString>& arguments) {
    for (const CStdString& argument : arguments) {
        const ArgumentKind kind = ClassifyArgument(argument);
        if (kind == ArgumentScript || kind == ArgumentSilent) return false;
    }
    return true;
}

void UninstallApp::SetProgramArguments(const std::vector<CStdString>& arguments) { g_programArguments = arguments; }

int UninstallApp::LastExitCode() { return g_exitCode; }

UninstallApp::UninstallApp()
    : m_inputScript(false), m_installRecord(2), m_instanceMutex(kInstallerMutexName), m_arguments(g_programArguments) {
    g_exitCode = UninstallExitDone;
}

UninstallApp::~UninstallApp() {
    WaitForConfigurationAhead();
    ReleaseInstanceMutex();
    m_instanceMutex.Close();
}

int UninstallApp::RunWithWindows(int argc, char** argv) {
    // Asked before the windows' module is loaded: a removal running now may
    // already have taken the module with the rest of the product, and then
    // the single-instance box is the answer, not a module that is missing.
    // It is let go again before the module's application asks for it.
    bool several = false;
    for (int i = 1; i < argc; ++i)
        if (ClassifyArgument(argv[i]) == ArgumentSeveral) several = true;
    Mutex instance(kInstallerMutexName);
    if (!several && !instance.Wait(500)) {
        UninstallApp app;
        app.Begin();
        GetDebugLog() << "UninstallApp::RunWithWindows: another instance holds the installer's mutex; the windows "
                         "are not loaded."
                      << std::endl;
        app.ShowAlreadyRunning();
        instance.Close();
        app.Refuse(UninstallExitAlreadyRunning);
        return LastExitCode();
    }

    SystemPath module(SystemPathProgramDir, false);
    module.SetName(kUninstallGuiModule);
    typedef int (*EntryFunction)(int argc, char** argv);
    EntryFunction entry = nullptr;
    DWORD error = 0;
    if (HMODULE library = LoadLibraryA(module.GetFullPath().c_str())) {
        entry = reinterpret_cast<EntryFunction>(reinterpret_cast<void*>(GetProcAddress(library, kUninstallGuiEntry)));
        if (!entry) error = GetLastError();
    } else {
        error = GetLastError();
    }
    // The module stays loaded: the toolkit ends with the process.
    if (entry) {
        instance.Close();
        return entry(argc, argv);
    }

    UninstallApp app;
    app.Begin();
    GetDebugLog() << "UninstallApp::RunWithWindows: could not load the windows' module " << module.GetFullPath()
                  << " (error code: " << error << "); only script and silent runs work without it." << std::endl;
    app.ShowBox(TextOr("Uninstall.WindowsNotLoaded", "The uninstaller's windows could not be loaded (" +
                                                         CStdString(kUninstallGuiModule) +
                                                         " is missing or damaged). Nothing was removed."),
                TextOr("Uninstall.UNINST_ERROR_TITLE", kErrorTitle), kBoxOk | kBoxExclamation);
    instance.Close();
    app.Refuse(UninstallExitRefused);
    return LastExitCode();
}

void UninstallApp::RunWithoutWindows() {
    // Only a run that the command line keeps from the windows comes here.
    if (StartUp()) Refuse(UninstallExitRefused);
}

bool UninstallApp::ParseCommandLine() {
    for (size_t i = 1; i < m_arguments.size(); ++i) {
        const CStdString& argument = m_arguments[i];
        const CStdString rest = argument.size() > 3 ? argument.substr(3) : CStdString();
        switch (ClassifyArgument(argument)) {
            case ArgumentScript: {
                m_gui = false;
                const CStdString file = CompletedPath(rest, SystemPathProgramDir);
                m_inputScript.SetFileName(file);
                m_inputScript.Read(file);
                break;
            }
            case ArgumentLanguage:
                m_language = rest;
                break;
            case ArgumentLog:
                GetDebugLog().SetFileName(CompletedPath(rest, SystemPathCurrentDir));
                break;
            case ArgumentMode:
                m_mode = rest;
                break;
            case ArgumentSilent:
                m_silent = true;
                m_gui = false;
                break;
            case ArgumentSeveral:
                m_severalInstances = true;
                break;
            case ArgumentVariable: {
                m_variablesText += argument + "\n";
                const size_t equals = argument.find('=');
                m_variables[argument.substr(0, equals)] = argument.substr(equals + 1);
                break;
            }
            case ArgumentIgnored:
                break;
        }
    }
    return true;
}

void UninstallApp::ShowBox(const CStdString& message, const CStdString& caption, long style) {
    // No toolkit here: the system's box, which the image records in its
    // journal.
    MessageBoxA(nullptr, message.c_str(), caption.c_str(),
                BoxStyleFlags(style, false, IsRightToLeftLanguage(GetCurrentLanguage())));
}

void UninstallApp::ShowAlreadyRunning() {
    ShowBox(TextOr("NoMultipleInstance", "The uninstaller is already running."), TextOr("ERROR_TITLE", "Error"),
            kBoxOk | kBoxExclamation);
}

bool UninstallApp::ObtainInstanceMutex() {
    // "/M" lets this run wait for another uninstaller or an install instead
    // of refusing it; it never writes the record beside one: the record is
    // read, its journal folded and the removal made only with the mutex
    // held, or the other's save would put back what this one took.
    if (m_severalInstances && !m_instanceMutex.Wait(0)) {
        GetDebugLog() << "UninstallApp::ObtainInstanceMutex: an install or removal of the product is running; this "
                         "run waits for it to end."
                      << std::endl;
        m_mutexHeld = m_instanceMutex.Wait(static_cast<int>(INFINITE));
        return m_mutexHeld;
    }
    m_mutexHeld = m_severalInstances || m_instanceMutex.Wait(500);
    return m_mutexHeld;
}

void UninstallApp::ReleaseInstanceMutex() {
    if (!m_mutexHeld) return;
    m_instanceMutex.Release();
    m_mutexHeld = false;
}

bool UninstallApp::Refuse(int exitCode) {
    g_exitCode = exitCode;
    ReleaseInstanceMutex();
    return false;
}

bool UninstallApp::WriteNewScript() {
    SystemPath file(SystemPathTemp, false);
    file.SetName(kScriptName);
    m_inputScript.SetFileName(file.GetFullPath());
    m_inputScript.SetValue("Version", "ScriptVersion", kVersion);
    if (m_inputScript.Write(m_inputScript.GetFileName())) {
        m_ownScriptFile = m_inputScript.GetFileName();
        return true;
    }
    // What the file holds now is another run's list: the engine must not
    // remove from it.
    GetDebugLog() << "UninstallApp::WriteNewScript: the input script " << m_inputScript.GetFileName()
                  << " could not be written; nothing is removed." << std::endl;
    m_inputScript.SetFileName(CStdString());
    ShowBox(TextOr("Uninstall.ScriptNotWritten", "The list of what to remove could not be written. Nothing was removed."),
            TextOr("Uninstall.UNINST_ERROR_TITLE", kErrorTitle), kBoxOk | kBoxExclamation);
    return false;
}

void UninstallApp::ReadConfiguration() {
    ParseCommandLine();
    InstallGuiApp::Initialize(m_language, &m_variables, true, nullptr);
    m_language = GetCurrentLanguage();
}

void UninstallApp::ReadConfigurationAhead() {
    if (m_configurationReader.joinable()) return;
    try {
        m_configurationReader = std::thread([this] { ReadConfiguration(); });
    } catch (const std::system_error&) {
        // Without a thread Begin reads it as ever.
    }
}

void UninstallApp::WaitForConfigurationAhead() {
    if (m_configurationReader.joinable()) m_configurationReader.join();
}

void UninstallApp::Begin() {
    g_exitCode = UninstallExitDone;
    if (m_configurationReader.joinable())
        WaitForConfigurationAhead();
    else
        ReadConfiguration();

    const CStdString program = m_arguments.empty() ? CStdString() : m_arguments[0];
    GetDebugLog().WriteStartBanner(program, kVersion, "Uninstall GUI",
                                   "Uninstaller interface. Gather uninstall info from user.");
}

bool UninstallApp::StartUp() {
    Begin();

    if (!ProductIni::IsPlatformSupported()) {
        GetDebugLog() << "UninstallApp::OnInit: OS not supported. Halting GUI." << std::endl;
        ShowBox(NlsFile::GetString("MSG_INVALID_OS"), NlsFile::GetString("ERROR_TITLE"), kBoxOk | kBoxExclamation);
        return Refuse(UninstallExitRefused);
    }
    if (!IsAdministrator()) {
        ShowBox(NlsFile::GetString("Uninstall.NotAdmin"), NlsFile::GetString("Uninstall.UNINST_ERROR_TITLE"),
                kBoxOk | kBoxExclamation);
        return Refuse(UninstallExitRefused);
    }

    // Before anything is gathered or written: a second instance must not
    // rewrite the input script that the first one's engine reads.
    if (!ObtainInstanceMutex()) {
        if (m_gui) ShowAlreadyRunning();
        return Refuse(UninstallExitAlreadyRunning);
    }

    GatherInstalledItems();
    if (m_spoolerError) {
        // The record and the uninstaller stay for a run once it answers.
        if (!m_silent)
            ShowBox(TextOr("Uninstall.SpoolerNotAnswering",
                           "The print spooler does not answer, so the printers and printer drivers of the product "
                           "cannot be found. Start the print spooler, then run the uninstaller again. Nothing was "
                           "removed."),
                    TextOr("Uninstall.UNINST_ERROR_TITLE", kErrorTitle), kBoxOk | kBoxExclamation);
        return Refuse(UninstallExitRemovalFailed);
    }

    if (m_silent && !WriteNewScript()) return Refuse(UninstallExitRemovalFailed);

    if (!m_inputScript.GetFileName().empty()) {
        GetDebugLog() << "Gui bypassed by script file input." << std::endl;
        RunEngine("", "", "", "", false, false);
        GetDebugLog().WriteFinishLine(kFinishName);
        const bool everything = m_removalDone && !(m_silent && m_namesRefused);
        return Refuse(everything ? UninstallExitDone : UninstallExitRemovalFailed);
    }
    return true;
}

void UninstallApp::WriteFinishLine() { GetDebugLog().WriteFinishLine(kFinishName); }

void UninstallApp::RunEngine(const CStdString& popupName, const CStdString& gaugeName,
                             const CStdString& statusName, const CStdString& secondGaugeName, bool wait,
                             bool guiRun) {
    if (IsRemovalRunning()) {
        GetDebugLog() << "UninstallApp::RunEngine: a removal is running; this one is not started." << std::endl;
        return;
    }
    const bool progress = !(popupName.empty() && gaugeName.empty() && statusName.empty());
    SystemPath engine(SystemPathProgramDir, false);
    engine.SetName("engine.dll");

    if (m_inputScript.GetFileName().empty()) {
        if (!WriteNewScript()) {
            SetRemovalAnswers(false, m_engineReboot);
            return;
        }
    } else if (guiRun && m_inputScript.GetFileName() == m_ownScriptFile) {
        // A later removal carries what the user chose since the last one;
        // a file the user named is his and stays as given.
        m_inputScript.Write(m_ownScriptFile);
    }

    // Held for the whole call, as the run's own load comes and goes.
    InstallEngine holder(engine);
    std::unique_ptr<EngineJob> job(
        new EngineJob(engine, PathObject(m_inputScript.GetFileName()), m_language, m_variablesText));

    GetDebugLog() << "Calling engine with script : " << m_inputScript.GetFileName() << std::endl;
    GetDebugLog() << "Output log file: " << GetDebugLog().GetFileName() << std::endl;

    if (guiRun && progress) {
        RunEngineWithProgress(std::move(job), popupName, gaugeName, statusName, secondGaugeName, wait);
        return;
    }
    RunJobHere(*job);
}

void UninstallApp::RunEngineWithProgress(std::unique_ptr<EngineJob> job, const CStdString&, const CStdString&,
                                         const CStdString&, const CStdString&, bool) {
    RunJobHere(*job);
}

void UninstallApp::RunJobHere(EngineJob& job) { SetRemovalAnswers(job.Run(), job.GetRebootAnswer()); }

void UninstallApp::SetRemovalAnswers(bool done, bool rebootAnswer) {
    m_removalDone = done;
    m_engineReboot = rebootAnswer;
    // The last page says which it was, and a GUI run that the user closes
    // afterwards must not report a failed removal as done.
    m_variables[kRemovalDoneVariable] = done ? "true" : "false";
    if (m_gui) g_exitCode = done ? UninstallExitDone : UninstallExitRemovalFailed;
}
