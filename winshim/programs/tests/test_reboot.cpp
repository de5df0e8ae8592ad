// What a restart does to an image: pending renames, RunOnce commands and the
// batch files that the command interpreter runs for them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "FileUtil.h"
#include "MachineImage.h"
#include "TempDir.h"
#include "win32.h"
#include "winshim/programs/cmdinterp.h"
#include "winshim/kernel32/journal.h"
#include "winshim/programs/reboot.h"

namespace {

using winshim_tests::FilesImage;

// This is the machine key whose PendingFileRenameOperations value Reboot reads. Each pending test
// writes there and then checks that the value is gone.
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPending[] = "PendingFileRenameOperations";
const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// kBatch and kBatchHost name the same batch file. kBatch is the path the image's programs see, and
// kBatchHost is relative to drive C as the FilesImage helpers take paths. So MakeFile(kBatchHost)
// creates the file that the RunOnce command names.
const char kBatch[] = "C:\\WINDOWS\\Temp\\unsttmp0.bat";
const char kBatchHost[] = "WINDOWS/Temp/unsttmp0.bat";

// Creates the key if it is missing and stores the data byte for byte, so callers add any string
// terminators themselves. A failed ASSERT here leaves only this helper; the test goes on and fails
// on its own later checks.
void SetValue(HKEY root, const char* key, const std::string& name, DWORD type, const std::string& data) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

void SetCommand(HKEY root, const std::string& name, const std::string& commandLine) {
    // The added NUL makes the REG_SZ data carry its terminator within its size.
    SetValue(root, kRunOnce, name, REG_SZ, commandLine + std::string(1, '\0'));
}

bool HasValue(HKEY root, const char* key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    // Null buffers ask only whether the value exists. A missing key and a missing value both give
    // false.
    const bool found = RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return found;
}

// A literal with the NULs inside it.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, which is dropped, while every embedded NUL stays. For
    // example, Bytes("\1\0\0\0") is four bytes.
    return std::string(text, N - 1);
}

// The list as Windows writes it: every string with its terminator, one more at the end.
std::string MultiString(const std::vector<std::string>& strings) {
    // For {"a", ""} the data is a followed by three NULs: one ends a, one ends the empty string,
    // and one ends the list. An empty vector gives one NUL alone.
    std::string data;
    for (const std::string& s : strings) data += s + std::string(1, '\0');
    return data + std::string(1, '\0');
}

// getline drops each LF but keeps a CR before it. A final newline adds no empty last line, so a
// report ending in a newline splits into exactly its lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Table rows are named by their name.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // gtest uses this as the test's name, so each row's name must be unique within its table and
    // made only of letters and digits.
    return info.param.name;
}

// A file or folder of drive C before or after a step: contents, or "<dir>".
struct Entry {
    std::string path;
    // Holds file contents, or the marker <dir> for a folder. Lay creates and ExpectState checks by
    // this marker.
    std::string contents;
};

class Restart : public FilesImage {
protected:
    void Lay(const std::vector<Entry>& entries) const {
        for (const Entry& e : entries) {
            if (e.contents == "<dir>") MakeDir(e.path);
            else MakeFile(e.path, e.contents);
        }
    }
    // Each present entry must exist and either hold its contents or be a folder, and each gone
    // path must not exist. EXPECT is used rather than ASSERT, so one run reports every mismatch
    // with its path.
    void ExpectState(const std::vector<Entry>& present, const std::vector<std::string>& gone) const {
        for (const Entry& e : present) {
            EXPECT_TRUE(Exists(e.path)) << e.path;
            if (e.contents == "<dir>") EXPECT_TRUE(std::filesystem::is_directory(Host(e.path))) << e.path;
            else EXPECT_EQ(Read(e.path), e.contents) << e.path;
        }
        for (const std::string& path : gone) EXPECT_FALSE(Exists(path)) << path;
    }
    // Compares Reboot's result with expectOk and prints the whole report when they differ. It
    // returns the report split into lines.
    std::vector<std::string> Reboot(bool expectOk) const {
        std::string report;
        EXPECT_EQ(winshim::Reboot(report), expectOk) << report;
        return Lines(report);
    }
    // The journal's lines with their dates checked and taken off.
    std::vector<std::string> Journal() const {
        // A journal line is a date, a time and one blank before the event text, which the group
        // captures.
        const std::regex dated(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
        std::vector<std::string> out;
        for (const std::string& line : Lines(testsupport::ReadFileBytes(Root() + "/journal.log"))) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(line, m, dated)) << line;
            // When a line lacks the date the match is empty and the whole line is kept, so the
            // comparison that follows shows it as it is.
            out.push_back(m.size() > 1 ? m[1].str() : line);
        }
        return out;
    }
};

