/*
 * Turns each record the engine sends into work on the windows. Gauge and status changes go to the
 * GUI thread through OnGuiThread, which blocks the channel's worker until they have run. Boxes get
 * a detached MessageBoxThread of their own. Programs to start at exit are appended to the caller's
 * list. A Handover shared by the handler and every queued closure lets the destructor release a
 * waiting worker and make closures still queued do nothing.
 */
#include "IpcGui.h"

#include <algorithm>
#include <condition_variable>

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/textentry.h>

#include "BoxStyle.h"
#include "ControlRegistry.h"
#include "GuiThread.h"
#include "MessageDialog.h"
#include "NlsFile.h"
#include "TextWindow.h"

namespace {

// The engine's message types.
enum { kFirstRange = 0, kSecondRange = 1, kAdvance = 2, kStatus = 3, kBox = 4, kRunAtExit = 5 };

// An empty name, or a control of that name that is not a gauge, gives null, so the record is
// skipped.
wxGauge* FindGauge(const CStdString& name) {
    return name.empty() ? nullptr : dynamic_cast<wxGauge*>(FindControlWindow(name));
}

// The engine's numbers are taken as they come but kept inside what a gauge
// can show: no negative range, no position outside 0..range.
void SetGaugeRange(wxGauge* gauge, int range) {
    // The position is lowered before the range. For example, a gauge at 80 given range 50 is set
    // to 50 first, and a range of -5 becomes 0.
    range = std::max(range, 0);
    if (gauge->GetValue() > range) gauge->SetValue(range);
    gauge->SetRange(range);
}

void AdvanceGauge(wxGauge* gauge, int steps) {
    // The sum is taken in long long so a large step cannot overflow int. At 95 of 100, a step of
    // 10 gives 105, clamped to 100; a step of -200 gives 0.
    const long long wanted = static_cast<long long>(gauge->GetValue()) + steps;
    gauge->SetValue(static_cast<int>(std::clamp<long long>(wanted, 0, gauge->GetRange())));
}

void ShowStatus(const CStdString& name, const CStdString& text) {
    wxWindow* window = name.empty() ? nullptr : FindControlWindow(name);
    if (!window) return;
    const CStdString resolved = ResolveText(text);
    // A TextWindow is tried before a plain text entry; a control of neither kind is left
    // unchanged.
    if (TextWindow* html = dynamic_cast<TextWindow*>(window))
        html->SetText(resolved, CStdString());
    else if (wxTextEntry* entry = dynamic_cast<wxTextEntry*>(window))
        entry->ChangeValue(resolved.ToWxString());
}

}  // namespace

// "Title\nBody\nmore" gives the title "Title" and the message "Body\nmore"; only the first break
// splits.
void SplitBoxText(const CStdString& text, CStdString& title, CStdString& message) {
    const size_t lineBreak = text.find('\n');
    if (lineBreak == CStdString::npos) {
        title.clear();
        message = text;
        return;
    }
    title = text.substr(0, lineBreak);
    message = text.substr(lineBreak + 1);
}

