/*
 * Keeps the registry of one image folder in a SQLite database and serves the key, value,
 * enumeration and security calls from it. Open hands out one shared RegistryStore per normalized
 * folder. Every key, value and security call takes the store's recursive mutex. Every changing
 * call runs its statements through InTransaction, which nests, so DeleteKeyTree can call DeleteKey
 * inside its own transaction. Statements come from a per-connection cache keyed by the address of
 * the SQL literal, and the Statement wrapper resets them when it leaves scope. Changes to a key's
 * values or sub-keys bump its version through Touch, and the listings cached per key in m_subKeys
 * and m_values are reloaded when that version moves.
 */
#include "registry_store.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "text.h"
#include "winshim/errors.h"

namespace winshim::detail {

namespace {

// Keys form a tree through parent, and values hang off their key's id. The fold columns hold the
// upper-cased names, so the UNIQUE and PRIMARY KEY constraints make names unique per parent or per
// key regardless of case, while name keeps the spelling first stored. seq records the order in
// which values were first set.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    // AUTOINCREMENT: the id of a deleted key is never given to a new one, so
    // a handle to a deleted key (and any list cached for it) can never
    // reach a key made later.
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  parent INTEGER NOT NULL,"  // 0 for a hive root
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  class TEXT NOT NULL DEFAULT '',"
    "  sd BLOB,"
    "  modified INTEGER NOT NULL DEFAULT 0,"
    "  version INTEGER NOT NULL DEFAULT 0,"  // bumped by every change of the key's values or sub-keys
    "  UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  fold TEXT NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  seq INTEGER NOT NULL,"
    "  PRIMARY KEY(key, fold));";

// Guards g_stores in Open and ForgetAll.
std::mutex g_storesMutex;

// Prepared statements per connection; used under the store's mutex only.
std::map<sqlite3*, std::map<const char*, sqlite3_stmt*>>& AllStatementCaches() {
    // Allocated once and never freed, so the map still exists when g_stores is destroyed at exit
    // and each closing store calls FinalizeStatements.
    static auto* caches = new std::map<sqlite3*, std::map<const char*, sqlite3_stmt*>>;
    return *caches;
}
// Guards only the outer map; the inner map that StatementCache returns is used under the store's
// own mutex.
std::mutex g_cachesMutex;

// operator[] makes an empty cache the first time a connection is seen. References into a std::map
// stay valid as other connections are added.
std::map<const char*, sqlite3_stmt*>& StatementCache(sqlite3* db) {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    return AllStatementCaches()[db];
}

// Every cached statement must be finalized before sqlite3_close can release the connection, so the
// store's destructor calls this first. A connection that never prepared anything has no entry and
// returns at once.
void FinalizeStatements(sqlite3* db) {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    auto it = AllStatementCaches().find(db);
    if (it == AllStatementCaches().end()) return;
    for (auto& entry : it->second) sqlite3_finalize(entry.second);
    AllStatementCaches().erase(it);
}
// Stores stay open until the layer is reset: opening one costs far more than any call.
std::map<std::string, std::shared_ptr<RegistryStore>> g_stores;

// A prepared statement taken from the store's cache (statements are
// prepared once per connection) and reset when it goes out of scope.
class Statement {
public:
    // A failed prepare leaves m_stmt null, and Step then reports SQLITE_ERROR without calling
    // SQLite.
    Statement(sqlite3* db, const char* sql) : m_stmt(Cached(db, sql)) {}
    // Resetting and clearing the bindings returns the shared statement to a fresh state for the
    // next Statement built from the same SQL. For the same reason, two live uses of one SQL text
    // must not overlap, or the inner one resets the outer one mid-use.
    ~Statement() {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& Bind(int i, int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as the result of
        // FoldName may be bound.
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const std::vector<BYTE>& v) {
        // An empty blob must still be a blob, not NULL.
        static const BYTE empty = 0;
        sqlite3_bind_blob(m_stmt, i, v.empty() ? &empty : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
    // The length comes from sqlite3_column_bytes, read after the text, so embedded zero bytes
    // survive. A NULL column gives an empty string.
    std::string Text(int col) {
        const unsigned char* t = sqlite3_column_text(m_stmt, col);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string();
    }
    // A NULL column gives an empty vector.
    std::vector<BYTE> Blob(int col) {
        const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, col));
        int n = sqlite3_column_bytes(m_stmt, col);
        return b ? std::vector<BYTE>(b, b + n) : std::vector<BYTE>();
    }

private:
    // Keyed by the text itself: every statement of this file is a literal.
    static sqlite3_stmt* Cached(sqlite3* db, const char* sql) {
        auto& cache = StatementCache(db);
        auto it = cache.find(sql);
        if (it != cache.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        // A failed prepare is not cached, so the next use tries again. SQLITE_PREPARE_PERSISTENT
        // tells SQLite the statement will be kept.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) return nullptr;
        cache[sql] = stmt;
        return stmt;
    }

    sqlite3_stmt* m_stmt;
};

// Any database failure is reported as the registry being unreadable or
// unwritable, as Windows reports a damaged hive.
LONG DbError(bool writing) { return writing ? ERROR_CANTWRITE : ERROR_CANTREAD; }

}  // namespace

int64_t FileTimeNow() {
    using namespace std::chrono;
    // 100 ns ticks between 1601-01-01 and 1970-01-01.
    const int64_t kEpochDelta = 116444736000000000LL;
    // Example: a system clock at the Unix epoch gives 0 ticks here and 116444736000000000 as the
    // result.
    int64_t ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return ticks + kEpochDelta;
}

std::shared_ptr<RegistryStore> RegistryStore::Open(const std::string& imageDir, std::string& error) {
    // Normalizing makes different spellings of one folder, such as "img" and "./img", share one
    // store.
    std::string key = std::filesystem::absolute(imageDir).lexically_normal().string();
    std::lock_guard<std::mutex> lock(g_storesMutex);
    // A store already open for this folder is returned.
    if (auto existing = g_stores[key]) return existing;

    std::error_code ec;
    // Errors from making the folder are ignored here; the open that follows reports whether the
    // database can be reached.
    std::filesystem::create_directories(key, ec);
    sqlite3* db = nullptr;
    std::string path = key + "/registry.db";
    // FULLMUTEX puts the connection in SQLite's serialized mode, and the file is created when
    // missing.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    // Other processes may hold the write lock for a moment.
    sqlite3_busy_timeout(db, 30000);
    char* msg = nullptr;
    // WAL lets readers in other processes go on while one process writes. The schema uses IF NOT
    // EXISTS, so opening an existing database leaves its tables as they are.
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, &msg) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = "cannot prepare " + path + ": " + (msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_close(db);
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<RegistryStore> store(new RegistryStore(key, db));
    g_stores[key] = store;
    return store;
}

// Stores still held by callers stay open until their last shared_ptr is released. The next Open of
// the folder makes a new connection.
void RegistryStore::ForgetAll() {
    std::lock_guard<std::mutex> lock(g_storesMutex);
    g_stores.clear();
}

RegistryStore::RegistryStore(const std::string& dir, sqlite3* db) : m_dir(dir), m_db(db) {}

RegistryStore::~RegistryStore() {
    FinalizeStatements(m_db);
    sqlite3_close(m_db);
}

LONG RegistryStore::Begin() {
    // IMMEDIATE takes the write lock at once, so that two processes never
    // both read and then fail to upgrade.
    return sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : DbError(true);
}

// A failed COMMIT can leave the transaction open, so it is rolled back before the write error is
// returned.
LONG RegistryStore::Commit() {
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return 0;
    Rollback();
    return DbError(true);
}

void RegistryStore::Rollback() { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); }

// Returns the hive's root id and makes the root on first use. Returns 0 when the root cannot be
// read or made.
int64_t RegistryStore::HiveRoot(const std::string& hive) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string fold = FoldName(hive);
    {
        Statement q(m_db, "SELECT id FROM keys WHERE parent=0 AND fold=?");
        q.Bind(1, fold);
        // On the fast path an existing root is found without taking the write lock. The block ends
        // the query so that its statement is reset before the transaction starts.
        if (q.Step() == SQLITE_ROW) return q.Int(0);
    }
    int64_t id = 0;
    // The look-up is repeated inside the write transaction because another process may have made
    // the root between the first read and BEGIN IMMEDIATE. Without it the insert would break
    // UNIQUE(parent, fold).
    LONG rc = InTransaction([&]() -> LONG {
        Statement q(m_db, "SELECT id FROM keys WHERE parent=0 AND fold=?");
        q.Bind(1, fold);
        if (q.Step() == SQLITE_ROW) {
            id = q.Int(0);
            return 0;
        }
        return CreateChild(0, hive, "", DefaultHiveDescriptor(hive, ""), id);
    });
    return rc == 0 ? id : 0;
}

bool RegistryStore::KeyExists(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT 1 FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step() == SQLITE_ROW;
}

// Each level is looked up by its folded name under the previous id. An empty path only checks that
// start exists and then returns start.
LONG RegistryStore::FindKey(int64_t start, const std::vector<std::string>& path, int64_t& id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (path.empty() && !KeyExists(start)) return ERROR_KEY_DELETED;
    int64_t current = start;
    for (const std::string& name : path) {
        Statement step(m_db, "SELECT id FROM keys WHERE parent=? AND fold=?");
        step.Bind(1, current).Bind(2, FoldName(name));
        int rc = step.Step();
        // A miss at the first level may mean that start itself was deleted, which is reported as
        // ERROR_KEY_DELETED. A miss deeper down is ERROR_FILE_NOT_FOUND.
        if (rc == SQLITE_DONE) return current == start && !KeyExists(start) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW) return DbError(false);
        current = step.Int(0);
    }
    id = current;
    return 0;
}