// One row of the pending-operations table: the files laid before, the strings of the list, the
// entries that must remain or be gone afterwards, and the report lines expected.
struct PendingCase {
    const char* name;
    std::vector<Entry> before;
    std::vector<std::string> pending;  // the strings of the list, in pairs
    std::vector<Entry> after;
    std::vector<std::string> gone;
    std::vector<std::string> report;  // lines before "PendingFileRenameOperations removed"
};

// Rows show as their names in test lists.
void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class PendingOperations : public Restart, public ::testing::WithParamInterface<PendingCase> {};

// Reboot's expected result follows from the rows: any report line without ": done", whether failed
// or ignored, means false. In MissingSourceDoesNotStopTheRest two lines fail, so the result is
// false, yet the third pair still runs.
TEST_P(PendingOperations, AreCarriedOutPairByPairAndTheValueRemoved) {
    const PendingCase& c = GetParam();
    Lay(c.before);
    SetValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending, REG_MULTI_SZ, MultiString(c.pending));
    bool failures = false;
    for (const std::string& line : c.report) failures |= line.find(": done") == std::string::npos;
    std::vector<std::string> expected = c.report;
    expected.push_back("PendingFileRenameOperations removed");
    expected.push_back("nothing more");
    std::vector<std::string> report = Reboot(!failures);
    report.push_back("nothing more");
    EXPECT_EQ(report, expected);
    ExpectState(c.after, c.gone);
    // The value goes even when entries failed, so a failing entry is tried on one restart only.
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending));
}

// The rows show four things. A rename leaves no source. Deleting the only file of a folder keeps
// the folder. A failed entry does not stop later ones. A target that climbs past the drive's root
// with .. stops at the root and lands as C:\c.out.
INSTANTIATE_TEST_SUITE_P(
    Restart, PendingOperations,
    ::testing::Values(
        PendingCase{"RenameToNewName",
                    {{"a.tmp", "new"}},
                    {"\\??\\C:\\a.tmp", "\\??\\C:\\a.dll"},
                    {{"a.dll", "new"}},
                    {"a.tmp"},
                    {"pending rename of C:\\a.tmp to C:\\a.dll: done"}},
        PendingCase{"ReplaceExisting",
                    {{"Vendor/drv.tmp", "new"}, {"Vendor/drv.dll", "old"}},
                    {"\\??\\C:\\Vendor\\drv.tmp", "!\\??\\C:\\Vendor\\drv.dll"},
                    {{"Vendor/drv.dll", "new"}},
                    {"Vendor/drv.tmp"},
                    {"pending rename of C:\\Vendor\\drv.tmp to C:\\Vendor\\drv.dll (replacing it): done"}},
        PendingCase{"ExistingTargetWithoutReplaceStays",
                    {{"drv.tmp", "new"}, {"drv.dll", "old"}},
                    {"\\??\\C:\\drv.tmp", "\\??\\C:\\drv.dll"},
                    {{"drv.tmp", "new"}, {"drv.dll", "old"}},
                    {},
                    {"pending rename of C:\\drv.tmp to C:\\drv.dll: failed, error 183 (Cannot create a file when "
                     "that file already exists.)"}},
        PendingCase{"DeletionOfFileAndEmptyFolder",
                    {{"old/gone.dll", "x"}, {"empty", "<dir>"}, {"full/keep.txt", "k"}},
                    {"\\??\\C:\\old\\gone.dll", "", "\\??\\C:\\empty", "", "\\??\\C:\\full", ""},
                    {{"full/keep.txt", "k"}, {"old", "<dir>"}},
                    {"old/gone.dll", "empty"},
                    {"pending deletion of C:\\old\\gone.dll: done", "pending deletion of C:\\empty: done",
                     "pending deletion of C:\\full: failed, error 145 (The directory is not empty.)"}},
        PendingCase{"MissingSourceDoesNotStopTheRest",
                    {{"b.tmp", "b"}},
                    {"\\??\\C:\\missing.tmp", "!\\??\\C:\\a.dll", "\\??\\C:\\nothere", "", "\\??\\C:\\b.tmp",
                     "\\??\\C:\\b.dll"},
                    {{"b.dll", "b"}},
                    {"a.dll", "b.tmp"},
                    {"pending rename of C:\\missing.tmp to C:\\a.dll (replacing it): failed, error 2 (The system "
                     "cannot find the file specified.)",
                     "pending deletion of C:\\nothere: failed, error 2 (The system cannot find the file specified.)",
                     "pending rename of C:\\b.tmp to C:\\b.dll: done"}},
        PendingCase{"FolderRename",
                    {{"Vendor.new/sub/f.txt", "f"}},
                    {"\\??\\C:\\Vendor.new", "\\??\\C:\\Vendor"},
                    {{"Vendor/sub/f.txt", "f"}},
                    {"Vendor.new"},
                    {"pending rename of C:\\Vendor.new to C:\\Vendor: done"}},
        // Bad entries are reported and passed over; nothing outside the
        // image's drives is reached, whatever the entry says.
        PendingCase{"MalformedEntries",
                    {{"c.tmp", "c"}},
                    {"C:\\c.tmp", "\\??\\C:\\c.dll", "\\??\\UNC\\HOST\\share\\f", "", "\\??\\C:\\c.tmp",
                     "\\??\\C:\\..\\..\\..\\c.out"},
                    {{"c.out", "c"}},
                    {"c.tmp", "c.dll"},
                    {"pending operation on C:\\c.tmp: not a path of a local drive; ignored",
                     "pending operation on \\??\\UNC\\HOST\\share\\f: not a path of a local drive; ignored",
                     "pending rename of C:\\c.tmp to C:\\..\\..\\..\\c.out: done"}}),
    CaseName<PendingCase>);

