// The registry of one machine image, kept in SQLite (registry.db, WAL mode)
// so that several processes share it and no write is lost on a crash. Every
// changing operation is one transaction.
//
// Names are stored as UTF-8, with an upper-case fold for look-ups; string
// values are stored as UTF-16LE bytes, as Windows keeps them, and converted
// at the ANSI functions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "security_internal.h"
#include "winshim/types.h"

struct sqlite3;

namespace winshim::detail {

struct KeyInfo {
    std::string className;
    DWORD subKeys = 0;
    DWORD maxSubKeyLen = 0;  // UTF-16 units, no terminator
    DWORD maxClassLen = 0;
    DWORD values = 0;
    DWORD maxValueNameLen = 0;  // UTF-16 units, no terminator
    DWORD maxValueLen = 0;      // bytes as stored
    DWORD securityLen = 0;
    int64_t modified = 0;  // FILETIME ticks
};

class RegistryStore {
public:
    // The store of an image folder, shared by everyone in this process that
    // uses the same folder. Null with a message when the database cannot be
    // opened.
    static std::shared_ptr<RegistryStore> Open(const std::string& imageDir, std::string& error);
    // Forgets the shared stores; each closes when its last user lets go.
    static void ForgetAll();

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Held by callers for the whole of one operation, so that the several
    // statements of an operation are not interleaved with another thread's.
    std::recursive_mutex& mutex() { return m_mutex; }

    const std::string& imageDir() const { return m_dir; }

    // "HKEY_LOCAL_MACHINE" or "HKEY_USERS"; 0 when it cannot be made.
    int64_t HiveRoot(const std::string& hive);

    bool KeyExists(int64_t id);
    // Walks path (UTF-8 names) from start. ERROR_FILE_NOT_FOUND when a level is missing.
    LONG FindKey(int64_t start, const std::vector<std::string>& path, int64_t& id);
    // Creates the missing levels of path; every new level gets the security
    // descriptor made by makeSecurity from its parent's. created tells whether
    // the last level was new.
    template <typename MakeSecurity>
    LONG CreateKeyPath(int64_t start, const std::vector<std::string>& path, const std::string& className,
                       MakeSecurity makeSecurity, bool& created, int64_t& id);
    // Fails with ERROR_ACCESS_DENIED while the key has sub-keys, and for hive roots.
    LONG DeleteKey(int64_t id);
    // The key, its values and every key below it.
    LONG DeleteKeyTree(int64_t id);
    int64_t ParentOf(int64_t id);
    std::string NameOf(int64_t id);

    LONG GetValue(int64_t key, const std::string& name, DWORD& type, std::vector<BYTE>& data);
    LONG SetValue(int64_t key, const std::string& name, DWORD type, const std::vector<BYTE>& data);
    LONG DeleteValue(int64_t key, const std::string& name);

    LONG QueryInfo(int64_t key, KeyInfo& info);
    // Sub-keys in the order of their upper-case names, values in the order
    // they were first set.
    LONG EnumKey(int64_t key, DWORD index, std::string& name, std::string& className, int64_t& modified);
    LONG EnumValue(int64_t key, DWORD index, std::string& name, DWORD& type, std::vector<BYTE>& data);

    LONG GetSecurity(int64_t key, SecurityBlob& sd);
    LONG SetSecurity(int64_t key, const SecurityBlob& sd);

    // Runs f inside one write transaction; f returns a Windows error code and
    // a failure rolls everything back.
    template <typename F>
    LONG InTransaction(F f);

private:
    RegistryStore(const std::string& dir, sqlite3* db);
    LONG CreateChild(int64_t parent, const std::string& name, const std::string& className, const SecurityBlob& sd,
                     int64_t& id);
    LONG Begin();
    LONG Commit();
    void Rollback();
    void Touch(int64_t key);
    // -1 when the key is gone.
    int64_t VersionOf(int64_t id);

    struct ListItem {
        std::string name;
        std::string text;
        int64_t number;  // modified time of a key, type of a value
        std::vector<BYTE> data;
    };
    struct Listing {
        bool valid = false;
        int64_t version = 0;
        std::vector<ListItem> items;
    };
    static constexpr size_t kMaxListings = 256;
    template <typename Load>
    LONG CurrentListing(std::map<int64_t, Listing>& cache, int64_t key, DWORD index, Load load,
                        const ListItem*& item);
    std::map<int64_t, Listing> m_subKeys;
    std::map<int64_t, Listing> m_values;

    std::string m_dir;
    sqlite3* m_db;
    std::recursive_mutex m_mutex;
    int m_depth = 0;  // nesting of InTransaction
};

// Current time as FILETIME ticks (100 ns since 1601).
int64_t FileTimeNow();

template <typename F>
LONG RegistryStore::InTransaction(F f) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_depth > 0) return f();
    LONG rc = Begin();
    if (rc != 0) return rc;
    ++m_depth;
    try {
        rc = f();
    } catch (...) {
        --m_depth;
        Rollback();
        throw;
    }
    --m_depth;
    if (rc != 0) {
        Rollback();
        return rc;
    }
    return Commit();
}

template <typename MakeSecurity>
LONG RegistryStore::CreateKeyPath(int64_t start, const std::vector<std::string>& path, const std::string& className,
                                  MakeSecurity makeSecurity, bool& created, int64_t& id) {
    created = false;
    {
        // Most calls open what is already there: no write transaction for those.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (FindKey(start, path, id) == 0) return 0;
    }
    return InTransaction([&]() -> LONG {
        int64_t current = start;
        if (!KeyExists(current)) return 1018;  // ERROR_KEY_DELETED
        for (size_t i = 0; i < path.size(); ++i) {
            int64_t next = 0;
            LONG rc = FindKey(current, {path[i]}, next);
            if (rc == 0) {
                created = false;
                current = next;
                continue;
            }
            if (rc != 2) return rc;  // anything but ERROR_FILE_NOT_FOUND
            SecurityBlob parentSd;
            GetSecurity(current, parentSd);
            SecurityBlob sd;
            rc = makeSecurity(parentSd, sd);
            if (rc != 0) return rc;
            rc = CreateChild(current, path[i], i + 1 == path.size() ? className : std::string(), sd, next);
            if (rc != 0) return rc;
            created = true;
            current = next;
        }
        id = current;
        return 0;
    });
}

}  // namespace winshim::detail