// Takes no lock, because its callers already hold the store's mutex.
int64_t RegistryStore::VersionOf(int64_t id) {
    Statement q(m_db, "SELECT version FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step() == SQLITE_ROW ? q.Int(0) : -1;
}

// Callers run this inside a transaction. A name already used under parent, in any case, breaks
// UNIQUE(parent, fold) and is reported as a write error.
LONG RegistryStore::CreateChild(int64_t parent, const std::string& name, const std::string& className,
                                const SecurityBlob& sd, int64_t& id) {
    Statement ins(m_db, "INSERT INTO keys(parent, name, fold, class, sd, modified) VALUES(?,?,?,?,?,?)");
    ins.Bind(1, parent).Bind(2, name).Bind(3, FoldName(name)).Bind(4, className).BindBlob(5, sd).Bind(6, FileTimeNow());
    if (ins.Step() != SQLITE_DONE) return DbError(true);
    // The AUTOINCREMENT rowid of the new row is the key's id.
    id = sqlite3_last_insert_rowid(m_db);
    // A new sub-key changes the parent's listing, so the parent's version and modified time move.
    // Hive roots have no parent row to touch.
    if (parent != 0) Touch(parent);
    return 0;
}

// The new version makes CurrentListing reload any cached listing of this key.
void RegistryStore::Touch(int64_t key) {
    Statement up(m_db, "UPDATE keys SET modified=?, version=version+1 WHERE id=?");
    up.Bind(1, FileTimeNow()).Bind(2, key);
    up.Step();
}

// 0, the parent value of a hive root, also stands for a missing key.
int64_t RegistryStore::ParentOf(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT parent FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step() == SQLITE_ROW ? q.Int(0) : 0;
}

std::string RegistryStore::NameOf(int64_t id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT name FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step() == SQLITE_ROW ? q.Text(0) : std::string();
}

LONG RegistryStore::DeleteKey(int64_t id) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(id)) return ERROR_KEY_DELETED;
        int64_t parent = ParentOf(id);
        if (parent == 0) return ERROR_ACCESS_DENIED;
        Statement children(m_db, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        children.Bind(1, id);
        if (children.Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        Statement dv(m_db, "DELETE FROM vals WHERE key=?");
        dv.Bind(1, id);
        Statement dk(m_db, "DELETE FROM keys WHERE id=?");
        dk.Bind(1, id);
        // Values go first, then the key row, both in the one transaction, so a failure leaves
        // neither deleted.
        if (dv.Step() != SQLITE_DONE || dk.Step() != SQLITE_DONE) return DbError(true);
        // The key's cached listings are dropped here. CurrentListing would in any case report the
        // deleted key before reading the cache.
        m_subKeys.erase(id);
        m_values.erase(id);
        Touch(parent);
        return 0;
    });
}

