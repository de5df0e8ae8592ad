/*
 * Keeps the window station of the image in use: one SQLite database under the image root's run
 * directory that every process of the image opens, plus a mapped futex word that wakes waiting
 * threads. Station::Get opens it once per image root and hands out a shared instance for the
 * process. Every member that touches the database first takes the station's recursive mutex and
 * uses short-lived Sql statements. A row belongs to a thread recorded by pid, process start time
 * and tid, which are checked against /proc. Rows of ended threads are deleted when FindWindowRow,
 * LivingWindows or DropDead meet them. WindowHandle and WindowId turn row ids into handles and
 * back.
 */
#include "window_station.h"

#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "shared_page.h"
#include "sql_statement.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/image.h"

namespace winshim::detail {

namespace {

// Runs on every open: IF NOT EXISTS and INSERT OR IGNORE let it run again on an existing station,
// and the check one = 1 keeps clipstate and foreground to a single row. classfold and titlefold
// hold the FoldAnsi forms used for lookups that ignore case. title is a blob so its bytes come
// back unchanged.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS windows("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  pid INTEGER NOT NULL, start INTEGER NOT NULL, tid INTEGER NOT NULL,"
    "  parent INTEGER NOT NULL,"
    "  class TEXT NOT NULL, classfold TEXT NOT NULL,"
    "  title BLOB NOT NULL, titlefold TEXT NOT NULL,"
    "  invalid INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS queues("
    "  tid INTEGER PRIMARY KEY, pid INTEGER NOT NULL, start INTEGER NOT NULL,"
    "  pumped INTEGER NOT NULL);"  // host milliseconds of the last request for messages
    // sent: 0 posted, 1 sent; state of a sent one: 0 waiting, 1 being
    // handled, 2 answered. A sender that gave up marks it abandoned.
    "CREATE TABLE IF NOT EXISTS messages("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  tid INTEGER NOT NULL, hwnd INTEGER NOT NULL, msg INTEGER NOT NULL,"
    "  wparam INTEGER NOT NULL, lparam INTEGER NOT NULL, time INTEGER NOT NULL,"
    "  sent INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0,"
    "  result INTEGER NOT NULL DEFAULT 0, abandoned INTEGER NOT NULL DEFAULT 0,"
    "  text BLOB);"  // what lParam points to, for the messages whose text is copied to the receiver
    "CREATE INDEX IF NOT EXISTS messages_by_thread ON messages(tid, sent, id);"
    "CREATE TABLE IF NOT EXISTS atoms(fold TEXT PRIMARY KEY, name TEXT NOT NULL, id INTEGER NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS clipboard(format INTEGER PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS clipstate(one INTEGER PRIMARY KEY CHECK(one = 1),"
    "  pid INTEGER NOT NULL, start INTEGER NOT NULL, tid INTEGER NOT NULL,"
    "  hwnd INTEGER NOT NULL, owner INTEGER NOT NULL, seq INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO clipstate VALUES(1, 0, 0, 0, 0, 0, 0);"
    // Shown and minimised windows, and the foreground one.
    "CREATE TABLE IF NOT EXISTS winstate(id INTEGER PRIMARY KEY, visible INTEGER NOT NULL,"
    "  iconic INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS foreground(one INTEGER PRIMARY KEY CHECK(one = 1),"
    "  hwnd INTEGER NOT NULL);";

// Handles are kHwndBase + 2 * id, so id 1 gives 0x10002 and id 3 gives 0x10006. WindowId rejects
// values below 0x10002 and odd offsets.
const int64_t kHwndBase = 0x10000;
// QueueHung reports a queue whose pumped stamp is at least this many milliseconds old.
const int64_t kHungMs = 5000;

// g_mutex guards g_station, this process's one Station, which is replaced when ImageRoot changes.
std::mutex g_mutex;
std::shared_ptr<Station> g_station;

// Field 22 of /proc/PID/stat: when the process started, in clock ticks.
int64_t ProcessStart(int64_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    char buffer[1024];
    // At most 1023 bytes are read, so there is room to terminate the buffer.
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // The command name may hold anything but ends at the last ')'.
    const char* p = std::strrchr(buffer, ')');
    if (!p) return -1;
    // Counting spaces from field 2, the loop stops with p on the first character of field 22. A
    // short read leaves field below 22, which yields -1.
    int field = 2;
    for (++p; *p && field < 22; ++p)
        if (*p == ' ') ++field;
    return field == 22 ? std::strtoll(p, nullptr, 10) : -1;
}

// Null with the SQLite error in rc when the station cannot be opened.
sqlite3* OpenDatabase(const std::string& path, int& rc) {
    sqlite3* db = nullptr;
    // FULLMUTEX lets several threads of the process share the one connection. Each later step runs
    // only if the step before it succeeded, so rc keeps the first error. On failure the handle is
    // closed, and sqlite3_close accepts the null it may hold.
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                         nullptr);
    if (rc == SQLITE_OK) rc = PrepareSharedDatabase(db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // A station made before messages carried text gets the column; the
    // statement fails harmlessly where it is there already.
    if (rc == SQLITE_OK) sqlite3_exec(db, "ALTER TABLE messages ADD COLUMN text BLOB", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return db;
    sqlite3_close(db);
    return nullptr;
}

}  // namespace

int64_t HostMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: tv_sec 12 and tv_nsec 345678901 give 12345 ms.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

ThreadRef CurrentThread() {
    // Read once per process; a child made by fork reads its own.
    static std::atomic<int64_t> cachedPid{0};
    static std::atomic<int64_t> cachedStart{0};
    const int64_t pid = getpid();
    if (cachedPid.load() != pid) {
        cachedStart.store(ProcessStart(pid));
        cachedPid.store(pid);
    }
    // Pid, start and tid together tell a thread apart from one of a later process that reuses the
    // pid.
    return ThreadRef{pid, cachedStart.load(), static_cast<int64_t>(gettid())};
}

// A pid of zero or below counts as dead. So does a process whose current start ticks differ from
// the recorded ones, which is how a reused pid is told apart.
bool ProcessAlive(int64_t pid, int64_t start) { return pid > 0 && ProcessStart(pid) == start; }

bool ThreadAlive(const ThreadRef& t) {
    if (!ProcessAlive(t.pid, t.start)) return false;
    char path[80];
    std::snprintf(path, sizeof path, "/proc/%lld/task/%lld", static_cast<long long>(t.pid),
                  static_cast<long long>(t.tid));
    // Once the process checks out, the thread lives only while /proc/PID/task/TID exists.
    return access(path, F_OK) == 0;
}

// Inverse of WindowHandle. 0x10006 gives (6) / 2 = 3, while 0x10005, null and 0x10000 give 0.
// AUTOINCREMENT ids start at 1, so 0 matches no row.
int64_t WindowId(HWND h) {
    const auto v = static_cast<int64_t>(reinterpret_cast<intptr_t>(h));
    if (v < kHwndBase + 2 || (v - kHwndBase) % 2 != 0) return 0;
    return (v - kHwndBase) / 2;
}

HWND WindowHandle(int64_t id) { return reinterpret_cast<HWND>(static_cast<intptr_t>(kHwndBase + id * 2)); }

// Leaves station set for the caller's further queries. When Get fails, Get's error stands. A
// missing or dead window sets ERROR_INVALID_WINDOW_HANDLE.
bool Lookup(HWND hWnd, std::shared_ptr<Station>& station, WindowRow& row) {
    station = Station::Get();
    if (!station) return false;
    if (!station->FindWindowRow(WindowId(hWnd), row)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Converts from the machine's ANSI code page to UTF-8 before folding, so names differing only in
// case fold alike.
std::string FoldAnsi(const std::string& text) { return FoldName(AnsiToUtf8(text, Machine().ansiCodePage)); }

// ---- Sql --------------------------------------------------------------

Sql::Sql(sqlite3* db, const char* text) { sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr); }
Sql::~Sql() { sqlite3_finalize(stmt_); }
Sql& Sql::Bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
}
Sql& Sql::Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary such as FoldAnsi's result may be
    // bound.
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}
Sql& Sql::BindBlob(int i, const void* data, size_t size) {
    static const char empty = 0;
    // A zero size still passes a non-null pointer, so an empty title binds as a zero-length blob
    // rather than NULL and satisfies the NOT NULL columns.
    sqlite3_bind_blob(stmt_, i, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
}
// A failed prepare leaves stmt_ null, so Row and Done then report false.
bool Sql::Row() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
// Steps through any remaining rows, so a statement that returns rows still counts as complete.
// True only on SQLITE_DONE.
bool Sql::Done() {
    if (!stmt_) return false;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}
void Sql::Finish() {
    // Nulling stmt_ makes the destructor's finalize act on null, which does nothing.
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}
int64_t Sql::Int(int col) { return sqlite3_column_int64(stmt_, col); }
std::string Sql::Text(int col) {
    // Read as a blob so zero bytes and text that is not UTF-8 come through unchanged. A NULL
    // column gives an empty string.
    const void* p = sqlite3_column_blob(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}

// ---- Station ------------------------------------------------------------

std::shared_ptr<Station> Station::Get() {
    // A caller still holding the old shared pointer keeps the old station open until it lets go.
    // Everyone else gets the new one.
    const std::string& root = ImageRoot();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_station && g_station->root() == root) return g_station;
    // Another image is in use: what this process had in the last one is
    // of no use in this one.
    if (g_station) ForgetLocalState();
    g_station.reset();
    const std::string run = root + "/run";
    // mkdir fails when the directory is there already. The chmod then forces 0700 on an existing
    // directory too.
    mkdir(run.c_str(), 0700);
    chmod(run.c_str(), 0700);
    const std::string path = run + "/station.db";
    int rc = SQLITE_OK;
    sqlite3* db = OpenDatabase(path, rc);
    // Files are deleted only when SQLite calls them not a database or corrupt. Other errors, such
    // as permissions, fail with the files untouched. -wal and -shm are SQLite's WAL journal and
    // shared-memory files.
    if (!db && (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)) {
        // The station holds nothing that outlives the processes using it: a
        // damaged one is started afresh.
        for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
        db = OpenDatabase(path, rc);
    }
    auto* wake = static_cast<std::atomic<uint32_t>*>(MapRunPage(root, "station.wake"));
    // Both the database and the wake page are needed; whichever opened is released when the other
    // failed.
    if (!db || !wake) {
        UnmapRunPage(wake);
        sqlite3_close(db);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    g_station.reset(new Station(root, db, wake));
    // The sweep at open clears rows left by processes that ended while no process had the station
    // open.
    g_station->DropDead();
    return g_station;
}

Station::Station(std::string root, sqlite3* db, std::atomic<uint32_t>* wake)
    : root_(std::move(root)), db_(db), wake_(wake) {}

Station::~Station() {
    sqlite3_close(db_);
    UnmapRunPage(wake_);
}

// IMMEDIATE takes the write lock at once. This is why RegisterAtom's second look and its insert
// cannot be split by another process's insert.
bool Station::Begin() { return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
bool Station::Commit() {
    // A failed COMMIT is rolled back so that the connection is not left inside a transaction.
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    Rollback();
    return false;
}
void Station::Rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

void Station::WakeAll() {
    if (!wake_) return;
    wake_->fetch_add(1);
    // The word is advanced before the wake, so a waiter that read the old value either finds it
    // changed when FUTEX_WAIT checks, or is woken. The non-private futex operations reach waiters
    // in other processes that map the same page, and INT_MAX wakes them all.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(wake_), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void Station::WaitForChange(uint32_t seen, uint32_t milliseconds) {
    if (!wake_) {
        // Without a wake page this simply sleeps for the whole time.
        usleep(milliseconds * 1000);
        return;
    }
    timespec ts {};
    // The timeout is relative. 1250 ms gives tv_sec 1 and tv_nsec 250000000.
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // Returns at once if the word no longer equals seen, so callers read WakeValue before checking
    // their condition and pass that value here.
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(wake_), FUTEX_WAIT, seen, &ts, nullptr, 0);
}

bool Station::FindWindowRow(int64_t id, WindowRow& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // WindowId's 0 for a bad handle ends here without a query.
    if (id <= 0) return false;
    {
        // Scoped so the SELECT is finalized before the DELETE below writes.
        Sql q(db_, "SELECT pid, start, tid, parent, class, title FROM windows WHERE id = ?");
        q.Bind(1, id);
        if (!q.Row()) return false;
        out.id = id;
        out.thread = ThreadRef{q.Int(0), q.Int(1), q.Int(2)};
        out.parent = q.Int(3);
        out.className = q.Text(4);
        out.title = q.Text(5);
    }
    if (ThreadAlive(out.thread)) return true;
    // Only the window row goes here. Its owner's queue and messages stay until DropDead.
    Sql(db_, "DELETE FROM windows WHERE id = ?").Bind(1, id).Done();
    return false;
}

std::vector<WindowRow> Station::LivingWindows(const char* where, const std::string& arg) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<WindowRow> rows;
    // where is pasted into the statement text as given and must use at most one placeholder.
    std::string text = std::string("SELECT id, pid, start, tid, parent, class, title FROM windows WHERE ") + where +
                       " ORDER BY id";
    bool dead = false;
    {
        Sql q(db_, text.c_str());
        // arg is bound to parameter 1 only when the text holds a '?'.
        if (text.find('?') != std::string::npos) q.Bind(1, arg);
        while (q.Row()) {
            WindowRow row;
            row.id = q.Int(0);
            row.thread = ThreadRef{q.Int(1), q.Int(2), q.Int(3)};
            row.parent = q.Int(4);
            row.className = q.Text(5);
            row.title = q.Text(6);
            if (ThreadAlive(row.thread))
                rows.push_back(row);
            else
                dead = true;
        }
    }
    // Dead rows are not deleted inside the read. One DropDead afterwards clears them with their
    // queues and messages.
    if (dead) DropDead();
    return rows;
}

void Station::TouchQueue(const ThreadRef& t, bool pumping) {
    // Written at most once a second per thread: every PeekMessageA would
    // otherwise be a write.
    thread_local int64_t written = 0;
    thread_local std::string writtenRoot;
    const int64_t now = HostMs();
    // Skips when this thread already wrote for this root and is either not pumping or wrote under
    // a second ago. Example: a write at 9400 and pumping at 10000 skips, while pumping at 10500
    // writes. The first write of each thread and root, pumping or not, stamps pumped with now.
    if (writtenRoot == root_ && written != 0 && (!pumping || now - written < 1000)) return;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // The upsert keeps one row per tid and takes the new pid and start when a tid turns up in
    // another process.
    Sql(db_, "INSERT INTO queues(tid, pid, start, pumped) VALUES(?, ?, ?, ?) "
             "ON CONFLICT(tid) DO UPDATE SET pid = excluded.pid, start = excluded.start, pumped = excluded.pumped")
        .Bind(1, t.tid)
        .Bind(2, t.pid)
        .Bind(3, t.start)
        .Bind(4, now)
        .Done();
    written = now;
    writtenRoot = root_;
}

bool Station::QueueAlive(int64_t tid, ThreadRef& out) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Sql q(db_, "SELECT pid, start FROM queues WHERE tid = ?");
    q.Bind(1, tid);
    if (!q.Row()) return false;
    // out is filled even when the thread turns out to be dead.
    out = ThreadRef{q.Int(0), q.Int(1), tid};
    return ThreadAlive(out);
}

bool Station::QueueHung(int64_t tid) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    Sql q(db_, "SELECT pumped FROM queues WHERE tid = ?");
    q.Bind(1, tid);
    // A thread with no queue row is not hung. Example: pumped 1000 and now 6000 gives 5000, which
    // is hung.
    return q.Row() && HostMs() - q.Int(0) >= kHungMs;
}

