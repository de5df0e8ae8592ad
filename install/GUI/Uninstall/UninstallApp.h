// The uninstaller without its windows: command line, start-up configuration,
// refusals, the single-instance mutex, the gathering of what the product
// installed, the input script and the removal run on the calling thread.
// A script or silent run is this alone and never loads the GUI toolkit; a
// GUI run loads the windows' module (UninstallGuiApp), whose application is
// this with the windows added.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BoxStyle.h"
#include "CStdString.h"
#include "IniFile.h"
#include "InstallGuiApp.h"
#include "Mutex.h"
#include "UninstallLog.h"

class EngineJob;

// The process exit codes of Uninstall.
enum UninstallExitCode {
    UninstallExitDone = 0,          // GUI closed, or the engine reported the removal done
    UninstallExitRefused = 1,       // platform, rights, no windows' module, or neither script nor templates
    UninstallExitAlreadyRunning = 2,  // another instance holds the single-instance mutex
    UninstallExitRemovalFailed = 3  // engine missing, or it reported the removal failed
};

// The module that holds the windows, beside the program, and its entry:
// int UninstallGuiMain(int argc, char** argv), the process exit code.
extern const char kUninstallGuiModule[];
extern const char kUninstallGuiEntry[];

class UninstallApp {
public:
    // What one command-line argument is, by the table of ParseCommandLine.
    enum ArgumentKind {
        ArgumentIgnored,
        ArgumentScript,     // "/I:path"
        ArgumentLanguage,   // "/L:language"
        ArgumentLog,        // "/O:path"
        ArgumentMode,       // "/R:mode"
        ArgumentSilent,     // "/S:..."
        ArgumentSeveral,    // "/M" not followed by a colon
        ArgumentVariable    // "name=value"
    };
    static ArgumentKind ClassifyArgument(const CStdString& argument);
    // Whether these arguments (after the program name) ask for windows: no I
    // and no S switch. Decides whether the windows' module is loaded at all.
    static bool WantsWindows(const std::vector<CStdString>& arguments);

    // The arguments (program path first) that the next application object
    // reads; set by the program's entry before the object exists.
    static void SetProgramArguments(const std::vector<CStdString>& arguments);
    // The exit code of the last run (UninstallExitCode).
    static int LastExitCode();

    // A GUI run: loads the windows' module from the program's folder and
    // hands it the command line; its answer is the exit code. Without the
    // module the run is refused with a log line and a box. The
    // single-instance mutex is asked for first (unless "/M"): held by
    // another run, this one is refused as a second instance before
    // anything is loaded. With "/M" the run waits for the mutex instead,
    // however long the other runs, before it reads or writes the record.
    static int RunWithWindows(int argc, char** argv);

    UninstallApp();
    virtual ~UninstallApp();
    UninstallApp(const UninstallApp&) = delete;
    UninstallApp& operator=(const UninstallApp&) = delete;

    // A script or silent run from start to end: the start-up, then the
    // removal at once on this thread. The exit code is LastExitCode().
    void RunWithoutWindows();
    // Begins reading the command line and the configuration on a thread of
    // its own, for a GUI run whose toolkit starts meanwhile; Begin waits for
    // it instead of reading. Nothing of it needs the toolkit or writes the
    // exit code, so a toolkit that cannot start still refuses the run.
    void ReadConfigurationAhead();

    bool ParseCommandLine();

    void GatherInstalledItems();
    void ReadInstalledPrinters();
    void ReadComponents(std::vector<CStdString>& entries, bool listing);
    // That walk from one level down, without recursion: each entry with its
    // component, the components above it, and every component already
    // listed, which is listed and followed only once.
    void readComponentLevel(std::vector<std::pair<CStdString, CStdString>>& entries, bool listing,
                            std::vector<CStdString>& chain, std::set<std::string>& listed);
    // Starts a removal of the input script. From the windows (guiRun) with
    // progress names, the engine runs on its own thread while the popup
    // shows (or, with wait, while the GUI thread waits dispatching its
    // events); with the progress names empty the run happens on this thread.
    // Refused while another removal runs.
    void RunEngine(const CStdString& popupName, const CStdString& gaugeName, const CStdString& statusName,
                   const CStdString& secondGaugeName, bool wait, bool guiRun);

    // Gives the input script its file "uninstall.isf" in the user's temporary
    // folder, with its version, and writes it. When that fails the script
    // keeps no file name, the user is told and the result is false.
    bool WriteNewScript();
    // Whether a removal started from the windows has not ended yet.
    virtual bool IsRemovalRunning() const { return false; }

