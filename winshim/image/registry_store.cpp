/*
 * Keeps each image's registry in one SQLite database per image directory: keys form a tree through
 * parent ids, and values hang off their key by folded name. Open shares one store per normalized
 * directory until ForgetAll. Writers run inside InTransaction, which goes through Begin, then
 * Commit or Rollback, while Changing describes the first write for BeforeImageChange. Two words in
 * a page mapped for the run tell other processes about writes: the first is odd while a write is
 * open, and the second moves whenever keys are created or deleted. CacheCurrent compares these
 * words with its stamps to decide which cached lookups, roots, paths and listings may be reused.
 * Public calls lock the recursive m_mutex so that they can call each other.
 */
#include "registry_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <map>

#include "fault_injection.h"
#include "registry_internal.h"
#include "shared_page.h"
#include "sql_statement.h"
#include "text.h"
#include "winshim/errors.h"

namespace winshim::detail {

namespace {

// fold is FoldName of name, so UNIQUE(parent, fold) stops two children of one parent from sharing
// a folded spelling. seq numbers a key's values in the order they were first set, and EnumValue
// lists them in that order.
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

// Held across all of Open, so two threads opening one directory at the same time get the same
// store.
std::mutex g_storesMutex;

// Stores stay open until the layer is reset: opening one costs far more than any call.
std::map<std::string, std::shared_ptr<RegistryStore>> g_stores;

// Any database failure is reported as the registry being unreadable or
// unwritable, as Windows reports a damaged hive.
LONG DbError(bool writing) { return writing ? ERROR_CANTWRITE : ERROR_CANTREAD; }

}  // namespace

// Worked example: at the Unix epoch the tick count is 0 and the result is 116444736000000000, and
// each further second adds 10,000,000.
int64_t FileTimeNow() {
    using namespace std::chrono;
    // 100 ns ticks between 1601-01-01 and 1970-01-01.
    const int64_t kEpochDelta = 116444736000000000LL;
    int64_t ticks = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return ticks + kEpochDelta;
}

std::shared_ptr<RegistryStore> RegistryStore::Open(const std::string& imageDir, std::string& error) {
    // Normalizing makes "img", "./img" and "img/x/.." one entry, so they share one connection and
    // one counter page.
    std::string key = std::filesystem::absolute(imageDir).lexically_normal().string();
    std::lock_guard<std::mutex> lock(g_storesMutex);
    // operator[] leaves an empty pointer for a new directory. It stays empty if the open fails,
    // and the next Open treats it as absent and tries again.
    if (auto existing = g_stores[key]) return existing;

    std::error_code ec;
    // The error is ignored because a directory that cannot be made shows up as the open failing
    // just below.
    std::filesystem::create_directories(key, ec);
    sqlite3* db = nullptr;
    std::string path = key + "/registry.db";
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that carries the message, and a null handle
        // means nothing could be allocated. Closing a null handle does nothing.
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    char* msg = nullptr;
    // The schema only creates missing tables, so reopening an existing image keeps its keys and
    // values.
    if (PrepareSharedDatabase(db) != SQLITE_OK || sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = "cannot prepare " + path + ": " + (msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        sqlite3_close(db);
        return nullptr;
    }
    std::shared_ptr<RegistryStore> store(new RegistryStore(key, db));
    // Without the counter nothing is cached: every read goes to the database.
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the counter is shared between processes");
    // Word 0 is the write counter and word 1 is the generation of the key set. A null page turns
    // every cache check in CacheCurrent into false.
    store->m_changes = static_cast<std::atomic<uint64_t>*>(MapRunPage(key, "registry.changes"));
    g_stores[key] = store;
    return store;
}

void RegistryStore::ForgetAll() {
    std::lock_guard<std::mutex> lock(g_storesMutex);
    g_stores.clear();
}

RegistryStore::RegistryStore(const std::string& dir, sqlite3* db) : m_dir(dir), m_db(db) {}

RegistryStore::~RegistryStore() {
    FinalizeStatements(m_db);
    sqlite3_close(m_db);
    UnmapRunPage(m_changes);
}

// The counter is marked odd only after the lock is held, so a failed BEGIN leaves it untouched and
// leaves m_writingStamp at 0.
LONG RegistryStore::Begin() {
    // IMMEDIATE takes the write lock at once, so that two processes never
    // both read and then fail to upgrade.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return DbError(true);
    CounterWriting();
    return 0;
}

// The description is taken and cleared first, so neither a veto nor a failed commit carries it
// into the next transaction.
LONG RegistryStore::Commit() {
    // The transaction's writes reach the image at the commit: that is the change.
    const bool changed = m_changed;
    const std::string change = std::move(m_change);
    m_changed = false;
    m_change.clear();
    // A nonzero answer from BeforeImageChange vetoes the write: everything is rolled back and
    // ERROR_CANTWRITE is returned.
    if (changed && BeforeImageChange("registry", change) != 0) {
        Rollback();
        return DbError(true);
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        Rollback();
        return DbError(true);
    }
    // The counter goes even only after the data is committed, so no reader caches what it read
    // during the write.
    CounterWritten();
    return 0;
}

LONG RegistryStore::Flush() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return FlushDatabase(m_db) == SQLITE_OK ? 0 : DbError(true);
}

// Also ends this writer's odd phase of the counter, so readers can cache again once no other
// writer is open.
void RegistryStore::Rollback() {
    m_changed = false;
    m_change.clear();
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    CounterWritten();
}

// Sets m_changed for every write, but builds the text only for the first write of a transaction
// and only while numbering is on.
void RegistryStore::Changing(const char* what, int64_t key, const std::string& value) {
    m_changed = true;
    // Described only for the test hook's list, and by the transaction's first write.
    if (!m_change.empty() || !NumberingImageChanges()) return;
    std::string path;
    // The walk climbs parents up to the hive. The 512-step limit ends it even if the parent chain
    // loops. Example: value "Path" under HKEY_LOCAL_MACHINE\Software\App gives "set value
    // HKEY_LOCAL_MACHINE\Software\App : Path".
    for (int64_t id = key, depth = 0; id != 0 && depth < 512; id = ParentOf(id), ++depth)
        path = NameOf(id) + (path.empty() ? "" : "\\" + path);
    m_change = std::string(what) + " " + path + (value.empty() ? "" : " : " + value);
}

// Makes word 0 odd and larger than before, even if another writer already has it odd. Example: 4
// becomes 5, and 5 becomes 7. The stamp is remembered so CounterWritten can end only this writer's
// phase.
void RegistryStore::CounterWriting() {
    if (!m_changes) return;
    uint64_t now = m_changes[0].load();
    uint64_t odd = 0;
    do {
        odd = (now + 1) | 1;
    } while (!m_changes[0].compare_exchange_weak(now, odd));
    m_writingStamp = odd;
}

// Moves the counter from this writer's odd stamp to the next even value. If another writer moved
// it on meanwhile (say 5 to 7), the compare fails and the counter stays odd until that writer
// ends. m_writingStamp at 0 means no write began.
void RegistryStore::CounterWritten() {
    if (!m_changes || m_writingStamp == 0) return;
    // A writer that began since has moved the counter on and will end it.
    uint64_t expected = m_writingStamp;
    m_changes[0].compare_exchange_strong(expected, m_writingStamp + 1);
    m_writingStamp = 0;
    m_keysChanging = false;
}

// Bumps the key generation at most once per transaction. CounterWritten clears the flag.
void RegistryStore::KeysChanging() {
    if (!m_changes || m_keysChanging) return;
    // Before the commit, while the first word is odd: nobody can take the
    // new value as the mark of keys read before the commit.
    m_changes[1].fetch_add(1);
    m_keysChanging = true;
}

// No caching without the counter page, while m_depth is above zero, or while any process is
// writing (odd counter).
bool RegistryStore::CacheCurrent() {
    if (!m_changes || m_depth > 0) return false;
    const uint64_t now = m_changes[0].load();
    if (now & 1) return false;
    // The counter moved, so another write was committed. If the key set also changed, every cached
    // key, root and path goes. Otherwise the keys and their child ids still hold, and only values
    // and key info are dropped.
    if (now != m_stamp) {
        const uint64_t keys = m_changes[1].load();
        if (keys != m_keysStamp) {
            ForgetCachedKeys();
            std::fill(std::begin(m_roots), std::end(m_roots), 0);
            m_keyPaths.clear();
            m_keysStamp = keys;
        } else {
            for (auto& entry : m_cache) {
                entry.second.values.clear();
                entry.second.hasInfo = false;
            }
        }
        m_stamp = now;
    }
    return true;
}

// When the map is full and id is new, the whole cache is dropped instead of evicting one entry,
// which also clears m_lastCached.
RegistryStore::CachedKey& RegistryStore::Cached(int64_t id) {
    // Calls on one key follow each other: the last one is at hand. Entries
    // stay where they are until the cache is emptied.
    if (m_lastCached && m_lastCachedId == id) return *m_lastCached;
    if (m_cache.size() >= kMaxCachedKeys && m_cache.find(id) == m_cache.end()) ForgetCachedKeys();
    m_lastCached = &m_cache[id];
    m_lastCachedId = id;
    return *m_lastCached;
}

void RegistryStore::ForgetCachedKeys() {
    m_cache.clear();
    m_lastCached = nullptr;
}

// Stamp 1 is never a value m_stamp takes, because it is odd, so a stamp handed out while caching
// is off never lets RememberRoot store anything.
bool RegistryStore::CachedRoot(int root, int64_t& id, uint64_t& stamp) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    stamp = 1;
    if (!CacheCurrent()) return false;
    stamp = m_stamp;
    if (root < 0 || root >= kRoots || m_roots[root] == 0) return false;
    id = m_roots[root];
    return true;
}