// Values that the layer's own MoveFileExA never writes.
TEST_F(Restart, OddPendingValuesAreReportedAndRemoved) {
    // Each row holds the raw type and bytes of the value, the report before the removal line, and
    // Reboot's expected result. Any reported oddity makes that result false, while an empty value
    // makes it true.
    struct {
        DWORD type;
        std::string data;
        std::vector<std::string> report;
        bool ok;
    } cases[] = {
        {REG_SZ,
         Bytes("\\??\\C:\\a.tmp\0"),
         {"PendingFileRenameOperations is not a list of strings (type 1); ignored"},
         false},
        // Without the list's end, and the last entry without its target.
        {REG_MULTI_SZ,
         Bytes("\\??\\C:\\a.tmp\0\\??\\C:\\a.dll\0\\??\\C:\\dangling"),
         {"pending rename of C:\\a.tmp to C:\\a.dll: done",
          "pending operation on \\??\\C:\\dangling has no target; ignored"},
         false},
        {REG_MULTI_SZ, std::string(), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // a.tmp is made again on every round because the second row renames it.
        MakeFile("a.tmp", "a");
        SetValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending, c.type, c.data);
        std::vector<std::string> expected = c.report;
        expected.push_back("PendingFileRenameOperations removed");
        EXPECT_EQ(Reboot(c.ok), expected);
        EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending));
        // Removing a.dll gives the next row the same start. This remove call only returns false
        // when a.dll is absent.
        std::filesystem::remove(Host("a.dll"));
    }
}

// The restart batch file as this system writes it, run through RunOnce by
// the command interpreter: its folders go, then the batch deletes itself.
TEST_F(Restart, RestartBatchRemovesItsFoldersAndItself) {
    // Driver holds only the empty sub, so removing sub first lets Driver go. Busy holds a file, so
    // its rmdir fails.
    Lay({{"Program Files/Vendor/Driver/sub", "<dir>"}, {"Vendor Old", "<dir>"}, {"Busy/file.txt", "x"}});
    // The batch has a trailing backslash on a folder, a lower-case path for Vendor Old, and a last
    // line that deletes the batch itself. After that line the interpreter finds the file gone and
    // stops rather than reading further.
    MakeFile(kBatchHost,
             "rmdir \"C:\\Program Files\\Vendor\\Driver\\sub\"\r\n"
             "rmdir \"C:\\Program Files\\Vendor\\Driver\\\"\r\n"
             "rmdir \"C:\\Busy\"\r\n"
             "rmdir \"c:\\vendor old\"\r\n"
             "del \"C:\\WINDOWS\\Temp\\unsttmp0.bat\"\r\n");
    const std::string command = std::string("C:\\WINDOWS\\command.com /C \"") + kBatch + "\"";
    // This names a value under RunOnce; only its place in the report and its removal are checked.
    SetCommand(HKEY_LOCAL_MACHINE, "TavTmpDelBat", command);

    const std::vector<std::string> expected = {
        "RunOnce HKLM TavTmpDelBat: " + command,
        "cmd: batch C:\\WINDOWS\\Temp\\unsttmp0.bat: started",
        "cmd: rmdir C:\\Program Files\\Vendor\\Driver\\sub: removed",
        "cmd: rmdir C:\\Program Files\\Vendor\\Driver\\: removed",
        "cmd: rmdir C:\\Busy: failed, error 145 (The directory is not empty.)",
        "cmd: rmdir c:\\vendor old: removed",  // the path as written, as Windows makes it full
        "cmd: del C:\\WINDOWS\\Temp\\unsttmp0.bat: deleted",
        "cmd: batch C:\\WINDOWS\\Temp\\unsttmp0.bat: the batch file is gone; the batch ends",
    };
    // The result is false because the rmdir of C:\Busy fails, even though every other line
    // succeeds.
    EXPECT_EQ(Reboot(false), expected);
    // Program Files/Vendor stays because the batch removes only Driver and its sub.
    ExpectState({{"Program Files/Vendor", "<dir>"}, {"Busy/file.txt", "x"}},
                {"Program Files/Vendor/Driver", "Vendor Old", kBatchHost});
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kRunOnce, "TavTmpDelBat"));

    std::vector<std::string> journal;
    // Reboot also writes each report line to the journal, prefixed with "reboot: ".
    for (const std::string& line : expected) journal.push_back("reboot: " + line);
    EXPECT_EQ(Journal(), journal);
}

