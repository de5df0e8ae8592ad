/*
 * Runs work on the GUI thread and returns its result, blocking the calling thread until the GUI
 * thread's event loop has run it.
 */
#include "GuiThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <wx/app.h>
#include <wx/thread.h>

int RunOnGuiThread(const std::function<int()>& work) {
    if (!wxTheApp || wxThread::IsMain()) return work();
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int result = 0;
    };
    // The queued call holds its own reference, so the handover lives as long as either side still
    // uses it.
    auto handover = std::make_shared<Handover>();
    wxTheApp->CallAfter([handover, work] {
        const int result = work();
        std::lock_guard<std::mutex> lock(handover->mutex);
        handover->result = result;
        handover->finished = true;
        handover->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(handover->mutex);
    // The predicate covers spurious wakeups and a notification that arrives before this thread
    // starts waiting.
    handover->done.wait(lock, [&] { return handover->finished; });
    return handover->result;
}
