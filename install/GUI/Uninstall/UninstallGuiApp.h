// The uninstaller's application when it shows windows: the start-up of
// UninstallApp, then the GUI script and the window templates of the run
// mode, the main window, the removal with its progress window, and the exit
// question, restart and queued programs at the end. Lives in the windows'
// module (UninstallGui.dll), which only GUI runs load.
#pragma once
#include <memory>

#include "BaseApp.h"
#include "UninstallApp.h"

class FrameWindow;
class IpcHandler;
struct RemovalRun;
class UninstallScript;

class UninstallGuiApp : public BaseApp, public UninstallApp {
public:
    UninstallGuiApp();
    ~UninstallGuiApp() override;

    bool OnInit() override;
    int OnExit() override;
    void ExitApp(bool askBeforeExit) override;
    bool QueryExit() override;

    bool buildTemplates();
    void CreateMainWindow();

    bool IsRemovalRunning() const override;
    IpcHandler*& IpcHandlerSlot() { return m_ipcHandler; }
    FrameWindow* GetMainFrame() const { return m_mainFrame; }

protected:
    // In a GUI run the toolkit's box.
    void ShowBox(const CStdString& message, const CStdString& caption, long style) override;
    void RunEngineWithProgress(std::unique_ptr<EngineJob> job, const CStdString& popupName,
                               const CStdString& gaugeName, const CStdString& statusName,
                               const CStdString& secondGaugeName, bool wait) override;

private:
    IpcHandler* m_ipcHandler = nullptr;
    bool m_noShow = false;
    FrameWindow* m_mainFrame = nullptr;
    UninstallScript* m_scriptExtension;
    std::shared_ptr<RemovalRun> m_removal;
};

wxDECLARE_APP(UninstallGuiApp);
