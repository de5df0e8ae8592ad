#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include <atomic>

#include "ChildProcess.h"
#include "TempDir.h"
#include "shared_page.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

// The winshim command run as a process of its own on the image in use; its exit code.
int RunTool(const std::string& args) {
    const int status = std::system((std::string(WINSHIM_TOOL_PATH) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What this process reads of one key: a value by name, a sub-key by name,
// the sub-keys in order and the number of values. Errors stand in for what
// is missing.
struct KeyView {
    LONG valueRc = 0;
    std::string value;
    LONG subKeyRc = 0;
    std::vector<std::string> subKeys;
    DWORD values = 0;
};

KeyView Look(HKEY key, const char* valueName, const char* subKey) {
    KeyView view;
    char buffer[64] = {};
    DWORD size = sizeof buffer;
    view.valueRc = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (view.valueRc == ERROR_SUCCESS) view.value = buffer;
    HKEY child = nullptr;
    view.subKeyRc = RegOpenKeyExA(key, subKey, 0, KEY_READ, &child);
    if (child) RegCloseKey(child);
    for (DWORD i = 0;; ++i) {
        char name[64];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        view.subKeys.push_back(name);
    }
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &view.values, nullptr, nullptr,
                     nullptr, nullptr);
    return view;
}

// What this process has read once (and may keep) must give way at once to
// what another process writes: values changed and added, keys made and
// deleted, through a handle held all along and through a fresh open.
TEST(RegistryProcesses, ReadsSeeAnotherProcessWriteAtOnce) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seen\\A", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seen", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Setting", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4), ERROR_SUCCESS);
    for (int twice = 0; twice < 2; ++twice) {
        KeyView before = Look(key, "Setting", "B");
        EXPECT_EQ(before.valueRc, ERROR_SUCCESS);
        EXPECT_EQ(before.value, "old");
        EXPECT_EQ(before.subKeyRc, ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(before.subKeys, std::vector<std::string>{"A"});
        EXPECT_EQ(before.values, 1u);
        EXPECT_EQ(Look(key, "Added", "A").valueRc, ERROR_FILE_NOT_FOUND);
    }

    testsupport::TempDir dir;
    const std::string reg = dir.file("change.reg");
    std::ofstream(reg) << "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Seen]\r\n\"Setting\"=\"new\"\r\n\"Added\"=\"here\"\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Seen\\B]\r\n\r\n"
                          "[-HKEY_LOCAL_MACHINE\\Software\\Seen\\A]\r\n";
    ASSERT_EQ(RunTool("reg import " + reg), 0);

    KeyView after = Look(key, "Setting", "A");
    EXPECT_EQ(after.value, "new");
    EXPECT_EQ(after.subKeyRc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(after.subKeys, std::vector<std::string>{"B"});
    EXPECT_EQ(after.values, 2u);
    KeyView added = Look(key, "Added", "B");
    EXPECT_EQ(added.value, "here");
    EXPECT_EQ(added.subKeyRc, ERROR_SUCCESS);
    RegCloseKey(key);

    // The same through a fresh open of the path, and of a key that another
    // process deleted.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seen", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Look(key, "Setting", "B").value, "new");
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Seen\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// A path this process has opened is known to it from then on, until any
// process makes or deletes a key: a key that another process deleted and
// made again is reached anew, from a predefined key and from a held one.
TEST(RegistryProcesses, OpensReachAKeyAnotherProcessMadeAgain) {
    HKEY parent = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Remade", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(parent, "Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Which", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4), ERROR_SUCCESS);
    // The value through a fresh open; the open's error in brackets.
    auto read = [](HKEY from, const char* subKey) -> std::string {
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExA(from, subKey, 0, KEY_READ, &h);
        if (rc != ERROR_SUCCESS) return "[" + std::to_string(rc) + "]";
        char value[16] = {};
        DWORD size = sizeof value;
        RegQueryValueExA(h, "Which", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(h);
        return value;
    };
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(read(HKEY_LOCAL_MACHINE, "Software\\Remade\\Key"), "old");
        EXPECT_EQ(read(parent, "Key"), "old");
    }

    testsupport::TempDir dir;
    const std::string reg = dir.file("remade.reg");
    std::ofstream(reg) << "Windows Registry Editor Version 5.00\r\n\r\n"
                          "[-HKEY_LOCAL_MACHINE\\Software\\Remade\\Key]\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\Software\\Remade\\Key]\r\n\"Which\"=\"new\"\r\n";
    ASSERT_EQ(RunTool("reg import " + reg), 0);

    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(read(HKEY_LOCAL_MACHINE, "Software\\Remade\\Key"), "new");
        EXPECT_EQ(read(parent, "Key"), "new");
    }
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Which", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
    RegCloseKey(parent);
}

// A restart carried out by another process leaves nothing of what it
// removed in what this process reads.
TEST(RegistryProcesses, ReadsSeeARestartAtOnce) {
    const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    // A rename of a file that is not there: the restart fails it and removes the list all the same.
    const char kList[] = "\\??\\C:\\gone.tmp\0\\??\\C:\\gone.dll\0";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(kList), sizeof kList),
              ERROR_SUCCESS);
    for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    RunTool("reboot");
    EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

// Several processes write into one key of one image at the same time:
// every value and key of every process must be there afterwards.
TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
    const int kProcesses = 4;
    const int kCount = 150;
    std::vector<std::unique_ptr<testsupport::ChildProcess>> writers;
    for (int p = 0; p < kProcesses; ++p) {
        writers.push_back(std::make_unique<testsupport::ChildProcess>(
            std::vector<std::string>{REG_WRITER_PATH, "w" + std::to_string(p), std::to_string(kCount)}));
        ASSERT_TRUE(writers.back()->started());
    }
    // This process writes too, through its own connection.
    HKEY shared = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &shared, nullptr),
              ERROR_SUCCESS);
    for (int i = 0; i < kCount; ++i) {
        DWORD v = static_cast<DWORD>(i);
        ASSERT_EQ(RegSetValueExA(shared, ("self_" + std::to_string(i)).c_str(), 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&v), 4),
                  ERROR_SUCCESS);
    }
    for (auto& writer : writers) EXPECT_EQ(writer->Stop(), 0);
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(shared, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, static_cast<DWORD>((kProcesses + 1) * kCount));
    EXPECT_EQ(subKeys, static_cast<DWORD>(kProcesses));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kCount; ++i) {
            DWORD v = 0, size = 4;
            std::string name = "w" + std::to_string(p) + "_" + std::to_string(i);
            ASSERT_EQ(RegQueryValueExA(shared, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(v, static_cast<DWORD>(i));
        }
        HKEY child = nullptr;
        DWORD children = 0;
        ASSERT_EQ(RegOpenKeyExA(shared, ("w" + std::to_string(p)).c_str(), 0, KEY_READ, &child), ERROR_SUCCESS);
        RegQueryInfoKeyA(child, nullptr, nullptr, nullptr, &children, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        EXPECT_EQ(children, static_cast<DWORD>(kCount));
        RegCloseKey(child);
    }
    RegCloseKey(shared);
}

// A writer that died between its commit and the end of its transaction
// leaves the image's change counter odd: from then on reads go to the
// database, and see what it committed.
// The store writes lazily, as a hive is written back; a flush of a key
// brings what was committed into the database file itself, so that a copy
// of the file alone (without its log) holds it.
TEST(RegistryProcesses, AFlushOfAKeyBringsTheWritesIntoTheStoresFile) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\FlushProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD seven = 7;
    ASSERT_EQ(RegSetValueExA(key, "Flushed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven),
              ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
    RegCloseKey(key);
    testsupport::TempDir copy;
    const std::string file = copy.path() + "/registry.db";
    {
        std::ifstream in(winshim::ImageRoot() + "/registry.db", std::ios::binary);
        std::ofstream out(file, std::ios::binary);
        out << in.rdbuf();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM vals WHERE fold='FLUSHED'", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), 1);
    sqlite3_finalize(query);
    sqlite3_close(db);
}

TEST(RegistryProcesses, ReadsSeeTheCommitOfAWriterThatDied) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Died", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD before = 1, after = 2;
    ASSERT_EQ(RegSetValueExA(key, "DiedState", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before), 4),
              ERROR_SUCCESS);
    // What that writer did: the counter's first step, ...
    auto* counter = static_cast<std::atomic<uint64_t>*>(
        winshim::detail::MapRunPage(winshim::ImageRoot(), "registry.changes"));
    ASSERT_NE(counter, nullptr);
    counter->store((counter->load() + 1) | 1);
    winshim::detail::UnmapRunPage(counter);
    // ... this process reading meanwhile ...
    DWORD value = 0, size = 4;
    for (int twice = 0; twice < 2; ++twice) {
        size = 4;
        ASSERT_EQ(RegQueryValueExA(key, "DiedState", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        ASSERT_EQ(value, before);
    }
    // ... and its commit.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((winshim::ImageRoot() + "/registry.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    const std::string update = "UPDATE vals SET data=x'02000000' WHERE fold='DIEDSTATE'";
    EXPECT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);

    for (int twice = 0; twice < 2; ++twice) {
        size = 4;
        ASSERT_EQ(RegQueryValueExA(key, "DiedState", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, after);
    }
    RegCloseKey(key);
}

}  // namespace
