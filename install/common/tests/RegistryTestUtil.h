// Helpers for the tests of the registry and OS classes: a log file to check
// log lines against, and raw registry access through the layer, to set up and
// inspect keys without the classes under test.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "win32.h"

namespace testutil {

// Points the process-wide log at a fresh file, C:\test-logs\test.log of the
// image in use, for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines written since the start or the last Clear.
    std::vector<std::string> Lines() const;
    void Clear();

private:
    std::string path_;  // on the host, for reading it back
};

// Creates the key with every level; false when the layer refuses.
bool MakeKey(HKEY root, const std::string& key);
bool KeyPresent(HKEY root, const std::string& key);
// Creates the key when missing and writes the value's bytes as they are.
bool SetRawValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::string& bytes);
// A text with its terminator.
bool SetTextValue(HKEY root, const std::string& key, const std::string& name, const std::string& text);
bool SetDwordValue(HKEY root, const std::string& key, const std::string& name, DWORD number);

// The bytes of a multi-string: each text with its terminator, then the
// list's own (an empty text, such as the target of a deletion at restart,
// is one of the list's texts).
std::string MultiString(const std::vector<std::string>& texts);

// The restart list ("PendingFileRenameOperations" of Session Manager) as
// source and target pairs, through its reader; present tells whether the
// value is there at all.
std::vector<std::pair<std::string, std::string>> RestartPairs(bool* present = nullptr);
// Writes the list of those pairs (a deletion's target empty).
bool WriteRestartPairs(const std::vector<std::pair<std::string, std::string>>& pairs);

struct RawValue {
    bool found = false;
    DWORD type = REG_NONE;
    std::string bytes;
};
RawValue GetRawValue(HKEY root, const std::string& key, const std::string& name);

// Every key below key, as paths relative to it, in tree order.
std::vector<std::string> KeyTree(HKEY root, const std::string& key);

// Writes the values from which the running Windows is told: "VersionNumber"
// (and "SubVersionNumber") on 95, 98 and Me, else "CurrentVersion" and
// "CSDVersion" of Windows NT. A value given as an empty text is removed.
void WriteWindows9xVersion(const std::string& versionNumber, const std::string& subVersion);
void WriteWindowsNTVersion(const std::string& currentVersion, const std::string& csdVersion);

// Marks the image in use as a 64-bit Windows (or not) and makes the layer
// read its facts again.
void SetImageX64(bool x64);

}  // namespace testutil
