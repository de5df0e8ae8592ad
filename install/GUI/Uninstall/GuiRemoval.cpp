// The road of a removal started from the windows: the owner end of the
// progress channel, the progress popup and the engine's own thread.
#include <memory>

#include "DebugLog.h"
#include "EngineThread.h"
#include "InstallEngine.h"
#include "IpcGui.h"
#include "PopupWindow.h"
#include "UninstallGuiApp.h"

bool UninstallGuiApp::IsRemovalRunning() const { return m_removal && !m_removal->ended; }

void UninstallGuiApp::RunEngineWithProgress(std::unique_ptr<EngineJob> job, const CStdString& popupName,
                                            const CStdString& gaugeName, const CStdString& statusName,
                                            const CStdString& secondGaugeName, bool wait) {
    // The channel's section exists once per process: one owner serves every
    // removal, each with the controls of its own progress window.
    if (IpcGui* handler = dynamic_cast<IpcGui*>(m_ipcHandler)) {
        handler->SetControlNames(gaugeName, statusName, secondGaugeName);
    } else {
        std::unique_ptr<IpcGui> owner(new IpcGui(gaugeName, statusName, secondGaugeName, GetProgramsAtExit()));
        if (owner->Init(0)) {
            delete m_ipcHandler;
            m_ipcHandler = owner.release();
        } else {
            GetDebugLog() << "UninstallApp::RunEngine: the progress channel is held elsewhere; this removal's "
                             "progress is not shown."
                          << std::endl;
        }
    }

    std::shared_ptr<RemovalRun> run = std::make_shared<RemovalRun>();
    run->onEnd = [this](RemovalRun& ended) { SetRemovalAnswers(ended.done, ended.rebootAnswer); };
    m_removal = run;

    std::unique_ptr<PopupWindow> popup;
    if (!popupName.empty() && !wait) popup.reset(new PopupWindow(GetTopWindow(), popupName, this));

    EngineThread* thread = new EngineThread(job.release(), gaugeName, wait, run);
    if (thread->Run() != wxTHREAD_NO_ERROR) {
        GetDebugLog() << "UninstallApp::RunEngine: the engine's thread could not be started." << std::endl;
        delete thread;
        run->ended = true;
        SetRemovalAnswers(false, GetEngineRebootAnswer());
        return;
    }
    if (wait) {
        WaitForRemovalRun(*run);
        thread->Wait();
        delete thread;
    } else if (popup && !run->ended) {
        // A run that ended before the loop starts closes the popup as soon
        // as it shows; one that ended before this point shows none.
        popup->ShowModal();
    }
}
