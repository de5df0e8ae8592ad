/*
 * Runs four writer child processes and this process against Software\Concurrent at the same time,
 * then checks that no write was lost. Each child gets a prefix w0 to w3 and a count. The checks
 * expect each child to have stored values named prefix_i holding i in the shared key, plus kCount
 * subkeys under its own subkey named by its prefix. Meanwhile this process stores self_i values
 * through its own handle.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "win32.h"

namespace {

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
    // Counting starts only once every child has been stopped and each has reported 0.
    for (auto& writer : writers) EXPECT_EQ(writer->Stop(), 0);
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(shared, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // (4 + 1) × 150 = 750 values, covering every child and this process.
    EXPECT_EQ(values, static_cast<DWORD>((kProcesses + 1) * kCount));
    // One subkey per child; this process adds none.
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
        // children starts at 0, so if this query fails it shows up as a count mismatch below.
        RegQueryInfoKeyA(child, nullptr, nullptr, nullptr, &children, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
        EXPECT_EQ(children, static_cast<DWORD>(kCount));
        RegCloseKey(child);
    }
    RegCloseKey(shared);
}

}  // namespace
