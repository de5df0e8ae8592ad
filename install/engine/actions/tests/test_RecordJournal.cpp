#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "FileReplacement.h"
#include "FolderGuard.h"
#include "IniFile.h"
#include "RecordFixture.h"
#include "RecordJournal.h"
#include "ReplacementBatch.h"
#include "RestartList.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::LogCapture;
using imagefiles::Put;
using recordtest::Record;
using recordtest::RecordFile;
using recordtest::RecordTest;
using recordtest::Text;
using Strings = std::vector<std::string>;

namespace {

using RecordJournalTest = RecordTest;

std::string JournalFile() { return UninstallLog::GetJournalPath().GetFullPath(); }

// A change as "S|section|key|value", "R|section|key", "X|section".
std::string Shown(const RecordJournal::Change& change) {
    switch (change.kind) {
        case RecordJournal::SetValue: return "S|" + change.section + "|" + change.key + "|" + change.value;
        case RecordJournal::RemoveValue: return "R|" + change.section + "|" + change.key;
        case RecordJournal::RemoveSection: return "X|" + change.section;
        case RecordJournal::PendingValue: return "P|" + change.section + "|" + change.key + "|" + change.value;
        case RecordJournal::TemporaryFile: return "T|" + change.key;
    }
    return "?";
}

Strings Parsed(const std::string& bytes, size_t* lines = nullptr) {
    std::vector<RecordJournal::Change> changes;
    const size_t whole = RecordJournal::Parse(bytes, changes);
    if (lines) *lines = whole;
    Strings shown;
    for (const RecordJournal::Change& change : changes) shown.push_back(Shown(change));
    return shown;
}

// The record file as a save of what the object holds writes it, in another file.
std::string Written(UninstallLog& log) {
    EXPECT_TRUE(log.SaveTo(PathObject("C:\\written.ulf")));
    return Get("C:\\written.ulf");
}

// A record's text by what a reader finds in it: its sections by name, each
// with its entries in order (an empty section too). The order of the sections
// is no part of it: each is found by its name.
std::map<std::string, Strings> Sections(const std::string& text) {
    Put("C:\\sections.ini", text);
    IniFile file;
    EXPECT_TRUE(file.Read("C:\\sections.ini"));
    std::map<std::string, Strings> sections;
    for (IniSection* section : file.GetSections()) {
        Strings& entries = sections[CStdString(section->GetName()).MakeLower()];
        for (const auto& entry : section->GetEntries()) entries.push_back(entry.first + "=" + entry.second);
    }
    return sections;
}

// The changes of the image since the count was cleared, as "kind what".
Strings Changes() {
    Strings shown;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        shown.push_back(change.kind + " " + change.what);
    return shown;
}

TEST_F(RecordJournalTest, ReadsWholeLinesAndRefusesBadOnes) {
    const struct {
        const char* name;
        std::string bytes;
        Strings changes;
        size_t lines;
        size_t refused;  // log lines
    } cases[] = {
        {"empty", "", {}, 0, 0},
        {"each kind", "S\tA_Files,P1\tC:\\\\a.txt\t1\r\nR\tA_Files,P1\tC:\\\\b.txt\r\nX\tB_Reg,P1\r\n",
         {"S|A_Files,P1|C:\\a.txt|1", "R|A_Files,P1|C:\\b.txt", "X|B_Reg,P1"}, 3, 0},
        {"an announcement over what was there", "P\tA_Files,P1\tC:\\\\a.txt\t1\r\n",
         {"P|A_Files,P1|C:\\a.txt|1"}, 1, 0},
        {"an announcement without its value", "P\tA\tk\r\n", {}, 1, 1},
        {"an announcement like a section", "P\tA\t[B]\t1\r\n", {}, 1, 1},
        {"escapes", "S\tA\\tB\tC:\\\\x\\ty\tv\\\\\r\n", {"S|A\tB|C:\\x\ty|v\\"}, 1, 0},
        {"a cut last line is no change", "S\tA\tk\t1\r\nS\tA\tm\t2", {"S|A|k|1"}, 1, 0},
        {"cut before its LF", "S\tA\tk\t1\r\nS\tA\tm\t2\r", {"S|A|k|1"}, 1, 0},
        {"a LF alone ends no line", "S\tA\tk\t1\nS\tA\tm\t2\r\n", {}, 1, 1},
        {"an empty value", "S\tA\tk\t\r\n", {"S|A|k|"}, 1, 0},
        {"unknown kind", "Q\tA\tk\t1\r\nS\tA\tm\t2\r\n", {"S|A|m|2"}, 2, 1},
        {"too few fields", "S\tA\tk\r\nR\tA\r\nX\r\n", {}, 3, 3},
        {"too many fields", "R\tA\tk\t1\r\nX\tA\tk\r\n", {}, 2, 2},
        {"an escape of nothing", "S\tA\tk\t1\\\r\n", {}, 1, 1},
        {"an unknown escape", "S\tA\tC:\\a\t1\r\n", {}, 1, 1},
        {"an empty section", "S\t\tk\t1\r\nX\t\r\n", {}, 2, 2},
        {"a section with a blank at its end", "S\tA \tk\t1\r\n", {}, 1, 1},
        {"a section with a line break", "X\tA\\nB\r\n", {}, 1, 1},
        {"an empty key", "S\tA\t\t1\r\nR\tA\t\r\n", {}, 2, 2},
        {"a key like a section", "S\tA\t[B]\t1\r\n", {}, 1, 1},
        // A record's reader takes such a key from its file: it may be removed.
        {"a key like a section removed", "R\tA\t[B]x\r\n", {"R|A|[B]x"}, 1, 0},
        {"a key with an equals sign", "S\tA\tk=v\t1\r\n", {}, 1, 1},
        {"a value with a line break", "S\tA\tk\t1\\r\\n[B]\r\n", {}, 1, 1},
        {"a value in quotes", "S\tA\tk\t\"1\"\r\n", {}, 1, 1},
        {"temporaries", "T\tC:\\\\a\\\\x.dll.~1.tmp\r\nT\tC:\\\\a\\\\X.LNK.~NEW\r\n",
         {"T|C:\\a\\x.dll.~1.tmp", "T|C:\\a\\X.LNK.~NEW"}, 2, 0},
        // Only a temporary's name is ever taken: what else a line names stays.
        {"no temporary's name",
         "T\tC:\\\\a\\\\x.dll\r\nT\tC:\\\\a\\\\x.dll.~x.tmp\r\nT\tC:\\\\a\\\\.~1.tmp\r\n", {}, 3, 3},
        {"no full path", "T\tx.dll.~1.tmp\r\nT\t\r\n", {}, 2, 2},
        {"a temporary with more fields", "T\tC:\\\\a\\\\x.dll.~1.tmp\t1\r\n", {}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        size_t lines = 0;
        EXPECT_EQ(Parsed(c.bytes, &lines), c.changes);
        EXPECT_EQ(lines, c.lines);
        const Strings logged = capture.Lines();
        EXPECT_EQ(logged.size(), c.refused);
        for (const std::string& line : logged) EXPECT_EQ(line.rfind("RecordJournal::Parse: line ", 0), 0u) << line;
    }
}

TEST_F(RecordJournalTest, LinesReadBackAsWritten) {
    const std::vector<RecordJournal::Change> written = {
        {RecordJournal::SetValue, "A_Reg,P1", "HKLM,Software\\Acme\\x\ty,Name", "1"},
        {RecordJournal::SetValue, "Install", "A,P1", "1"},
        {RecordJournal::RemoveValue, "A_Files,P1", "C:\\Program Files\\a\\b.dll", ""},
        {RecordJournal::RemoveSection, "A\\B", "", ""},
        {RecordJournal::PendingValue, "A_Files,P1", "C:\\x.dll", "1"},
        {RecordJournal::TemporaryFile, "", "C:\\Program Files\\a\tb\\x.dll.~12.tmp", ""},
    };
    std::string bytes;
    for (const RecordJournal::Change& change : written) bytes += RecordJournal::Line(change);
    EXPECT_EQ(RecordJournal::Line(written[2]), "R\tA_Files,P1\tC:\\\\Program Files\\\\a\\\\b.dll\r\n");
    Strings expected;
    for (const RecordJournal::Change& change : written) expected.push_back(Shown(change));
    EXPECT_EQ(Parsed(bytes), expected);
}

TEST_F(RecordJournalTest, AnAppendCutsOffACutLastLineFirst) {
    const std::string whole = RecordJournal::Line({RecordJournal::SetValue, "A", "k", "1"});
    const std::string added = RecordJournal::Line({RecordJournal::SetValue, "A", "m", "2"});
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"no journal", "", added},
        {"whole lines", whole, whole + added},
        {"a cut line", whole + "S\tA\tn\tC:\\Pro", whole + added},
        {"a line cut before its LF", whole + "S\tA\tn\t3\r", whole + added},
        {"only a cut line", "S\tA\tn\t3", added},
        // Longer than one piece read back from the end.
        {"a long cut line", whole + "S\tA\tn\t" + std::string(10000, 'x'), whole + added},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.before.empty()) Put(JournalFile(), c.before);
        RecordJournal journal(UninstallLog::GetJournalPath());
        EXPECT_TRUE(journal.Append({RecordJournal::SetValue, "A", "m", "2"}));
        EXPECT_EQ(Get(JournalFile()), c.after);
        // Its own end it knows.
        EXPECT_TRUE(journal.Append({RecordJournal::SetValue, "A", "m", "2"}));
        EXPECT_EQ(Get(JournalFile()), c.after + added);
        EXPECT_TRUE(journal.Remove());
        EXPECT_FALSE(Exists(JournalFile()));
        EXPECT_TRUE(journal.Remove());
    }
}

