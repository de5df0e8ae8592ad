// The application object of the uninstaller: command line, start-up
// configuration, refusals, the gathering of what the product installed, and
// then either the removal at once (script and silent runs, which never start
// the GUI toolkit) or the windows of the run mode.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BaseApp.h"
#include "CStdString.h"
#include "IniFile.h"
#include "InstallGuiApp.h"
#include "Mutex.h"
#include "UninstallLog.h"

class EngineJob;
class FrameWindow;
class IpcHandler;
struct RemovalRun;
class UninstallScript;

// The process exit codes of Uninstall.
enum UninstallExitCode {
    UninstallExitDone = 0,          // GUI closed, or the engine reported the removal done
    UninstallExitRefused = 1,       // platform, rights, or neither script nor templates
    UninstallExitAlreadyRunning = 2,  // another instance holds the single-instance mutex
    UninstallExitRemovalFailed = 3  // engine missing, or it reported the removal failed
};

class UninstallApp : public BaseApp {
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
    // and no S switch. Decides whether the toolkit is started at all.
    static bool WantsWindows(const std::vector<CStdString>& arguments);

    // The arguments (program path first) that the next application object
    // reads; set by the program's entry before the object exists.
    static void SetProgramArguments(const std::vector<CStdString>& arguments);
    // The exit code of the last run (UninstallExitCode).
    static int LastExitCode();

    UninstallApp();
    ~UninstallApp() override;

    bool OnInit() override;
    int OnExit() override;
    void ExitApp(bool askBeforeExit) override;
    bool QueryExit() override;

    bool ParseCommandLine();
    bool buildTemplates();
    void CreateMainWindow();

    void GatherInstalledItems();
    void ReadInstalledPrinters();
    void ReadComponents(std::vector<CStdString>& entries, bool listing);
    // One level of that walk: each entry's section name (dotted below the
    // top) with its component, the components above it, and every component
    // already listed, which is listed and followed only once.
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
    bool IsRemovalRunning() const;

    IniFile& GetInputScript() { return m_inputScript; }
    UninstallLog& GetInstallRecord() { return m_installRecord; }
    VariablesMap& GetVariables() { return m_variables; }
    const CStdString& GetVariablesText() const { return m_variablesText; }
    const CStdString& GetLanguage() const { return m_language; }
    const CStdString& GetMode() const { return m_mode; }
    bool GetEngineRebootAnswer() const { return m_engineReboot; }
    void SetEngineRebootAnswer(bool answer) { m_engineReboot = answer; }
    std::vector<CStdString>& GetProgramsAtExit() { return m_programsAtExit; }
    IpcHandler*& IpcHandlerSlot() { return m_ipcHandler; }
    bool IsGuiRun() const { return m_gui; }
    bool IsSilent() const { return m_silent; }
    bool AllowsSeveralInstances() const { return m_severalInstances; }
    FrameWindow* GetMainFrame() const { return m_mainFrame; }
    // Whether the last removal of this run was reported done by the engine.
    bool LastRemovalDone() const { return m_removalDone; }

private:
    // A box of the start-up: the toolkit's when it runs, else the system's
    // (which the image's journal records). style: the framework's bits.
    void ShowBox(const CStdString& message, const CStdString& caption, long style);
    // Ends the start-up without an event loop: the code to exit with, and
    // the single-instance mutex let go, since the toolkit calls no exit
    // handler after a refused start.
    bool Refuse(int exitCode);
    bool ObtainInstanceMutex();
    void RunEngineWithProgress(std::unique_ptr<EngineJob> job, const CStdString& popupName,
                               const CStdString& gaugeName, const CStdString& statusName,
                               const CStdString& secondGaugeName, bool wait);
    void ReleaseInstanceMutex();

    IniFile m_inputScript;
    bool m_engineReboot = false;
    std::vector<CStdString> m_programsAtExit;
    VariablesMap m_variables;
    UninstallLog m_installRecord;
    IpcHandler* m_ipcHandler = nullptr;
    Mutex m_instanceMutex;
    CStdString m_language;
    CStdString m_mode = "uninstall";
    CStdString m_variablesText;
    bool m_silent = false;
    bool m_gui = true;
    bool m_noShow = false;
    FrameWindow* m_mainFrame = nullptr;
    bool m_severalInstances = false;

    std::vector<CStdString> m_arguments;
    CStdString m_productKey;
    bool m_mutexHeld = false;
    bool m_removalDone = false;
    UninstallScript* m_scriptExtension;
    // A printer or driver of the product whose name the input script cannot
    // carry was left out of it, so it stays.
    bool m_namesRefused = false;
    // The file this program named for the input script; rewritten before
    // each removal from the windows so that it carries the choices made since.
    CStdString m_ownScriptFile;
    std::shared_ptr<RemovalRun> m_removal;
};

// The first and second field of a text split at "," (the tokenizer's
// trimming applies); without a comma the second is empty.
void SplitAtComma(const CStdString& text, CStdString& first, CStdString& second);

wxDECLARE_APP(UninstallApp);
