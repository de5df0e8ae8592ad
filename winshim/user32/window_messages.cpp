// Message queues: one per thread, in the station, so that any process of the
// image can post to any thread of another.
#include <cstdio>
#include <string>

#include "clock.h"
#include "window_station.h"
#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"
#include "winshim/kernel32/sync.h"

namespace winshim::detail {

namespace {

// PostQuitMessage's request, for the calling thread only.
thread_local bool t_quit = false;
// Delivered as the wParam of the WM_QUIT that NextMessage makes. Like t_quit, it is kept per
// thread and not in the station, so no other thread sees it.
thread_local int t_quitCode = 0;

// window: 0 takes any window, -1 takes thread messages only, any other value takes that window id.
// Takes: min and max both 0 accept every message, otherwise the range is inclusive, so
// 0x100..0x108 takes both ends.
struct Filter {
    int64_t window = 0;  // 0 any, -1 thread messages only, else that window
    UINT min = 0;
    UINT max = 0;
    bool Takes(UINT msg) const { return (min == 0 && max == 0) || (msg >= min && msg <= max); }
};

// Only procedures that LocalWindowProc knows for the id are called; an unknown id yields 0.
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = LocalWindowProc(WindowId(hwnd));
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// The text that lParam points to, for a message that Windows copies into the
// receiver's address space when it is sent: WM_SETTINGCHANGE names the
// changed area ("Environment", "intl", a policy) that way.
bool CarriedText(UINT msg, LPARAM lParam, std::string& text) {
    // The text is copied up to its terminating NUL; a null lParam carries nothing.
    if (msg != WM_SETTINGCHANGE || !lParam) return false;
    text = reinterpret_cast<const char*>(lParam);
    return true;
}

// A sent WM_SETTINGCHANGE also stores its text, so a receiver in another process gets a pointer to
// its own copy. Posted messages keep only the raw lParam. A failed insert is reported as
// ERROR_NOT_ENOUGH_MEMORY.
bool InsertMessage(Station& station, int64_t tid, int64_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool sent,
                   int64_t& id) {
    std::string text;
    const bool carried = sent && CarriedText(msg, lParam, text);
    std::lock_guard<std::recursive_mutex> lock(station.mutex);
    Sql insert(station.db(),
               "INSERT INTO messages(tid, hwnd, msg, wparam, lparam, time, sent, text) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, tid).Bind(2, hwnd).Bind(3, msg).Bind(4, static_cast<int64_t>(wParam));
    insert.Bind(5, static_cast<int64_t>(lParam)).Bind(6, static_cast<int64_t>(GetTickCount())).Bind(7, sent ? 1 : 0);
    if (carried) insert.Bind(8, text);
    if (!insert.Done()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // Read while the station mutex is still held, so no other insert through this thread's lock
    // comes between the insert and the read. WakeAll then rouses the waiters.
    id = sqlite3_last_insert_rowid(station.db());
    station.WakeAll();
    return true;
}

// The name under which a registered message is known, for the journal.
std::string MessageName(Station& station, UINT msg) {
    // Example: message 0x1A gives "0x001A". If the atom table has an id equal to msg, its name
    // follows in quotes.
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", msg);
    std::lock_guard<std::recursive_mutex> lock(station.mutex);
    Sql q(station.db(), "SELECT name FROM atoms WHERE id = ?");
    q.Bind(1, msg);
    return q.Row() ? std::string(number) + " \"" + q.Text(0) + "\"" : std::string(number);
}

void JournalBroadcast(Station& station, const char* how, UINT msg, WPARAM wParam, LPARAM lParam, size_t windows) {
    char number[32];
    // lParam appears as quoted text for WM_SETTINGCHANGE, otherwise in hex.
    std::snprintf(number, sizeof number, "0x%llX", static_cast<unsigned long long>(lParam));
    std::string text;
    const std::string lParamText = CarriedText(msg, lParam, text) ? "\"" + text + "\"" : std::string(number);
    char tail[96];
    std::snprintf(tail, sizeof tail, " wParam 0x%llX lParam ", static_cast<unsigned long long>(wParam));
    AppendJournal(std::string("Broadcast (") + how + ") of message " + MessageName(station, msg) + tail + lParamText +
                  " to " + std::to_string(windows) + " windows");
}

// Top-level windows are the living windows with parent 0.
std::vector<WindowRow> TopLevelWindows(Station& station) { return station.LivingWindows("parent = 0"); }

// A null hWnd leaves window 0, which takes any window. (HWND)-1 selects thread messages only. Any
// other handle must be a living window, or ERROR_INVALID_WINDOW_HANDLE is set.
bool ValidFilterWindow(Station& station, HWND hWnd, Filter& filter) {
    if (!hWnd) return true;
    if (hWnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        filter.window = -1;
        return true;
    }
    WindowRow row;
    if (!station.FindWindowRow(WindowId(hWnd), row)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    filter.window = row.id;
    return true;
}

// The next message for the calling thread, after handling what other
// threads sent it.
bool NextMessage(Station& station, MSG& out, const Filter& filter, bool remove) {
    // Priority: sent messages are handled first, then the oldest matching posted message, then a
    // pending quit, then a synthetic WM_PAINT. So a quit is returned only when no matching posted
    // message remains.
    const ThreadRef me = CurrentThread();
    station.TouchQueue(me, true);
    // Loops until no unclaimed sent message is left for this thread.
    while (HandleIncomingSent(station)) {
    }
    {
        std::lock_guard<std::recursive_mutex> lock(station.mutex);
        // Fixed parameter numbers ?3, ?4 and ?5 keep each bind's position whichever clauses are
        // added. Example: window 7 with range 0x100-0x108 appends hwnd = ?3 and msg BETWEEN ?4 AND
        // ?5.
        std::string text = "SELECT id, hwnd, msg, wparam, lparam, time FROM messages WHERE tid = ? AND sent = 0";
        if (filter.window == -1) text += " AND hwnd = 0";
        if (filter.window > 0) text += " AND hwnd = ?3";
        if (!(filter.min == 0 && filter.max == 0)) text += " AND msg BETWEEN ?4 AND ?5";
        text += " ORDER BY id LIMIT 1";
        Sql q(station.db(), text.c_str());
        q.Bind(1, me.tid);
        if (filter.window > 0) q.Bind(3, filter.window);
        if (!(filter.min == 0 && filter.max == 0)) q.Bind(4, filter.min).Bind(5, filter.max);
        if (q.Row()) {
            const int64_t id = q.Int(0);
            MSG found{};
            // Thread messages are stored with hwnd 0 and come back with a null handle.
            found.hwnd = q.Int(1) ? WindowHandle(q.Int(1)) : nullptr;
            found.message = static_cast<UINT>(q.Int(2));
            found.wParam = static_cast<WPARAM>(q.Int(3));
            found.lParam = static_cast<LPARAM>(q.Int(4));
            found.time = static_cast<DWORD>(q.Int(5));
            found.pt = POINT{0, 0};
            // The read must end before the removal: a write from a read whose
            // snapshot another process has since changed fails at once, and the
            // message would be delivered again. A message that cannot be
            // removed stays queued rather than being seen twice.
            q.Finish();
            if (remove && !Sql(station.db(), "DELETE FROM messages WHERE id = ?").Bind(1, id).Done()) return false;
            out = found;
            return true;
        }
    }
    // Without PM_REMOVE the flag stays set, so the next call returns WM_QUIT again.
    if (t_quit) {
        out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(t_quitCode), 0, GetTickCount(), POINT{0, 0}};
        if (remove) t_quit = false;
        return true;
    }
    // Matches on pid as well as tid, because tids of different processes share the table. The
    // lowest invalid window id comes first.
    if (filter.window != -1 && filter.Takes(WM_PAINT)) {
        std::lock_guard<std::recursive_mutex> lock(station.mutex);
        std::string text = "SELECT id FROM windows WHERE tid = ? AND pid = ? AND invalid = 1";
        if (filter.window > 0) text += " AND id = ?3";
        text += " ORDER BY id LIMIT 1";
        Sql q(station.db(), text.c_str());
        q.Bind(1, me.tid).Bind(2, me.pid);
        if (filter.window > 0) q.Bind(3, filter.window);
        if (q.Row()) {
            // Stays until the window is validated, whatever the caller removes.
            out = MSG{WindowHandle(q.Int(0)), WM_PAINT, 0, 0, GetTickCount(), POINT{0, 0}};
            return true;
        }
    }
    return false;
}

enum class SendOutcome { Answered, TimedOut, Gone };

// Sends to a window of another thread and waits for the answer.
SendOutcome SendToOtherThread(Station& station, const WindowRow& target, UINT msg, WPARAM wParam, LPARAM lParam,
                              UINT flags, DWORD timeout, LRESULT& result) {
    // Checked before inserting, so a hung receiver never gets the message.
    if ((flags & SMTO_ABORTIFHUNG) && station.QueueHung(target.thread.tid)) return SendOutcome::TimedOut;
    int64_t id = 0;
    // Inserted with sent = 1. The receiver moves its state from 0 (queued) to 1 (claimed) to 2
    // (answered, with the result).
    if (!InsertMessage(station, target.thread.tid, target.id, msg, wParam, lParam, true, id)) return SendOutcome::Gone;
    const uint64_t started = ClockNow();
    for (;;) {
        // Taken before the checks and passed to WaitForChange, so that a wake after the checks
        // ends the wait.
        const uint32_t seen = station.WakeValue();
        {
            std::lock_guard<std::recursive_mutex> lock(station.mutex);
            Sql q(station.db(), "SELECT state, result FROM messages WHERE id = ?");
            q.Bind(1, id);
            // Answered: the sender reads the result and then deletes the row.
            if (q.Row() && q.Int(0) == 2) {
                result = static_cast<LRESULT>(q.Int(1));
                q.Finish();
                Sql(station.db(), "DELETE FROM messages WHERE id = ?").Bind(1, id).Done();
                return SendOutcome::Answered;
            }
        }
        WindowRow still;
        // When the target window is gone, the sender removes its own row and reports Gone.
        if (!station.FindWindowRow(target.id, still)) {
            std::lock_guard<std::recursive_mutex> lock(station.mutex);
            Sql(station.db(), "DELETE FROM messages WHERE id = ?").Bind(1, id).Done();
            return SendOutcome::Gone;
        }
        // Unless SMTO_BLOCK is given, messages sent to this thread are handled while it waits, so
        // two threads sending to each other both get answers.
        if (!(flags & SMTO_BLOCK)) {
            while (HandleIncomingSent(station)) {
            }
        }
        // Example: timeout 2000 with SMTO_NOTIMEOUTIFNOTHUNG and a receiver that is not hung means
        // the wait is unlimited. INFINITE is always unlimited.
        const bool limited = timeout != INFINITE && !((flags & SMTO_NOTIMEOUTIFNOTHUNG) &&
                                                      !station.QueueHung(target.thread.tid));
        uint32_t slice = kPollMs;
        if (limited) {
            const uint64_t elapsed = ClockNow() - started;
            if (ClockIsVirtual() || elapsed >= timeout) {
                // The time-out passes at once on the virtual clock, as waits do.
                if (ClockIsVirtual() && elapsed < timeout) ClockAdvance(timeout - elapsed);
                // The receiver still gets the message; nobody reads its answer.
                std::lock_guard<std::recursive_mutex> lock(station.mutex);
                // Marked abandoned so HandleIncomingSent deletes the row after answering. If the
                // row was already answered, the next statement deletes it, so no row is left
                // either way.
                Sql(station.db(), "UPDATE messages SET abandoned = 1 WHERE id = ?").Bind(1, id).Done();
                Sql(station.db(), "DELETE FROM messages WHERE id = ? AND state = 2").Bind(1, id).Done();
                return SendOutcome::TimedOut;
            }
            // The final wait is cut to the time that remains.
            slice = static_cast<uint32_t>(std::min<uint64_t>(slice, timeout - elapsed));
        }
        station.WaitForChange(seen, slice);
    }
}

// Sends to one window from any thread.
bool SendTo(Station& station, const WindowRow& target, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
            DWORD timeout, LRESULT& result) {
    const ThreadRef me = CurrentThread();
    // A window of the calling thread is called directly, with no queue and no time-out.
    if (target.thread.pid == me.pid && target.thread.tid == me.tid) {
        result = CallWindowProcedure(WindowHandle(target.id), msg, wParam, lParam);
        return true;
    }
    station.TouchQueue(me, false);
    switch (SendToOtherThread(station, target, msg, wParam, lParam, flags, timeout, result)) {
        case SendOutcome::Answered: return true;
        case SendOutcome::TimedOut: SetLastError(ERROR_TIMEOUT); return false;
        case SendOutcome::Gone: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
    }
    return false;
}

// A broadcast sends to each top-level window in turn, with the time-out applying to each one.
// Results and failures are ignored and it returns 0 with ok true.
LRESULT Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout, bool& ok) {
    ok = false;
    auto station = Station::Get();
    if (!station) return 0;
    if (hWnd == HWND_BROADCAST) {
        const auto windows = TopLevelWindows(*station);
        JournalBroadcast(*station, timeout == INFINITE ? "sent" : "sent with a time-out", msg, wParam, lParam,
                         windows.size());
        for (const WindowRow& row : windows) {
            LRESULT ignored = 0;
            SendTo(*station, row, msg, wParam, lParam, flags, timeout, ignored);
        }
        ok = true;
        return 0;
    }
    WindowRow row;
    if (!station->FindWindowRow(WindowId(hWnd), row)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LRESULT result = 0;
    ok = SendTo(*station, row, msg, wParam, lParam, flags, timeout, result);
    return ok ? result : 0;
}

}  // namespace

// Claims the oldest unclaimed sent message for this tid and calls the procedure with the station
// mutex released, so the procedure can itself send or post. It then stores the result and wakes
// the sender. Returns false when nothing was waiting or the claim failed.
bool HandleIncomingSent(Station& station) {
    const ThreadRef me = CurrentThread();
    int64_t id = 0, hwnd = 0, msg = 0, wParam = 0, lParam = 0;
    // A copied text lives here while the receiver handles the message.
    std::string text;
    {
        std::lock_guard<std::recursive_mutex> lock(station.mutex);
        Sql q(station.db(),
              "SELECT id, hwnd, msg, wparam, lparam, text IS NOT NULL, text FROM messages "
              "WHERE tid = ? AND sent = 1 AND state = 0 ORDER BY id LIMIT 1");
        q.Bind(1, me.tid);
        if (!q.Row()) return false;
        id = q.Int(0);
        hwnd = q.Int(1);
        msg = q.Int(2);
        wParam = q.Int(3);
        lParam = q.Int(4);
        if (q.Int(5)) {
            text = q.Text(6);
            // The pointer stays valid only until this function returns.
            lParam = static_cast<int64_t>(reinterpret_cast<intptr_t>(text.c_str()));
        }
        q.Finish();
        // Claimed before it is handled, so that it is handled once only.
        if (!Sql(station.db(), "UPDATE messages SET state = 1 WHERE id = ? AND state = 0").Bind(1, id).Done())
            return false;
    }
    const LRESULT result = CallWindowProcedure(WindowHandle(hwnd), static_cast<UINT>(msg),
                                               static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    {
        std::lock_guard<std::recursive_mutex> lock(station.mutex);
        Sql(station.db(), "UPDATE messages SET state = 2, result = ? WHERE id = ?").Bind(1, result).Bind(2, id).Done();
        // A sender that timed out will never read the answer, so the row is removed here.
        // Otherwise the sender deletes it after reading.
        Sql(station.db(), "DELETE FROM messages WHERE id = ? AND abandoned = 1").Bind(1, id).Done();
    }
    station.WakeAll();
    return true;
}

}  // namespace winshim::detail

using namespace winshim::detail;

// A null hWnd posts a thread message to the caller's own queue. HWND_BROADCAST posts to each
// top-level window's thread, ignores failures and returns TRUE. Any other handle must be a living
// window.
extern "C" BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto station = Station::Get();
    if (!station) return FALSE;
    int64_t id = 0;
    if (!hWnd) {
        const ThreadRef me = CurrentThread();
        station->TouchQueue(me, false);
        return InsertMessage(*station, me.tid, 0, Msg, wParam, lParam, false, id) ? TRUE : FALSE;
    }
    if (hWnd == HWND_BROADCAST) {
        const auto windows = TopLevelWindows(*station);
        JournalBroadcast(*station, "posted", Msg, wParam, lParam, windows.size());
        for (const WindowRow& row : windows) InsertMessage(*station, row.thread.tid, row.id, Msg, wParam, lParam, false, id);
        return TRUE;
    }
    WindowRow row;
    if (!station->FindWindowRow(WindowId(hWnd), row)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return InsertMessage(*station, row.thread.tid, row.id, Msg, wParam, lParam, false, id) ? TRUE : FALSE;
}

// The target thread must have a queue in the station, or ERROR_INVALID_THREAD_ID is set.
extern "C" BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto station = Station::Get();
    if (!station) return FALSE;
    ThreadRef target;
    if (!station->QueueAlive(idThread, target)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    int64_t id = 0;
    return InsertMessage(*station, target.tid, 0, Msg, wParam, lParam, false, id) ? TRUE : FALSE;
}

// Waits without limit; on failure the result is 0 and the last error tells why.
extern "C" LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    bool ok = false;
    return Send(hWnd, Msg, wParam, lParam, SMTO_NORMAL, INFINITE, ok);
}

// The return value is success only; the procedure's result goes to lpdwResult, which is 0 on
// failure.
extern "C" LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                             UINT uTimeout, PDWORD_PTR lpdwResult) {
    bool ok = false;
    const LRESULT result = Send(hWnd, Msg, wParam, lParam, fuFlags, uTimeout, ok);
    if (lpdwResult) *lpdwResult = ok ? static_cast<DWORD_PTR>(result) : 0;
    return ok ? TRUE : FALSE;
}

// Never waits. Only PM_REMOVE takes the message off; a null lpMsg sets ERROR_NOACCESS.
extern "C" BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                   UINT wRemoveMsg) {
    auto station = Station::Get();
    if (!station) return FALSE;
    Filter filter{0, wMsgFilterMin, wMsgFilterMax};
    if (!lpMsg || !ValidFilterWindow(*station, hWnd, filter)) {
        if (!lpMsg) SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    return NextMessage(*station, *lpMsg, filter, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Returns -1 for errors, FALSE for WM_QUIT and TRUE otherwise. Between tries it waits for a
// station change or kPollMs.
extern "C" BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    auto station = Station::Get();
    if (!station) return -1;
    Filter filter{0, wMsgFilterMin, wMsgFilterMax};
    if (!lpMsg) {
        SetLastError(ERROR_NOACCESS);
        return -1;
    }
    if (!ValidFilterWindow(*station, hWnd, filter)) return -1;
    for (;;) {
        const uint32_t seen = station->WakeValue();
        if (NextMessage(*station, *lpMsg, filter, true)) return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        station->WaitForChange(seen, kPollMs);
    }
}

// Shift is not consulted. Example: 'Q' (0x51) posts 'q'. Digits, space, return, backspace, tab and
// escape post their own codes with the same lParam. Any WM_KEYDOWN or WM_SYSKEYDOWN returns TRUE,
// even when nothing is posted.
extern "C" BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    const WPARAM key = lpMsg->wParam;
    char c = 0;
    if (key >= 'A' && key <= 'Z')
        c = static_cast<char>(key - 'A' + 'a');
    else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_RETURN || key == VK_BACK ||
             key == VK_TAB || key == VK_ESCAPE)
        c = static_cast<char>(key);
    if (c) {
        PostMessageA(lpMsg->hwnd, lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<WPARAM>(c),
                     lpMsg->lParam);
    }
    return TRUE;
}

// Thread messages, which have a null hwnd, are not dispatched and give 0.
extern "C" LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg || !lpMsg->hwnd) return 0;
    return CallWindowProcedure(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Only sets the calling thread's flag; nothing enters the queue, and NextMessage reports WM_QUIT
// once no matching posted message is left.
extern "C" VOID WINAPI PostQuitMessage(int nExitCode) {
    t_quit = true;
    t_quitCode = nExitCode;
}

// Shares the atom table with RegisterClipboardFormatA; MessageName looks names up there.
extern "C" UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
    auto station = Station::Get();
    return station ? station->RegisterAtom(lpString) : 0;
}