// A command line, or the lines of a batch file (CR LF line ends), and what it does.
struct InterpreterCase {
    const char* name;
    // For CommandLines this is a RunOnce command line; for BatchLines it is the whole text of
    // C:\job.bat.
    std::string input;
    std::vector<Entry> before;
    std::vector<Entry> after;
    std::vector<std::string> gone;
    std::vector<std::string> report;  // after the line that starts it
    // The expected result of Reboot or RunBatchFile.
    bool ok;
};

// Rows show as their names in test lists.
void PrintTo(const InterpreterCase& c, std::ostream* os) { *os << c.name; }

class CommandLines : public Restart, public ::testing::WithParamInterface<InterpreterCase> {};

// The report starts with the RunOnce line that echoes the command, followed by the row's lines.
TEST_P(CommandLines, StartTheInterpreterOnlyWhenTheyNameIt) {
    const InterpreterCase& c = GetParam();
    Lay(c.before);
    SetCommand(HKEY_LOCAL_MACHINE, "Cmd", c.input);
    std::vector<std::string> expected = {"RunOnce HKLM Cmd: " + c.input};
    expected.insert(expected.end(), c.report.begin(), c.report.end());
    EXPECT_EQ(Reboot(c.ok), expected);
    ExpectState(c.after, c.gone);
    // Run or not, the value is gone as Windows removes it before it runs.
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kRunOnce, "Cmd"));
}

// The batch path has blanks in both its folder and its file name, and the quoting rows must keep
// these together.
const std::vector<Entry> kBatchWithBlank = {{"Temp Dir/x y.bat", "del \"C:\\f.txt\"\r\n"}, {"f.txt", "f"}};

// The rows show which command lines reach the interpreter: cmd, Command or command.com, bare or in
// the WINDOWS or system32 folder, in any case. Switches may come before /C, and /C may be glued to
// the command as /Cdel. With /S /C, or /C alone, the outer pair of quotes around the rest is
// dropped. The same name in C:\Tools, or any other program, is not started and fails with error 2.
// An interpreter without /C and an unclosed quote are refused.
INSTANTIATE_TEST_SUITE_P(
    Restart, CommandLines,
    ::testing::Values(
        InterpreterCase{"QuotedInterpreterAndBatchWithBlank",
                        "\"C:\\WINDOWS\\system32\\CMD.EXE\" /c \"C:\\Temp Dir\\x y.bat\"",
                        kBatchWithBlank,
                        {{"Temp Dir/x y.bat", "del \"C:\\f.txt\"\r\n"}},
                        {"f.txt"},
                        {"cmd: batch C:\\Temp Dir\\x y.bat: started", "cmd: del C:\\f.txt: deleted"},
                        true},
        InterpreterCase{"OuterQuotesDropped",
                        "cmd /S /C \"\"C:\\Temp Dir\\x y.bat\"\"",
                        kBatchWithBlank,
                        {},
                        {"f.txt"},
                        {"cmd: batch C:\\Temp Dir\\x y.bat: started", "cmd: del C:\\f.txt: deleted"},
                        true},
        InterpreterCase{"OuterQuotesDroppedWithManyQuotes",
                        "cmd /C \"\"C:\\Temp Dir\\x y.bat\"\"",
                        kBatchWithBlank,
                        {},
                        {"f.txt"},
                        {"cmd: batch C:\\Temp Dir\\x y.bat: started", "cmd: del C:\\f.txt: deleted"},
                        true},
        InterpreterCase{"BatchWithoutExtension",
                        "command.com /C C:\\Temp\\job",
                        {{"Temp/job.bat", "@echo off\r\necho job ran\r\n"}},
                        {},
                        {},
                        {"cmd: batch C:\\Temp\\job.bat: started", "cmd: echo: job ran"},
                        true},
        InterpreterCase{"OneCommandWithSwitchesBefore",
                        "Command /Q /D /c del \"C:\\a b\\f.txt\" c:\\g.txt",
                        {{"a b/f.txt", "f"}, {"g.txt", "g"}},
                        {},
                        {"a b/f.txt", "g.txt"},
                        {"cmd: del C:\\a b\\f.txt: deleted", "cmd: del c:\\g.txt: deleted"},
                        true},
        InterpreterCase{"SwitchGluedToCommand",
                        "C:\\WINDOWS\\cmd.exe /Cdel C:\\f.txt",
                        {{"f.txt", "f"}},
                        {},
                        {"f.txt"},
                        {"cmd: del C:\\f.txt: deleted"},
                        true},
        InterpreterCase{"InterpreterOutsideTheSystemFolders",
                        "C:\\Tools\\cmd.exe /C del C:\\f.txt",
                        {{"f.txt", "f"}},
                        {{"f.txt", "f"}},
                        {},
                        {"program C:\\Tools\\cmd.exe /C del C:\\f.txt: not started, error 2 (The system cannot find "
                         "the file specified.)"},
                        false},
        InterpreterCase{"Program",
                        "\"C:\\Program Files\\Vendor\\setup.exe\" /remove",
                        {},
                        {},
                        {},
                        {"program \"C:\\Program Files\\Vendor\\setup.exe\" /remove: not started, error 2 (The "
                         "system cannot find the file specified.)"},
                        false},
        InterpreterCase{"InterpreterWithoutCommand",
                        "cmd.exe /Q",
                        {},
                        {},
                        {},
                        {"not supported (the command interpreter without /C): cmd.exe /Q"},
                        false},
        InterpreterCase{"UnterminatedQuote",
                        "\"C:\\WINDOWS\\cmd.exe /C del C:\\f.txt",
                        {{"f.txt", "f"}},
                        {{"f.txt", "f"}},
                        {},
                        {"command line not understood: \"C:\\WINDOWS\\cmd.exe /C del C:\\f.txt"},
                        false}),
    CaseName<InterpreterCase>);

