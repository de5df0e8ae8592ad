// The test hook that numbers the image's changes across the processes of a
// run and stops or fails them from a number on (winshim/testing.h), seen
// through a probe program whose changes are known.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Environment.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

const char kProbe[] = "C:\\tools\\fault_probe.exe";

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(image_.drive('c') + "/tools");
        std::filesystem::copy_file(FAULT_PROBE_PATH, image_.drive('c') + "/tools/fault_probe.exe");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
    }

    // Runs the probe with the variable set to value; its exit code.
    int RunProbe(const char* value) {
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", value);
        return testsupport::RunImageProgram(std::string("\"") + kProbe + "\"");
    }

    std::vector<winshim::testing::ImageChange> Changes() const {
        return winshim::testing::CountedChanges(image_.root());
    }

    static bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

    static bool ProbeKeyHasValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Probe", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        const bool has = RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return has;
    }

    testsupport::MachineImage image_;
};

// What the image holds after the probe's first `made` changes.
struct ProbeState {
    bool folder, a, b, key, value, c;
};
ProbeState StateAfter(int made) {
    return {made >= 1, made >= 2 && made < 6, made >= 6 && made < 8, made >= 4, made >= 5, made >= 7};
}

TEST_F(FaultInjection, CountNumbersEveryChangeOfEveryProcessOfTheRun) {
    ASSERT_EQ(RunProbe("count"), 0);
    const std::vector<winshim::testing::ImageChange> changes = Changes();
    ASSERT_EQ(changes.size(), 8u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"mkdir", "C:\\probe"},
        {"create", "C:\\probe\\a.txt"},
        {"write", "C:\\probe\\a.txt"},
        {"registry", "create key HKEY_LOCAL_MACHINE\\SOFTWARE : Probe"},
        {"registry", "set value HKEY_LOCAL_MACHINE\\SOFTWARE\\Probe : V"},
        {"rename", "C:\\probe\\a.txt -> C:\\probe\\b.txt"},
        {"create", "C:\\probe\\c.txt"},
        {"delete", "C:\\probe\\b.txt"},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].number, i + 1);
        EXPECT_EQ(changes[i].kind, expected[i].first);
        EXPECT_EQ(changes[i].what, expected[i].second);
        EXPECT_EQ(changes[i].outcome, "made");
    }
    // The last is the child's, started with an environment block of its own.
    EXPECT_NE(changes[7].pid, changes[0].pid);
    EXPECT_EQ(changes[6].pid, changes[0].pid);

    // Numbers go on until cleared; this process numbers nothing without the variable.
    ASSERT_TRUE(DeleteFileA("C:\\probe\\c.txt"));
    ASSERT_EQ(Changes().size(), 8u);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
    EXPECT_TRUE(Changes().empty());
}

TEST_F(FaultInjection, KillStopsTheRunBeforeTheChangeOfThatNumber) {
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE("kill:" + std::to_string(k));
        for (const char* path : {"C:\\probe\\a.txt", "C:\\probe\\b.txt", "C:\\probe\\c.txt"}) DeleteFileA(path);
        RemoveDirectoryA("C:\\probe");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Probe");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));

        // A killed program ends as one ended from outside; the parent of a
        // killed child is killed at its next change or ends with the child's code.
        EXPECT_EQ(RunProbe(("kill:" + std::to_string(k)).c_str()), 1);
        const std::vector<winshim::testing::ImageChange> changes = Changes();
        ASSERT_EQ(changes.size(), static_cast<size_t>(k));
        EXPECT_EQ(changes.back().outcome, "stop");
        const ProbeState state = StateAfter(k - 1);
        EXPECT_EQ(Exists("C:\\probe"), state.folder);
        EXPECT_EQ(Exists("C:\\probe\\a.txt"), state.a);
        EXPECT_EQ(Exists("C:\\probe\\b.txt"), state.b);
        EXPECT_EQ(Exists("C:\\probe\\c.txt"), state.c);
        HKEY key = nullptr;
        const bool hasKey = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Probe", 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        EXPECT_EQ(hasKey, state.key);
        EXPECT_EQ(ProbeKeyHasValue(), state.value);
        // A file made and killed before its write is there, empty.
        if (k == 3) {
            EXPECT_EQ(std::filesystem::file_size(image_.drive('c') + "/probe/a.txt"), 0u);
        }
    }
}