// stamp is the one CachedRoot returned before the caller resolved the root.
void RegistryStore::RememberRoot(int root, int64_t id, uint64_t stamp) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only while nothing changed since the look-up that preceded the resolution.
    if (root >= 0 && root < kRoots && CacheCurrent() && m_stamp == stamp) m_roots[root] = id;
}

// Returns 0 on failure. The cached or plain lookup comes first, so an existing hive costs no
// transaction.
int64_t RegistryStore::HiveRoot(const std::string& hive) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string fold = FoldName(hive);
    int64_t id = 0;
    // Hive roots are the children of 0.
    if (FindChild(0, fold, CacheCurrent(), id) == 0 && id != 0) return id;
    // The transaction looks again because another process may have created the hive since the
    // first lookup. Only then is the root created, with the hive's default descriptor.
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
    return Exists(id, CacheCurrent());
}

// exists is -1 while unknown, then 1 or 0.
bool RegistryStore::Exists(int64_t id, bool cached) {
    if (cached) {
        CachedKey& key = Cached(id);
        if (key.exists >= 0) return key.exists == 1;
    }
    Statement q(m_db, "SELECT 1 FROM keys WHERE id=?");
    q.Bind(1, id);
    const int rc = q.Step();
    // A failed read is not remembered.
    if (cached && (rc == SQLITE_ROW || rc == SQLITE_DONE)) Cached(id).exists = rc == SQLITE_ROW ? 1 : 0;
    return rc == SQLITE_ROW;
}

