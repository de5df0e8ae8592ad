/*
 * Makes the image's registry store refuse every change. It adds to registry.db, in one
 * transaction, a BEFORE trigger for each insert, update and delete on the keys and vals tables,
 * which aborts with SQLite's full-disk message. The destructor drops the same six triggers, but
 * only when adding them succeeded. Any process that opens the store in the meantime meets them.
 */
#include "FailingRegistry.h"

#include <sqlite3.h>

#include <cstdlib>

namespace testsupport {

namespace {

// A trigger on each change of each table of the store, which aborts the
// change as SQLite aborts one that meets a full disk.
const char* const kTables[] = {"keys", "vals"};
const char* const kChanges[] = {"INSERT", "UPDATE", "DELETE"};

// For example "testsupport_failing_keys_INSERT"; the destructor rebuilds the same names to drop
// them.
std::string TriggerName(const char* table, const char* change) {
    return std::string("testsupport_failing_") + table + "_" + change;
}

bool Execute(const std::string& store, const std::string& statements) {
    sqlite3* db = nullptr;
    // The store is opened read-write without create, so a missing store fails instead of being
    // made empty.
    bool ok = sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        // Waits up to 10 s for locks that the image's other processes hold.
        sqlite3_busy_timeout(db, 10000);
        ok = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

}  // namespace

FailingRegistryWrites::FailingRegistryWrites(const std::string& imageRoot) {
    std::string root = imageRoot;
    if (root.empty()) {
        const char* current = std::getenv("WINSHIM_ROOT");
        if (!current || !*current) return;
        root = current;
    }
    store_ = root + "/registry.db";
    std::string statements = "BEGIN;";
    for (const char* table : kTables)
        for (const char* change : kChanges)
            statements += "CREATE TRIGGER IF NOT EXISTS " + TriggerName(table, change) + " BEFORE " + change +
                          " ON " + table + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
    statements += "COMMIT;";
    active_ = Execute(store_, statements);
}

FailingRegistryWrites::~FailingRegistryWrites() {
    if (!active_) return;
    std::string statements = "BEGIN;";
    for (const char* table : kTables)
        for (const char* change : kChanges) statements += "DROP TRIGGER IF EXISTS " + TriggerName(table, change) + ";";
    statements += "COMMIT;";
    Execute(store_, statements);
}

}  // namespace testsupport
