// The clipboard of the image: formats and their bytes in the station, opened
// by one thread of one process at a time (a thread that has ended no longer
// holds it).
#include <cstring>
#include <map>
#include <mutex>

#include "window_station.h"
#include "winshim/errors.h"

namespace winshim::detail {

namespace {

// Snapshot of the single clipstate row. CloseClipboard zeroes pid, start, tid and hwnd, so a
// closed clipboard has a zero opener, and seq counts changes to the contents.
struct ClipState {
    ThreadRef opener;
    int64_t hwnd = 0;
    int64_t seq = 0;
};

// Reads the one row keyed by one = 1; with no such row the defaults are returned (default opener,
// hwnd 0, seq 0). ClipboardTransaction calls it after Begin, so the change sees the same state it
// was checked against.
ClipState ReadState(Station& station) {
    Sql q(station.db(), "SELECT pid, start, tid, hwnd, seq FROM clipstate WHERE one = 1");
    ClipState s;
    if (q.Row()) {
        s.opener = ThreadRef{q.Int(0), q.Int(1), q.Int(2)};
        s.hwnd = q.Int(3);
        s.seq = q.Int(4);
    }
    return s;
}

// All three fields must match, so a thread of another process with the same tid, or with a
// different start, does not count as the opener.
bool OpenedByMe(const ClipState& s) {
    const ThreadRef me = CurrentThread();
    return s.opener.pid == me.pid && s.opener.start == me.start && s.opener.tid == me.tid;
}

// Handles that the clipboard holds in this process: those given to
// SetClipboardData and those made by GetClipboardData, per format, with the
// clipboard's change count they belong to.
struct HeldData {
    HANDLE handle = nullptr;
    int64_t seq = 0;
};
// Guards the map behind Held(); GetClipboardData also takes it directly while it looks up a held
// handle.
std::mutex g_heldMutex;
// Allocated once and never destroyed, so calls made during static destruction still find the map.
std::map<UINT, HeldData>& Held() {
    static auto* held = new std::map<UINT, HeldData>;
    return *held;
}

// Replaces the format's slot and frees the handle it held, unless that is the handle being held
// again. Example: holding h1 for format 1, Hold(1, h2, 6) frees h1; a later Hold(1, h2, 7) frees
// nothing and only updates seq.
void Hold(UINT format, HANDLE h, int64_t seq) {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    HeldData& slot = Held()[format];
    if (slot.handle && slot.handle != h) GlobalFree(slot.handle);
    slot = HeldData{h, seq};
}

// Called by EmptyClipboard once the emptying has committed, so every handle from earlier
// SetClipboardData and GetClipboardData calls is freed.
void ReleaseHeld() {
    std::lock_guard<std::mutex> lock(g_heldMutex);
    for (auto& entry : Held())
        if (entry.second.handle) GlobalFree(entry.second.handle);
    Held().clear();
}

// Runs change in one transaction on the station's clipboard. With mustHold
// the calling thread must have it open (else ERROR_CLIPBOARD_NOT_OPEN);
// without, it is enough that no other living thread has it open (else
// ERROR_ACCESS_DENIED).
template <typename Change>
bool ClipboardTransaction(bool mustHold, Change change) {
    // The station mutex is taken before the database transaction. Every failure path after Begin
    // rolls back, so the clipstate row and the clipboard table change together or not at all.
    auto station = Station::Get();
    if (!station) return false;
    std::lock_guard<std::recursive_mutex> lock(station->mutex);
    if (!station->Begin()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    ClipState s = ReadState(*station);
    // Cases: the caller is the opener, so it proceeds; with mustHold and another opener,
    // ERROR_CLIPBOARD_NOT_OPEN; without mustHold, a living other opener gives ERROR_ACCESS_DENIED,
    // and an opener whose thread has ended is taken over.
    if (!OpenedByMe(s) && (mustHold || ThreadAlive(s.opener))) {
        station->Rollback();
        SetLastError(mustHold ? ERROR_CLIPBOARD_NOT_OPEN : ERROR_ACCESS_DENIED);
        return false;
    }
    // A change that fails keeps whatever last error it set.
    if (!change(*station, s)) {
        station->Rollback();
        return false;
    }
    return station->Commit();
}

// Used by every clipboard call here except OpenClipboard, which only needs the clipboard to be
// free.
template <typename Change>
bool WithOpenClipboard(Change change) {
    return ClipboardTransaction(true, change);
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

// Format ids are station atoms, from the same table as RegisterWindowMessageA; 0 without a
// station.
extern "C" UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
    auto station = Station::Get();
    return station ? station->RegisterAtom(lpszFormat) : 0;
}

// Reopening by the thread that already holds the clipboard passes the check and rewrites the row.
// The stored hwnd becomes the owner when EmptyClipboard runs.
extern "C" BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
    return ClipboardTransaction(false,
                                [&](Station& station, ClipState&) {
                                    const ThreadRef me = CurrentThread();
                                    return Sql(station.db(),
                                               "UPDATE clipstate SET pid = ?, start = ?, tid = ?, hwnd = ? "
                                               "WHERE one = 1")
                                        .Bind(1, me.pid)
                                        .Bind(2, me.start)
                                        .Bind(3, me.tid)
                                        .Bind(4, WindowId(hWndNewOwner))
                                        .Done();
                                })
               ? TRUE
               : FALSE;
}

// Only the opening thread can close; afterwards the zero opener lets any thread open.
extern "C" BOOL WINAPI CloseClipboard(void) {
    return WithOpenClipboard([](Station& station, ClipState&) {
               return Sql(station.db(), "UPDATE clipstate SET pid = 0, start = 0, tid = 0, hwnd = 0 WHERE one = 1")
                   .Done();
           })
               ? TRUE
               : FALSE;
}

// Deletes every format, increments seq and makes the window given to OpenClipboard the owner.
extern "C" BOOL WINAPI EmptyClipboard(void) {
    const bool ok = WithOpenClipboard([](Station& station, ClipState& s) {
        return Sql(station.db(), "DELETE FROM clipboard").Done() &&
               Sql(station.db(), "UPDATE clipstate SET owner = ?, seq = seq + 1 WHERE one = 1").Bind(1, s.hwnd).Done();
    });
    if (ok) ReleaseHeld();
    return ok ? TRUE : FALSE;
}

// Format 0 is rejected before anything is locked. A null hMem is refused with ERROR_NOT_SUPPORTED.
extern "C" HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
    if (uFormat == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!hMem) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The whole GlobalSize of the block is stored as the format's bytes. A block that cannot be
    // locked gives null.
    const SIZE_T size = GlobalSize(hMem);
    const void* data = GlobalLock(hMem);
    if (!data) return nullptr;
    int64_t seq = 0;
    // The new change count is captured for Hold, so that GetClipboardData sees the held handle as
    // current.
    const bool ok = WithOpenClipboard([&](Station& station, ClipState& s) {
        seq = s.seq + 1;
        return Sql(station.db(), "INSERT OR REPLACE INTO clipboard(format, data) VALUES(?, ?)")
                   .Bind(1, uFormat)
                   .BindBlob(2, data, size)
                   .Done() &&
               Sql(station.db(), "UPDATE clipstate SET seq = ? WHERE one = 1").Bind(1, seq).Done();
    });
    // Saved because GlobalUnlock may change the last error before it is reported.
    const DWORD error = GetLastError();
    GlobalUnlock(hMem);
    if (!ok) {
        SetLastError(error);
        return nullptr;
    }
    // The clipboard now holds hMem. A later SetClipboardData of the same format, or
    // EmptyClipboard, frees it.
    Hold(uFormat, hMem, seq);
    return hMem;
}

extern "C" HANDLE WINAPI GetClipboardData(UINT uFormat) {
    HANDLE result = nullptr;
    WithOpenClipboard([&](Station& station, ClipState& s) {
        {
            std::lock_guard<std::mutex> lock(g_heldMutex);
            auto it = Held().find(uFormat);
            // A handle counts only for the change count it was held at. Example: held at seq 5,
            // then another process sets a format and seq becomes 6. The bytes are then read again
            // into a new block, and Hold frees the old one.
            if (it != Held().end() && it->second.seq == s.seq) {
                result = it->second.handle;
                return true;
            }
        }
        Sql q(station.db(), "SELECT data FROM clipboard WHERE format = ?");
        q.Bind(1, uFormat);
        // A format that is not on the clipboard gives null, yet the transaction still commits.
        if (!q.Row()) return true;
        const std::string bytes = q.Text(0);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        // A failed allocation rolls the transaction back and leaves result null.
        if (!h) return false;
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        Hold(uFormat, h, s.seq);
        result = h;
        return true;
    });
    return result;
}

// Needs neither an open clipboard nor a transaction, only the station mutex.
extern "C" BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    auto station = Station::Get();
    if (!station) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(station->mutex);
    Sql q(station->db(), "SELECT 1 FROM clipboard WHERE format = ?");
    q.Bind(1, format);
    return q.Row() ? TRUE : FALSE;
}

// The 64-bit count is truncated to a DWORD.
extern "C" DWORD WINAPI GetClipboardSequenceNumber(void) {
    auto station = Station::Get();
    if (!station) return 0;
    std::lock_guard<std::recursive_mutex> lock(station->mutex);
    return static_cast<DWORD>(ReadState(*station).seq);
}
