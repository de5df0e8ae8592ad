// Prepared SQLite statements of the layer's databases (the registry and the
// file store in registry.db): each statement text is prepared once per
// connection and kept until the connection closes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "winshim/types.h"

namespace winshim::detail {

// A prepared statement taken from its connection's cache and reset when it
// goes out of scope. The text must be a literal: the cache keys on its
// address. Used under the lock that guards the connection; a text is not
// used twice at once.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& Bind(int i, int64_t v);
    Statement& Bind(int i, const std::string& v);
    // An empty blob is still a blob, not NULL.
    Statement& BindBlob(int i, const std::vector<BYTE>& v);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    // True for a row.
    bool Row() { return Step() == SQLITE_ROW; }
    // True when the statement ran (a row or done).
    bool Run() {
        const int rc = Step();
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    bool IsNull(int col) { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
    std::string Text(int col);
    std::vector<BYTE> Blob(int col);

private:
    sqlite3_stmt* m_stmt;
};

// Finalizes the cached statements of a connection; call before closing it.
void FinalizeStatements(sqlite3* db);

// Sets up a connection to one of the layer's databases (the registry, the
// file store, the window station): several processes share it (WAL), and
// its writes reach the disk lazily, as Windows writes a hive back some time
// after it changed: a commit waits for no flush, and the last connection of
// a process leaves the log to the next checkpoint (SQLite's own, once the
// log has grown, or FlushDatabase) rather than bringing it to the disk on
// its way out. The database stays whole whatever a power loss takes.
// SQLITE_OK or the error.
int PrepareSharedDatabase(sqlite3* db);
// Brings what the connection's database has committed to the disk (a
// checkpoint of its log); SQLITE_OK or the error.
int FlushDatabase(sqlite3* db);

}  // namespace winshim::detail
