/*
 * Carries out at once what Windows does when it restarts: it clears a program's restart request,
 * performs the pending renames and deletions listed under the session manager, resets services and
 * drops the spooler's staged files, and then runs the RunOnce commands of each registry view. Run
 * fixes this order. Each action becomes a step appended to the report and the journal, and a
 * failure makes the result false while the later actions still run.
 */
#include "winshim/programs/reboot.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

#include "winshim/advapi32/service_state.h"
#include "win32.h"
#include "winshim/programs/cmdinterp.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"
#include "winshim/winspool/printimage.h"

namespace winshim {
namespace {

constexpr char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char kPendingRenames[] = "PendingFileRenameOperations";
constexpr char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// data holds the value's raw bytes as read, with type saying how to read them.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// The Windows path of an entry of the pending list ("\??\C:\dir\file").
// Only local drives are there when Windows carries the list out.
bool LocalPath(const std::string& entry, std::string& path) {
    const std::string prefix = "\\??\\";
    if (entry.compare(0, prefix.size(), prefix) != 0) return false;
    path = entry.substr(prefix.size());
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           path[2] == '\\';
}

// The report is only appended to, never cleared.
class Restart {
public:
    explicit Restart(std::string& report) : report_(report) {}

    bool Run() {
        Requested();
        PendingRenames();
        Services();
        Spooler();
        // A 64-bit Windows runs the list of each view (the flags are
        // ignored elsewhere, where the two are one key).
        RunOnce(HKEY_LOCAL_MACHINE, "HKLM", KEY_WOW64_64KEY);
        if (Machine().x64) RunOnce(HKEY_LOCAL_MACHINE, "HKLM", KEY_WOW64_32KEY);
        RunOnce(HKEY_CURRENT_USER, "HKCU", 0);
        // A step is reported only when no action made one.
        if (steps_ == 0) Step("nothing to do");
        return ok_;
    }

private:
    // Every step is counted and journaled; a journal write failure fails the run but the step
    // stays in the report.
    void Step(const std::string& text) {
        ++steps_;
        report_ += text + "\n";
        if (!AppendJournal("reboot: " + text)) ok_ = false;
    }
    void Failed(const std::string& text) {
        ok_ = false;
        Step(text);
    }

    void Requested() {
        std::string request;
        if (!RestartRequested(&request)) return;
        // The request file is removed so the same request is not seen again; if it cannot be
        // removed, the run fails.
        if (std::remove(RestartRequestPath().c_str()) == 0) Step("requested by a program: " + request);
        else Failed("requested by a program: " + request + "; the request cannot be cleared");
    }

    // Services start afresh; those marked for deletion are gone.
    void Services() {
        std::string removed;
        detail::ResetServicesAtRestart(removed);
        Steps(removed);
    }

    // The spooler starts with them: what it left staged goes.
    void Spooler() {
        std::string dropped;
        detail::DropStagedDriverFilesAtRestart(dropped);
        Steps(dropped);
    }

    // A step for each line of the text.
    void Steps(const std::string& lines) {
        // Only text that ends in a newline becomes a step: "a\nb" gives the step "a" alone.
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            Step(lines.substr(at, end - at));
    }

    // A missing key or value does nothing. The value is read twice, first for its size, then its
    // data, and is removed after handling even when its type is wrong; if the second read fails it
    // stays.
    void PendingRenames() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) !=
            ERROR_SUCCESS)
            return;
        Value value;
        value.name = kPendingRenames;
        DWORD size = 0;
        if (RegQueryValueExA(key, kPendingRenames, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
            value.data.assign(size, '\0');
            if (RegQueryValueExA(key, kPendingRenames, nullptr, &value.type, reinterpret_cast<BYTE*>(&value.data[0]),
                                 &size) == ERROR_SUCCESS) {
                value.data.resize(size);
                if (value.type == REG_MULTI_SZ) PerformRenames(value.data);
                else Failed(std::string(kPendingRenames) + " is not a list of strings (type " +
                            std::to_string(value.type) + "); ignored");
                const LONG rc = RegDeleteValueA(key, kPendingRenames);
                if (rc == ERROR_SUCCESS) Step(std::string(kPendingRenames) + " removed");
                else Failed(std::string(kPendingRenames) + " cannot be removed, " + DescribeError(rc));
            }
        }
        RegCloseKey(key);
    }