// A miss is cached too, as id 0, so repeated lookups of an absent name skip the database. Creating
// the key bumps the key generation, and CacheCurrent then drops that entry.
LONG RegistryStore::FindChild(int64_t parent, const std::string& fold, bool cached, int64_t& id) {
    if (cached) {
        const auto& children = Cached(parent).children;
        auto found = children.find(fold);
        if (found != children.end()) {
            id = found->second;
            return 0;
        }
    }
    Statement step(m_db, "SELECT id FROM keys WHERE parent=? AND fold=?");
    step.Bind(1, parent).Bind(2, fold);
    const int rc = step.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return DbError(false);
    id = rc == SQLITE_ROW ? step.Int(0) : 0;
    if (cached) Cached(parent).children.emplace(fold, id);
    return 0;
}

// An empty path only checks that start still exists. When a name is missing, ERROR_KEY_DELETED is
// returned only if start itself is gone at the first step. Anything else gives
// ERROR_FILE_NOT_FOUND.
LONG RegistryStore::FindKey(int64_t start, const std::vector<std::string>& path, int64_t& id) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool cached = CacheCurrent();
    if (path.empty() && !Exists(start, cached)) return ERROR_KEY_DELETED;
    int64_t current = start;
    for (const std::string& name : path) {
        int64_t next = 0;
        LONG rc = FindChild(current, FoldName(name), cached, next);
        if (rc != 0) return rc;
        if (next == 0) return current == start && !Exists(start, cached) ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
        current = next;
    }
    id = current;
    return 0;
}

