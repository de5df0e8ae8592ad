/*
 * Gives tests direct registry access through the Win32 registry calls, a log capture on a file of
 * the image, and writers for the Windows version values and the image's machine facts. LogCapture
 * removes the host copy of C:\test-logs\test.log and points the debug log at it, then reads the
 * lines back from the host path. Each value helper opens or creates its key, acts and closes it
 * within the one call. RestartPairs and WriteRestartPairs carry the Session Manager rename list
 * through RestartList's parser and writer.
 */
#include "RegistryTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "DebugLog.h"
#include "FileUtil.h"
#include "RestartList.h"
#include "winshim/image.h"

namespace testutil {

// The host path and the Windows path given to the log name the same file. The folder is made
// first, so the log's first write has somewhere to go, and a file left by an earlier test is
// removed.
LogCapture::LogCapture() : path_(winshim::ImageRoot() + "/drive_c/test-logs/test.log") {
    std::filesystem::create_directories(winshim::ImageRoot() + "/drive_c/test-logs");
    std::remove(path_.c_str());
    GetDebugLog().SetFileName("C:\\test-logs\\test.log");
}

LogCapture::~LogCapture() { GetDebugLog().SetFileName(""); }

std::vector<std::string> LogCapture::Lines() const {
    return testsupport::SplitCrLfLines(testsupport::ReadFileBytes(path_));
}

void LogCapture::Clear() { std::remove(path_.c_str()); }

bool MakeKey(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

bool KeyPresent(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool SetRawValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    LONG rc = RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size()));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

bool SetTextValue(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
    // Taking size()+1 bytes from c_str() stores the terminating NUL with the REG_SZ, so "ab" is
    // written as 3 bytes.
    return SetRawValue(root, key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
}

bool SetDwordValue(HKEY root, const std::string& key, const std::string& name, DWORD number) {
    // The DWORD's 4 bytes in memory order, which on x86 is the little-endian layout REG_DWORD
    // expects.
    return SetRawValue(root, key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof(number)));
}

std::string MultiString(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + std::string(1, '\0');
    // {"a", ""} gives 'a', NUL, NUL, NUL: 4 bytes, the empty text keeping its own terminator. An
    // empty list gives a single NUL.
    return bytes + std::string(1, '\0');
}

namespace {
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kRestartList[] = "PendingFileRenameOperations";
}  // namespace

std::vector<std::pair<std::string, std::string>> RestartPairs(bool* present) {
    // A missing value leaves found false and the bytes empty, and the parser is then handed a size
    // of zero.
    const RawValue value = GetRawValue(HKEY_LOCAL_MACHINE, kSessionManager, kRestartList);
    if (present) *present = value.found;
    std::vector<RestartList::Pair> pairs;
    RestartList::Parse(reinterpret_cast<const BYTE*>(value.bytes.data()), value.bytes.size(), pairs);
    // This relies on RestartList::Pair converting to std::pair<std::string, std::string>, element
    // by element.
    return std::vector<std::pair<std::string, std::string>>(pairs.begin(), pairs.end());
}

bool WriteRestartPairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    const std::vector<BYTE> bytes = RestartList::Bytes(std::vector<RestartList::Pair>(pairs.begin(), pairs.end()));
    return SetRawValue(HKEY_LOCAL_MACHINE, kSessionManager, kRestartList, REG_MULTI_SZ,
                       std::string(bytes.begin(), bytes.end()));
}

RawValue GetRawValue(HKEY root, const std::string& key, const std::string& name) {
    RawValue value;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and size; the second one fills the
    // buffer. found stays false when the value is missing or the second read fails.
    if (RegQueryValueExA(h, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.assign(size, '\0');
        value.found = RegQueryValueExA(h, name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(&value.bytes[0]),
                                       &size) == ERROR_SUCCESS;
        // The second call writes the count of bytes it actually returned into size, so the text is
        // cut to that count.
        value.bytes.resize(size);
    }
    RegCloseKey(h);
    return value;
}

namespace {

void CollectKeys(HKEY parent, const std::string& prefix, std::vector<std::string>& out) {
    // A registry key name is at most 255 characters, so 256 bytes hold any name with its NUL.
    // length is reset on each turn because the call overwrites it.
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof(name);
        // Any error, ERROR_NO_MORE_ITEMS at the end included, stops the enumeration.
        if (RegEnumKeyExA(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string path = prefix.empty() ? name : prefix + "\\" + name;
        out.push_back(path);
        HKEY child = nullptr;
        // A sub-key that cannot be opened is still listed, but its own sub-keys are not.
        if (RegOpenKeyExA(parent, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            CollectKeys(child, path, out);
            RegCloseKey(child);
        }
    }
}

}  // namespace

std::vector<std::string> KeyTree(HKEY root, const std::string& key) {
    std::vector<std::string> out;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    CollectKeys(h, "", out);
    RegCloseKey(h);
    // Tree order: a key before its sub-keys, sub-keys before the next sibling.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Mapping the backslash to 0x01 puts it below every printable character. Take the keys
            // "a", "a\b" and "a-b": in plain byte order '-' (0x2D) sorts before '\' (0x5C), giving
            // a, a-b, a\b, which parts "a" from its sub-key. With the mapping the order is a, a\b,
            // a-b.
            return (x == '\\' ? '\x01' : x) < (y == '\\' ? '\x01' : y);
        });
    });
    return out;
}

namespace {

// Writes the values that are not empty into the key, which is created, and
// removes the others: a new image already holds the values of its Windows.
void WriteVersionValues(const char* key, const std::vector<std::pair<const char*, std::string>>& values) {
    // An ASSERT in a void helper only returns from the helper; the calling test goes on unless it
    // checks HasFatalFailure.
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
    for (const auto& value : values) {
        if (!value.second.empty()) {
            ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, value.first, value.second));
            continue;
        }
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
        LONG rc = RegDeleteValueA(h, value.first);
        RegCloseKey(h);
        // A value that was already absent counts as removed.
        ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << value.first;
    }
}

}  // namespace

void WriteWindows9xVersion(const std::string& versionNumber, const std::string& subVersion) {
    WriteVersionValues("Software\\Microsoft\\Windows\\CurrentVersion",
                       {{"VersionNumber", versionNumber}, {"SubVersionNumber", subVersion}});
}

void WriteWindowsNTVersion(const std::string& currentVersion, const std::string& csdVersion) {
    WriteVersionValues("Software\\Microsoft\\Windows NT\\CurrentVersion",
                       {{"CurrentVersion", currentVersion}, {"CSDVersion", csdVersion}});
}

// The same read, change, write and layer reset as nlsfixture::ChangeFacts, here for the x64 flag
// alone.
void SetImageX64(bool x64) {
    std::string root = winshim::ImageRoot();
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(root, facts));
    facts.x64 = x64;
    ASSERT_TRUE(winshim::WriteMachineFacts(root, facts));
    winshim::ResetLayerState();
}

}  // namespace testutil
