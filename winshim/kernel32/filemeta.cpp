// What the image keeps about its files beside their contents: attributes,
// creation times, 8.3 names and versions given by tests.
//
// Attributes, creation times and versions are kept by the host file system
// itself, as extended attributes of the file ("user.winshim.*"): they are
// shared by every process of the image, follow the file when it is renamed
// and go with it when it is removed, and a file without any costs nothing
// but the question. Where the host cannot keep them (no extended attributes,
// or a file the process may not change), they go into one table in the
// image's registry.db instead, and the file run/filemeta.rows says that the
// table is to be asked too. 8.3 names belong to their folder and are always
// given out through the table, under its write lock.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "files_internal.h"
#include "registry_store.h"
#include "sql_statement.h"
#include "text.h"
#include "winshim/kernel32/files.h"

namespace winshim::detail {

namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS files("
    "  folder TEXT NOT NULL,"  // host folder relative to the image root
    "  name TEXT NOT NULL,"    // host name in it
    "  identity INTEGER NOT NULL,"  // of the file the row belongs to (Identity)
    "  attributes INTEGER,"
    "  created INTEGER,"
    "  short TEXT,"
    "  version TEXT,"
    "  PRIMARY KEY(folder, name));";

// One connection per image, reopened when the image's database was replaced.
class Store {
public:
    static std::shared_ptr<Store> For(const std::string& imageRoot);
    ~Store() {
        FinalizeStatements(m_db);
        sqlite3_close(m_db);
    }

    std::mutex mutex;
    sqlite3* db() const { return m_db; }

    // Runs f in one write transaction (f returns false to roll back).
    template <typename F>
    bool Write(F f) {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
        if (!f()) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    Store(sqlite3* db, ino_t inode) : m_db(db), m_inode(inode) {}
    sqlite3* m_db;
    ino_t m_inode;
};

std::mutex g_storesMutex;
std::map<std::string, std::shared_ptr<Store>> g_stores;

std::shared_ptr<Store> Store::For(const std::string& imageRoot) {
    const std::string path = imageRoot + "/registry.db";
    std::lock_guard<std::mutex> lock(g_storesMutex);
    struct stat st {};
    bool present = stat(path.c_str(), &st) == 0;
    auto it = g_stores.find(imageRoot);
    if (it != g_stores.end() && present && it->second->m_inode == st.st_ino) return it->second;
    // Images come and go (tests make one each): connections to those gone are closed.
    for (auto stale = g_stores.begin(); stale != g_stores.end();) {
        struct stat there {};
        if (stat((stale->first + "/registry.db").c_str(), &there) != 0)
            stale = g_stores.erase(stale);
        else
            ++stale;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    if (PrepareSharedDatabase(db) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK || stat(path.c_str(), &st) != 0) {
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<Store> store(new Store(db, st.st_ino));
    g_stores[imageRoot] = store;
    return store;
}

// Inode numbers are given again as soon as they are free: with the birth
// time, a file that replaced a removed one of the same name is told apart.
int64_t Identity(const std::string& host, const struct stat& st) {
    uint64_t id = static_cast<uint64_t>(st.st_ino);
    struct statx sx {};
    if (statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        id = id * 1000000007u ^ (static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec);
    return static_cast<int64_t>(id & 0x7FFFFFFFFFFFFFFFull);
}

// The folder (relative to the image root) and name of a host path; false
// for a path outside the image.
bool Key(const std::string& imageRoot, const std::string& host, std::string& folder, std::string& name) {
    if (host.size() <= imageRoot.size() + 1 || host.compare(0, imageRoot.size(), imageRoot) != 0 ||
        host[imageRoot.size()] != '/')
        return false;
    std::string rel = host.substr(imageRoot.size() + 1);
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    size_t slash = rel.rfind('/');
    if (slash == std::string::npos) return false;
    folder = rel.substr(0, slash);
    name = rel.substr(slash + 1);
    return !name.empty();
}

enum Column { kAttributes, kCreated, kShort, kVersion };

// The extended attribute of each column kept on the host (none for kShort).
const char* const kHostNames[] = {"user.winshim.attributes", "user.winshim.created", nullptr,
                                  "user.winshim.version"};

std::string RowsMarker(const std::string& imageRoot) { return imageRoot + "/run/filemeta.rows"; }

// Whether some file's columns went into the table. Once there, the marker
// stays for the image's life: only its absence is asked again.
bool TableHasRows(const std::string& imageRoot) {
    static std::mutex mutex;
    static std::set<std::string> known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (known.count(imageRoot)) return true;
    }
    struct stat st {};
    if (stat(RowsMarker(imageRoot).c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> lock(mutex);
    known.insert(imageRoot);
    return true;
}

void MarkTableHasRows(const std::string& imageRoot) {
    const std::string run = imageRoot + "/run";
    mkdir(run.c_str(), 0700);
    const int fd = open(RowsMarker(imageRoot).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

// Through the open file (fd) when there is one: no path to look up.
bool SetOnHost(const std::string& host, int fd, Column column, const std::string& value) {
    if (!kHostNames[column]) return false;
    return (fd >= 0 ? fsetxattr(fd, kHostNames[column], value.data(), value.size(), 0)
                    : setxattr(host.c_str(), kHostNames[column], value.data(), value.size(), 0)) == 0;
}

// The column's value kept on the host; false when it keeps none.
bool GetFromHost(const std::string& host, Column column, std::string& value, int fd = -1) {
    char buffer[256];
    const ssize_t n = fd >= 0 ? fgetxattr(fd, kHostNames[column], buffer, sizeof buffer)
                              : getxattr(host.c_str(), kHostNames[column], buffer, sizeof buffer);
    if (n < 0) return false;
    value.assign(buffer, static_cast<size_t>(n));
    return true;
}

bool ParseNumber(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

// Sets one column of a file's row; a row left by an earlier file of the same
// name starts over. The file is given by its stat, or by an open descriptor
// (fd, stat null) that is asked for its stat only when the table is written.
void SetColumn(const std::string& imageRoot, const std::string& host, const struct stat* st, int fd,
               Column column, const std::string* text, int64_t number) {
    std::string folder, name;
    if (!Key(imageRoot, host, folder, name)) return;
    if (column != kShort) {
        if (SetOnHost(host, fd, column, text ? *text : std::to_string(number))) return;
        MarkTableHasRows(imageRoot);
    }
    struct stat own {};
    if (!st) {
        if (fstat(fd, &own) != 0) return;
        st = &own;
    }
    std::shared_ptr<Store> store = Store::For(imageRoot);
    if (!store) return;
    const int64_t identity = Identity(host, *st);
    // One statement, so one transaction of its own: the row is made, or
    // started over when another file's, and the column set.
#define KEEP_IF_SAME(column) column "=CASE WHEN identity=excluded.identity THEN " column " END"
#define UPSERT(column, others)                                                                   \
    "INSERT INTO files(folder, name, identity, " column ") VALUES(?1, ?2, ?3, ?4) "               \
    "ON CONFLICT(folder, name) DO UPDATE SET " others ", " column "=excluded." column ", identity=excluded.identity"
    static const char* const kUpserts[] = {
        UPSERT("attributes", KEEP_IF_SAME("created") ", " KEEP_IF_SAME("short") ", " KEEP_IF_SAME("version")),
        UPSERT("created", KEEP_IF_SAME("attributes") ", " KEEP_IF_SAME("short") ", " KEEP_IF_SAME("version")),
        UPSERT("short", KEEP_IF_SAME("attributes") ", " KEEP_IF_SAME("created") ", " KEEP_IF_SAME("version")),
        UPSERT("version", KEEP_IF_SAME("attributes") ", " KEEP_IF_SAME("created") ", " KEEP_IF_SAME("short")),
    };
#undef UPSERT
#undef KEEP_IF_SAME
    std::lock_guard<std::mutex> lock(store->mutex);
    Statement upsert(store->db(), kUpserts[column]);
    upsert.Bind(1, folder).Bind(2, name).Bind(3, identity);
    if (text)
        upsert.Bind(4, *text);
    else
        upsert.Bind(4, number);
    upsert.Run();
}

bool Is83Char(unsigned char c) {
    if (c < 0x20 || c >= 0x80) return false;
    return std::strchr(" .\"*+,/:;<=>?[\\]|", c) == nullptr;
}

// The characters of one part of a long name that an 8.3 name keeps.
std::string ShortPart(const std::string& part, size_t max) {
    std::string out;
    for (unsigned char c : part) {
        if (out.size() == max) break;
        if (c == ' ' || c == '.') continue;
        if (c >= 0x80 || std::strchr("+,;=[]", c))
            out.push_back('_');
        else
            out.push_back(static_cast<char>(std::toupper(c)));
    }
    return out;
}

// "Program Files" -> "PROGRA~N", "LongName.html" -> "LONGNA~N.HTM".
std::string MakeShortName(const std::string& longName, int n) {
    size_t dot = longName.rfind('.');
    if (dot == 0) dot = std::string::npos;
    std::string base = ShortPart(longName.substr(0, dot), 6);
    std::string ext = dot == std::string::npos ? "" : ShortPart(longName.substr(dot + 1), 3);
    if (base.empty()) base = "_";
    std::string digits = std::to_string(n);
    base.resize(std::min(base.size(), 7 - digits.size()));
    return base + "~" + digits + (ext.empty() ? "" : "." + ext);
}

}  // namespace

bool IsShortName(const std::string& name) {
    if (name == "." || name == "..") return true;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return false;
    for (unsigned char c : base + ext)
        if (!Is83Char(c)) return false;
    return true;
}

namespace meta {

bool Get(const std::string& imageRoot, const std::string& host, const struct stat& st, FileMeta& out) {
    out = FileMeta();
    std::string folder, name;
    if (!Key(imageRoot, host, folder, name)) return false;
    std::string text;
    int64_t number = 0;
    bool found = false;
    if (GetFromHost(host, kAttributes, text) && ParseNumber(text, number)) {
        out.hasAttributes = found = true;
        out.attributes = static_cast<DWORD>(number);
    }
    if (GetFromHost(host, kCreated, text) && ParseNumber(text, number)) {
        out.hasCreated = found = true;
        out.created = number;
    }
    if (GetFromHost(host, kVersion, text)) {
        out.version = text;
        found = true;
    }
    if (!TableHasRows(imageRoot)) return found;
    // What the host could not keep; the host's own wins.
    std::shared_ptr<Store> store = Store::For(imageRoot);
    if (!store) return found;
    std::lock_guard<std::mutex> lock(store->mutex);
    Statement q(store->db(), "SELECT identity, attributes, created, version FROM files WHERE folder=? AND name=?");
    q.Bind(1, folder).Bind(2, name);
    if (!q.Row() || q.Int(0) != Identity(host, st)) return found;
    if (!out.hasAttributes && !q.IsNull(1)) {
        out.hasAttributes = found = true;
        out.attributes = static_cast<DWORD>(q.Int(1));
    }
    if (!out.hasCreated && !q.IsNull(2)) {
        out.hasCreated = found = true;
        out.created = q.Int(2);
    }
    if (out.version.empty() && !q.IsNull(3)) {
        out.version = q.Text(3);
        found = true;
    }
    return found;
}

namespace {

// StoredAttributes of a file given by its stat or by an open descriptor.
bool StoredAttributesOf(const std::string& imageRoot, const std::string& host, const struct stat* st, int fd,
                        DWORD& attributes) {
    std::string text;
    int64_t number = 0;
    if (GetFromHost(host, kAttributes, text, st ? -1 : fd) && ParseNumber(text, number)) {
        attributes = static_cast<DWORD>(number);
        return true;
    }
    if (!TableHasRows(imageRoot)) return false;
    struct stat own {};
    if (!st) {
        if (fstat(fd, &own) != 0) return false;
        st = &own;
    }
    FileMeta m;
    if (!Get(imageRoot, host, *st, m) || !m.hasAttributes) return false;
    attributes = m.attributes;
    return true;
}

}  // namespace

bool StoredAttributes(const std::string& imageRoot, const std::string& host, const struct stat& st,
                      DWORD& attributes) {
    return StoredAttributesOf(imageRoot, host, &st, -1, attributes);
}

bool StoredAttributesOfOpen(const std::string& imageRoot, const std::string& host, int fd, DWORD& attributes) {
    return StoredAttributesOf(imageRoot, host, nullptr, fd, attributes);
}

void SetAttributes(const std::string& imageRoot, const std::string& host, const struct stat& st, DWORD attributes) {
    SetColumn(imageRoot, host, &st, -1, kAttributes, nullptr,
              attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

void SetCreated(const std::string& imageRoot, const std::string& host, const struct stat& st, int64_t created) {
    SetColumn(imageRoot, host, &st, -1, kCreated, nullptr, created);
}

void SetCreatedOfOpen(const std::string& imageRoot, const std::string& host, int fd, int64_t created) {
    SetColumn(imageRoot, host, nullptr, fd, kCreated, nullptr, created);
}

void SetVersion(const std::string& imageRoot, const std::string& host, const struct stat& st,
                const std::string& version) {
    SetColumn(imageRoot, host, &st, -1, kVersion, &version, 0);
}

void CopyAttributes(const std::string& imageRoot, const std::string& from, const struct stat& fromSt,
                    const std::string& toRoot, const std::string& to, const struct stat& toSt) {
    FileMeta m;
    Get(imageRoot, from, fromSt, m);
    // A copy is written: Windows marks it for the next backup.
    DWORD attributes = (m.hasAttributes ? m.attributes : FILE_ATTRIBUTE_ARCHIVE) | FILE_ATTRIBUTE_ARCHIVE;
    SetAttributes(toRoot, to, toSt, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

void Rename(const std::string& imageRoot, const std::string& from, const std::string& to) {
    std::string fromFolder, fromName, toFolder, toName;
    if (!Key(imageRoot, from, fromFolder, fromName) || !Key(imageRoot, to, toFolder, toName)) return;
    std::shared_ptr<Store> store = Store::For(imageRoot);
    if (!store) return;
    const std::string oldPath = fromFolder + "/" + fromName;
    const std::string newPath = toFolder + "/" + toName;
    std::lock_guard<std::mutex> lock(store->mutex);
    // Most files have no row, nor does what they replace: asking costs less
    // than the write lock (a file written whole is renamed once).
    {
        Statement any(store->db(),
                      "SELECT 1 FROM files WHERE (folder=?1 AND name=?2) OR (folder=?3 AND name=?4) OR folder=?5 "
                      "OR (folder>=?5 || '/' AND folder<?5 || '0') LIMIT 1");
        if (!any.Bind(1, toFolder).Bind(2, toName).Bind(3, fromFolder).Bind(4, fromName).Bind(5, oldPath).Row())
            return;
    }
    store->Write([&] {
        Statement replaced(store->db(), "DELETE FROM files WHERE folder=? AND name=?");
        if (!replaced.Bind(1, toFolder).Bind(2, toName).Run()) return false;
        Statement move(store->db(),
                   "UPDATE files SET folder=?1, name=?2, short=CASE WHEN ?1=?3 THEN short END "
                   "WHERE folder=?3 AND name=?4");
        if (!move.Bind(1, toFolder).Bind(2, toName).Bind(3, fromFolder).Bind(4, fromName).Run()) return false;
        Statement below(store->db(),
                    "UPDATE files SET folder=?1 || substr(folder, length(?2) + 1) "
                    "WHERE folder=?2 OR (folder>=?2 || '/' AND folder<?2 || '0')");
        return below.Bind(1, newPath).Bind(2, oldPath).Run();
    });
}

void Remove(const std::string& imageRoot, const std::string& host) {
    std::string folder, name;
    if (!Key(imageRoot, host, folder, name)) return;
    std::shared_ptr<Store> store = Store::For(imageRoot);
    if (!store) return;
    const std::string path = folder + "/" + name;
    // The rows below the path are a range of the table's key (every folder
    // that begins with "path/" sorts from "path/" to before "path0"): a
    // comparison of part of each folder instead would read the whole table
    // for every file removed.
#define ROWS_OF_PATH \
    " FROM files WHERE (folder=?1 AND name=?2) OR folder=?3 OR (folder>=?3 || '/' AND folder<?3 || '0')"
    std::lock_guard<std::mutex> lock(store->mutex);
    // Most files have no row: asking costs less than the write lock.
    {
        Statement any(store->db(), "SELECT 1" ROWS_OF_PATH " LIMIT 1");
        if (!any.Bind(1, folder).Bind(2, name).Bind(3, path).Row()) return;
    }
    store->Write([&] {
        Statement q(store->db(), "DELETE" ROWS_OF_PATH);
        return q.Bind(1, folder).Bind(2, name).Bind(3, path).Run();
    });
#undef ROWS_OF_PATH
}

std::vector<std::pair<std::string, std::string>> ShortNames(const std::string& imageRoot, const std::string& hostDir) {
    struct Entry {
        std::string name;
        std::string fold;  // of the Windows name
        int64_t identity;
        bool needsShort;
        std::string shortName;
    };
    std::vector<Entry> entries;
    if (DIR* dir = opendir(hostDir.c_str())) {
        while (dirent* d = readdir(dir)) {
            std::string name = d->d_name;
            if (name == "." || name == "..") continue;
            std::string windowsName = WindowsName(name);
            struct stat st {};
            const std::string host = hostDir + "/" + name;
            // A link whose target is missing is still an entry of the folder.
            if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) continue;
            entries.push_back({name, FoldName(windowsName), Identity(host, st), !IsShortName(windowsName), ""});
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.fold != b.fold ? a.fold < b.fold : a.name < b.name;
    });
    std::vector<std::pair<std::string, std::string>> out;
    std::string folder, unused;
    std::shared_ptr<Store> store = Key(imageRoot, hostDir + "/x", folder, unused) ? Store::For(imageRoot) : nullptr;
    if (store) {
        std::lock_guard<std::mutex> lock(store->mutex);
        auto load = [&](std::set<std::string>& taken) {
            std::map<std::string, std::pair<int64_t, std::string>> rows;
            Statement q(store->db(), "SELECT name, identity, short FROM files WHERE folder=? AND short IS NOT NULL");
            q.Bind(1, folder);
            while (q.Row()) rows[q.Text(0)] = {q.Int(1), q.Text(2)};
            bool missing = false;
            for (Entry& e : entries) {
                if (!e.needsShort) {
                    taken.insert(e.fold);
                    continue;
                }
                auto it = rows.find(e.name);
                if (it != rows.end() && it->second.first == e.identity) {
                    e.shortName = it->second.second;
                    taken.insert(e.shortName);
                } else {
                    missing = true;
                }
            }
            return missing;
        };
        std::set<std::string> taken;
        if (load(taken)) {
            // Given out under the write lock, so that two processes never hand
            // out the same name; read again inside it.
            store->Write([&] {
                taken.clear();
                for (Entry& e : entries) e.shortName.clear();
                load(taken);
                for (Entry& e : entries) {
                    if (!e.needsShort || !e.shortName.empty()) continue;
                    std::string candidate;
                    for (int n = 1; n < 1000000; ++n) {
                        candidate = MakeShortName(WindowsName(e.name), n);
                        if (!taken.count(candidate)) break;
                    }
                    taken.insert(candidate);
                    e.shortName = candidate;
                    Statement stale(store->db(), "DELETE FROM files WHERE folder=? AND name=? AND identity<>?");
                    stale.Bind(1, folder).Bind(2, e.name).Bind(3, e.identity).Run();
                    Statement insert(store->db(), "INSERT OR IGNORE INTO files(folder, name, identity) VALUES(?, ?, ?)");
                    insert.Bind(1, folder).Bind(2, e.name).Bind(3, e.identity).Run();
                    Statement set(store->db(), "UPDATE files SET short=? WHERE folder=? AND name=?");
                    if (!set.Bind(1, candidate).Bind(2, folder).Bind(3, e.name).Run()) return false;
                }
                return true;
            });
        }
    }
    for (const Entry& e : entries) out.emplace_back(e.name, e.shortName);
    return out;
}

bool KnownShortName(const std::string& imageRoot, const std::string& hostDir, const std::string& hostName,
                    std::string& shortName) {
    const std::string host = hostDir + "/" + hostName;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) return false;
    std::string folder, name;
    if (!Key(imageRoot, host, folder, name)) return false;
    std::shared_ptr<Store> store = Store::For(imageRoot);
    if (!store) return false;
    std::lock_guard<std::mutex> lock(store->mutex);
    Statement q(store->db(), "SELECT identity, short FROM files WHERE folder=? AND name=? AND short IS NOT NULL");
    q.Bind(1, folder).Bind(2, name);
    // A row of a file that was there before under the same name is not its.
    if (!q.Row() || q.Int(0) != Identity(host, st)) return false;
    shortName = q.Text(1);
    return true;
}

}  // namespace meta

DWORD AttributesOf(const std::string& imageRoot, const std::string& host, const struct stat& st) {
    const bool dir = S_ISDIR(st.st_mode);
    DWORD attributes = 0;
    if (!meta::StoredAttributes(imageRoot, host, st, attributes)) attributes = dir ? 0 : FILE_ATTRIBUTE_ARCHIVE;
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_DIRECTORY);
    if (dir) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

int64_t TicksFromTimespec(const struct timespec& ts) {
    const int64_t kEpochDelta = 116444736000000000LL;
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kEpochDelta;
}

struct timespec TimespecFromTicks(int64_t ticks) {
    const int64_t kEpochDelta = 116444736000000000LL;
    int64_t unixTicks = ticks - kEpochDelta;
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(unixTicks / 10000000);
    int64_t rem = unixTicks % 10000000;
    if (rem < 0) {
        rem += 10000000;
        --ts.tv_sec;
    }
    ts.tv_nsec = static_cast<long>(rem * 100);
    return ts;
}

void RecordCreation(const std::string& imageRoot, const std::string& host) {
    struct statx sx {};
    if (statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) return;
    struct stat st {};
    if (stat(host.c_str(), &st) == 0) meta::SetCreated(imageRoot, host, st, FileTimeNow());
}

void RecordCreationOfOpen(const std::string& imageRoot, const std::string& host, int fd, const struct stat& st) {
    // Whether a file system keeps birth times is the same for all its files:
    // asked once per host device.
    static std::mutex mutex;
    static std::map<dev_t, bool> keepsBirth;
    std::unique_lock<std::mutex> lock(mutex);
    auto known = keepsBirth.find(st.st_dev);
    if (known == keepsBirth.end()) {
        struct statx sx {};
        if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0) {
            lock.unlock();
            RecordCreation(imageRoot, host);
            return;
        }
        known = keepsBirth.emplace(st.st_dev, (sx.stx_mask & STATX_BTIME) != 0).first;
    }
    const bool keeps = known->second;
    lock.unlock();
    if (!keeps) meta::SetCreatedOfOpen(imageRoot, host, fd, FileTimeNow());
}

int64_t CreationTicks(const std::string& imageRoot, const std::string& host, const struct stat& st) {
    FileMeta m;
    if (meta::Get(imageRoot, host, st, m) && m.hasCreated) return m.created;
    struct statx sx {};
    if (statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts {};
        ts.tv_sec = sx.stx_btime.tv_sec;
        ts.tv_nsec = sx.stx_btime.tv_nsec;
        return TicksFromTimespec(ts);
    }
    return std::min(TicksFromTimespec(st.st_mtim), TicksFromTimespec(st.st_ctim));
}

}  // namespace winshim::detail
