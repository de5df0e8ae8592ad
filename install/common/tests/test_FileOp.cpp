/*
 * Tests FileOp and the free helpers beside it, each test on a fresh machine image with its log
 * captured. The fixture clears the process-wide RebootRequired and PendingRenameList, which the
 * code under test sets and every test checks. The tests cover copies steered by flags: version and
 * write-time comparison, and in-use handling that moves a held file aside or parks the new copy as
 * a tmpN.tmp file with a rename at restart. They also cover existence checks, folder creation,
 * removal with deletion at restart, removal that never follows links, the batch-file and
 * rename-list fallback without delayed moves, temporary names, and copies that stay whole when
 * killed or cut by a power loss.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AnnouncedTemporaries.h"
#include "Environment.h"
#include "FailingRegistry.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using Lines = std::vector<std::string>;

namespace {

// Where delayed renames and deletions are read back as raw bytes; RunOnce is where the batch-file
// fallback registers itself.
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingRenames[] = "PendingFileRenameOperations";
const char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// An open handle of the image's file for the life of the object.
class Held {
public:
    // Opens an existing file for read and write with the given share mode, so other opens that
    // conflict with it are refused while the object lives.
    Held(const std::string& path, DWORD share)
        : h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
        // A failed open only records a failure; h_ then stays INVALID_HANDLE_VALUE, which the
        // destructor skips.
        EXPECT_NE(h_, INVALID_HANDLE_VALUE) << path;
    }
    ~Held() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    HANDLE h_;
};

// Splits 64-bit FILETIME ticks into their two 32-bit halves: 0x100000002 gives low 2 and high 1.
FILETIME Ticks(unsigned long long ticks) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

// FILE_WRITE_ATTRIBUTES is enough for SetFileTime; only the last-write time is set, creation and
// access times are passed as null and stay as they were.
void SetWriteTime(const std::string& path, unsigned long long ticks) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    const FILETIME t = Ticks(ticks);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
    CloseHandle(h);
}

// Names in the folder that match the pattern, in the order the layer gives.
Lines Entries(const std::string& pattern) {
    Lines names;
    WIN32_FIND_DATAA data;
    // No match gives INVALID_HANDLE_VALUE and an empty list, not a failure.
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        // The "." and ".." entries of a folder are skipped, so an empty folder lists nothing.
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

// A missing value reads as the empty string, so "no pending work" is compared as "".
std::string PendingRenames() {
    testutil::RawValue value = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames);
    return value.found ? value.bytes : std::string();
}

// Accepts folder + "\tmp", then 1 to 4 hex digits, then ".tmp". For folder C:\dest,
// "C:\dest\tmp1A.tmp" passes, because the part between "C:\dest\tmp" and ".tmp" is "1A".
// "C:\dest\tmp.tmp" fails on the empty number, and "C:\dest\tmp12345.tmp" fails on its five
// digits.
bool IsTempName(const std::string& path, const std::string& folder) {
    const std::string start = folder + "\\tmp";
    if (path.compare(0, start.size(), start) != 0 || path.size() < start.size() + 5) return false;
    const std::string number = path.substr(start.size(), path.size() - start.size() - 4);
    if (number.empty() || number.size() > 4 || path.substr(path.size() - 4) != ".tmp") return false;
    for (char c : number)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Compares lines in which "<tmp>" stands for one temporary file's path in
// folder, the same in every line; the path found is kept in tmp.
void ExpectLinesWithTemp(const Lines& actual, const Lines& expected, const std::string& folder, std::string& tmp) {
    // A fatal check, so a count mismatch stops before actual is indexed past its end.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string want = expected[i];
        const size_t at = want.find("<tmp>");
        // The first expected line with "<tmp>" fixes the path, taken from the actual line between
        // the text before the marker and the text after it; later lines only substitute it.
        if (at != std::string::npos && tmp.empty()) {
            const std::string suffix = want.substr(at + 5);
            const std::string& got = actual[i];
            ASSERT_GE(got.size(), at + suffix.size()) << got;
            ASSERT_EQ(got.substr(0, at), want.substr(0, at));
            ASSERT_EQ(got.substr(got.size() - suffix.size()), suffix);
            // With want "Attempting to move <tmp> to C:\dest\lib.dll on reboot.", at is 19, so tmp
            // is the actual line from 19 up to the shared suffix, such as "C:\dest\tmp3.tmp".
            tmp = got.substr(at, got.size() - suffix.size() - at);
            EXPECT_TRUE(IsTempName(tmp, folder)) << tmp;
        }
        // Every "<tmp>" in the line is replaced, so a line naming the parked file twice is
        // compared whole.
        for (size_t p = want.find("<tmp>"); p != std::string::npos; p = want.find("<tmp>"))
            want.replace(p, 5, tmp);
        EXPECT_EQ(actual[i], want);
    }
}

// Each test gets a new image and a capture of its log; tests that loop make an image per case on
// top of this one.
class FileOpTest : public ::testing::Test {
protected:
    // RebootRequired and PendingRenameList are process-wide and outlive a test; clearing them here
    // keeps one test's restart work out of the next test's checks.
    FileOpTest() {
        RebootRequired = false;
        PendingRenameList.clear();
    }

    // A fresh machine first, so that the log lands in it.
    testsupport::MachineImage image;
    // Declared after image, so it is built after the image and destroyed before it; swapping the
    // two would put the log outside this test's machine.
    imagefiles::LogCapture log;
};

// ---------------------------------------------------------------------------
// Copying

enum Hold { Free, Exclusive, ShareReadDelete };
// Which of the two files a Held handle sits on during the copy.
enum Holder { OnDestination, OnSource };

// One row of the copy table: the flags, the versions and write times of both files, how a file is
// held during the copy, and the expected result, destination content, restart state and log lines.
struct CopyCase {
    const char* name;
    int flags;
    const char* srcVersion;  // null: no version
    const char* dstVersion;  // null: no version; "-": no destination file
    unsigned long long srcTime;
    unsigned long long dstTime;
    Hold hold;
    Holder holder;
    bool result;
    const char* dstAfter;  // "new" or "old"
    bool reboot;
    bool parkedFileStays;  // the new file under a tmp name, waiting for the restart
    Lines log;
};

// FILETIME tick counts; kT2 is the later one, so a row with srcTime kT2 and dstTime kT1 has the
// newer source.
const unsigned long long kT1 = 127000000000000000ull;
const unsigned long long kT2 = 128000000000000000ull;

// The two lines logged when the destination is held and must be moved aside or replaced later.
const char kInUse[] = "FileOp::Copy: destination file C:\\dest\\lib.dll is in use.  Trying to rename it...";
const char kWontBudge[] =
    "FileOp::Copy: that sucker just won't budge.  Replacing C:\\dest\\lib.dll with <tmp> after reboot.";

// The rows show flags 0 copying over anything, and flags 1 copying whenever versions differ in
// either direction. Missing versions on both sides count as equal, commas equal points, and a
// field counts only by its leading digits. Flags 2 compares write times and flags 3 either. With
// the destination held, flags 4 moves it aside, or parks the copy for the restart when even that
// fails, while flags 0 and 8 alone just fail.
TEST_F(FileOpTest, CopyFollowsItsFlags) {
    const CopyCase cases[] = {
        {"flags 0, no destination", 0, nullptr, "-", kT1, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 0 copies over anything", 0, "2.0", "2.0", kT1, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 1 without versions: equal", 1, nullptr, nullptr, kT1, kT2, Free, OnDestination, true, "old", false,
         false, {}},
        {"flags 1, no destination", 1, "1.0", "-", kT1, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 1, older source copied too", 1, "1.0", "2.0", kT1, kT1, Free, OnDestination, true, "new", false,
         false, {}},
        {"flags 1, newer source", 1, "2.0.1", "2.0.0", kT1, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 1, one more field", 1, "1.0.0", "1.0", kT1, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 1, equal", 1, "3.1.4.1", "3.1.4.1", kT1, kT2, Free, OnDestination, true, "old", false, false, {}},
        {"flags 1, commas equal points", 1, "3,1,4,1", "3.1.4.1", kT1, kT1, Free, OnDestination, true, "old", false,
         false, {}},
        {"flags 1, leading digits only", 1, "1.2beta", "1.2", kT1, kT1, Free, OnDestination, true, "old", false,
         false, {}},
        {"flags 2, same time", 2, "1.0", "2.0", kT1, kT1, Free, OnDestination, true, "old", false, false, {}},
        {"flags 2, older source time copied too", 2, nullptr, nullptr, kT1, kT2, Free, OnDestination, true, "new",
         false, false, {}},
        {"flags 3, either difference", 3, "1.0", "1.0", kT2, kT1, Free, OnDestination, true, "new", false, false, {}},
        {"flags 3, neither", 3, "1.0", "1.0", kT1, kT1, Free, OnDestination, true, "old", false, false, {}},
        {"flags 0, held without sharing", 0, nullptr, nullptr, kT1, kT1, Exclusive, OnDestination, false, "old", false,
         false, {"FileOp::Copy: CopyFile failed with code 32"}},
        {"flags 8 alone, held without sharing", 8, nullptr, nullptr, kT1, kT1, Exclusive, OnDestination, false, "old",
         false, false, {"FileOp::Copy: CopyFile failed with code 32"}},
        {"flags 4, held without sharing: replaced at restart", 4, nullptr, nullptr, kT1, kT1, Exclusive, OnDestination,
         true, "old", true, true,
         {kInUse, kWontBudge, "Attempting to move <tmp> to C:\\dest\\lib.dll on reboot.",
          "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call.",
          "! Reboot Required: To replace locked file. Inside FileOp::Copy."}},
        {"flags 12, held, nothing differs", 12, "1.0", "1.0", kT1, kT1, Exclusive, OnDestination, true, "old", false,
         false, {}},
        {"flags 12, held, versions differ", 12, "1.1", "1.0", kT1, kT1, Exclusive, OnDestination, true, "old", true,
         true,
         {kInUse, kWontBudge, "Attempting to move <tmp> to C:\\dest\\lib.dll on reboot.",
          "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call.",
          "! Reboot Required: To replace locked file. Inside FileOp::Copy."}},
        {"flags 4, running program: moved aside", 4, nullptr, nullptr, kT1, kT1, ShareReadDelete, OnDestination, true,
         "new", false, false, {kInUse}},
        {"flags 4, source locked: destination put back", 4, nullptr, nullptr, kT1, kT1, Exclusive, OnSource, false,
         "old", false, false,
         {kInUse, "FileOp::Copy: second CopyFile try failed with code 32", kWontBudge,
          "FileOp::Copy: third CopyFile try failed with code 32"}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineImage fresh;
        imagefiles::LogCapture caseLog("C:\\logs\\copy.log");
        RebootRequired = false;
        imagefiles::Put("C:\\src\\lib.dll", "new");
        if (c.srcVersion) {
            ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\src\\lib.dll", c.srcVersion));
        }
        SetWriteTime("C:\\src\\lib.dll", c.srcTime);
        // A null dstVersion means a destination without version information; only "-" means no
        // destination at all.
        const bool hasDst = std::string(c.dstVersion ? c.dstVersion : "") != "-";
        imagefiles::MakeFolder("C:\\dest");
        if (hasDst) {
            imagefiles::Put("C:\\dest\\lib.dll", "old");
            if (c.dstVersion) {
                ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\dest\\lib.dll", c.dstVersion));
            }
            SetWriteTime("C:\\dest\\lib.dll", c.dstTime);
        }
        bool result;
        {
            const char* held = c.holder == OnSource ? "C:\\src\\lib.dll" : "C:\\dest\\lib.dll";
            const DWORD share = c.hold == Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_DELETE;
            // A null pointer for Free, so no handle is held; otherwise the handle lives until the
            // end of the inner scope.
            std::unique_ptr<Held> holding(c.hold == Free ? nullptr : new Held(held, share));
            // The copy runs while the handle is held; the scope closes the handle before the
            // contents are read back.
            result = FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), c.flags);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(imagefiles::Get("C:\\dest\\lib.dll"), c.dstAfter);
        EXPECT_EQ(RebootRequired, c.reboot);
        std::string tmp;
        // The first log line naming a parked file fixes its path in tmp, for the folder listing
        // and the pending renames checked below.
        ExpectLinesWithTemp(caseLog.Lines(), c.log, "C:\\dest", tmp);
        // Temporary files left in C:\dest; there is one only when the copy waits for a restart.
        const Lines temps = Entries("C:\\dest\\tmp*.tmp");
        if (c.parkedFileStays) {
            ASSERT_EQ(temps.size(), 1u);
            EXPECT_EQ("C:\\dest\\" + temps[0], tmp);
            EXPECT_EQ(imagefiles::Get(tmp), "new");
            const std::string pending = "\\??\\" + tmp + std::string(1, '\0') + "!\\??\\C:\\dest\\lib.dll" +
                                        std::string(2, '\0');
            EXPECT_EQ(PendingRenames(), pending);
        } else {
            EXPECT_TRUE(temps.empty()) << ::testing::PrintToString(temps);
            EXPECT_EQ(PendingRenames(), "");
        }
    }
}

TEST_F(FileOpTest, CopyOnRebootParksTheFileBesideTheDestination) {
    imagefiles::Put("C:\\src\\lib.dll", "new");
    imagefiles::Put("C:\\dest\\lib.dll", "old");
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\src\\lib.dll", "2.0"));
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\dest\\lib.dll", "2.0"));
    SetWriteTime("C:\\src\\lib.dll", kT1);
    SetWriteTime("C:\\dest\\lib.dll", kT1);
    // Same version and time with flags 3: nothing to do.
    EXPECT_TRUE(FileOp::CopyOnReboot(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 3));
    // Nothing was parked and no restart is asked for.
    EXPECT_TRUE(Entries("C:\\dest\\tmp*.tmp").empty());
    EXPECT_FALSE(RebootRequired);

    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\src\\lib.dll", "2.1"));
    // The source now has a newer version, so under flags 3 the copy is parked beside the
    // destination, which keeps its old content until the restart.
    EXPECT_TRUE(FileOp::CopyOnReboot(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 3));
    const Lines temps = Entries("C:\\dest\\tmp*.tmp");
    ASSERT_EQ(temps.size(), 1u);
    const std::string tmp = "C:\\dest\\" + temps[0];
    EXPECT_EQ(imagefiles::Get(tmp), "new");
    EXPECT_EQ(imagefiles::Get("C:\\dest\\lib.dll"), "old");
    EXPECT_TRUE(RebootRequired);
    // The single pending rename brings the parked copy onto the destination.
    EXPECT_EQ(PendingRenames(),
              "\\??\\" + tmp + std::string(1, '\0') + "!\\??\\C:\\dest\\lib.dll" + std::string(2, '\0'));
    EXPECT_EQ(log.Lines(),
              (Lines{"Attempting to move " + tmp + " to C:\\dest\\lib.dll on reboot.",
                     "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call."}));
}

// With the registry store failing (a full or failing disk) the renames at
// restart cannot be written: that is a failure, not a file that goes then,
// and nothing is left for the older ways of the 9x family either.
TEST_F(FileOpTest, RenamesAtRestartThatCannotBeWrittenAreAFailure) {
    // The file exists; only the registry write is made to fail.
    imagefiles::Put("C:\\dest\\lib.dll", "old");
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        // A null target asks for deletion at restart, logged as a move "to NULL".
        EXPECT_FALSE(FileOp::replaceOnReboot("C:\\dest\\lib.dll", nullptr));
    }
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(PendingRenameList.empty());
    EXPECT_EQ(PendingRenames(), "");
    EXPECT_EQ(log.Lines(), (Lines{"Attempting to move C:\\dest\\lib.dll to NULL on reboot.",
                                  "FileOp::replaceOnReboot: the renames at restart could not be written (error 1013)."}));
    // Once the failing writes end, the same request succeeds and asks for a restart: the failure
    // left nothing behind that blocks it.
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\dest\\lib.dll", nullptr));
    EXPECT_TRUE(RebootRequired);
}

// A copy parked for the restart whose rename the list cannot take (one
// failing write of the registry) fails: nothing would ever bring it in or
// take it away, so the parked copy goes again and the target stays as it was.
// The same for a file in use that a copy parks beside it.
TEST_F(FileOpTest, ACopyParkedForTheRestartThatTheListCannotTakeFailsAndLeavesNothing) {
    imagefiles::Put("C:\\src\\lib.dll", "new");
    imagefiles::Put("C:\\dest\\lib.dll", "old");
    imagefiles::Put("C:\\dest\\held.dll", "old");
    // Shares reading only, so the copy onto held.dll meets a sharing violation and, with
    // SharingViolationIsInUse, tries to park a copy beside it.
    HANDLE held = CreateFileA("C:\\dest\\held.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(FileOp::CopyOnReboot(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 0));
        // Both the parked copy and the moved-aside one need a pending rename, which cannot be
        // written, so both calls fail.
        EXPECT_FALSE(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\held.dll"),
                                  FileOp::SharingViolationIsInUse));
    }
    CloseHandle(held);
    // Only the two original files are listed: no parked or temporary copy is left in the folder.
    EXPECT_EQ(Entries("C:\\dest\\*"), (Lines{"held.dll", "lib.dll"}));
    EXPECT_EQ(imagefiles::Get("C:\\dest\\lib.dll"), "old");
    EXPECT_EQ(imagefiles::Get("C:\\dest\\held.dll"), "old");
    EXPECT_EQ(PendingRenames(), "");
    EXPECT_FALSE(RebootRequired);
}

TEST_F(FileOpTest, CopyOnRebootReportsASourceItCannotRead) {
    imagefiles::MakeFolder("C:\\src");
    imagefiles::MakeFolder("C:\\dest");
    // The source does not exist, so copying it to a temporary name fails and the error is logged
    // with both paths.
    EXPECT_FALSE(FileOp::CopyOnReboot(PathObject("C:\\src\\missing.dll"), PathObject("C:\\dest\\lib.dll"), 0));
    EXPECT_EQ(log.Lines(), (Lines{"FileOp::CopyOnReboot: failed to copy file C:\\src\\missing.dll to temp; error:2"}));
    // The destination folder is still empty: no temporary file stays.
    EXPECT_TRUE(Entries("C:\\dest\\*").empty());
    EXPECT_FALSE(RebootRequired);
}

TEST_F(FileOpTest, CopyReportsOtherFailuresAtOnce) {
    imagefiles::Put("C:\\src\\lib.dll", "new");
    // A missing destination folder fails at once even with flags 4; no rename or restart step is
    // tried and one line is logged.
    EXPECT_FALSE(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\nowhere\\lib.dll"), 4));
    EXPECT_FALSE(FileOp::Copy(PathObject("C:\\src\\gone.dll"), PathObject("C:\\src\\copy.dll"), 0));
    EXPECT_EQ(log.Lines(),
              (Lines{"FileOp::Copy: CopyFile failed with code 3", "FileOp::Copy: CopyFile failed with code 2"}));
}

// ---------------------------------------------------------------------------
// Versions and times

TEST_F(FileOpTest, VersionsCompareFieldByField) {
    // Each pair is checked both ways, so a result of 1 in one direction must come with -1 in the
    // other.
    struct Case {
        const char* src;  // null: no version
        const char* dst;
        int expected;
    } cases[] = {
        {nullptr, nullptr, 0}, {"1.0", nullptr, 1},     {nullptr, "1.0", -1},   {"1.0.0", "1.0", 1},
        {"1.0", "1.0.0", -1},  {"1.10", "1.9", 1},      {"1,2,3,4", "1.2.3.4", 0}, {"2.0", "10.0", -1},
        {" 7.1", "7.1", 0},    {"x.1", "0.1", 0},       {"4.0.1381.1", "4.0.1381.2", -1},
    };
    imagefiles::Put("C:\\v\\a.dll", "a");
    imagefiles::Put("C:\\v\\b.dll", "b");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src ? c.src : "none") + " vs " + (c.dst ? c.dst : "none"));
        // An empty string stands for no version, as null does in the table.
        ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\v\\a.dll", c.src ? c.src : ""));
        ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\v\\b.dll", c.dst ? c.dst : ""));
        EXPECT_EQ(FileOp::CompareVersions(PathObject("C:\\v\\a.dll"), PathObject("C:\\v\\b.dll")), c.expected);
        // Comparison is numeric field by field: "1.10" beats "1.9", "2.0" loses to "10.0", and a
        // field that does not start with a digit counts as 0.
        EXPECT_EQ(FileOp::CompareVersions(PathObject("C:\\v\\b.dll"), PathObject("C:\\v\\a.dll")), -c.expected);
    }
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\v\\a.dll", "5,1,2600,0"));
    // Comma-separated versions are returned with points; a folder or a missing file gives "".
    EXPECT_EQ(FileOp::GetFileVersion(PathObject("C:\\v\\a.dll")), "5.1.2600.0");
    EXPECT_EQ(FileOp::GetFileVersion(PathObject("C:\\v\\")), "");
    EXPECT_EQ(FileOp::GetFileVersion(PathObject("C:\\v\\missing.dll")), "");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FileOpTest, IsNewerTimeComparesLastWriteTimes) {
    imagefiles::Put("C:\\t\\a.txt", "a");
    imagefiles::Put("C:\\t\\b.txt", "b");
    SetWriteTime("C:\\t\\a.txt", kT2);
    SetWriteTime("C:\\t\\b.txt", kT1);
    const PathObject a("C:\\t\\a.txt"), b("C:\\t\\b.txt"), missing("C:\\t\\missing.txt");
    // The result is 1, -1 or 0 as the first file is newer, older or the same age.
    EXPECT_EQ(FileOp::IsNewerTime(a, b), 1);
    EXPECT_EQ(FileOp::IsNewerTime(b, a), -1);
    EXPECT_EQ(FileOp::IsNewerTime(a, a), 0);
    EXPECT_TRUE(log.Lines().empty());
    {
        // Times are attributes: a file held without sharing still shows them.
        Held writer("C:\\t\\b.txt", 0);
        EXPECT_EQ(FileOp::IsNewerTime(a, b), 1);
    }
    // A missing file on either side gives 0 and logs its path, once per call.
    EXPECT_EQ(FileOp::IsNewerTime(a, missing), 0);
    EXPECT_EQ(FileOp::IsNewerTime(missing, a), 0);
    EXPECT_EQ(log.Lines(), (Lines{"FileOp::IsNewerTime: could not get file time for C:\\t\\missing.txt",
                                  "FileOp::IsNewerTime: could not get file time for C:\\t\\missing.txt"}));
}

// ---------------------------------------------------------------------------
// Existence and folders

TEST_F(FileOpTest, ExistenceTests) {
    // FileExists is true for a folder named without a trailing backslash and false with one.
    // DirectoryExists looks only at the folder part of the path, so "C:\e\none.txt" is true
    // because C:\e exists; a bare relative name is false for both.
    imagefiles::Put("C:\\e\\file.txt", "x");
    imagefiles::MakeFolder("C:\\e\\sub");
    struct Case {
        const char* path;
        bool file;
        bool directory;
    } cases[] = {
        {"C:\\e\\file.txt", true, true}, {"C:\\e\\sub", true, true},   {"C:\\e\\sub\\", false, true},
        {"C:\\e\\none.txt", false, true}, {"C:\\none\\x.txt", false, false}, {"file.txt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileOp::FileExists(PathObject(c.path)), c.file);
        EXPECT_EQ(FileOp::DirectoryExists(PathObject(c.path), false), c.directory);
    }
    EXPECT_FALSE(FileOp::FileExists(PathObject()));
    EXPECT_FALSE(FileOp::DirectoryExists(PathObject(), true));
    // With creation asked for, the folder part is made and the file part is not.
    EXPECT_TRUE(FileOp::DirectoryExists(PathObject("C:\\made\\by\\test\\x.txt"), true));
    EXPECT_TRUE(imagefiles::Exists("C:\\made\\by\\test"));
    EXPECT_FALSE(imagefiles::Exists("C:\\made\\by\\test\\x.txt"));
    // A folder in the way as a file.
    EXPECT_FALSE(FileOp::DirectoryExists(PathObject("C:\\e\\file.txt\\below\\"), true));
    // The failed creation is logged with the folder part that could not be made.
    EXPECT_EQ(log.Lines(), (Lines{"FileOp::MakePath: tried to create directory C:\\e\\file.txt\\ but failed.  (Error code: 3)"}));
}

// GetCurrentDirectoryA returns the length copied, which sets the string's size.
std::string CurrentDirectory() {
    char buffer[MAX_PATH] = "";
    DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    return std::string(buffer, length);
}

// The last part of a path without a trailing backslash is a file name and is not created. Relative
// paths and "C:drive\..." resolve against the current directory C:\work, and a root or empty path
// succeeds with nothing to make.
TEST_F(FileOpTest, MakePathCreatesEveryMissingFolder) {
    imagefiles::MakeFolder("C:\\work");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
    struct Case {
        const char* path;
        const char* created;  // Windows path that must exist afterwards; null for none
    } cases[] = {
        {"C:\\a\\b\\c\\file.txt", "C:\\a\\b\\c"},
        {"C:\\a\\b\\c\\", "C:\\a\\b\\c"},
        {"C:\\a2\\name", "C:\\a2"},
        {"rel\\one\\two\\", "C:\\work\\rel\\one\\two"},
        {"rel2\\name", "C:\\work\\rel2"},
        {"rel\\one\\three\\", "C:\\work\\rel\\one\\three"},
        {"C:drive\\relative\\", "C:\\work\\drive\\relative"},
        {"C:\\", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(FileOp::MakePath(PathObject(c.path)));
        if (c.created) {
            const DWORD attributes = GetFileAttributesA(c.created);
            EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
            EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        // MakePath must leave the current directory where it found it after every case.
        EXPECT_EQ(CurrentDirectory(), "C:\\work");
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\a2\\name"));
    // No folder appears twice over, as it would if the relative part were applied again below
    // itself.
    EXPECT_FALSE(imagefiles::Exists("C:\\work\\rel\\rel"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FileOpTest, MakePathRefusesACommaBeforeCreatingAnything) {
    // The comma is refused before any folder is made, so even C:\x does not appear.
    EXPECT_FALSE(FileOp::MakePath(PathObject("C:\\x\\y,z\\w\\")));
    EXPECT_FALSE(imagefiles::Exists("C:\\x"));
    EXPECT_EQ(log.Lines(), (Lines{"FileOp::MakePath: Invalid MakePath request with either comma(,) or a prefixed "
                                  "period(.) in path"}));
}

TEST_F(FileOpTest, MakePathReportsAFolderItCannotCreate) {
    // Q: has nothing behind it, so the first folder fails and is logged without its trailing
    // backslash.
    EXPECT_FALSE(FileOp::MakePath(PathObject("Q:\\new\\")));
    const Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "FileOp::MakePath: tried to create directory Q:\\new but failed.  (Error code: 3)");
}

TEST_F(FileOpTest, MakePathEntersAShareAndCreatesBelowIt) {
    // Adds a second machine reachable as \\PEER and returns the host folder of its image.
    const std::string peer = testsupport::AddNetworkComputer(image.root(), "PEER", "XP");
    ASSERT_FALSE(peer.empty());
    // Creation starts below the share root \\PEER\C$, which itself is not created.
    EXPECT_TRUE(FileOp::MakePath(PathObject("\\\\PEER\\C$\\Shared\\")));
    EXPECT_TRUE(testsupport::FileExists(peer + "/drive_c/Shared"));
    EXPECT_TRUE(log.Lines().empty());
}

// ---------------------------------------------------------------------------
// Removing

TEST_F(FileOpTest, RemoveDeletesFilesAndFolders) {
    // A read-only file is removed like a plain one; the attribute does not stop Remove.
    imagefiles::Put("C:\\r\\plain.txt", "x");
    imagefiles::Put("C:\\r\\readonly.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\r\\readonly.txt", FILE_ATTRIBUTE_READONLY));
    imagefiles::MakeFolder("C:\\r\\empty");
    struct Case {
        const char* path;
        bool result;
        const char* gone;
    } cases[] = {
        {"C:\\r\\plain.txt", true, "C:\\r\\plain.txt"},
        {"C:\\r\\readonly.txt", true, "C:\\r\\readonly.txt"},
        {"C:\\r\\missing.txt", false, nullptr},
        {"C:\\nodir\\missing.txt", false, nullptr},
        {"C:\\r\\empty\\", true, "C:\\r\\empty"},
        {"C:\\r\\missing\\", true, nullptr},
        {"C:\\nodir\\missing\\", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileOp::Remove(PathObject(c.path)), c.result);
        if (c.gone) {
            EXPECT_FALSE(imagefiles::Exists(c.gone));
        }
    }
    EXPECT_FALSE(RebootRequired);
    EXPECT_EQ(PendingRenames(), "");
    EXPECT_TRUE(log.Lines().empty());

    // An empty path fails, and the single log line starts with "FileOp::Remove: ".
    EXPECT_FALSE(FileOp::Remove(PathObject()));
    const Lines lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("FileOp::Remove: ", 0), 0u) << lines[0];
}

// A file open without delete sharing and a folder that still holds a file cannot go now, yet
// Remove reports success for both and schedules each for deletion at restart.
TEST_F(FileOpTest, WhatIsInUseIsRemovedAtTheRestart) {
    imagefiles::Put("C:\\busy\\file.txt", "x");
    imagefiles::Put("C:\\full\\keep.txt", "x");
    {
        Held open("C:\\busy\\file.txt", FILE_SHARE_READ);
        EXPECT_TRUE(FileOp::Remove(PathObject("C:\\busy\\file.txt")));
    }
    EXPECT_TRUE(FileOp::Remove(PathObject("C:\\full\\")));
    EXPECT_TRUE(imagefiles::Exists("C:\\busy\\file.txt"));
    EXPECT_TRUE(imagefiles::Exists("C:\\full\\keep.txt"));
    EXPECT_TRUE(RebootRequired);
    const std::string nul(1, '\0');
    EXPECT_EQ(PendingRenames(), "\\??\\C:\\busy\\file.txt" + nul + nul + "\\??\\C:\\full\\" + nul + nul + nul);
    EXPECT_EQ(log.Lines(),
              (Lines{"Attempting to move C:\\busy\\file.txt to NULL on reboot.",
                     "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call.",
                     "Attempting to move C:\\full\\ to NULL on reboot.",
                     "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call."}));
}

// With recursion on, folders are removed deepest first, so a parent empties as its children go and
// is removed last.
TEST_F(FileOpTest, RemoveEmptyDirRemovesEmptyTreesBottomUp) {
    for (const char* folder : {"C:\\tree\\a\\a1", "C:\\tree\\a\\a2", "C:\\tree\\b", "C:\\kept\\x\\y", "C:\\kept\\z"})
        imagefiles::MakeFolder(folder);
    imagefiles::Put("C:\\kept\\x\\y\\file.txt", "x");
    EXPECT_TRUE(RemoveEmptyDir(PathObject("C:\\tree\\"), true));
    EXPECT_FALSE(imagefiles::Exists("C:\\tree"));

    EXPECT_FALSE(RemoveEmptyDir(PathObject("C:\\kept\\"), true));
    EXPECT_TRUE(imagefiles::Exists("C:\\kept\\x\\y\\file.txt"));
    EXPECT_FALSE(imagefiles::Exists("C:\\kept\\z"));  // empty: removed on the way

    imagefiles::MakeFolder("C:\\flat\\sub");
    // Without recursion, a folder that holds only an empty folder is not empty and stays.
    EXPECT_FALSE(RemoveEmptyDir(PathObject("C:\\flat\\"), false));
    EXPECT_TRUE(imagefiles::Exists("C:\\flat\\sub"));
    EXPECT_TRUE(log.Lines().empty());

    // A path without a trailing backslash is not a folder; both functions refuse it and log the
    // path.
    EXPECT_FALSE(RemoveEmptyDir(PathObject("C:\\flat\\file.txt"), true));
    EXPECT_FALSE(WipeOutDirectory(PathObject("C:\\flat\\file.txt")));
    EXPECT_EQ(log.Lines(),
              (Lines{"RemoveEmptyDir: the parameter must be a directory!  Passed: C:\\flat\\file.txt",
                     "WipeOutDirectory: the parameter must be a directory!  Passed: C:\\flat\\file.txt"}));
    EXPECT_FALSE(RebootRequired);
}

TEST_F(FileOpTest, WipeOutDirectoryRemovesEverythingItCan) {
    imagefiles::Put("C:\\wipe\\a.txt", "x");
    imagefiles::Put("C:\\wipe\\sub\\b.txt", "x");
    imagefiles::Put("C:\\wipe\\sub\\deeper\\c.txt", "x");
    EXPECT_TRUE(WipeOutDirectory(PathObject("C:\\wipe\\")));
    EXPECT_FALSE(imagefiles::Exists("C:\\wipe"));
    EXPECT_FALSE(RebootRequired);

    imagefiles::Put("C:\\wipe2\\free.txt", "x");
    imagefiles::Put("C:\\wipe2\\sub\\busy.txt", "x");
    {
        // The file is held without any sharing, so it and every folder above it up to C:\wipe2
        // must wait for the restart.
        Held open("C:\\wipe2\\sub\\busy.txt", 0);
        EXPECT_TRUE(WipeOutDirectory(PathObject("C:\\wipe2\\")));
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\wipe2\\free.txt"));
    EXPECT_TRUE(imagefiles::Exists("C:\\wipe2\\sub\\busy.txt"));
    EXPECT_TRUE(RebootRequired);
    const std::string nul(1, '\0');
    // Deletions are listed innermost first, file before its folder, so each folder is empty when
    // its turn comes at the restart.
    EXPECT_EQ(PendingRenames(), "\\??\\C:\\wipe2\\sub\\busy.txt" + nul + nul + "\\??\\C:\\wipe2\\sub\\" + nul + nul +
                                    "\\??\\C:\\wipe2\\" + nul + nul + nul);
}

// Whether a difference of two snapshots is the removal of folder or of
// something below it.
bool RemovedBelow(const std::string& change, const std::string& folder) {
    // Matches at a path-part boundary only: "- file C:\Program Files\Acme\x" counts, since the
    // next character is a backslash, but "- folder C:\Program Files\AcmeOld" does not.
    for (const char* kind : {"- file ", "- folder "}) {
        const std::string start = kind + folder;
        if (change.compare(0, start.size(), start) == 0 &&
            (change.size() == start.size() || change[start.size()] == '\\'))
            return true;
    }
    return false;
}

// Links (junctions and symbolic links) in a tree that is removed: each goes
// alone, what it leads to stays, whatever shape the link has.
TEST_F(FileOpTest, WipeOutDirectoryRemovesLinksAndLeavesWhatTheyLeadTo) {
    imagefiles::Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    imagefiles::Put("C:\\Data\\sub\\keep.txt", "d");
    struct Shape {
        const char* link;  // inside C:\Program Files\Acme
        const char* target;
        bool relative;
    } shapes[] = {
        {"sys", "C:\\WINDOWS\\system32", false},
        {"data", "C:\\Data", true},
        {"deeper\\sub", "C:\\Data\\sub", false},
        {"file.txt", "C:\\Data\\sub\\keep.txt", false},
        {"relative.txt", "C:\\Data\\sub\\keep.txt", true},
        // A link back up the tree: followed, the walk would never end.
        {"up", "C:\\Program Files", true},
        {"self", "C:\\Program Files\\Acme", false},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.link);
        // Put again on each round, as the previous round's wipe removed the whole folder.
        imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
        ASSERT_TRUE(imagefiles::MakeLink(std::string("C:\\Program Files\\Acme\\") + shape.link, shape.target,
                                         shape.relative));
        // Snapshot of the whole image before the wipe; every change after it must be a removal at
        // or below the package folder.
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        EXPECT_TRUE(WipeOutDirectory(PathObject("C:\\Program Files\\Acme\\")));
        EXPECT_FALSE(imagefiles::Exists("C:\\Program Files\\Acme"));
        for (const std::string& change : imagefiles::ChangesBesideTheLog(before))
            EXPECT_TRUE(RemovedBelow(change, "C:\\Program Files\\Acme")) << change;
        EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\system32\\keep.dll"), "k");
        EXPECT_EQ(imagefiles::Get("C:\\Data\\sub\\keep.txt"), "d");
        EXPECT_TRUE(imagefiles::Exists("C:\\Program Files"));
    }
    EXPECT_FALSE(RebootRequired);
    EXPECT_EQ(PendingRenames(), "");
}

// A link named itself, with or without its final backslash, goes alone too.
TEST_F(FileOpTest, WipeOutDirectoryOfALinkRemovesTheLinkOnly) {
    imagefiles::Put("C:\\WINDOWS\\system32\\drivers\\keep.sys", "k");
    // The same link spelled through a short name, other letter case and a trailing "\.".
    for (const char* spelling : {"C:\\Program Files\\Acme\\sys\\", "C:\\PROGRA~1\\acme\\SYS\\."}) {
        SCOPED_TRACE(spelling);
        imagefiles::MakeFolder("C:\\Program Files\\Acme");
        ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
        PathObject link;
        // SetDir makes the spelling a folder path even without a trailing backslash.
        link.SetDir(spelling);
        EXPECT_TRUE(WipeOutDirectory(link));
        EXPECT_FALSE(imagefiles::LinkExists("C:\\Program Files\\Acme\\sys"));
        EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\system32\\drivers\\keep.sys"), "k");
    }
    EXPECT_FALSE(RebootRequired);
}

TEST_F(FileOpTest, RemoveEmptyDirDoesNotGoThroughLinks) {
    imagefiles::MakeFolder("C:\\Data\\empty\\below");
    imagefiles::MakeFolder("C:\\tree\\empty");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\tree\\data", "C:\\Data"));
    // The link is no empty folder: the tree stays, its empty folder goes.
    EXPECT_FALSE(RemoveEmptyDir(PathObject("C:\\tree\\"), true));
    EXPECT_FALSE(imagefiles::Exists("C:\\tree\\empty"));
    EXPECT_TRUE(imagefiles::LinkExists("C:\\tree\\data"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Data\\empty\\below"));
    // Nor is a link named itself, even to an empty folder.
    ASSERT_TRUE(imagefiles::MakeLink("C:\\tree\\below", "C:\\Data\\empty\\below", true));
    for (const char* link : {"C:\\tree\\data\\", "C:\\tree\\below\\"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(RemoveEmptyDir(PathObject(link), true));
        // A link named as the folder itself stays with or without recursion, even though its
        // target is empty.
        EXPECT_FALSE(RemoveEmptyDir(PathObject(link), false));
    }
    EXPECT_TRUE(imagefiles::LinkExists("C:\\tree\\data"));
    EXPECT_TRUE(imagefiles::LinkExists("C:\\tree\\below"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Data\\empty\\below"));
    // A folder reached through a link is a folder like any other.
    EXPECT_TRUE(RemoveEmptyDir(PathObject("C:\\tree\\data\\empty\\"), true));
    EXPECT_FALSE(imagefiles::Exists("C:\\Data\\empty"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Data"));
    EXPECT_TRUE(log.Lines().empty());
}

// Whatever trees and links a package folder holds, removing it changes
// nothing outside it.
TEST_F(FileOpTest, WipeOutDirectoryChangesNothingOutsideTheFolder) {
    // A fixed seed, so every run builds the same 25 trees and a failure can be repeated.
    std::mt19937 random(20261215);
    const std::vector<std::string> outside = {"C:\\Data", "C:\\Data\\a", "C:\\Data\\a\\b", "C:\\WINDOWS\\system32",
                                              "C:\\Program Files"};
    for (const std::string& folder : outside) imagefiles::Put(folder + "\\f.txt", folder);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> folders = {"C:\\Program Files\\Acme"};
        imagefiles::MakeFolder(folders[0]);
        // Between 3 and 14 entries per tree, each put under a random folder made so far, so trees
        // grow several levels deep.
        const int entries = 3 + static_cast<int>(random() % 12);
        for (int i = 0; i < entries; ++i) {
            const std::string parent = folders[random() % folders.size()];
            const std::string name = parent + "\\e" + std::to_string(i);
            // Values 0 and 1 make a folder or a file; 2 and 3 make a link, so about half the
            // entries are links.
            switch (random() % 4) {
                case 0:
                    imagefiles::MakeFolder(name);
                    folders.push_back(name);
                    break;
                case 1: imagefiles::Put(name + ".txt", name); break;
                default: {
                    // To a folder outside, to one of its files, or back into the tree.
                    const bool inside = random() % 3 == 0;
                    std::string target = inside ? folders[random() % folders.size()] : outside[random() % outside.size()];
                    if (!inside && random() % 2) target += "\\f.txt";
                    // Absolute or relative at random, so both link forms are exercised.
                    ASSERT_TRUE(imagefiles::MakeLink(name, target, random() % 2 == 0));
                }
            }
        }
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        EXPECT_TRUE(WipeOutDirectory(PathObject("C:\\Program Files\\Acme\\")));
        EXPECT_FALSE(imagefiles::Exists("C:\\Program Files\\Acme"));
        for (const std::string& change : imagefiles::ChangesBesideTheLog(before))
            EXPECT_TRUE(RemovedBelow(change, "C:\\Program Files\\Acme")) << change;
        // Each outside file holds its own folder's path, so any change or loss to it shows.
        for (const std::string& folder : outside) EXPECT_EQ(imagefiles::Get(folder + "\\f.txt"), folder);
    }
    EXPECT_FALSE(RebootRequired);
}

// ---------------------------------------------------------------------------
// Replacement at restart without delayed moves

class WithoutDelayedMoves : public FileOpTest {
protected:
    // Delayed moves need an administrator: without one they fail, as on the
    // Windows 9x family, and the fallback is taken.
    WithoutDelayedMoves() {
        // The image's machine facts are rewritten with administrator off, then the layer's state
        // is reset.
        winshim::MachineFacts facts;
        EXPECT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
        facts.administrator = false;
        EXPECT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
        winshim::ResetLayerState();
    }

    // GetTempPathA ends with a backslash, so the batch file's name is appended directly.
    std::string BatchPath() {
        char buffer[MAX_PATH] = "";
        GetTempPathA(MAX_PATH, buffer);
        return std::string(buffer) + "unsttmp0.bat";
    }
};

TEST_F(WithoutDelayedMoves, DirectoriesGoIntoTheRestartBatchFile) {
    const std::string batch = BatchPath();
    // A folder goes into the batch file as an rmdir line without its trailing backslash, not into
    // a rename list.
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\Program Files\\Old\\", nullptr));
    EXPECT_TRUE(RebootRequired);
    EXPECT_EQ(imagefiles::Get(batch),
              "rmdir \"C:\\Program Files\\Old\"\r\ndel \"" + batch + "\"\r\n");
    RebootRequired = false;
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\Old2\\", nullptr));
    EXPECT_TRUE(RebootRequired);
    // The second folder is added before the self-deleting line, which stays last and appears once.
    EXPECT_EQ(imagefiles::Get(batch), "rmdir \"C:\\Program Files\\Old\"\r\nrmdir \"C:\\Old2\"\r\ndel \"" + batch +
                                          "\"\r\n");
    const testutil::RawValue runOnce = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kRunOnce, "TavTmpDelBat");
    ASSERT_TRUE(runOnce.found);
    EXPECT_EQ(runOnce.type, static_cast<DWORD>(REG_SZ));
    // RunOnce runs the batch through command.com; the REG_SZ bytes include the terminating NUL.
    EXPECT_EQ(runOnce.bytes, "C:\\WINDOWS\\command.com /C \"" + batch + "\"" + std::string(1, '\0'));
    EXPECT_EQ(PendingRenames(), "");
    EXPECT_TRUE(PendingRenameList.empty());
    const std::string reboot = "! Reboot Required: To replace file on reboot. Inside FileOp::replaceOnReboot; "
                               "wininit.ini change.";
    EXPECT_EQ(log.Lines(), (Lines{"Attempting to move C:\\Program Files\\Old\\ to NULL on reboot.", reboot,
                                  "Attempting to move C:\\Old2\\ to NULL on reboot.", reboot}));
}

TEST_F(WithoutDelayedMoves, BatchFileKeepsItsLinesAndOneSelfDelete) {
    const std::string batch = BatchPath();
    // An existing last line starting with "del" is replaced by the one deleting the batch itself,
    // so "del elsewhere" is gone afterwards.
    imagefiles::Put(batch, "rmdir \"C:\\A\"\r\ndel \"elsewhere\"\r\n");
    addToRebootBatFile("C:\\B");
    EXPECT_EQ(imagefiles::Get(batch), "rmdir \"C:\\A\"\r\nrmdir \"C:\\B\"\r\ndel \"" + batch + "\"\r\n");
    // A last line without "del" stays.
    imagefiles::Put(batch, "echo DELETE\r\n");
    addToRebootBatFile("C:\\C");
    EXPECT_EQ(imagefiles::Get(batch), "echo DELETE\r\nrmdir \"C:\\C\"\r\ndel \"" + batch + "\"\r\n");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(WithoutDelayedMoves, BatchFileThatCannotBeWrittenIsReported) {
    const std::string batch = BatchPath();
    imagefiles::Put(batch, "rmdir \"C:\\A\"\r\n");
    ASSERT_TRUE(SetFileAttributesA(batch.c_str(), FILE_ATTRIBUTE_READONLY));
    // The read-only batch file cannot be rewritten; it keeps its content and the failure is
    // logged.
    addToRebootBatFile("C:\\B");
    EXPECT_EQ(imagefiles::Get(batch), "rmdir \"C:\\A\"\r\n");
    const Lines lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "addToRebootBatFile: file " + batch + " could not be saved!");
    // No RunOnce value is written for a batch file that could not be saved.
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kRunOnce, "TavTmpDelBat").found);
}

TEST_F(WithoutDelayedMoves, FilesGoIntoThePendingRenameList) {
    imagefiles::Put("C:\\Program Files\\Vendor\\LongFileName.dll", "x");
    imagefiles::Put("C:\\Program Files\\Vendor\\tmp1.tmp", "x");
    // Short names are read while both files exist, since the entries are expected in that form.
    char shortSource[MAX_PATH] = "";
    char shortTarget[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA("C:\\Program Files\\Vendor\\tmp1.tmp", shortSource, MAX_PATH), 0u);
    ASSERT_NE(GetShortPathNameA("C:\\Program Files\\Vendor\\LongFileName.dll", shortTarget, MAX_PATH), 0u);
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\Program Files\\Vendor\\tmp1.tmp",
                                        "C:\\Program Files\\Vendor\\LongFileName.dll"));
    // The same request twice still gives one entry: duplicates collapse.
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\Program Files\\Vendor\\tmp1.tmp",
                                        "C:\\Program Files\\Vendor\\LongFileName.dll"));
    // Deleting a file that does not exist is still queued, as "NUL=" followed by the unshortened
    // path.
    EXPECT_TRUE(FileOp::replaceOnReboot("C:\\Gone\\no such.dll", nullptr));
    EXPECT_TRUE(RebootRequired);
    // Both lists are sorted, as the order PendingRenameList keeps is not part of what is checked.
    std::vector<std::string> entries(PendingRenameList.begin(), PendingRenameList.end());
    std::vector<std::string> expected{std::string(shortTarget) + "=" + shortSource, "NUL=C:\\Gone\\no such.dll"};
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_NE(std::string(shortTarget), "C:\\Program Files\\Vendor\\LongFileName.dll");
    // The fallback writes nothing into the registry's rename list.
    EXPECT_EQ(PendingRenames(), "");
}

TEST_F(FileOpTest, ReplaceOnRebootRefusesAnEmptySource) {
    // Empty and null sources are refused before anything is logged or a restart asked for.
    EXPECT_FALSE(FileOp::replaceOnReboot("", "C:\\x.dll"));
    EXPECT_FALSE(FileOp::replaceOnReboot(nullptr, nullptr));
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(log.Lines().empty());
}

// ---------------------------------------------------------------------------
// Temporary names

TEST_F(FileOpTest, TempNamesAreNewEmptyFiles) {
    imagefiles::MakeFolder("C:\\tmpdir");
    // Only the folder part counts: "ignored.txt" plays no part in the name, and each call creates
    // a new empty file with a name of its own.
    const PathObject first = get_temp_name(PathObject("C:\\tmpdir\\ignored.txt"));
    const PathObject second = get_temp_name(PathObject("C:\\tmpdir\\"));
    EXPECT_TRUE(IsTempName(first.GetFullPath(), "C:\\tmpdir")) << first.GetFullPath();
    EXPECT_TRUE(IsTempName(second.GetFullPath(), "C:\\tmpdir")) << second.GetFullPath();
    EXPECT_NE(first, second);
    EXPECT_EQ(imagefiles::Get(first.GetFullPath()), "");
    EXPECT_TRUE(imagefiles::Exists(first.GetFullPath()));

    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    std::string tempDir(temp);
    // Drops GetTempPath's trailing backslash to match the folder form IsTempName expects.
    tempDir.pop_back();
    const PathObject inTemp = get_temp_name_in_temp_dir();
    EXPECT_TRUE(IsTempName(inTemp.GetFullPath(), tempDir)) << inTemp.GetFullPath();
    EXPECT_TRUE(imagefiles::Exists(inTemp.GetFullPath()));
    EXPECT_TRUE(log.Lines().empty());

    // A missing folder gives an empty PathObject and a log line naming the folder without its
    // backslash.
    EXPECT_EQ(get_temp_name(PathObject("C:\\no such folder\\")), PathObject());
    EXPECT_EQ(log.Lines(),
              (Lines{"get_temp_name: GetTempFileName in directory C:\\no such folder failed with code 267"}));
}

// ---------------------------------------------------------------------------
// Copies written whole

// Each point where a copy over an older file, or into a new name, can be
// stopped (killed at every change it makes, in a process of its own): the
// target's name holds the old file or none, or the whole new one, never a
// part; what it left beside the name is what it announced before making it
// (the next run's fold takes that), and a second copy then finishes it and
// leaves no temporary behind.
TEST_F(FileOpTest, ACopyStoppedAtAnyChangeLeavesTheOldFileOrNone) {
    // 200000 bytes, so any partly written target shows in the size printed on failure.
    const std::string whole(200000, 'n');
    imagefiles::Put("C:\\src\\lib.dll", whole);
    announcedtest::AnnouncedTemporaries announced;
    // Once with an old file to replace, once with no target at all.
    for (const bool existed : {true, false}) {
        // k counts up until a run the fault does not kill, so every change the copy makes is tried
        // as a stopping point.
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE(std::string(existed ? "over the old file" : "into a new name") + ", stopped at change " +
                         std::to_string(k));
            DeleteFileA("C:\\dest\\lib.dll");
            if (existed) imagefiles::Put("C:\\dest\\lib.dll", "old");
            // The count of changes starts afresh, so k counts only this run's changes.
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            // The copy runs in a forked child, so killing it leaves the test process running.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Asks the layer to kill the child at the k-th change.
                setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
                // _exit ends the child without running the forked copy's exit handlers or static
                // destructors, and its status carries the copy's result.
                _exit(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 0) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Killed by a signal means the fault hit; a normal exit means the copy finished before
            // change k.
            const bool stopped = WIFSIGNALED(status);
            const std::string left = imagefiles::Exists("C:\\dest\\lib.dll") ? imagefiles::Get("C:\\dest\\lib.dll")
                                                                             : std::string("(none)");
            if (stopped)
                EXPECT_TRUE(left == (existed ? "old" : "(none)") || left == whole) << left.size() << " bytes";
            else
                EXPECT_EQ(left, whole);
            // Anything left beside the target must have been announced before it was made.
            EXPECT_EQ(announced.UnannouncedIn("C:\\dest"), Lines{});
            // Takes away what the stopped run left, as the next run's fold would, before the
            // second copy.
            announced.TakeLeft();
            ASSERT_TRUE(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 0));
            EXPECT_EQ(imagefiles::Get("C:\\dest\\lib.dll"), whole);
            EXPECT_EQ(Entries("C:\\dest\\*"), Lines{"lib.dll"});
            // A run that was not killed made fewer than k changes, so there is no further point to
            // try.
            if (!stopped) break;
        }
    }
}

// A power loss right after copies: what the disk kept of them is whole, as
// each was flushed before it took its name (winshim/testing.h, "powercut").
TEST_F(FileOpTest, CopiesCutByAPowerLossAfterTheyAreDoneAreWhole) {
    imagefiles::Put("C:\\src\\lib.dll", "new library");
    imagefiles::Put("C:\\dest\\lib.dll", "old");
    // A read-only source, to check that the copies keep its attributes.
    SetFileAttributesA("C:\\src\\lib.dll", FILE_ATTRIBUTE_READONLY);
    {
        // The fault applies only while the scope lasts, covering both copies.
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "powercut");
        ASSERT_TRUE(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\lib.dll"), 0));
        ASSERT_TRUE(FileOp::Copy(PathObject("C:\\src\\lib.dll"), PathObject("C:\\dest\\new.dll"), 0));
    }
    // Drops what was not flushed; the copies must survive that whole.
    EXPECT_EQ(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    for (const char* copy : {"C:\\dest\\lib.dll", "C:\\dest\\new.dll"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(imagefiles::Get(copy), "new library");
        // A copy keeps the source's attributes, read-only among them.
        EXPECT_EQ(GetFileAttributesA(copy), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    }
    // Just the two copies: no temporary file survives the power cut.
    EXPECT_EQ(Entries("C:\\dest\\*").size(), 2u);
}

// What a copy straight onto the target refuses, the whole copy refuses with
// the same error, leaving nothing beside it.
TEST_F(FileOpTest, AWholeCopyFailsAsACopyOntoTheTargetWould) {
    imagefiles::Put("C:\\src\\lib.dll", "new");
    struct Case {
        const char* name;
        DWORD attributes;  // of the target, "old"
        DWORD share;       // of a handle held on it; 0xFFFFFFFF: none
        DWORD error;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY, 0xFFFFFFFFu, ERROR_ACCESS_DENIED},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, 0xFFFFFFFFu, ERROR_ACCESS_DENIED},
        {"held open", FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a read-only attribute left by the previous case, so Put can overwrite the target.
        SetFileAttributesA("C:\\dest\\lib.dll", FILE_ATTRIBUTE_NORMAL);
        imagefiles::Put("C:\\dest\\lib.dll", "old");
        ASSERT_TRUE(SetFileAttributesA("C:\\dest\\lib.dll", c.attributes));
        std::unique_ptr<Held> held;
        if (c.share != 0xFFFFFFFFu) held.reset(new Held("C:\\dest\\lib.dll", c.share));
        // Cleared first, so the error checked afterwards is the one CopyWhole left.
        SetLastError(0);
        EXPECT_FALSE(FileOp::CopyWhole("C:\\src\\lib.dll", "C:\\dest\\lib.dll"));
        EXPECT_EQ(GetLastError(), c.error);
        // The handle is closed before the target and folder are read back.
        held.reset();
        EXPECT_EQ(imagefiles::Get("C:\\dest\\lib.dll"), "old");
        EXPECT_EQ(Entries("C:\\dest\\*"), Lines{"lib.dll"});
    }
}

}  // namespace
