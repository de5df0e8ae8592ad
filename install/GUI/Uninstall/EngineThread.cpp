#include "EngineThread.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/utils.h>

#include "ControlRegistry.h"
#include "InstallEngine.h"
#include "PopupWindow.h"

namespace {

// The popup whose window holds the control, if any.
PopupWindow* EnclosingPopup(wxWindow* window) {
    for (wxWindow* parent = window ? window->GetParent() : nullptr; parent; parent = parent->GetParent()) {
        if (PopupWindow* popup = dynamic_cast<PopupWindow*>(parent)) return popup;
        if (parent->IsTopLevel()) break;
    }
    return nullptr;
}

// A popup that is not yet in its modal loop is closed from within it: the
// call stays queued with the popup and goes when the popup does.
void ClosePopup(PopupWindow* popup) {
    if (popup->IsModal()) {
        popup->EndModal(5100);
        return;
    }
    popup->CallAfter([popup] { ClosePopup(popup); });
}

}  // namespace

EngineThread::EngineThread(EngineJob* job, const CStdString& gaugeName, bool joinable,
                           std::shared_ptr<RemovalRun> run)
    : wxThread(joinable ? wxTHREAD_JOINABLE : wxTHREAD_DETACHED), m_job(job), m_gaugeName(gaugeName),
      m_run(std::move(run)) {}

EngineThread::~EngineThread() { delete m_job; }

wxThread::ExitCode EngineThread::Entry() {
    const bool done = m_job->Run();
    const bool reboot = m_job->GetRebootAnswer();
    delete m_job;
    m_job = nullptr;
    std::shared_ptr<RemovalRun> run = m_run;
    const CStdString gaugeName = m_gaugeName;
    if (wxTheApp) {
        // Everything the end does to windows, the GUI thread does.
        wxTheApp->CallAfter([run, gaugeName, done, reboot] {
            run->done = done;
            run->rebootAnswer = reboot;
            EndRemovalRun(*run, gaugeName);
        });
        wxWakeUpIdle();
    }
    return 0;
}

void EndRemovalRun(RemovalRun& run, const CStdString& gaugeName) {
    run.ended = true;
    if (run.onEnd) run.onEnd(run);
    wxGauge* gauge = gaugeName.empty() ? nullptr : dynamic_cast<wxGauge*>(FindControlWindow(gaugeName));
    PopupWindow* popup = EnclosingPopup(gauge);
    if (!popup) return;
    ClosePopup(popup);
    if (wxWindow* parent = popup->GetParent()) {
        parent->Refresh(true);
        parent->Update();
    }
}

void WaitForRemovalRun(const RemovalRun& run) {
    // The toolkit's thread wait does not dispatch here, and the engine's
    // progress waits for the GUI thread: dispatch until the end is handled.
    while (!run.ended) {
        if (wxTheApp) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessPendingEvents();
        }
        if (!run.ended) wxMilliSleep(5);
    }
}