// A run held at a change stands there, its earlier changes made, until the
// test lets it go; then it ends as a run never held.
TEST_F(FaultInjection, HoldKeepsTheRunBeforeTheChangeUntilLetGo) {
    EXPECT_FALSE(winshim::testing::WaitForHeldChange(image_.root(), 50));
    PROCESS_INFORMATION info{};
    {
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "hold:4");
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string line = std::string("\"") + kProbe + "\"";
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    }
    ASSERT_TRUE(winshim::testing::WaitForHeldChange(image_.root(), 20000));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    const ProbeState state = StateAfter(3);
    EXPECT_EQ(Exists("C:\\probe\\a.txt"), state.a);
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Probe", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(Changes().size(), 3u);

    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image_.root()));
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD exitCode = 1;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    EXPECT_EQ(Changes().size(), 8u);
    EXPECT_TRUE(Exists("C:\\probe\\c.txt"));
    EXPECT_FALSE(winshim::testing::ReleaseHeldChange(image_.root())) << "nothing waits any more";
}

TEST_F(FaultInjection, FailingChangesReportTheErrorOfTheDiskOrTheStore) {
    struct Case {
        const char* fault;
        int exitCode;  // the error of the first failing step
        int made;      // changes made before it
    } cases[] = {
        {"full:1", ERROR_DISK_FULL, 0},        {"full:2", ERROR_DISK_FULL, 1},
        {"full:3", ERROR_DISK_FULL, 2},        {"full:4", ERROR_CANTWRITE, 3},
        {"full:5", ERROR_CANTWRITE, 4},        {"full:6", ERROR_DISK_FULL, 5},
        {"full:7", 10000 + ENOSPC, 6},         {"full:8", ERROR_DISK_FULL, 7},
        {"ioerror:3", ERROR_IO_DEVICE, 2},     {"ioerror:5", ERROR_CANTWRITE, 4},
        {"ioerror:7", 10000 + EIO, 6},         {"ioerror:8", ERROR_IO_DEVICE, 7},
        // A full registry store fails the registry's writes only: the files'
        // changes from the number on are made.
        {"regfull:1", ERROR_CANTWRITE, 3},     {"regfull:2", ERROR_CANTWRITE, 3},
        {"regfull:5", ERROR_CANTWRITE, 4},
        // One change alone, also the child's; the first registry write from
        // the number on.
        {"failonce:4", ERROR_CANTWRITE, 3},    {"failonce:8", ERROR_DISK_FULL, 7},
        {"regfailonce:2", ERROR_CANTWRITE, 3}, {"regfailonce:5", ERROR_CANTWRITE, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        for (const char* path : {"C:\\probe\\a.txt", "C:\\probe\\b.txt", "C:\\probe\\c.txt"}) DeleteFileA(path);
        RemoveDirectoryA("C:\\probe");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Probe");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));

        EXPECT_EQ(RunProbe(c.fault), c.exitCode);
        const std::vector<winshim::testing::ImageChange> changes = Changes();
        ASSERT_EQ(changes.size(), static_cast<size_t>(c.made + 1));
        EXPECT_EQ(changes.back().outcome, "fail");
        const ProbeState state = StateAfter(c.made);
        EXPECT_EQ(Exists("C:\\probe"), state.folder);
        EXPECT_EQ(Exists("C:\\probe\\b.txt"), state.b);
        EXPECT_EQ(Exists("C:\\probe\\c.txt"), state.c);
        EXPECT_EQ(ProbeKeyHasValue(), state.value);
    }
}

// A one-shot failure fails its change alone: the changes after it are
// made, so what a run does after one failing write can be seen.
TEST_F(FaultInjection, AOneShotFailureFailsOneChangeAndTheRunGoesOn) {
    // The steps, one change each: 1 a key, 2 a folder, 3 a key, 4 a folder.
    auto key = [](const char* name) {
        HKEY made = nullptr;
        const LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string("Software\\Once\\") + name).c_str(), 0,
                                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
        if (made) RegCloseKey(made);
        return rc == ERROR_SUCCESS ? 0ul : static_cast<unsigned long>(rc);
    };
    auto folder = [](const char* name) {
        return CreateDirectoryA((std::string("C:\\once\\") + name).c_str(), nullptr) ? 0ul : GetLastError();
    };
    struct Case {
        const char* fault;
        unsigned long errors[4];  // of each step
    } cases[] = {
        {"failonce:1", {ERROR_CANTWRITE, 0, 0, 0}},
        {"failonce:2", {0, ERROR_DISK_FULL, 0, 0}},
        {"failonce:4", {0, 0, 0, ERROR_DISK_FULL}},
        {"regfailonce:1", {ERROR_CANTWRITE, 0, 0, 0}},
        {"regfailonce:2", {0, 0, ERROR_CANTWRITE, 0}},
        {"regfailonce:4", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        for (const char* name : {"d", "e"}) RemoveDirectoryA((std::string("C:\\once\\") + name).c_str());
        for (const char* name : {"Software\\Once\\A", "Software\\Once\\B"}) RegDeleteKeyA(HKEY_LOCAL_MACHINE, name);
        CreateDirectoryA("C:\\once", nullptr);
        HKEY once = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Once", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &once,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(once);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));

        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", c.fault);
        const unsigned long errors[4] = {key("A"), folder("d"), key("B"), folder("e")};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(errors[i], c.errors[i]) << "step " << i + 1;
        const std::vector<winshim::testing::ImageChange> changes = Changes();
        ASSERT_EQ(changes.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(changes[i].outcome, c.errors[i] ? "fail" : "made") << "step " << i + 1;
        // The one failure is the run's, across its processes: the probe's
        // registry writes, numbered later, are made.
        EXPECT_EQ(testsupport::RunImageProgram(std::string("\"") + kProbe + "\""),
                  std::string(c.fault) == "regfailonce:4" ? ERROR_CANTWRITE : 0);
        for (const char* path : {"C:\\probe\\a.txt", "C:\\probe\\b.txt", "C:\\probe\\c.txt"}) DeleteFileA(path);
        RemoveDirectoryA("C:\\probe");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Probe");
    }
}

TEST_F(FaultInjection, AMisspeltRequestOnlyCounts) {
    for (const char* value : {"kill", "kill:", "kill:0", "kill:x", "stop:2"}) {
        SCOPED_TRACE(value);
        for (const char* path : {"C:\\probe\\b.txt", "C:\\probe\\c.txt"}) DeleteFileA(path);
        RemoveDirectoryA("C:\\probe");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Probe");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        EXPECT_EQ(RunProbe(value), 0);
        EXPECT_EQ(Changes().size(), 8u);
    }
}

// A copy whose writing fails leaves nothing under the target's name, as on
// Windows: neither a new file nor what was there before.
TEST_F(FaultInjection, ACopyThatFailsTakesAwayWhatItWrote) {
    ASSERT_TRUE(CreateDirectoryA("C:\\copies", nullptr));
    HANDLE source = CreateFileA("C:\\copies\\source.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(source, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(source, "contents", 8, &written, nullptr));
    CloseHandle(source);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over a file" : "a new file");
        DeleteFileA("C:\\copies\\target.txt");
        if (existing) {
            ASSERT_TRUE(CopyFileA("C:\\copies\\source.txt", "C:\\copies\\target.txt", FALSE));
        }
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        {
            // Change 1 makes or empties the target, change 2 writes it.
            testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "full:2");
            EXPECT_FALSE(CopyFileA("C:\\copies\\source.txt", "C:\\copies\\target.txt", FALSE));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        }
        EXPECT_FALSE(Exists("C:\\copies\\target.txt"));
        ASSERT_EQ(Changes().size(), 2u);
        EXPECT_EQ(Changes()[0].kind, existing ? "truncate" : "create");
    }
}

}  // namespace