// Changes of every kind made with the journal on, stopped before a save:
// the next opening finds the record as the object held it.
TEST_F(RecordJournalTest, TheNextOpeningFindsEveryChangeMadeSinceTheLastSave) {
    // "[odd]name" as a record's reader takes it from the file.
    const std::string saved =
        Text({"[Install]", "Old,P1=1", "Gone,P1=1", "", "[Old,P1]", "", "[Old_Files,P1]", "C:\\old.txt=1",
              "C:\\left.txt=1", "[odd]name=1", "", "[Gone_Files,P1]", "C:\\gone.txt=1", "", "[Gone_Special,P1]",
              "BaseDir=C:\\Gone", ""});
    Record record(saved);
    record.log.SetJournal(true);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        record.log.SetCurrentComponent("New");
        ASSERT_TRUE(record.log.AddComponent("New", "Old", false));
        ASSERT_TRUE(record.log.AddComponent("Common", "New", true));
        ASSERT_TRUE(record.log.SetSpecial("New", "BaseDir", "C:\\Program Files\\New"));
        ASSERT_TRUE(record.log.AddItem(UninstallLog::ItemFile, "", "C:\\Program Files\\New\\a\tb.dll"));
        ASSERT_TRUE(record.log.AddItem(UninstallLog::ItemRegValue, "", "HKLM,Software\\New,Folder"));
        ASSERT_TRUE(record.log.AddItem(UninstallLog::ItemFile, "Common", "C:\\WINDOWS\\system32\\common.dll"));
        ASSERT_TRUE(record.log.RemoveItem(UninstallLog::ItemFile, "Old", "C:\\old.txt"));
        ASSERT_TRUE(record.log.RemoveItem(UninstallLog::ItemFile, "Old", "[odd]name"));
        ASSERT_TRUE(record.log.RemoveComponent("Gone", false));
        ASSERT_TRUE(record.log.RemoveEntry("Common", "New"));
    }
    // Each change went to the journal as it was made, none to the record.
    const Strings changes = Changes();
    ASSERT_FALSE(changes.empty());
    for (const std::string& change : changes) EXPECT_NE(change.find("TavFiles.ulj"), std::string::npos) << change;
    EXPECT_EQ(Get(RecordFile()), saved);
    const std::string held = Written(record.log);

    // The run stops here; the next one folds the journal in as it opens.
    UninstallLog next(2);
    next.SetProductKey("P1");
    next.Open(false, false);
    EXPECT_FALSE(Exists(JournalFile()));
    EXPECT_EQ(Sections(Written(next)), Sections(held));
    EXPECT_EQ(Sections(Get(RecordFile())), Sections(held));
}