class BatchLines : public Restart, public ::testing::WithParamInterface<InterpreterCase> {};

// Writes the row's text as C:\job.bat and runs it directly rather than through RunOnce. The
// callback receives each report line, starting with the batch's own started line.
TEST_P(BatchLines, RunThroughTheLayer) {
    const InterpreterCase& c = GetParam();
    Lay(c.before);
    MakeFile("job.bat", c.input);
    std::vector<std::string> report;
    const bool ok = winshim::RunBatchFile("C:\\job.bat", [&](const std::string& line) { report.push_back(line); });
    std::vector<std::string> expected = {"cmd: batch C:\\job.bat: started"};
    expected.insert(expected.end(), c.report.begin(), c.report.end());
    EXPECT_EQ(report, expected);
    EXPECT_EQ(ok, c.ok);
    ExpectState(c.after, c.gone);
}

// Silent lines are @, echo off, blank lines, rem, labels and :: comments. echo. prints an empty
// line, and a bare ECHO reports that echo is off. rd /s acts only with /q. del matches patterns
// without regard to case. A folder named to del means its files, which needs /q and leaves
// subfolders. An unsupported line is reported, the batch goes on and the result is false. A bare
// LF also ends a line, and exit stops the batch.
INSTANTIATE_TEST_SUITE_P(
    Restart, BatchLines,
    ::testing::Values(
        InterpreterCase{"QuietLinesSayNothing",
                      "@echo off\r\n\r\n   \r\nrem del C:\\keep.txt\r\n:label\r\n:: del C:\\keep.txt\r\n@@ echo  two  "
                      "blanks\r\necho.\r\nECHO\r\n",
                      {{"keep.txt", "k"}},
                      {{"keep.txt", "k"}},
                      {},
                      {"cmd: echo:  two  blanks", "cmd: echo: ", "cmd: echo: ECHO is off."},
                      true},
        InterpreterCase{"TreeRemoval",
                      "rd /s /q C:\\tree\r\nRMDIR/S/Q \"C:\\other tree\"\r\n",
                      {{"tree/a/b/f.txt", "f"}, {"tree/g.txt", "g"}, {"other tree/h.txt", "h"}},
                      {},
                      {"tree", "other tree"},
                      {"cmd: rd /S C:\\tree: removed", "cmd: rmdir /S C:\\other tree: removed"},
                      true},
        InterpreterCase{"TreeRemovalWantsQuiet",
                      "rd /s C:\\tree\r\nrd C:\\tree\r\nrd C:\\missing\r\n",
                      {{"tree/f.txt", "f"}},
                      {{"tree/f.txt", "f"}},
                      {},
                      {"cmd: rd /S C:\\tree: asks for a confirmation that nobody gives here; left alone",
                       "cmd: rd C:\\tree: failed, error 145 (The directory is not empty.)",
                       "cmd: rd C:\\missing: failed, error 2 (The system cannot find the file specified.)"},
                      false},
        InterpreterCase{"DeletePatternsAndFolders",
                      "erase C:\\w\\*.tmp\r\ndel C:\\none\\*.tmp\r\ndel C:\\d\r\ndel /q C:\\d\r\n",
                      {{"w/a.tmp", "a"}, {"w/b.TMP", "b"}, {"w/keep.txt", "k"}, {"d/x.txt", "x"}, {"d/sub", "<dir>"}},
                      {{"w/keep.txt", "k"}, {"d/sub", "<dir>"}},
                      {"w/a.tmp", "w/b.TMP", "d/x.txt"},
                      {"cmd: erase C:\\w\\a.tmp: deleted", "cmd: erase C:\\w\\b.TMP: deleted",
                       "cmd: del C:\\none\\*.tmp: could not find it",
                       "cmd: del C:\\d\\*: asks for a confirmation that nobody gives here; left alone",
                       "cmd: del C:\\d\\x.txt: deleted"},
                      false},
        InterpreterCase{"UnknownLinesAreReportedAndTheBatchGoesOn",
                      "copy C:\\a.txt C:\\b.txt\r\ndel %TEMP%\\a.txt\r\ndel C:\\a.txt > nul\r\nif exist C:\\a.txt del "
                      "C:\\a.txt\r\ndel /s C:\\a.txt\r\ndel\r\ndel C:\\a.txt\r\n",
                      {{"a.txt", "a"}},
                      {},
                      {"a.txt"},
                      {"cmd: not supported (not a command known here): copy C:\\a.txt C:\\b.txt",
                       "cmd: not supported (variables): del %TEMP%\\a.txt",
                       "cmd: not supported (redirection, pipes and chained commands): del C:\\a.txt > nul",
                       "cmd: not supported (not a command known here): if exist C:\\a.txt del C:\\a.txt",
                       "cmd: not supported (switch /S): del", "cmd: del: the syntax of the command is incorrect",
                       "cmd: del C:\\a.txt: deleted"},
                      false},
        InterpreterCase{"ExitEndsTheBatch",
                      "del C:\\a.txt\nexit\r\ndel C:\\b.txt\r\n",
                      {{"a.txt", "a"}, {"b.txt", "b"}},
                      {{"b.txt", "b"}},
                      {"a.txt"},
                      {"cmd: del C:\\a.txt: deleted"},
                      true},
        // A line ends at its first NUL: what follows is no part of the path.
        InterpreterCase{"LineEndsAtItsFirstNul",
                      std::string("rd /s /q C:\\fz") + '\0' + "x\r\ndel C:\\a.txt" + '\0' + "b.txt\r\n",
                      {{"fz/sub/f.txt", "f"}, {"fz/g.txt", "g"}, {"a.txt", "a"}, {"a.txtb.txt", "k"}},
                      {{"a.txtb.txt", "k"}},
                      {"fz", "a.txt"},
                      {"cmd: rd /S C:\\fz: removed", "cmd: del C:\\a.txt: deleted"},
                      true},
        // Another batch named on a line takes over for good.
        InterpreterCase{"AnotherBatchTakesOver",
                      "C:\\next.bat\r\ndel C:\\a.txt\r\n",
                      {{"next.bat", "del C:\\b.txt"}, {"a.txt", "a"}, {"b.txt", "b"}},
                      {{"a.txt", "a"}},
                      {"b.txt"},
                      {"cmd: batch C:\\next.bat: started", "cmd: del C:\\b.txt: deleted"},
                      true}),
    CaseName<InterpreterCase>);

