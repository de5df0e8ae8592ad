/*
 * Statement wraps a prepared statement taken from a per-connection cache, so each SQL text is
 * prepared once per connection and reused. Its destructor resets the statement and clears its
 * bindings, leaving the cached statement ready for the next use. FinalizeStatements finalizes a
 * connection's statements and drops its cache, since sqlite3_close fails while statements stay
 * unfinalized. PrepareSharedDatabase and FlushDatabase set up and checkpoint a database shared by
 * several processes.
 */
#include "sql_statement.h"

#include <map>
#include <mutex>

namespace winshim::detail {

namespace {

// Prepared statements per connection; each connection's map is used under
// that connection's lock only.
std::map<sqlite3*, std::map<const char*, sqlite3_stmt*>>& AllStatementCaches() {
    // Never deleted, so it stays usable while other static objects are being destroyed.
    static auto* caches = new std::map<sqlite3*, std::map<const char*, sqlite3_stmt*>>;
    return *caches;
}
std::mutex g_cachesMutex;

std::map<const char*, sqlite3_stmt*>& StatementCache(sqlite3* db) {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    // The mutex guards only the outer map. The returned reference stays valid when other
    // connections are added, because std::map keeps its nodes in place.
    return AllStatementCaches()[db];
}

// The key is the pointer, not the text, so equal SQL at two addresses is prepared twice.
sqlite3_stmt* Cached(sqlite3* db, const char* sql) {
    auto& cache = StatementCache(db);
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    // On failure nothing is cached, so the next call prepares it again.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) return nullptr;
    cache[sql] = stmt;
    return stmt;
}

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : m_stmt(Cached(db, sql)) {}

Statement::~Statement() {
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

Statement& Statement::Bind(int i, int64_t v) {
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

Statement& Statement::Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may die before the step.
    sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBlob(int i, const std::vector<BYTE>& v) {
    static const BYTE empty = 0;
    // A null pointer would bind SQL NULL; the static byte with length 0 binds an empty blob
    // instead.
    sqlite3_bind_blob(m_stmt, i, v.empty() ? &empty : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

std::string Statement::Text(int col) {
    const unsigned char* t = sqlite3_column_text(m_stmt, col);
    // Taking the length from sqlite3_column_bytes keeps embedded zero bytes. A NULL column gives
    // an empty string.
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(m_stmt, col)))
             : std::string();
}

std::vector<BYTE> Statement::Blob(int col) {
    const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, col));
    int n = sqlite3_column_bytes(m_stmt, col);
    return b ? std::vector<BYTE>(b, b + n) : std::vector<BYTE>();
}

void FinalizeStatements(sqlite3* db) {
    std::lock_guard<std::mutex> lock(g_cachesMutex);
    auto it = AllStatementCaches().find(db);
    if (it == AllStatementCaches().end()) return;
    for (auto& entry : it->second) sqlite3_finalize(entry.second);
    AllStatementCaches().erase(it);
}

int PrepareSharedDatabase(sqlite3* db) {
    // Other processes may hold the write lock for a moment.
    sqlite3_busy_timeout(db, 30000);
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    // Closing then leaves the WAL uncheckpointed, and FlushDatabase checkpoints it on demand.
    return sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

int FlushDatabase(sqlite3* db) {
    // PASSIVE copies what it can without waiting on readers or writers, so some frames may stay in
    // the WAL.
    return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace winshim::detail