TEST_F(RecordJournalTest, FoldingAgainChangesNothing) {
    Record record(Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", "C:\\b.txt=1", ""}));
    record.log.SetJournal(true);
    record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\c.txt");
    record.log.RemoveItem(UninstallLog::ItemFile, "A", "C:\\a.txt");
    record.log.SetSpecial("A", "Version", "2");
    record.log.RemoveComponent("A", false);
    record.log.AddComponent("A", "Install", false);
    record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\a.txt");
    const std::string journal = Get(JournalFile());
    const std::string held = Written(record.log);

    ASSERT_TRUE(UninstallLog::FoldJournal());
    EXPECT_EQ(Get(RecordFile()), held);
    // Stopped after the record was saved and before the journal went.
    Put(JournalFile(), journal);
    ASSERT_TRUE(UninstallLog::FoldJournal());
    EXPECT_EQ(Get(RecordFile()), held);
    EXPECT_FALSE(Exists(JournalFile()));
    // Nothing to fold.
    EXPECT_TRUE(UninstallLog::FoldJournal());
    EXPECT_EQ(Get(RecordFile()), held);
}

TEST_F(RecordJournalTest, AJournalWithoutARecordMakesOne) {
    Put(JournalFile(), "S\tInstall\tA,P1\t1\r\nS\tA_Files,P1\tC:\\\\a.txt\t1\r\n");
    UninstallLog log(0);
    EXPECT_TRUE(log.HasInstalledComponents());
    EXPECT_EQ(Get(RecordFile()), Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""}));
    EXPECT_FALSE(Exists(JournalFile()));

    // A journal of nothing but a cut line goes without a record being written.
    DeleteFileA(RecordFile().c_str());
    Put(JournalFile(), "S\tInstall\tA,P1");
    EXPECT_TRUE(UninstallLog::FoldJournal());
    EXPECT_FALSE(Exists(RecordFile()));
    EXPECT_FALSE(Exists(JournalFile()));
}

