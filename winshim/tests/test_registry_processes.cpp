/*
 * Starts several writer programs next to this process, all writing into one registry key of the
 * same image. It then counts and reads back everything each of them wrote, to show that concurrent
 * writers on separate connections lose no value and no sub-key.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "win32.h"

extern char** environ;

namespace {

// Starts args[0] as a program path, with no PATH search, and passes this process's environment so
// the children use the same image. Returns the child's pid, or -1 when posix_spawn fails. The
// argument strings must outlive the call, because argv points into them.
pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Several processes write into one key of one image at the same time:
// every value and key of every process must be there afterwards.
TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
    const int kProcesses = 4;
    const int kCount = 150;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = Spawn({REG_WRITER_PATH, "w" + std::to_string(p), std::to_string(kCount)});
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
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
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(shared, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Each of the four writers and this process add 150 values, so 5 × 150 = 750 are expected,
    // plus one sub-key per writer.
    EXPECT_EQ(values, static_cast<DWORD>((kProcesses + 1) * kCount));
    EXPECT_EQ(subKeys, static_cast<DWORD>(kProcesses));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kCount; ++i) {
            DWORD v = 0, size = 4;
            // Writer p names its values w<p>_<i> and stores i in each, so every name and every
            // datum can be checked.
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
        // The test expects each writer's sub-key, named w<p>, to hold 150 keys of its own.
        EXPECT_EQ(children, static_cast<DWORD>(kCount));
        RegCloseKey(child);
    }
    RegCloseKey(shared);
}

}  // namespace