// ---- A power loss ----

namespace {

// A file of the image read whole on the host; "(none)" when it is not there.
std::string HostText(const std::string& host) {
    std::error_code error;
    if (!std::filesystem::exists(host, error)) return "(none)";
    std::string text(static_cast<size_t>(std::filesystem::file_size(host)), '\0');
    FILE* in = std::fopen(host.c_str(), "rb");
    if (!in) return "(unreadable)";
    const size_t read = std::fread(&text[0], 1, text.size(), in);
    std::fclose(in);
    text.resize(read);
    return text;
}

// Writes text to the file (made, overwritten or appended to), flushed or not.
bool Write(const char* path, DWORD disposition, const std::string& text, bool flush) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
              WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && (!flush || FlushFileBuffers(file));
    return CloseHandle(file) && ok;
}

}  // namespace

TEST_F(FaultInjection, APowerCutLosesTheDataThatNoFlushPutOnTheDisk) {
    ASSERT_TRUE(CreateDirectoryA("C:\\p", nullptr));
    // What was there before the account began is on the disk.
    for (const char* name : {"old", "overwritten", "replaced", "replacedFlushed"})
        ASSERT_TRUE(Write((std::string("C:\\p\\") + name + ".txt").c_str(), CREATE_NEW, "before", false));
    {
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "powercut");
        ASSERT_TRUE(Write("C:\\p\\flushed.txt", CREATE_NEW, "whole", true));
        ASSERT_TRUE(Write("C:\\p\\unflushed.txt", CREATE_NEW, "lost", false));
        ASSERT_TRUE(Write("C:\\p\\appended.txt", CREATE_NEW, "first", true));
        ASSERT_TRUE(Write("C:\\p\\appended.txt", OPEN_EXISTING, " second", false));
        ASSERT_TRUE(Write("C:\\p\\overwritten.txt", CREATE_ALWAYS, "after", false));
        ASSERT_TRUE(CopyFileA("C:\\p\\old.txt", "C:\\p\\copy.txt", FALSE));
        // Replaced by a rename written through: the name is kept, the data
        // only if flushed before it.
        ASSERT_TRUE(Write("C:\\p\\new.tmp", CREATE_NEW, "new", false));
        ASSERT_TRUE(MoveFileExA("C:\\p\\new.tmp", "C:\\p\\replaced.txt",
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
        ASSERT_TRUE(Write("C:\\p\\newFlushed.tmp", CREATE_NEW, "new", true));
        ASSERT_TRUE(MoveFileExA("C:\\p\\newFlushed.tmp", "C:\\p\\replacedFlushed.txt",
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
    EXPECT_EQ(winshim::testing::CutPower(image_.root()), 5);
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"old.txt", "before"},   {"flushed.txt", "whole"},  {"unflushed.txt", ""},
        {"appended.txt", "first"}, {"overwritten.txt", ""}, {"copy.txt", ""},
        {"replaced.txt", ""},    {"replacedFlushed.txt", "new"}, {"new.tmp", "(none)"},
    };
    for (const auto& file : expected) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(HostText(image_.drive('c') + "/p/" + file.name), file.text);
    }
    // The account starts again: a second cut finds nothing to cut.
    EXPECT_EQ(winshim::testing::CutPower(image_.root()), 0);
}

// A rename reaches the disk when it is written through, when a later rename
// written through changes either of its folders, or when its volume is
// flushed; the cut undoes every other, the last first, and what it replaced
// comes back.
TEST_F(FaultInjection, APowerCutUndoesTheRenamesThatNoFlushPutOnTheDisk) {
    for (const char* folder : {"C:\\n", "C:\\n\\other", "C:\\v"}) ASSERT_TRUE(CreateDirectoryA(folder, nullptr));
    for (const char* name : {"C:\\n\\replaced.txt", "C:\\n\\twice.txt", "C:\\n\\other\\kept.txt", "C:\\v\\old.txt"})
        ASSERT_TRUE(Write(name, CREATE_NEW, "before", true));
    {
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "powercut");
        // Kept, data and names: the volume flushed after them (and after
        // everything made before).
        ASSERT_TRUE(Write("C:\\v\\f.tmp", CREATE_NEW, "f", false));
        ASSERT_TRUE(MoveFileExA("C:\\v\\f.tmp", "C:\\v\\old.txt", MOVEFILE_REPLACE_EXISTING));
        HANDLE volume = CreateFileA("\\\\.\\C:", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(volume, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(FlushFileBuffers(volume));
        CloseHandle(volume);
        // Undone: a replacement and a new name, neither brought to the disk.
        ASSERT_TRUE(Write("C:\\n\\a.tmp", CREATE_NEW, "a", true));
        ASSERT_TRUE(MoveFileExA("C:\\n\\a.tmp", "C:\\n\\replaced.txt", MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(Write("C:\\n\\b.tmp", CREATE_NEW, "b", true));
        ASSERT_TRUE(MoveFileExA("C:\\n\\b.tmp", "C:\\n\\new.txt", 0));
        // Moved twice: both undone, the last first.
        ASSERT_TRUE(Write("C:\\n\\c.tmp", CREATE_NEW, "c", true));
        ASSERT_TRUE(MoveFileExA("C:\\n\\c.tmp", "C:\\n\\c.mid", 0));
        ASSERT_TRUE(MoveFileExA("C:\\n\\c.mid", "C:\\n\\twice.txt", MOVEFILE_REPLACE_EXISTING));
        // Kept: a later rename written through in the folder brings this
        // one to the disk with it.
        ASSERT_TRUE(Write("C:\\n\\other\\d.tmp", CREATE_NEW, "d", true));
        ASSERT_TRUE(MoveFileExA("C:\\n\\other\\d.tmp", "C:\\n\\other\\kept.txt", MOVEFILE_REPLACE_EXISTING));
        ASSERT_TRUE(Write("C:\\n\\other\\e.tmp", CREATE_NEW, "e", true));
        ASSERT_TRUE(MoveFileExA("C:\\n\\other\\e.tmp", "C:\\n\\other\\through.txt", MOVEFILE_WRITE_THROUGH));
        // Undone again: made after that flush.
        ASSERT_TRUE(MoveFileExA("C:\\v\\old.txt", "C:\\v\\moved.txt", 0));
    }
    EXPECT_EQ(winshim::testing::CutPower(image_.root()), 5);
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"n/replaced.txt", "before"}, {"n/a.tmp", "a"},         {"n/new.txt", "(none)"},
        {"n/b.tmp", "b"},             {"n/twice.txt", "before"}, {"n/c.mid", "(none)"},
        {"n/c.tmp", "c"},             {"n/other/kept.txt", "d"}, {"n/other/d.tmp", "(none)"},
        {"n/other/through.txt", "e"}, {"v/old.txt", "f"},        {"v/moved.txt", "(none)"},
    };
    for (const auto& file : expected) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(HostText(image_.drive('c') + "/" + file.name), file.text);
    }
}

TEST_F(FaultInjection, APowerCutStopsTheRunAsAKillDoes) {
    EXPECT_EQ(RunProbe("powercut:6"), 1);
    const std::vector<winshim::testing::ImageChange> changes = Changes();
    ASSERT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes.back().outcome, "stop");
    // a.txt was written and never flushed: the rename did not come.
    EXPECT_EQ(HostText(image_.drive('c') + "/probe/a.txt"), "one");
    EXPECT_EQ(winshim::testing::CutPower(image_.root()), 1);
    EXPECT_EQ(HostText(image_.drive('c') + "/probe/a.txt"), "");
    EXPECT_TRUE(ProbeKeyHasValue());
}