// A look at the record while an install journals into it: what the journal
// holds is seen, and nothing on the disk changes (no fold, no save).
TEST_F(RecordJournalTest, APeekReadsTheJournalAndWritesNothing) {
    const std::string before = Text({"[Install]", "A,P1=1", ""});
    Put(RecordFile(), before);
    const std::string journal = "S\tA_Special,P1\tVersion\t2\r\nS\tA_Files,P1\tC:\\\\a.txt\t1\r\n";
    Put(JournalFile(), journal);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    UninstallLog look(2);
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_TRUE(look.Peek());
    }
    look.SetProductKey("P1");
    EXPECT_EQ(look.GetSpecial("A", "Version"), "2");
    EXPECT_TRUE(look.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"));
    EXPECT_EQ(Changes(), Strings{});
    EXPECT_EQ(Get(RecordFile()), before);
    EXPECT_EQ(Get(JournalFile()), journal);
}

TEST_F(RecordJournalTest, ASaveTakesTheJournalAway) {
    Record record(Text({"[Install]", "A,P1=1", ""}));
    record.log.SetJournal(true);
    record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\a.txt");
    ASSERT_TRUE(Exists(JournalFile()));
    EXPECT_EQ(record.Saved(), Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""}));
    EXPECT_FALSE(Exists(JournalFile()));
    // The next change begins another.
    record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\b.txt");
    EXPECT_EQ(Get(JournalFile()), "S\tA_Files,P1\tC:\\\\b.txt\t1\r\n");
    // The record deleted with the last component: the journal goes too.
    record.log.SetDeleteOnSave(true);
    EXPECT_TRUE(record.log.Save());
    EXPECT_FALSE(Exists(RecordFile()));
    EXPECT_FALSE(Exists(JournalFile()));
    // Turned off, changes are in memory only.
    record.log.SetJournal(false);
    record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\c.txt");
    EXPECT_FALSE(Exists(JournalFile()));
}

// A journal that could not be deleted stays for the next save to delete,
// and is never left to the restart: an install run before the restart
// writes its journal under the same name, and the restart would take it.
TEST_F(RecordJournalTest, AJournalThatCannotBeDeletedStaysAndNeverWaitsForTheRestart) {
    Put(JournalFile(), "S\tA_Files,P1\tC:\\\\a.txt\t1\r\n");
    RecordJournal journal{PathObject(JournalFile())};
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
        EXPECT_FALSE(journal.Remove());
    }
    EXPECT_TRUE(Exists(JournalFile()));
    EXPECT_TRUE(RestartList::Deletions().empty());
    EXPECT_TRUE(journal.Remove());
    EXPECT_FALSE(Exists(JournalFile()));
}

TEST_F(RecordJournalTest, AFailingAppendFailsTheNextSave) {
    Record record(Text({"[Install]", "A,P1=1", ""}));
    record.log.SetJournal(true);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        // The disk is full: the log cannot take its line either.
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "full:1");
        // Still in memory.
        EXPECT_TRUE(record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\a.txt"));
    }
    EXPECT_FALSE(Exists(JournalFile()));
    LogCapture capture;
    EXPECT_FALSE(record.log.Save());
    EXPECT_EQ(capture.Lines(),
              Strings({"UninstallLog::Save: a change of the record could not be journaled since the last save."}));
    EXPECT_EQ(Get(RecordFile()), Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""}));
    EXPECT_FALSE(Exists(JournalFile()));
    // Said once.
    EXPECT_TRUE(record.log.Save());
}

TEST_F(RecordJournalTest, ARecordThatCannotTakeTheJournalReadsItToo) {
    Put(RecordFile(), Text({"[Install]", "A,P1=1", ""}));
    const std::string journal = "S\tA_Files,P1\tC:\\\\a.txt\t1\r\n";
    Put(JournalFile(), journal);
    std::unique_ptr<Record> record;
    {
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "full:1");
        record.reset(new Record(""));
    }
    EXPECT_TRUE(record->log.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"));
    EXPECT_EQ(Get(RecordFile()), Text({"[Install]", "A,P1=1", ""}));
    EXPECT_EQ(Get(JournalFile()), journal);
    // Its save holds what the journal said: the journal goes then.
    EXPECT_EQ(record->Saved(), Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""}));
    EXPECT_FALSE(Exists(JournalFile()));

    // A record that is there but cannot be read is not written over.
    Put(JournalFile(), journal);
    DeleteFileA(RecordFile().c_str());
    imagefiles::MakeFolder(RecordFile());
    EXPECT_FALSE(UninstallLog::FoldJournal());
    EXPECT_EQ(Get(JournalFile()), journal);
}