UINT Station::RegisterAtom(const char* name) {
    if (!name || !*name || std::strlen(name) > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The folded name is the key, while name keeps the caller's spelling.
    const std::string fold = FoldAnsi(name);
    std::lock_guard<std::recursive_mutex> lock(mutex);
    {
        // A first look without a transaction answers known names without taking the write lock.
        Sql q(db_, "SELECT id FROM atoms WHERE fold = ?");
        q.Bind(1, fold);
        if (q.Row()) return static_cast<UINT>(q.Int(0));
    }
    if (!Begin()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    int64_t id = 0;
    {
        // Looked up again under BEGIN IMMEDIATE, since another process may have added the name
        // since the first look.
        Sql q(db_, "SELECT id FROM atoms WHERE fold = ?");
        q.Bind(1, fold);
        if (q.Row()) id = q.Int(0);
    }
    if (id == 0) {
        // Ids run upward from 49152 (0xC000). With ids 49152 and 49153 taken the next is 49154,
        // and anything past 0xFFFF fails.
        Sql next(db_, "SELECT COALESCE(MAX(id) + 1, 49152) FROM atoms");
        id = next.Row() ? next.Int(0) : 0;
        if (id > 0xFFFF ||
            !Sql(db_, "INSERT INTO atoms(fold, name, id) VALUES(?, ?, ?)").Bind(1, fold).Bind(2, std::string(name)).Bind(3, id).Done())
            id = 0;
    }
    if (id == 0 || !Commit()) {
        // A failed Commit has already rolled back, so Rollback is needed only when nothing was
        // inserted.
        if (id == 0) Rollback();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return static_cast<UINT>(id);
}

void Station::DropDead() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Both tables are read in full before any deletion, so the deletes run in one transaction
    // after the reads are finished.
    std::set<int64_t> deadTids;
    std::set<int64_t> deadWindows;
    {
        Sql q(db_, "SELECT tid, pid, start FROM queues");
        while (q.Row())
            if (!ThreadAlive(ThreadRef{q.Int(1), q.Int(2), q.Int(0)})) deadTids.insert(q.Int(0));
    }
    {
        Sql q(db_, "SELECT id, pid, start, tid FROM windows");
        while (q.Row())
            if (!ThreadAlive(ThreadRef{q.Int(1), q.Int(2), q.Int(3)})) deadWindows.insert(q.Int(0));
    }
    if (deadTids.empty() && deadWindows.empty()) return;
    // When the write lock cannot be had, nothing is deleted, and a later call tries again.
    if (!Begin()) return;
    for (int64_t tid : deadTids) {
        Sql(db_, "DELETE FROM queues WHERE tid = ?").Bind(1, tid).Done();
        Sql(db_, "DELETE FROM messages WHERE tid = ?").Bind(1, tid).Done();
    }
    for (int64_t id : deadWindows) {
        Sql(db_, "DELETE FROM windows WHERE id = ?").Bind(1, id).Done();
        // A dead window loses only the posted messages addressed to it. A dead thread loses every
        // message queued for it.
        Sql(db_, "DELETE FROM messages WHERE hwnd = ? AND sent = 0").Bind(1, id).Done();
    }
    Commit();
    // Senders waiting for a thread that is gone give up.
    WakeAll();
}

}  // namespace winshim::detail