    // The list holds pairs of strings: source, then target ("" to delete);
    // an empty source ends it.
    void PerformRenames(const std::string& data) {
        std::vector<std::string> strings;
        // Splits at each NUL: "A\0B\0\0" gives "A", "B" and "", and the empty string then ends the
        // pairs.
        for (size_t pos = 0; pos < data.size();) {
            size_t end = data.find('\0', pos);
            if (end == std::string::npos) end = data.size();
            strings.push_back(data.substr(pos, end - pos));
            pos = end + 1;
        }
        for (size_t i = 0; i < strings.size() && !strings[i].empty(); i += 2) {
            // An odd source with no target is refused and ends the list.
            if (i + 1 == strings.size()) {
                Failed("pending operation on " + strings[i] + " has no target; ignored");
                break;
            }
            PerformRename(strings[i], strings[i + 1]);
        }
    }

    void PerformRename(const std::string& from, const std::string& to) {
        std::string source, target;
        if (!LocalPath(from, source))
            return Failed("pending operation on " + from + ": not a path of a local drive; ignored");
        if (to.empty()) {
            const std::string step = "pending deletion of " + source;
            const DWORD attributes = GetFileAttributesA(source.c_str());
            // A folder is removed with RemoveDirectoryA, anything else with DeleteFileA; a missing
            // source fails with the error from reading its attributes.
            const bool done = attributes != INVALID_FILE_ATTRIBUTES &&
                              ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryA(source.c_str())
                                                                       : DeleteFileA(source.c_str()));
            if (done) Step(step + ": done");
            else Failed(step + ": failed, " + DescribeError(GetLastError()));
            return;
        }
        // A target starting with "!" may replace an existing file; without it MoveFileExA fails
        // when the target exists.
        const bool replace = to[0] == '!';
        if (!LocalPath(replace ? to.substr(1) : to, target))
            return Failed("pending rename of " + source + " to " + to + ": not a path of a local drive; ignored");
        const std::string step =
            "pending rename of " + source + " to " + target + (replace ? " (replacing it)" : "");
        if (MoveFileExA(source.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) Step(step + ": done");
        else Failed(step + ": failed, " + DescribeError(GetLastError()));
    }

    void RunOnce(HKEY root, const std::string& rootName, REGSAM view) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, kRunOnce, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | view, &key) != ERROR_SUCCESS) return;
        // What is there now; what the commands write meanwhile is for the next restart.
        std::vector<Value> values;
        // All values are read before any is deleted or run, so deletions cannot shift the
        // enumeration index; the loop ends at the first failed read, including the end of the
        // list.
        for (DWORD i = 0;; ++i) {
            char name[16384];
            DWORD nameLength = sizeof name, size = 0;
            Value value;
            if (RegEnumValueA(key, i, name, &nameLength, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS) break;
            value.data.assign(size, '\0');
            // nameLength is overwritten by each call, so it is reset to the buffer size before the
            // second one.
            nameLength = sizeof name;
            if (RegEnumValueA(key, i, name, &nameLength, nullptr, &value.type,
                              reinterpret_cast<BYTE*>(&value.data[0]), &size) != ERROR_SUCCESS)
                break;
            value.name.assign(name, nameLength);
            value.data.resize(size);
            values.push_back(value);
        }
        for (const Value& value : values) RunValue(key, "RunOnce " + rootName + " " + value.name, value);
        RegCloseKey(key);
    }

    bool RemoveValue(HKEY key, const std::string& label, const std::string& name) {
        const LONG rc = RegDeleteValueA(key, name.c_str());
        if (rc != ERROR_SUCCESS) Failed(label + ": the value cannot be removed, " + DescribeError(rc));
        return rc == ERROR_SUCCESS;
    }

    void RunValue(HKEY key, const std::string& label, const Value& value) {
        // Removed first, so that a command that stops the machine is not run
        // again at every start; "!" asks for the removal after the command.
        const bool removeAfter = !value.name.empty() && value.name[0] == '!';
        // If the value cannot be removed first, its command is not run.
        if (!removeAfter && !RemoveValue(key, label, value.name)) return;
        // The command ends at the first NUL, which also drops the string's terminator.
        const std::string command = value.data.substr(0, value.data.find('\0'));
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
            Failed(label + ": not a command line (type " + std::to_string(value.type) + "); not run");
        else if (value.type == REG_EXPAND_SZ && command.find('%') != std::string::npos)
            Failed(label + ": not supported (environment variables): " + command);
        else {
            Step(label + ": " + command);
            // Each line the interpreter reports becomes a step of this restart.
            if (!RunCommandLine(command, [this](const std::string& line) { Step(line); })) ok_ = false;
        }
        if (removeAfter) RemoveValue(key, label, value.name);
    }

    std::string& report_;
    bool ok_ = true;
    size_t steps_ = 0;
};

}  // namespace

// A fresh Restart per call, so the steps counted and the ok state never carry between calls.
bool Reboot(std::string& report) { return Restart(report).Run(); }

}  // namespace winshim