    IniFile& GetInputScript() { return m_inputScript; }
    UninstallLog& GetInstallRecord() { return m_installRecord; }
    VariablesMap& GetVariables() { return m_variables; }
    const CStdString& GetVariablesText() const { return m_variablesText; }
    const CStdString& GetLanguage() const { return m_language; }
    const CStdString& GetMode() const { return m_mode; }
    bool GetEngineRebootAnswer() const { return m_engineReboot; }
    void SetEngineRebootAnswer(bool answer) { m_engineReboot = answer; }
    std::vector<CStdString>& GetProgramsAtExit() { return m_programsAtExit; }
    bool IsGuiRun() const { return m_gui; }
    bool IsSilent() const { return m_silent; }
    bool AllowsSeveralInstances() const { return m_severalInstances; }
    // Whether the last removal of this run was reported done by the engine.
    bool LastRemovalDone() const { return m_removalDone; }

protected:
    // The start-up of every run, up to the removal of a script or silent
    // run: command line, configuration, banner, refusals, mutex, gathering;
    // then, for a script or silent run, the removal. True when the windows
    // come next; false when the run has ended (the exit code is set).
    bool StartUp();
    // The part of the start-up before any refusal: command line,
    // configuration (the log named, the language's texts) and the banner.
    // The configuration is the one read ahead when that was begun.
    void Begin();
    // Waits for the configuration read ahead, if any is being read; before
    // the object goes, the derived application's destructor first.
    void WaitForConfigurationAhead();
    // The log's line that ends a run.
    static void WriteFinishLine();
    // A box of the start-up: here the system's, which the image records in
    // its journal. style: the framework's bits.
    virtual void ShowBox(const CStdString& message, const CStdString& caption, long style);
    // A removal from the windows with progress names. Only the windows'
    // application has that road; here the job runs on this thread.
    virtual void RunEngineWithProgress(std::unique_ptr<EngineJob> job, const CStdString& popupName,
                                       const CStdString& gaugeName, const CStdString& statusName,
                                       const CStdString& secondGaugeName, bool wait);
    // Runs the job on this thread and takes its answers.
    void RunJobHere(EngineJob& job);
    // Ends the start-up without an event loop: the code to exit with, and
    // the single-instance mutex let go, since the toolkit calls no exit
    // handler after a refused start.
    bool Refuse(int exitCode);
    void ReleaseInstanceMutex();
    // The answers of a removal that has ended. The script reads the first
    // as the variable "RemovalDone" ("true" or "false"); a GUI run ends with
    // the exit code of its last removal.
    void SetRemovalAnswers(bool done, bool rebootAnswer);

private:
    bool ObtainInstanceMutex();
    // The box that refuses a second instance.
    void ShowAlreadyRunning();
    // Command line, product file and language texts: the first part of Begin.
    void ReadConfiguration();

    IniFile m_inputScript;
    bool m_engineReboot = false;
    std::vector<CStdString> m_programsAtExit;
    VariablesMap m_variables;
    UninstallLog m_installRecord;
    // The installer's mutex (kInstallerMutexName): it keeps out a second
    // uninstaller and an install alike.
    Mutex m_instanceMutex;
    CStdString m_language;
    CStdString m_mode = "uninstall";
    CStdString m_variablesText;
    bool m_silent = false;
    bool m_gui = true;
    bool m_severalInstances = false;

    std::vector<CStdString> m_arguments;
    CStdString m_productKey;
    bool m_mutexHeld = false;
    bool m_removalDone = false;
    // A printer or driver of the product whose name the input script cannot
    // carry was left out of it, so it stays.
    bool m_namesRefused = false;
    // The spooler's error when it did not list the printers and drivers:
    // then nothing is removed.
    DWORD m_spoolerError = 0;
    // The file this program named for the input script; rewritten before
    // each removal from the windows so that it carries the choices made since.
    CStdString m_ownScriptFile;
    // The configuration read ahead; joined by Begin, or at the latest by the
    // destructor when the toolkit never started.
    std::thread m_configurationReader;
};

// The first and second field of a text split at "," (the tokenizer's
// trimming applies); without a comma the second is empty.
void SplitAtComma(const CStdString& text, CStdString& first, CStdString& second);

// The section of the input script that lists a component's parts: the one
// named after the component itself (an install-record entry's name, before
// any ","), whatever dots the name holds, so that no two components share
// one; the engine's reader looks there first (the input script's contract:
// standins/engine/RemovalChoice.h). Empty for a name whose section the script keeps for something else
// ("Uninstall", "Printers", "Drivers", "Version"): such a component's parts
// are not listed.
CStdString PartsSection(const CStdString& entry);