// "rd /s" removes a link it meets, or is given, and nothing it leads to.
TEST_F(Restart, TreeRemovalTakesLinksAlone) {
    // tree/sys is an absolute link and tree/win a relative one, both into WINDOWS, and link points
    // to alone.
    Lay({{"WINDOWS/system32/keep.dll", "k"}, {"tree/a.txt", "a"}, {"alone/x.txt", "x"}});
    ASSERT_EQ(symlink(Host("WINDOWS/system32").c_str(), Host("tree/sys").c_str()), 0);
    ASSERT_EQ(symlink("../WINDOWS", Host("tree/win").c_str()), 0);
    ASSERT_EQ(symlink(Host("alone").c_str(), Host("link").c_str()), 0);
    MakeFile("job.bat", "rd /s /q C:\\tree\r\nrd /s /q C:\\link\r\n");
    std::vector<std::string> report;
    EXPECT_TRUE(winshim::RunBatchFile("C:\\job.bat", [&](const std::string& line) { report.push_back(line); }));
    EXPECT_EQ(report, (std::vector<std::string>{"cmd: batch C:\\job.bat: started", "cmd: rd /S C:\\tree: removed",
                                                "cmd: rd /S C:\\link: removed"}));
    // keep.dll and x.txt surviving shows that neither rd went through a link. C:\link itself is
    // removed as a link.
    ExpectState({{"WINDOWS/system32/keep.dll", "k"}, {"alone/x.txt", "x"}}, {"tree"});
    EXPECT_FALSE(std::filesystem::is_symlink(Host("link")));
}