LONG RegistryStore::DeleteKeyTree(int64_t id) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(id)) return ERROR_KEY_DELETED;
        if (ParentOf(id) == 0) return ERROR_ACCESS_DENIED;
        // Child ids are read into a vector and the query is closed before recursing. The recursive
        // call runs this same SQL, and so the same cached statement, which would otherwise be
        // reset in the middle of this loop.
        std::vector<int64_t> children;
        {
            Statement q(m_db, "SELECT id FROM keys WHERE parent=?");
            q.Bind(1, id);
            while (q.Step() == SQLITE_ROW) children.push_back(q.Int(0));
        }
        // Each recursive call runs inside the outer transaction, since InTransaction nests, so a
        // failure anywhere below rolls back the whole tree. Example: for A with child B with child
        // C, the order is C, then B, then A.
        for (int64_t child : children) {
            LONG rc = DeleteKeyTree(child);
            if (rc != 0) return rc;
        }
        // By now the key has no sub-keys left, so DeleteKey's sub-key check passes.
        return DeleteKey(id);
    });
}

LONG RegistryStore::GetValue(int64_t key, const std::string& name, DWORD& type, std::vector<BYTE>& data) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
    q.Bind(1, key).Bind(2, FoldName(name));
    int rc = q.Step();
    if (rc == SQLITE_ROW) {
        type = static_cast<DWORD>(q.Int(0));
        data = q.Blob(1);
        return 0;
    }
    if (rc != SQLITE_DONE) return DbError(false);
    // With no row, the value is missing if the key still exists; otherwise the key was deleted.
    return KeyExists(key) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
}