// The cache key is the raw bytes of from, then codePage, then the path text, with a null path
// treated as empty. m_pathText is left built for FindKeyPathUncached, which must follow with the
// same arguments.
bool RegistryStore::CachedKeyPath(int64_t from, const char* path, UINT codePage, int64_t& id, bool& cacheable) {
    cacheable = CacheCurrent();
    if (!cacheable) return false;
    // The text as given: spellings that differ in case are entries of their
    // own, which costs less than folding each time.
    const size_t length = path ? std::strlen(path) : 0;
    m_pathText.resize(sizeof from + sizeof codePage + length);
    char* text = m_pathText.data();
    std::memcpy(text, &from, sizeof from);
    std::memcpy(text + sizeof from, &codePage, sizeof codePage);
    if (length) std::memcpy(text + sizeof from + sizeof codePage, path, length);
    auto found = m_keyPaths.find(m_pathText);
    if (found == m_keyPaths.end()) return false;
    id = found->second;
    return true;
}

// m_stamp is taken before the lookup, and the result is stored only if no write was committed
// meanwhile. At the size limit the whole path map is emptied.
LONG RegistryStore::FindKeyPathUncached(int64_t start, const char* path, UINT codePage, bool cacheable,
                                        int64_t& id) {
    const uint64_t stamp = m_stamp;
    std::vector<std::string> names;
    LONG rc = SplitAnsiKeyPath(path, codePage, names);
    if (rc == 0) rc = FindKey(start, names, id);
    // Only what was found while nothing changed since the look-up.
    if (rc == 0 && cacheable && CacheCurrent() && m_stamp == stamp) {
        if (m_keyPaths.size() >= kMaxCachedKeys) m_keyPaths.clear();
        m_keyPaths.emplace(m_pathText, id);
    }
    return rc;
}

// -1 means the key is gone. CurrentListing turns that into ERROR_KEY_DELETED.
int64_t RegistryStore::VersionOf(int64_t id) {
    Statement q(m_db, "SELECT version FROM keys WHERE id=?");
    q.Bind(1, id);
    return q.Step() == SQLITE_ROW ? q.Int(0) : -1;
}

// There is no existence check here: a child whose folded name is taken breaks UNIQUE(parent,
// fold), the insert fails, and ERROR_CANTWRITE is returned. Touching the parent bumps its version,
// so its cached sub-key listing is reloaded.
LONG RegistryStore::CreateChild(int64_t parent, const std::string& name, const std::string& className,
                                const SecurityBlob& sd, int64_t& id) {
    Changing("create key", parent, name);
    Statement ins(m_db, "INSERT INTO keys(parent, name, fold, class, sd, modified) VALUES(?,?,?,?,?,?)");
    ins.Bind(1, parent).Bind(2, name).Bind(3, FoldName(name)).Bind(4, className).BindBlob(5, sd).Bind(6, FileTimeNow());
    KeysChanging();
    if (ins.Step() != SQLITE_DONE) return DbError(true);
    id = sqlite3_last_insert_rowid(m_db);
    if (parent != 0) Touch(parent);
    return 0;
}

// A failed update is ignored, and the write it follows still stands.
void RegistryStore::Touch(int64_t key) {
    Statement up(m_db, "UPDATE keys SET modified=?, version=version+1 WHERE id=?");
    up.Bind(1, FileTimeNow()).Bind(2, key);
    up.Step();
}

// Returns 0 both for a hive root and for a missing key, so callers check existence first.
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

// Hive roots (parent 0) and keys that still have sub-keys are refused with ERROR_ACCESS_DENIED.
// Values go before the key, and the listings cached for the deleted id are dropped.
LONG RegistryStore::DeleteKey(int64_t id) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(id)) return ERROR_KEY_DELETED;
        int64_t parent = ParentOf(id);
        if (parent == 0) return ERROR_ACCESS_DENIED;
        Statement children(m_db, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
        children.Bind(1, id);
        if (children.Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
        Changing("delete key", id, "");
        KeysChanging();
        Statement dv(m_db, "DELETE FROM vals WHERE key=?");
        dv.Bind(1, id);
        Statement dk(m_db, "DELETE FROM keys WHERE id=?");
        dk.Bind(1, id);
        if (dv.Step() != SQLITE_DONE || dk.Step() != SQLITE_DONE) return DbError(true);
        m_subKeys.erase(id);
        m_values.erase(id);
        Touch(parent);
        return 0;
    });
}