TEST_F(Restart, ReadOnlyAndHiddenFilesAsTheInterpreterTreatsThem) {
    Lay({{"ro.txt", "r"}, {"ro2.txt", "r"}, {"hidden.txt", "h"}, {"p/hidden.tmp", "h"}, {"t/sub/ro.txt", "r"}});
    ASSERT_TRUE(SetFileAttributesA("C:\\t\\sub\\ro.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA("C:\\ro2.txt", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA("C:\\hidden.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA("C:\\p\\hidden.tmp", FILE_ATTRIBUTE_HIDDEN));
    std::vector<std::string> report;
    auto collect = [&](const std::string& line) { report.push_back(line); };
    // Without /F a read-only file is refused with error 5 and the call returns false; with /F it
    // is deleted. Hidden files are not matched at all, whether named or reached by a pattern, so
    // del reports that it could not find them. rd /S /Q removes t even though t\sub\ro.txt is
    // read-only.
    EXPECT_FALSE(winshim::RunInterpreterCommand("del C:\\ro.txt", collect));
    EXPECT_TRUE(winshim::RunInterpreterCommand("del /F C:\\ro2.txt", collect));
    EXPECT_FALSE(winshim::RunInterpreterCommand("del C:\\hidden.txt C:\\p\\*.tmp", collect));
    EXPECT_TRUE(winshim::RunInterpreterCommand("rd /S /Q C:\\t", collect));
    EXPECT_EQ(report, (std::vector<std::string>{"cmd: del C:\\ro.txt: failed, error 5 (Access is denied.)",
                                                "cmd: del C:\\ro2.txt: deleted", "cmd: del C:\\hidden.txt: could not find it",
                                                "cmd: del C:\\p\\*.tmp: could not find it",
                                                "cmd: rd /S C:\\t: removed"}));
    ExpectState({{"ro.txt", "r"}, {"hidden.txt", "h"}, {"p/hidden.tmp", "h"}}, {"ro2.txt", "t"});
}

TEST_F(Restart, MissingBatchFileIsReported) {
    std::vector<std::string> report;
    // The started line comes before the read, so even a missing batch reports it, followed by the
    // read error and a false result.
    EXPECT_FALSE(winshim::RunBatchFile("C:\\nowhere.bat", [&](const std::string& line) { report.push_back(line); }));
    EXPECT_EQ(report, (std::vector<std::string>{
                          "cmd: batch C:\\nowhere.bat: started",
                          "cmd: batch C:\\nowhere.bat: cannot be read, error 2 (The system cannot find the file "
                          "specified.)"}));
}

TEST_F(Restart, BatchThatStartsItselfIsStopped) {
    MakeFile("loop.bat", "C:\\loop.bat\r\n");
    std::vector<std::string> report;
    EXPECT_FALSE(winshim::RunBatchFile("C:\\loop.bat", [&](const std::string& line) { report.push_back(line); }));
    // Indices 0 to 99 are 100 started lines, one for each batch in the chain, and the 101st start
    // is refused with the count. That refusal makes the outer call return false.
    ASSERT_EQ(report.size(), 101u);
    EXPECT_EQ(report[99], "cmd: batch C:\\loop.bat: started");
    EXPECT_EQ(report[100], "cmd: batch C:\\loop.bat: not started; 100 batch files started one another");
}

// A 64-bit Windows runs the machine's list of each view: the native one's
// and the one that 32-bit programs (as this test program is) write.
TEST(RestartOnX64, RunOnceOfBothViewsOfTheMachine) {
    // This test builds its own machine image instead of using the Restart fixture.
    testsupport::MachineImage image("VISTA64");
    // Mine32 is written through SetCommand in the default view. Mine64 is written with
    // KEY_WOW64_64KEY into the native view, and its size plus one counts the terminator that c_str
    // supplies.
    SetCommand(HKEY_LOCAL_MACHINE, "Mine32", "cmd /c rem thirty-two");
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    const std::string command = "cmd /c rem sixty-four";
    ASSERT_EQ(RegSetValueExA(handle, "Mine64", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    const std::vector<std::string> lines = Lines(report);
    // Only presence is checked, because the order between the two views is not part of this test.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RunOnce HKLM Mine64: cmd /c rem sixty-four"), lines.end())
        << report;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RunOnce HKLM Mine32: cmd /c rem thirty-two"), lines.end())
        << report;
    EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kRunOnce, "Mine32"));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle),
              ERROR_SUCCESS);
    // The 64-bit value must be gone as well, which is read back through the same 64-bit view.
    EXPECT_NE(RegQueryValueExA(handle, "Mine64", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(handle);
}

TEST_F(Restart, RunOnceOfMachineThenUserInRegistryOrderAndOnlyOnce) {
    Lay({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    // Written in this order; the registry lists values as written.
    SetCommand(HKEY_LOCAL_MACHINE, "Zeta", "cmd /c del C:\\a.txt");
    SetCommand(HKEY_LOCAL_MACHINE, "!Alpha", "cmd /c del C:\\b.txt");
    SetCommand(HKEY_CURRENT_USER, "Mine", "cmd /c del C:\\c.txt");
    // A REG_DWORD and a REG_EXPAND_SZ are listed but never run. Each adds a report line and makes
    // Reboot return false.
    SetValue(HKEY_LOCAL_MACHINE, kRunOnce, "Number", REG_DWORD, Bytes("\1\0\0\0"));
    SetValue(HKEY_LOCAL_MACHINE, kRunOnce, "Expand", REG_EXPAND_SZ, Bytes("%windir%\\x.exe\0"));
    // Machine values come first in the order they were written, so Zeta comes before !Alpha
    // despite the names, and the user's values come after.
    const std::vector<std::string> expected = {
        "RunOnce HKLM Zeta: cmd /c del C:\\a.txt",
        "cmd: del C:\\a.txt: deleted",
        "RunOnce HKLM !Alpha: cmd /c del C:\\b.txt",
        "cmd: del C:\\b.txt: deleted",
        "RunOnce HKLM Number: not a command line (type 4); not run",
        "RunOnce HKLM Expand: not supported (environment variables): %windir%\\x.exe",
        "RunOnce HKCU Mine: cmd /c del C:\\c.txt",
        "cmd: del C:\\c.txt: deleted",
    };
    EXPECT_EQ(Reboot(false), expected);
    ExpectState({}, {"a.txt", "b.txt", "c.txt"});
    for (const char* name : {"Zeta", "!Alpha", "Number", "Expand"})
        EXPECT_FALSE(HasValue(HKEY_LOCAL_MACHINE, kRunOnce, name)) << name;
    EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, kRunOnce, "Mine"));

    // A second restart finds nothing left and changes nothing.
    MakeFile("a.txt", "again");
    EXPECT_EQ(Reboot(true), std::vector<std::string>{"nothing to do"});
    ExpectState({{"a.txt", "again"}}, {});
    std::vector<std::string> journal = Journal();
    // The journal holds every line of the first restart plus "nothing to do" from the second.
    ASSERT_EQ(journal.size(), expected.size() + 1);
    EXPECT_EQ(journal.back(), "reboot: nothing to do");
}

TEST_F(Restart, JournalKeepsEveryEventOnOneDatedLine) {
    ASSERT_TRUE(winshim::AppendJournal("first"));
    // CR and LF each become one blank, so this event is journaled on a single line as two, two
    // blanks, then parts.
    ASSERT_TRUE(winshim::AppendJournal("two\r\nparts"));
    EXPECT_EQ(winshim::JournalPath(), Root() + "/journal.log");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"first", "two  parts"}));
}