// The worker's hand-over to the GUI thread, shared with the work it queued:
// the handler's end wakes a waiting worker and drops work not yet run.
struct IpcGui::Handover {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

IpcGui::IpcGui(const CStdString& gaugeName, const CStdString& statusName, const CStdString& secondGaugeName,
               std::vector<CStdString>& programsAtExit)
    : m_gaugeName(gaugeName), m_statusName(statusName), m_secondGaugeName(secondGaugeName),
      m_programsAtExit(programsAtExit), m_handover(std::make_shared<Handover>()) {}

// Ended is set and waiters woken first, so a worker blocked in OnGuiThread returns before Close
// stops it.
IpcGui::~IpcGui() {
    {
        std::lock_guard<std::mutex> lock(m_handover->mutex);
        m_handover->ended = true;
    }
    m_handover->changed.notify_all();
    // The worker uses this object's members: stopped before they go.
    Close();
}

void IpcGui::SetControlNames(const CStdString& gaugeName, const CStdString& statusName,
                             const CStdString& secondGaugeName) {
    std::lock_guard<std::mutex> lock(m_namesMutex);
    m_gaugeName = gaugeName;
    m_statusName = statusName;
    m_secondGaugeName = secondGaugeName;
}

bool IpcGui::OnRequest(int, const char*, int) { return false; }

bool IpcGui::OnMessage() {
    Handle(view->type, view->GetText(), view->value);
    return true;
}

void IpcGui::OnGuiThread(const std::function<void()>& work) {
    // With no application, or already on the main thread, the work runs inline; queuing it and
    // waiting here would never end.
    if (!wxTheApp || wxThread::IsMain()) {
        work();
        return;
    }
    struct Job {
        bool done = false;
    };
    auto job = std::make_shared<Job>();
    // The closure holds its own reference, so it stays valid after this handler is destroyed.
    std::shared_ptr<Handover> handover = m_handover;
    wxTheApp->CallAfter([handover, job, work] {
        {
            std::lock_guard<std::mutex> lock(handover->mutex);
            if (handover->ended) return;
        }
        work();
        std::lock_guard<std::mutex> lock(handover->mutex);
        job->done = true;
        handover->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(handover->mutex);
    // The predicate also checks ended, so a destroyed handler frees the worker even when its
    // queued work never runs.
    handover->changed.wait(lock, [&] { return job->done || handover->ended; });
}

void IpcGui::Handle(int type, const CStdString& text, int value) {
    // The names are copied under the lock, and the closures capture the copies, so a concurrent
    // SetControlNames never changes a record in flight.
    CStdString gaugeName, statusName, secondGaugeName;
    {
        std::lock_guard<std::mutex> lock(m_namesMutex);
        gaugeName = m_gaugeName;
        statusName = m_statusName;
        secondGaugeName = m_secondGaugeName;
    }
    switch (type) {
        case kFirstRange:
            OnGuiThread([=] {
                if (wxGauge* gauge = FindGauge(gaugeName)) SetGaugeRange(gauge, value);
            });
            break;
        case kSecondRange:
            OnGuiThread([=] {
                if (wxGauge* gauge = FindGauge(secondGaugeName)) {
                    // Each new second range starts from an empty gauge; the first gauge keeps its
                    // position.
                    gauge->SetValue(0);
                    SetGaugeRange(gauge, value);
                }
            });
            break;
        case kAdvance:
            OnGuiThread([=] {
                if (wxGauge* gauge = FindGauge(gaugeName)) AdvanceGauge(gauge, value);
                if (wxGauge* gauge = FindGauge(secondGaugeName)) AdvanceGauge(gauge, value);
            });
            break;
        case kStatus:
            OnGuiThread([=] { ShowStatus(statusName, text); });
            break;
        case kBox: {
            CStdString title, message;
            SplitBoxText(text, title, message);
            MessageBoxThread* thread = new MessageBoxThread(title, message);
            // A detached thread deletes itself when Entry ends; one that failed to start is
            // deleted here.
            if (thread->Run() != wxTHREAD_NO_ERROR) delete thread;
            break;
        }
        case kRunAtExit:
            // Read on the GUI thread at exit; appended there too.
            OnGuiThread([this, text] { m_programsAtExit.push_back(text); });
            break;
        default:
            break;
    }
}

MessageBoxThread::MessageBoxThread(const CStdString& title, const CStdString& text)
    : wxThread(wxTHREAD_DETACHED), m_title(title), m_text(text) {}

wxThread::ExitCode MessageBoxThread::Entry() {
    // Copied to locals so the closure does not refer to members of the thread object.
    const CStdString title = m_title, text = m_text;
    RunOnGuiThread([title, text] {
        MessageDialog dialog(nullptr, text.ToWxString(), title.ToWxString(), kBoxOk | kBoxInformation, wxDefaultPosition);
        return dialog.ShowModal();
    });
    return 0;
}