LONG RegistryStore::SetValue(int64_t key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(key)) return ERROR_KEY_DELETED;
        std::string fold = FoldName(name);
        // The update is tried first, so a value set again keeps its seq and the spelling of its
        // name. Example: setting "Path" and then "PATH" updates one row, which still enumerates as
        // "Path" in its first place.
        Statement up(m_db, "UPDATE vals SET type=?, data=? WHERE key=? AND fold=?");
        up.Bind(1, static_cast<int64_t>(type)).BindBlob(2, data).Bind(3, key).Bind(4, fold);
        if (up.Step() != SQLITE_DONE) return DbError(true);
        // sqlite3_changes counts the rows of the UPDATE just run; 0 means there is no value of
        // that folded name yet.
        if (sqlite3_changes(m_db) == 0) {
            // seq is one past the key's highest, or 1 for its first value, so EnumValue lists
            // values in the order they were first set.
            Statement ins(m_db,
                          "INSERT INTO vals(key, name, fold, type, data, seq) "
                          "VALUES(?,?,?,?,?,(SELECT IFNULL(MAX(seq),0)+1 FROM vals WHERE key=?))");
            ins.Bind(1, key).Bind(2, name).Bind(3, fold).Bind(4, static_cast<int64_t>(type)).BindBlob(5, data).Bind(6, key);
            if (ins.Step() != SQLITE_DONE) return DbError(true);
        }
        Touch(key);
        return 0;
    });
}

LONG RegistryStore::DeleteValue(int64_t key, const std::string& name) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(key)) return ERROR_KEY_DELETED;
        Statement del(m_db, "DELETE FROM vals WHERE key=? AND fold=?");
        del.Bind(1, key).Bind(2, FoldName(name));
        if (del.Step() != SQLITE_DONE) return DbError(true);
        if (sqlite3_changes(m_db) == 0) return ERROR_FILE_NOT_FOUND;
        Touch(key);
        return 0;
    });
}

// Name lengths are counted in UTF-16 units by converting each UTF-8 name. Example: a name made of
// the single character é counts 1, not its 2 UTF-8 bytes.
LONG RegistryStore::QueryInfo(int64_t key, KeyInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    info = KeyInfo();
    {
        Statement q(m_db, "SELECT class, modified, sd FROM keys WHERE id=?");
        q.Bind(1, key);
        if (q.Step() != SQLITE_ROW) return ERROR_KEY_DELETED;
        info.className = q.Text(0);
        info.modified = q.Int(1);
        // A key with no stored descriptor reads as length 0.
        info.securityLen = static_cast<DWORD>(q.Blob(2).size());
        // maxClassLen covers the key's own class as well as the classes of its sub-keys.
        info.maxClassLen = static_cast<DWORD>(Utf8ToUtf16(info.className).size());
    }
    {
        Statement q(m_db, "SELECT name, class FROM keys WHERE parent=?");
        q.Bind(1, key);
        while (q.Step() == SQLITE_ROW) {
            ++info.subKeys;
            info.maxSubKeyLen = std::max(info.maxSubKeyLen, static_cast<DWORD>(Utf8ToUtf16(q.Text(0)).size()));
            info.maxClassLen = std::max(info.maxClassLen, static_cast<DWORD>(Utf8ToUtf16(q.Text(1)).size()));
        }
    }
    {
        // length() of a blob is its byte count, so string values count their UTF-16LE bytes.
        Statement q(m_db, "SELECT name, length(data) FROM vals WHERE key=?");
        q.Bind(1, key);
        while (q.Step() == SQLITE_ROW) {
            ++info.values;
            info.maxValueNameLen = std::max(info.maxValueNameLen, static_cast<DWORD>(Utf8ToUtf16(q.Text(0)).size()));
            info.maxValueLen = std::max(info.maxValueLen, static_cast<DWORD>(q.Int(1)));
        }
    }
    return 0;
}

