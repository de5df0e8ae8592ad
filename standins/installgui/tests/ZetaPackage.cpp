/*
 * Helpers for tests of the sample package that read and change the machine image. They cover the
 * product's log in the temporary folder, the image's differences after a restart, text values in
 * one registry view, and printer drivers by name. CountedChange runs a command on a throwaway copy
 * of the image with its changes counted and picks out one change's number for a later fault on the
 * real image.
 */
#include "ZetaPackage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Environment.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "KillPointImage.h"
#include "SystemPath.h"
#include "TempDir.h"
#include "UninstallPackage.h"
#include "winshim/image.h"

namespace zeta {

std::vector<std::string> ProductLog() {
    return testsupport::SplitLines(imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\ZetaPJ9.log"));
}

// Counts lines that contain the text anywhere, so "done" also matches "not done".
size_t LogCount(const std::string& text) {
    const std::vector<std::string> lines = ProductLog();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

bool LogHas(const std::string& text) { return LogCount(text) > 0; }

// The restart comes before the new snapshot, so work that waits for the restart shows up in the
// diff; a failed restart is reported but the diff is still taken.
std::vector<std::string> ChangesSince(const testsupport::ImageSnapshot& before) {
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()));
}

// Only the first occurrence is replaced; when the text is absent the file is not written.
bool Replace(const std::string& file, const std::string& text, const std::string& by) {
    std::string content = imagefiles::Get(file);
    const size_t at = content.find(text);
    if (at == std::string::npos) return false;
    content.replace(at, text.size(), by);
    imagefiles::Put(file, content);
    return true;
}

std::string ViewText(REGSAM view, const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS) return "-";
    char data[256] = {};
    // One byte less than the buffer, so a value that fills the size still ends in the buffer's
    // zero; a longer value fails the query and gives "-".
    DWORD size = sizeof data - 1, type = 0;
    const LONG read = RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::string(data) : "-";
}

void SetViewText(REGSAM view, const std::string& key, const std::string& name, const std::string& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS)
        << key;
    // The size counts the terminating zero, as REG_SZ data needs.
    EXPECT_EQ(RegSetValueExA(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS)
        << key << " " << name;
    RegCloseKey(handle);
}

// Takes the first driver whose name matches exactly; out is left as it was when none matches.
bool FindDriver(const std::string& name, winshim::DriverDescription& out) {
    for (const winshim::DriverDescription& driver : winshim::ListPrinterDrivers())
        if (driver.name == name) {
            out = driver;
            return true;
        }
    return false;
}

unsigned long long CountedChange(const std::string& commandLine,
                                 const std::function<bool(const winshim::testing::ImageChange&)>& matches) {
    const std::string root = winshim::ImageRoot();
    testsupport::TempDir work;
    const std::string copy = work.path() + "/counted";
    if (!killpoint::CopyImage(root, copy)) {
        ADD_FAILURE() << "the image could not be copied";
        return 0;
    }
    unsigned long long point = 0;
    {
        killpoint::ImageInUse use(copy);
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(copy));
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_EQ(uninstalltest::RunProcess(commandLine), 0) << commandLine;
        // Keeps only the first match: if changes 5 and 9 match, the result is 5.
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(copy))
            if (!point && matches(change)) point = change.number;
    }
    EXPECT_NE(point, 0u) << "no change of " << commandLine << " matches";
    return point;
}

}  // namespace zeta