// The command, as a process on the image in use.
TEST_F(Restart, CommandPrintsWhatItDid) {
    // The temporary folder holds the tool's redirected output outside the image.
    testsupport::TempDir dir;
    MakeFile("a.tmp", "a");
    SetValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending, REG_MULTI_SZ,
             MultiString({"\\??\\C:\\a.tmp", "\\??\\C:\\a.dll"}));
    const std::string out = dir.file("out.txt");
    // The shell redirects both of the tool's output streams into out.txt, so what it prints can be
    // compared byte for byte.
    const std::string command = std::string(WINSHIM_TOOL_PATH) + " reboot > " + out + " 2>&1";
    int status = std::system(command.c_str());
    // WIFEXITED rules out an end by signal before the exit status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out),
              "pending rename of C:\\a.tmp to C:\\a.dll: done\nPendingFileRenameOperations removed\n");
    EXPECT_EQ(Read("a.dll"), "a");
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(out), "nothing to do\n");
    // Three journal lines: the rename and the removal from the first run, and "nothing to do" from
    // the second.
    EXPECT_EQ(Journal().size(), 3u);

    MakeFile("b.tmp", "b");
    SetValue(HKEY_LOCAL_MACHINE, kSessionManager, kPending, REG_MULTI_SZ,
             MultiString({"\\??\\C:\\missing", "\\??\\C:\\b.dll"}));
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // A failed pending entry makes the tool exit with 1 rather than 0.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