// Enumerating by index would cost a scan per index; the whole list is read
// once and kept while the key's version stays the same.
template <typename Load>
LONG RegistryStore::CurrentListing(std::map<int64_t, Listing>& cache, int64_t key, DWORD index, Load load,
                                   const ListItem*& item) {
    // Checked first, so a deleted key fails before any stale cache entry is used.
    int64_t version = VersionOf(key);
    if (version < 0) return ERROR_KEY_DELETED;
    // Once more than kMaxListings keys are cached, the whole cache is dropped rather than one
    // entry evicted.
    if (cache.size() > kMaxListings) cache.clear();
    Listing& list = cache[key];
    // Example: EnumKey at index 0 with version 5 loads the list, and index 1 reuses it. A SetValue
    // on the key moves the version to 6, so the next call loads again, because values and sub-keys
    // share one version.
    if (!list.valid || list.version != version) {
        list = Listing();
        // A failed load leaves no entry behind, so the next call loads again.
        if (!load(list.items)) {
            cache.erase(key);
            return DbError(false);
        }
        list.version = version;
        list.valid = true;
    }
    if (index >= list.items.size()) return ERROR_NO_MORE_ITEMS;
    // The pointer is into the cache and is valid only until the cache next changes. The callers
    // copy the item out while they still hold the mutex.
    item = &list.items[index];
    return 0;
}

LONG RegistryStore::EnumKey(int64_t key, DWORD index, std::string& name, std::string& className, int64_t& modified) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const ListItem* item = nullptr;
    LONG rc = CurrentListing(m_subKeys, key, index, [&](std::vector<ListItem>& items) {
        // ORDER BY fold gives the upper-case name order. The item's text carries the class and its
        // number carries the modified time.
        Statement q(m_db, "SELECT name, class, modified FROM keys WHERE parent=? ORDER BY fold");
        q.Bind(1, key);
        int step;
        while ((step = q.Step()) == SQLITE_ROW) items.push_back(ListItem{q.Text(0), q.Text(1), q.Int(2), {}});
        return step == SQLITE_DONE;
    }, item);
    if (rc != 0) return rc;
    name = item->name;
    className = item->text;
    modified = item->number;
    return 0;
}

LONG RegistryStore::EnumValue(int64_t key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const ListItem* item = nullptr;
    LONG rc = CurrentListing(m_values, key, index, [&](std::vector<ListItem>& items) {
        // ORDER BY seq gives the order in which values were first set. The item's number carries
        // the type and its data carries the value bytes.
        Statement q(m_db, "SELECT name, type, data FROM vals WHERE key=? ORDER BY seq");
        q.Bind(1, key);
        int step;
        while ((step = q.Step()) == SQLITE_ROW) items.push_back(ListItem{q.Text(0), {}, q.Int(1), q.Blob(2)});
        return step == SQLITE_DONE;
    }, item);
    if (rc != 0) return rc;
    name = item->name;
    type = static_cast<DWORD>(item->number);
    data = item->data;
    return 0;
}

LONG RegistryStore::GetSecurity(int64_t key, SecurityBlob& sd) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT sd FROM keys WHERE id=?");
    q.Bind(1, key);
    if (q.Step() != SQLITE_ROW) return ERROR_KEY_DELETED;
    sd = q.Blob(0);
    return 0;
}

// A missing key changes no row, which is reported as ERROR_KEY_DELETED. The version is not bumped,
// as no listing holds security data.
LONG RegistryStore::SetSecurity(int64_t key, const SecurityBlob& sd) {
    return InTransaction([&]() -> LONG {
        Statement up(m_db, "UPDATE keys SET sd=? WHERE id=?");
        up.BindBlob(1, sd).Bind(2, key);
        if (up.Step() != SQLITE_DONE) return DbError(true);
        return sqlite3_changes(m_db) == 0 ? ERROR_KEY_DELETED : 0;
    });
}

}  // namespace winshim::detail