// Child ids are gathered and the query is finished before any child is deleted. Children go first,
// depth first, so the final DeleteKey finds no sub-keys. The first failure is returned as it is.
LONG RegistryStore::DeleteKeyTree(int64_t id) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(id)) return ERROR_KEY_DELETED;
        if (ParentOf(id) == 0) return ERROR_ACCESS_DENIED;
        std::vector<int64_t> children;
        {
            Statement q(m_db, "SELECT id FROM keys WHERE parent=?");
            q.Bind(1, id);
            while (q.Step() == SQLITE_ROW) children.push_back(q.Int(0));
        }
        for (int64_t child : children) {
            LONG rc = DeleteKeyTree(child);
            if (rc != 0) return rc;
        }
        return DeleteKey(id);
    });
}

// A database failure returns DbError and caches nothing. Otherwise 0 is returned even for a
// missing value, whose code sits in value->rc as ERROR_FILE_NOT_FOUND or ERROR_KEY_DELETED. That
// code is cached like a hit. Without caching, value points at the caller's loaded.
LONG RegistryStore::LookUpValue(int64_t key, std::string_view name, UINT codePage, CachedValue& loaded,
                                const CachedValue*& value) {
    const bool cached = CacheCurrent();
    FoldAnsiNameInto(name, codePage, m_valueFold);
    if (cached) {
        const auto& values = Cached(key).values;
        auto found = values.find(m_valueFold);
        if (found != values.end()) {
            value = &found->second;
            return 0;
        }
    }
    {
        Statement q(m_db, "SELECT type, data FROM vals WHERE key=? AND fold=?");
        q.Bind(1, key).Bind(2, m_valueFold);
        int rc = q.Step();
        if (rc == SQLITE_ROW) {
            loaded.type = static_cast<DWORD>(q.Int(0));
            loaded.data = q.Blob(1);
        } else if (rc == SQLITE_DONE) {
            loaded.rc = Exists(key, cached) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        } else {
            return DbError(false);
        }
    }
    value = &loaded;
    if (cached) value = &Cached(key).values.emplace(m_valueFold, std::move(loaded)).first->second;
    return 0;
}

// The update comes first and an insert follows only when no row changed. Replacing a value keeps
// its seq, and a new one takes the key's highest seq plus one. Example: seqs 1 and 2, delete 2,
// add one, and it gets 3.
LONG RegistryStore::SetValue(int64_t key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(key)) return ERROR_KEY_DELETED;
        Changing("set value", key, name.empty() ? "(default)" : name);
        std::string fold = FoldName(name);
        Statement up(m_db, "UPDATE vals SET type=?, data=? WHERE key=? AND fold=?");
        up.Bind(1, static_cast<int64_t>(type)).BindBlob(2, data).Bind(3, key).Bind(4, fold);
        if (up.Step() != SQLITE_DONE) return DbError(true);
        if (sqlite3_changes(m_db) == 0) {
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

// Changing comes only after a row was really deleted, so deleting an absent value is not treated
// as a change and triggers no BeforeImageChange.
LONG RegistryStore::DeleteValue(int64_t key, const std::string& name) {
    return InTransaction([&]() -> LONG {
        if (!KeyExists(key)) return ERROR_KEY_DELETED;
        Statement del(m_db, "DELETE FROM vals WHERE key=? AND fold=?");
        del.Bind(1, key).Bind(2, FoldName(name));
        if (del.Step() != SQLITE_DONE) return DbError(true);
        if (sqlite3_changes(m_db) == 0) return ERROR_FILE_NOT_FOUND;
        Changing("delete value", key, name.empty() ? "(default)" : name);
        Touch(key);
        return 0;
    });
}

// The result code is cached with the info, so a deleted key keeps answering ERROR_KEY_DELETED.
// Only database failures are left uncached.
LONG RegistryStore::QueryInfo(int64_t key, KeyInfo& info) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const bool cached = CacheCurrent();
    if (cached) {
        const CachedKey& known = Cached(key);
        if (known.hasInfo) {
            info = known.info;
            return known.infoRc;
        }
    }
    const LONG rc = QueryInfoUncached(key, info);
    if (cached && rc != DbError(false)) {
        CachedKey& known = Cached(key);
        known.hasInfo = true;
        known.infoRc = rc;
        known.info = info;
    }
    return rc;
}