// Which announcements over what was there a later line settles.
TEST_F(RecordJournalTest, AnAnnouncementOverWhatWasThereWaitsForItsConfirmation) {
    using C = RecordJournal::Change;
    const C pending{RecordJournal::PendingValue, "A_Files,P1", "C:\\a.txt", "1"};
    const struct {
        const char* name;
        std::vector<C> changes;
        Strings open;
    } cases[] = {
        {"never confirmed", {pending}, {"P|A_Files,P1|C:\\a.txt|1"}},
        {"confirmed", {pending, {RecordJournal::SetValue, "a_files,p1", "c:\\A.TXT", "1"}}, {}},
        {"another key set", {pending, {RecordJournal::SetValue, "A_Files,P1", "C:\\b.txt", "1"}},
         {"P|A_Files,P1|C:\\a.txt|1"}},
        {"another section set", {pending, {RecordJournal::SetValue, "B_Files,P1", "C:\\a.txt", "1"}},
         {"P|A_Files,P1|C:\\a.txt|1"}},
        {"its key removed", {pending, {RecordJournal::RemoveValue, "A_Files,P1", "C:\\a.txt", ""}}, {}},
        {"its section removed", {pending, {RecordJournal::RemoveSection, "A_Files,P1", "", ""}}, {}},
        {"set before it only", {{RecordJournal::SetValue, "A_Files,P1", "C:\\a.txt", "1"}, pending},
         {"P|A_Files,P1|C:\\a.txt|1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Strings open;
        for (const C& change : RecordJournal::Unconfirmed(c.changes)) open.push_back(Shown(change));
        EXPECT_EQ(open, c.open);
        // Folded, an announcement alone enters nothing.
        IniFile folded;
        RecordJournal::Apply({pending}, folded);
        EXPECT_EQ(folded.GetSection("A_Files,P1"), nullptr);
    }
}

// An item announced ahead of its change, the run stopped before or after
// the change or settled: what the next opening finds listed. An item that
// was not there is listed from its announcement until a settle says it was
// not made; one made over what was there only once a settle says it was.
TEST_F(RecordJournalTest, AnItemAnnouncedAheadIsListedAsItsChangeWent) {
    enum Stop { BeforeSettle, AfterSettle };
    const struct {
        const char* name;
        bool there;
        bool held;  // the record listed it already
        bool made;
        Stop stop;
        bool listed;
    } cases[] = {
        {"new, stopped before or after its change", false, false, false, BeforeSettle, true},
        {"new, made", false, false, true, AfterSettle, true},
        {"new, not made (a copy that failed)", false, false, false, AfterSettle, false},
        {"new, not made, listed before", false, true, false, AfterSettle, true},
        {"over what was there, stopped", true, false, true, BeforeSettle, false},
        {"over what was there, made", true, false, true, AfterSettle, true},
        {"over what was there, not made", true, false, false, AfterSettle, false},
        {"over what was there, listed before, stopped", true, true, true, BeforeSettle, true},
        {"over what was there, listed before, not made", true, true, false, AfterSettle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record(c.held ? Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""})
                             : Text({"[Install]", "A,P1=1", ""}));
        record.log.SetJournal(true);
        std::vector<UninstallLog::Announcement> ahead(2);
        ASSERT_TRUE(record.log.AnnounceItem(UninstallLog::ItemFile, "A", "C:\\a.txt", c.there, ahead[0]));
        // Another item of the same action, made.
        ASSERT_TRUE(record.log.AnnounceItem(UninstallLog::ItemFile, "A", "C:\\b.txt", false, ahead[1]));
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ASSERT_TRUE(record.log.Announce(ahead));
        }
        // The action's items in one write (the journal made for it first).
        EXPECT_EQ(Changes(), Strings({"create " + JournalFile(), "write " + JournalFile()}));
        // Held in memory as the record will be folded, for an item not there.
        EXPECT_EQ(record.log.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"), c.held || !c.there);
        if (c.stop == AfterSettle) {
            ahead[0].made = c.made;
            ahead[1].made = true;
            ASSERT_TRUE(record.log.Settle(ahead));
            EXPECT_EQ(record.log.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"), c.listed);
        }
        // The run stops here; the next one folds the journal in as it opens.
        LogCapture capture;
        UninstallLog next(2);
        next.SetProductKey("P1");
        next.Open(false, false);
        EXPECT_EQ(next.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"), c.listed);
        EXPECT_TRUE(next.HasItem(UninstallLog::ItemFile, "A", "C:\\b.txt"));
        const bool unconfirmed = c.there && !(c.stop == AfterSettle && c.made);
        EXPECT_EQ(capture.Lines(),
                  unconfirmed ? Strings({"UninstallLog::FoldJournal: C:\\a.txt of [A_Files,P1] was to be made over "
                                         "what was there, and no line says it was: it is not entered."})
                              : Strings());
        EXPECT_FALSE(Exists(JournalFile()));
        DeleteFileA(RecordFile().c_str());
    }
}

// A stopped run's journal names the temporaries its writes were to make
// (T lines): the next opening deletes those still there as it folds the
// journal. A file that merely looks like a temporary, beside a file
// announced over what was there or beside one that the record lists, is
// nobody's to take: the user's stays.
TEST_F(RecordJournalTest, TheTemporariesAStoppedRunAnnouncedGoAtTheFoldAndNothingElse) {
    using C = RecordJournal::Change;
    const Strings announced = {"C:\\dst\\a.txt.~2.tmp", "C:\\dst\\b.txt.~new", "C:\\dst\\gone.txt.~1.tmp"};
    std::string journal;
    for (const C& change : std::vector<C>{
             {RecordJournal::PendingValue, "A_Files,P1", "C:\\dst\\a.txt", "1"},
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\b.txt", "1"},
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\gone.txt", "1"},
         })
        journal += RecordJournal::Line(change);
    for (const std::string& path : announced) journal += RecordJournal::Line({RecordJournal::TemporaryFile, "", path, ""});
    Put(JournalFile(), journal);
    Put("C:\\dst\\a.txt", "old");
    const Strings going = {"C:\\dst\\a.txt.~2.tmp", "C:\\dst\\b.txt.~new"};
    const Strings staying = {"C:\\dst\\a.txt.~1.tmp", "C:\\dst\\a.txt.~new", "C:\\dst\\b.txt.~1.tmp"};
    for (const std::string& path : going) Put(path, "part");
    for (const std::string& path : staying) Put(path, "mine");
    ASSERT_TRUE(UninstallLog::FoldJournal());
    for (const std::string& path : going) EXPECT_FALSE(Exists(path)) << path;
    for (const std::string& path : staying) EXPECT_EQ(Get(path), "mine") << path;
    EXPECT_EQ(Get("C:\\dst\\a.txt"), "old");
    EXPECT_FALSE(Exists(JournalFile()));
}

// A stopped run's temporary that another program holds open, whether it
// shares its deletion (an indexer shares reading, writing and deleting, as
// a writer at work holds its own) or not, cannot go now: it waits for the
// restart, entered before the journal that names it goes, and goes then.
TEST_F(RecordJournalTest, ATemporaryThatAnotherProgramHoldsGoesAtTheRestart) {
    const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (const DWORD share : {kShareAll, static_cast<DWORD>(FILE_SHARE_READ)}) {
        SCOPED_TRACE(share == kShareAll ? "shared all" : "shared for reading");
        const std::string temporary = "C:\\dst\\held.txt.~1.tmp";
        Put(JournalFile(), RecordJournal::Line({RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\held.txt", "1"}) +
                               RecordJournal::Line({RecordJournal::TemporaryFile, "", temporary, ""}));
        Put(temporary, "part");
        HANDLE reader = CreateFileA(temporary.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(UninstallLog::FoldJournal());
        CloseHandle(reader);
        EXPECT_FALSE(Exists(JournalFile()));
        EXPECT_EQ(RestartList::Deletions().count(FolderGuard::ComparableForm(temporary)), 1u)
            << "left unnamed: neither the journal nor the restart names it";
        std::string report;
        ASSERT_TRUE(winshim::Reboot(report)) << report;
        EXPECT_FALSE(Exists(temporary));
        DeleteFileA(RecordFile().c_str());
    }
}

// A T line is no reason of its own to take a file (a journal may be written
// by hand: the System folder is writable by more than administrators): its
// temporary goes only beside a file that the record or the journal names,
// on a path as a writer names its temporary, on a disk of this computer,
// without a step up and without a link on the way.
TEST_F(RecordJournalTest, ATLineTakesOnlyATemporaryBesideANamedFileOnALocalPathWithoutStepsOrLinks) {
    imagefiles::MakeFolder("C:\\victim");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\dst\\link", "C:\\victim"));
    struct Case {
        const char* line;      // the path that the T line names
        const char* named;     // the file that an S line names, if any
        const char* file;      // where the file lies
        bool goes;
    };
    const Case cases[] = {
        {"C:\\dst\\a.txt.~1.tmp", "C:\\dst\\a.txt", "C:\\dst\\a.txt.~1.tmp", true},
        {"C:\\DST\\A.TXT.~2.tmp", "C:\\dst\\a.txt", "C:\\dst\\a.txt.~2.tmp", true},
        {"C:\\dst\\unnamed.txt.~1.tmp", nullptr, "C:\\dst\\unnamed.txt.~1.tmp", false},
        {"C:\\Documents and Settings\\Other\\secret.doc.~1.tmp", nullptr,
         "C:\\Documents and Settings\\Other\\secret.doc.~1.tmp", false},
        {"C:\\dst\\..\\victim\\b.txt.~1.tmp", "C:\\dst\\..\\victim\\b.txt", "C:\\victim\\b.txt.~1.tmp", false},
        {"\\\\localhost\\C$\\victim\\c.txt.~1.tmp", "C:\\victim\\c.txt", "C:\\victim\\c.txt.~1.tmp", false},
        {"C:\\dst\\link\\d.txt.~1.tmp", "C:\\dst\\link\\d.txt", "C:\\victim\\d.txt.~1.tmp", false},
    };
    std::string journal;
    for (const Case& c : cases) {
        if (c.named) journal += RecordJournal::Line({RecordJournal::SetValue, "A_Files,P1", c.named, "1"});
        journal += RecordJournal::Line({RecordJournal::TemporaryFile, "", c.line, ""});
        Put(c.file, "mine");
    }
    Put(JournalFile(), journal);
    ASSERT_TRUE(UninstallLog::FoldJournal());
    for (const Case& c : cases) EXPECT_EQ(Exists(c.file), !c.goes) << c.line;
}

// A file's times as given (100 ns ticks since 1601), the creation time, the
// last write's or both.
void SetTimes(const std::string& path, uint64_t created, uint64_t written) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    const FILETIME creation = {static_cast<DWORD>(created), static_cast<DWORD>(created >> 32)};
    const FILETIME write = {static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
    EXPECT_TRUE(SetFileTime(file, created ? &creation : nullptr, nullptr, written ? &write : nullptr)) << path;
    CloseHandle(file);
}

// 2026-01-01, and ten seconds.
const uint64_t kJournalWritten = 134115264000000000ull;
const uint64_t kSeconds10 = 100000000ull;

// A stopped run made its temporaries after their T lines and before it
// stopped: one made no later than the journal's last write, or one that
// the journal's last T lines name (the run stopped right after making it),
// is the run's and goes. A file made after the last write under a name
// that an earlier write announced (the run renamed its temporary away, or
// never made it) was made after the run: it stays, logged, and the fold is
// done.
TEST_F(RecordJournalTest, TheFoldTakesAnAnnouncedNameOnlyWhereTheStoppedRunMadeTheFile) {
    using C = RecordJournal::Change;
    struct Case {
        const char* temporary;
        bool madeAfter;  // made after the journal's last write
        bool goes;
        const char* what;
    };
    const Case cases[] = {
        {"C:\\dst\\a.txt.~1.tmp", false, true, "made before the last write, announced before a change"},
        {"C:\\dst\\b.txt.~1.tmp", true, true, "made after the last write, announced by the last T lines"},
        {"C:\\dst\\c.txt.~1.tmp", true, false, "made after the last write, announced before a change"},
        {"C:\\dst\\d.txt.~new", false, true, "made before the last write, announced by the last T lines"},
        {"C:\\dst\\e.txt.~1.tmp", true, false, "the user's, under a name that an earlier write announced"},
        {"C:\\dst\\e.txt.~2.tmp", true, true, "the same file's temporary that the last T lines announce"},
    };
    std::string journal;
    for (const C& change : std::vector<C>{
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\a.txt", "1"},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\a.txt.~1.tmp", ""},
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\b.txt", "1"},
             {RecordJournal::PendingValue, "A_Files,P1", "C:\\dst\\c.txt", "1"},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\c.txt.~1.tmp", ""},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\e.txt.~1.tmp", ""},
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\e.txt", "1"},
             {RecordJournal::SetValue, "A_Files,P1", "C:\\dst\\d.txt", "1"},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\b.txt.~1.tmp", ""},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\d.txt.~new", ""},
             {RecordJournal::TemporaryFile, "", "C:\\dst\\e.txt.~2.tmp", ""},
         })
        journal += RecordJournal::Line(change);
    Put(JournalFile(), journal);
    SetTimes(JournalFile(), 0, kJournalWritten);
    for (const Case& c : cases) {
        Put(c.temporary, "part");
        SetTimes(c.temporary, c.madeAfter ? kJournalWritten + kSeconds10 : kJournalWritten - kSeconds10, 0);
    }
    LogCapture capture;
    ASSERT_TRUE(UninstallLog::FoldJournal());
    for (const Case& c : cases) EXPECT_EQ(Exists(c.temporary), !c.goes) << c.what;
    EXPECT_FALSE(Exists(JournalFile()));
    for (const Case& c : cases) {
        if (c.goes) continue;
        const std::string said = "UninstallLog::FoldJournal: not removing " + std::string(c.temporary) +
                                 ", a name that a stopped write announced:";
        const Strings lines = capture.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << testing::PrintToString(lines);
    }
}

// A write of a change of the record carries again the names that writers
// picked and have not made yet: one made after the journal's last write is
// still named by its last T lines, and goes at the fold; once made, a name
// rides no later write.
TEST_F(RecordJournalTest, AChangeOfTheRecordCarriesTheNamesThatWritersStillMeanToMake) {
    imagefiles::MakeFolder("C:\\dst");
    const std::string target = "C:\\dst\\rewritten.txt";
    const std::string temporary = target + ".~1.tmp";
    auto lastTemporaries = [] {
        std::vector<RecordJournal::Change> changes;
        RecordJournal::Parse(Get(JournalFile()), changes);
        return RecordJournal::LastTemporaries(changes);
    };
    Record record(Text({"[Install]", "A,P1=1", ""}));
    record.log.SetJournal(true);
    std::vector<UninstallLog::Announcement> items(1);
    ASSERT_TRUE(record.log.AnnounceItem(UninstallLog::ItemFile, "A", target, false, items[0]));
    FileReplacement rewrite(target);
    rewrite.Pick();
    ASSERT_TRUE(record.log.Announce(items));
    // Another change before the temporary is made.
    ASSERT_TRUE(record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\dst\\other.txt"));
    EXPECT_EQ(lastTemporaries().count(CStdString(temporary).MakeLower()), 1u) << Get(JournalFile());
    ASSERT_TRUE(rewrite.Begin(true));
    {
        // The run stops right after making it.
        std::string bytes;
        FILETIME written{};
        ASSERT_TRUE(RecordJournal::ReadBytes(UninstallLog::GetJournalPath(), bytes, &written));
        const uint64_t last = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
        SetTimes(temporary, last + kSeconds10, 0);
        rewrite.Release();
        UninstallLog next(2);
        next.SetProductKey("P1");
        next.Open(false, false);
        EXPECT_FALSE(Exists(temporary));
        EXPECT_FALSE(Exists(JournalFile()));
    }
    // Made: a later change carries it no more.
    record.log.SetJournal(true);
    ASSERT_TRUE(record.log.AddItem(UninstallLog::ItemFile, "A", "C:\\dst\\third.txt"));
    EXPECT_TRUE(lastTemporaries().empty()) << Get(JournalFile());
}

// A temporary's name is on the disk before the temporary is made: a power
// loss right after its making finds its T line in the journal, whether the
// name went alone, rode a write of the journal that no flush followed (the
// outcomes of an action), or was written for a file of a batch.
TEST_F(RecordJournalTest, ATemporarysNameIsOnTheDiskBeforeItIsMade) {
    enum How { Alone, RodeAnUnflushedWrite, ForABatch };
    const char* const names[] = {"alone", "rode an unflushed write", "for a batch"};
    imagefiles::MakeFolder("C:\\dst");
    for (const How how : {Alone, RodeAnUnflushedWrite, ForABatch}) {
        SCOPED_TRACE(names[how]);
        const std::string target = "C:\\dst\\x" + std::to_string(how) + ".txt";
        Record record(Text({"[Install]", "A,P1=1", ""}));
        record.log.SetJournal(true);
        std::unique_ptr<FileReplacement> alone;
        std::unique_ptr<ReplacementBatch> batch;
        {
            testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
            if (how == ForABatch) {
                batch.reset(new ReplacementBatch);
                ASSERT_NE(batch->AddWrite(target, [](ReplacementBatch::Outcome, DWORD) {}), INVALID_HANDLE_VALUE);
            } else {
                alone.reset(new FileReplacement(target));
                if (how == RodeAnUnflushedWrite) {
                    std::vector<UninstallLog::Announcement> items(1);
                    ASSERT_TRUE(record.log.AnnounceItem(UninstallLog::ItemFile, "A", "C:\\dst\\y.txt", false, items[0]));
                    ASSERT_TRUE(record.log.Announce(items));
                    alone->Pick();
                    // Not made: its entry goes again, in a write without a flush.
                    ASSERT_TRUE(record.log.Settle(items));
                }
                ASSERT_TRUE(alone->Begin(true));
            }
        }
        ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
        const Strings lines = Parsed(Get(JournalFile()));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "T|" + target + ".~1.tmp"), lines.end())
            << testing::PrintToString(lines);
        alone.reset();
        batch.reset();
    }
}

// A journal that cannot take the announcements: nothing of them is to be
// made, and the record holds what it held.
TEST_F(RecordJournalTest, AnAnnouncementTheJournalCannotTakeFails) {
    Record record(Text({"[Install]", "A,P1=1", ""}));
    record.log.SetJournal(true);
    std::vector<UninstallLog::Announcement> ahead(1);
    ASSERT_TRUE(record.log.AnnounceItem(UninstallLog::ItemFile, "A", "C:\\a.txt", false, ahead[0]));
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "full:1");
        EXPECT_FALSE(record.log.Announce(ahead));
    }
    EXPECT_FALSE(record.log.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"));
    EXPECT_FALSE(record.log.Save());
    EXPECT_EQ(Get(RecordFile()), Text({"[Install]", "A,P1=1", ""}));
}

// The disk fills at the fold's save alone: the journal's deletion after it
// could be made, and must not be, or the next save writes the record without
// the journal's items while they stay on the disk.
TEST_F(RecordJournalTest, ARecordReadButNotSavedKeepsTheJournal) {
    const std::string before = Text({"[Install]", "A,P1=1", ""});
    Put(RecordFile(), before);
    const std::string journal = "S\tA_Files,P1\tC:\\\\a.txt\t1\r\n";
    Put(JournalFile(), journal);
    std::unique_ptr<Record> record;
    {
        // The save's temporary is announced (1), then made (2): that fails.
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:2");
        record.reset(new Record(""));
    }
    const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(winshim::ImageRoot());
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[1].kind + " " + changes[1].outcome, "create fail");
    EXPECT_EQ(Get(RecordFile()), before);
    EXPECT_EQ(Get(JournalFile()).rfind(journal, 0), 0u);
    EXPECT_TRUE(record->log.HasItem(UninstallLog::ItemFile, "A", "C:\\a.txt"));
    // The next save holds the journal's items; the journal goes then.
    EXPECT_EQ(record->Saved(), Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a.txt=1", ""}));
    EXPECT_FALSE(Exists(JournalFile()));
}

}  // namespace
