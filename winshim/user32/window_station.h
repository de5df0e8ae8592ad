// The window station of the image in use: windows, message queues, the
// registered names and the clipboard, shared by every process of the image
// through run/station.db (SQLite, WAL). Rows of a thread or process that has
// ended count as gone and are dropped when met. A futex word in
// run/station.wake is advanced by every change that a waiting thread may be
// waiting for, so waits sleep instead of polling; they still look again at
// least every kPollMs, which is how they notice a process that died while
// they waited for it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "winshim/user32/user.h"

namespace winshim::detail {

const uint32_t kPollMs = 250;

// A thread of a process of the image. start tells a process from a later one
// that got the same id.
struct ThreadRef {
    int64_t pid = 0;
    int64_t start = 0;
    int64_t tid = 0;
};

ThreadRef CurrentThread();
bool ThreadAlive(const ThreadRef& t);
bool ProcessAlive(int64_t pid, int64_t start);

// A statement of the station's database, reset when it goes out of scope.
class Sql {
public:
    Sql(sqlite3* db, const char* text);
    ~Sql();
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;
    Sql& Bind(int i, int64_t v);
    Sql& Bind(int i, const std::string& v);
    Sql& BindBlob(int i, const void* data, size_t size);
    bool Row();   // steps; true while a row is there
    bool Done();  // steps to the end; false on an error
    // Ends the statement's read at once (its values are gone), so that the
    // connection's snapshot is released before it writes.
    void Finish();
    int64_t Int(int col);
    std::string Text(int col);

private:
    sqlite3_stmt* stmt_ = nullptr;
};

struct WindowRow {
    int64_t id = 0;
    ThreadRef thread;
    int64_t parent = 0;  // 0 top level, -1 message-only, else the parent's id
    std::string className;
    std::string title;
};

class Station {
public:
    // The station of the image in use; null (with the last error set) when
    // it cannot be opened.
    static std::shared_ptr<Station> Get();
    ~Station();

    // Serialises this process's use of the connection.
    std::recursive_mutex mutex;
    sqlite3* db() const { return db_; }
    const std::string& root() const { return root_; }

    bool Begin();
    bool Commit();
    void Rollback();

    uint32_t WakeValue() const { return wake_ ? wake_->load() : 0; }
    void WakeAll();
    // Sleeps until the wake word moves from seen, at most milliseconds.
    void WaitForChange(uint32_t seen, uint32_t milliseconds);

    // A living window by id; false when there is none (a dead one is dropped).
    bool FindWindowRow(int64_t id, WindowRow& out);
    std::vector<WindowRow> LivingWindows(const char* where, const std::string& arg = std::string());
    // Makes sure the thread has a queue and marks it as asking for messages.
    void TouchQueue(const ThreadRef& t, bool pumping);
    bool QueueAlive(int64_t tid, ThreadRef& out);
    // Not asking for messages for 5 seconds.
    bool QueueHung(int64_t tid);
    // The id for a name of the shared atom table (0xC000..0xFFFF); 0 with
    // the last error set.
    UINT RegisterAtom(const char* name);
    // Drops the windows, queues and messages of a thread or process that
    // has ended.
    void DropDead();

private:
    Station(std::string root, sqlite3* db, std::atomic<uint32_t>* wake);
    std::string root_;
    sqlite3* db_;
    std::atomic<uint32_t>* wake_;
};

int64_t WindowId(HWND h);
HWND WindowHandle(int64_t id);
// The living window that a handle names, with the last error set when none.
bool Lookup(HWND hWnd, std::shared_ptr<Station>& station, WindowRow& row);
// Milliseconds of the host's monotonic clock, the same in every process.
int64_t HostMs();
// Case-insensitive form of an ANSI name of the machine's code page.
std::string FoldAnsi(const std::string& text);

// What a thread waits for while another thread handles its sent message.
// Messages sent to the calling thread are handled meanwhile; false when
// there were none.
bool HandleIncomingSent(Station& station);

// Enters a window of this thread in the station with its procedure, without
// telling the procedure; parent 0 top level, -1 message-only, else the
// parent's id.
HWND CreateStationWindow(const std::string& className, const std::string& title, WNDPROC proc, int64_t parent,
                         bool invalid);

// Window procedures of this process.
WNDPROC LocalWindowProc(int64_t id);
void ForgetLocalWindow(int64_t id);
// Forgets the classes and windows of this process, when another image comes
// into use.
void ForgetLocalState();

}  // namespace winshim::detail
