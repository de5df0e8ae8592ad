// A removal started from the windows: the engine runs on a thread of its
// own while the GUI thread shows the progress window (or waits, dispatching
// its events), so the progress the engine sends can reach the screen.
#pragma once
#include <functional>
#include <memory>

#include <wx/thread.h>

#include "CStdString.h"

class EngineJob;
class PopupWindow;

// One removal, held by the GUI thread and the engine's thread alike; its
// fields are read and written on the GUI thread only.
struct RemovalRun {
    bool ended = false;          // the end has been handled
    bool done = false;           // the engine's answer whether the removal was done
    bool rebootAnswer = false;   // the engine's restart answer
    // Called on the GUI thread at the end (the application takes the
    // answers); cleared when its owner goes first.
    std::function<void(RemovalRun&)> onEnd;
};

class EngineThread : public wxThread {
public:
    // Owns the job. The gauge names the progress window's first gauge: when
    // it lies in a popup, the end of the run closes that popup.
    EngineThread(EngineJob* job, const CStdString& gaugeName, bool joinable, std::shared_ptr<RemovalRun> run);
    ~EngineThread() override;

protected:
    ExitCode Entry() override;

private:
    EngineJob* m_job;
    CStdString m_gaugeName;
    std::shared_ptr<RemovalRun> m_run;
};

// The end of a run, on the GUI thread: the answers taken, the popup that
// holds the first gauge closed with 5100 (at once when it is showing, as
// soon as it shows otherwise) and its parent repainted.
void EndRemovalRun(RemovalRun& run, const CStdString& gaugeName);

// Dispatches the GUI thread's events until the run has ended.
void WaitForRemovalRun(const RemovalRun& run);