// Name and class lengths count UTF-16 units of the stored UTF-8, so "Ä" counts 1, not 2.
// maxClassLen covers the key's own class as well as its children's. maxValueLen is in bytes.
LONG RegistryStore::QueryInfoUncached(int64_t key, KeyInfo& info) {
    info = KeyInfo();
    {
        Statement q(m_db, "SELECT class, modified, sd FROM keys WHERE id=?");
        q.Bind(1, key);
        if (q.Step() != SQLITE_ROW) return ERROR_KEY_DELETED;
        info.className = q.Text(0);
        info.modified = q.Int(1);
        info.securityLen = static_cast<DWORD>(q.Blob(2).size());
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
LONG RegistryStore::CurrentListing(std::unordered_map<int64_t, Listing>& cache, int64_t key, DWORD index, Load load,
                                   const ListItem*& item) {
    // The fast path needs caching on and a list stamped with the current counter. Otherwise the
    // key's version decides: an unchanged version reuses the list, and only a change reloads it.
    // When caching is off the list is stamped 1, so it never takes the fast path.
    const bool current = CacheCurrent();
    auto known = cache.find(key);
    if (current && known != cache.end() && known->second.valid && known->second.stamp == m_stamp) {
        if (index >= known->second.items.size()) return ERROR_NO_MORE_ITEMS;
        item = &known->second.items[index];
        return 0;
    }
    int64_t version = VersionOf(key);
    if (version < 0) return ERROR_KEY_DELETED;
    // Past kMaxListings every listing of this kind is dropped at once. A failed load also erases
    // the half-made entry, so it is never taken for valid.
    if (cache.size() > kMaxListings) cache.clear();
    Listing& list = cache[key];
    list.stamp = current ? m_stamp : 1;
    if (!list.valid || list.version != version) {
        list = Listing();
        if (!load(list.items)) {
            cache.erase(key);
            return DbError(false);
        }
        list.version = version;
        list.valid = true;
        list.stamp = current ? m_stamp : 1;
    }
    if (index >= list.items.size()) return ERROR_NO_MORE_ITEMS;
    item = &list.items[index];
    return 0;
}

// Sub-keys come in folded-name order. The item lives in the cache, so it is copied out while
// m_mutex is still held.
LONG RegistryStore::EnumKey(int64_t key, DWORD index, std::string& name, std::string& className, int64_t& modified) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const ListItem* item = nullptr;
    LONG rc = CurrentListing(m_subKeys, key, index, [&](std::vector<ListItem>& items) {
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

// Values come in seq order, the order in which they were first set. type is stored in the item's
// number field.
LONG RegistryStore::EnumValue(int64_t key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const ListItem* item = nullptr;
    LONG rc = CurrentListing(m_values, key, index, [&](std::vector<ListItem>& items) {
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

// Always read from the database, because descriptors are never cached.
LONG RegistryStore::GetSecurity(int64_t key, SecurityBlob& sd) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement q(m_db, "SELECT sd FROM keys WHERE id=?");
    q.Bind(1, key);
    if (q.Step() != SQLITE_ROW) return ERROR_KEY_DELETED;
    sd = q.Blob(0);
    return 0;
}

// A missing key changes no row and yields ERROR_KEY_DELETED. The key is not touched, so its
// modified time and version stay as they were.
LONG RegistryStore::SetSecurity(int64_t key, const SecurityBlob& sd) {
    return InTransaction([&]() -> LONG {
        Changing("set security", key, "");
        Statement up(m_db, "UPDATE keys SET sd=? WHERE id=?");
        up.BindBlob(1, sd).Bind(2, key);
        if (up.Step() != SQLITE_DONE) return DbError(true);
        return sqlite3_changes(m_db) == 0 ? ERROR_KEY_DELETED : 0;
    });
}

}  // namespace winshim::detail
