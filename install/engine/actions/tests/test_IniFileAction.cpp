#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "Environment.h"
#include "IniFileAction.h"
#include "SetupActionFixture.h"
#include "TextFileAction.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::Get;
using imagefiles::Put;
using imagefiles::Utf16Le;
using setupactions::SetupActionTest;

namespace {

class IniFileActionTest : public SetupActionTest {};

TEST_F(IniFileActionTest, AppendToAList) {
    struct Case {
        const char* name;
        std::string before;  // empty: no file
        const char* value;
        const char* separator;
        std::string after;
    } cases[] = {
        {"appended", "[S]\r\nK=a,b\r\n", "c", "", "[S]\r\nK=a,b,c\r\n"},
        {"already there", "[S]\r\nK=a, B\r\n", "b", "", "[S]\r\nK=a, B\r\n"},
        {"whole separator text", "[S]\r\nK=a; b\r\n", "c", "; ", "[S]\r\nK=a; b; c\r\n"},
        {"empty value", "[S]\r\nK=\r\nL=1\r\n", "c", "", "[S]\r\nK=c\r\nL=1\r\n"},
        {"no key", "[S]\r\nL=1\r\n", "c", "", "[S]\r\nL=1\r\nk=c\r\n"},
        {"no section", "[T]\r\nK=a\r\n", "c", "", "[T]\r\nK=a\r\n[s]\r\nk=c\r\n"},
        {"no file", "", "c", "", "[s]\r\nk=c\r\n"},
        {"UTF-16 kept", Utf16Le(u"[S]\r\nK=a\r\n"), "c", "", Utf16Le(u"[S]\r\nK=a,c\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("C:\\ini\\") + std::to_string(&c - cases) + "\\f.ini";
        if (!c.before.empty()) Put(file, c.before);
        IniFileAction action({"APPEND", file.c_str(), "s", "k", c.value, c.separator});
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get(file), c.after);
    }
    EXPECT_TRUE(Logged("IniFileAction::appendOrUpdate: Could not append the valueb as it already exists."));
}

TEST_F(IniFileActionTest, UpdateSetsTheKey) {
    Put("C:\\ini\\f.ini", "[S]\r\nK=a,b\r\n");
    IniFileAction action({"update", "C:\\ini\\f.ini", "S", "K", "c"});
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n");
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n");
}

// An UPDATE lists what it set, in any file: a key that it adds (with its
// value), a value that it replaces (with the value that the key held, as
// its line held it). Run again (a repair, an install after a stop) over
// what it listed, or set again by another line of its component, the key
// keeps the value that it held before the component: never the
// component's own.
TEST_F(IniFileActionTest, AnUpdateListsTheValueItReplaced) {
    const std::string file = "C:\\ini\\f.ini";
    const std::string key = file + "|S|K";
    const struct {
        const char* name;
        std::string before;  // empty: no file
        std::vector<std::vector<const char*>> values;  // each run's values, in one set
        std::vector<std::pair<int, std::string>> listed;
    } cases[] = {
        {"a key added", "[S]\r\nL=1\r\n", {{"new"}},
         {{UninstallLog::ItemIniKey, key}, {UninstallLog::ItemIniSet, key + "||new"}}},
        {"a key added to no file", "", {{"new"}},
         {{UninstallLog::ItemIniKey, key}, {UninstallLog::ItemIniSet, key + "||new"}}},
        {"a value replaced", "[S]\r\nK = \"old host\"  \r\n", {{"new"}},
         {{UninstallLog::ItemIniReplaced, key + "|\"old host\"%20%20|new"}}},
        {"run again", "[S]\r\nK=old\r\n", {{"new"}, {"new"}}, {{UninstallLog::ItemIniReplaced, key + "|old|new"}}},
        {"run again with another value", "[S]\r\nK=old\r\n", {{"new"}, {"newer"}},
         {{UninstallLog::ItemIniReplaced, key + "|old|newer"}}},
        {"a key added, run again with another value", "[S]\r\n", {{"new"}, {"newer"}},
         {{UninstallLog::ItemIniKey, key}, {UninstallLog::ItemIniSet, key + "||newer"}}},
        {"two lines of the component on the key", "[S]\r\nK=old\r\n", {{"new", "newer"}},
         {{UninstallLog::ItemIniReplaced, key + "|old|newer"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        DeleteFileA(file.c_str());
        if (!c.before.empty()) Put(file, c.before);
        ASSERT_TRUE(GlobalUninstallLog().AddComponent("Comp", "Install", false));
        for (const auto& run : c.values) {
            ActionSet set;
            for (const char* value : run) set.Add(new IniFileAction({"UPDATE", file.c_str(), "S", "K", value}));
            EXPECT_EQ(set.Thaw("Comp", false), Completed);
        }
        std::vector<std::pair<int, std::string>> listed;
        for (int type : {UninstallLog::ItemIniKey, UninstallLog::ItemIniReplaced, UninstallLog::ItemIniSet})
            for (const std::string& item : Recorded(type)) listed.emplace_back(type, item);
        EXPECT_EQ(listed, c.listed);
    }
    // Over the value that another product set, that value is the one
    // replaced; in a lines file the key is listed too, as earlier releases
    // list every key set there.
    for (const bool linesFile : {false, true}) {
        SCOPED_TRACE(linesFile ? "a lines file" : "a file that was there");
        GlobalUninstallLog().Clear();
        Put(file, "[S]\r\nK=old\r\n");
        GlobalUninstallLog().SetProductKey("P2");
        ASSERT_TRUE(GlobalUninstallLog().AddComponent("Comp", "Install", false));
        if (linesFile) {
            ASSERT_TRUE(GlobalUninstallLog().AddItem(UninstallLog::ItemIniLinesFile, "Comp", file));
        }
        EXPECT_TRUE(IniFileAction({"UPDATE", file.c_str(), "S", "K", "other"}).Perform());
        GlobalUninstallLog().SetProductKey("P1");
        ASSERT_TRUE(GlobalUninstallLog().AddComponent("Comp", "Install", false));
        EXPECT_TRUE(IniFileAction({"UPDATE", file.c_str(), "S", "K", "new"}).Perform());
        EXPECT_EQ(Recorded(UninstallLog::ItemIniReplaced), std::vector<std::string>{key + "|other|new"});
        EXPECT_EQ(Recorded(UninstallLog::ItemIniKey), linesFile ? std::vector<std::string>{key} : std::vector<std::string>());
    }
}

// The file changes in the action's one line, as Windows' profile functions
// change it: every other line stays byte for byte with its line break (the
// user's comments, quotes, blank lines, the first of two equal keys, lines
// before the first section, Windows' own lines of win.ini); the key that
// the INI reader reads (its last line) takes the value, a new key goes after
// its section's last entry, a new section at the end, each with the file's
// line break.
TEST_F(IniFileActionTest, OnlyTheActionsLineChanges) {
    using namespace std::string_literals;
    const std::string user = "junk before\r\n; top\r\n\r\n[S]\r\n; inside\r\nQ = \"quoted value\"\r\n";
    const struct Case {
        const char* name;
        std::string before;
        const char* operation;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"win.ini keeps its first line",
         "; for 16-bit app support\r\n[fonts]\r\n[extensions]\r\n[files]\r\n[Mail]\r\nMAPI=1\r\n", "UPDATE",
         "mail", "CMC", "1",
         "; for 16-bit app support\r\n[fonts]\r\n[extensions]\r\n[files]\r\n[Mail]\r\nMAPI=1\r\nCMC=1\r\n"},
        // Windows' profile functions read and write the first of a key twice.
        {"the first of two equal keys", user + "K=first\r\nK=second\r\n\r\n[T]\r\nX=1\r\n", "UPDATE", "s", "k", "v",
         user + "K=v\r\nK=second\r\n\r\n[T]\r\nX=1\r\n"},
        {"the first of two lists", "[S]\nL=a\nL=b,c\n", "APPEND", "S", "L", "c", "[S]\nL=a,c\nL=b,c\n"},
        {"the first of two keys, under a section reopened", "[S]\r\nK=1\r\n[T]\r\n[S]\r\nK=2\r\n", "UPDATE", "S",
         "K", "v", "[S]\r\nK=v\r\n[T]\r\n[S]\r\nK=2\r\n"},
        {"a list keeps its key as written", "[S]\r\n  L = a,b\r\n", "APPEND", "S", "l", "c",
         "[S]\r\n  L = a,b,c\r\n"},
        {"a quoted list loses its quotes", "[S]\r\nL=\"a,b\"\r\n", "APPEND", "S", "L", "c", "[S]\r\nL=a,b,c\r\n"},
        {"a key alone", "[S]\r\nK\r\nM=1\r\n", "UPDATE", "S", "K", "v", "[S]\r\nK=v\r\nM=1\r\n"},
        {"a new key after the last entry", user + "A=1\r\n; about T\r\n\r\n[T]\r\n", "UPDATE", "S", "K", "v",
         user + "A=1\r\nK=v\r\n; about T\r\n\r\n[T]\r\n"},
        {"a reopened section", "[S]\r\nA=1\r\n[T]\r\nB=1\r\n[s]\r\nC=1\r\n\r\n", "UPDATE", "S", "K", "v",
         "[S]\r\nA=1\r\n[T]\r\nB=1\r\n[s]\r\nC=1\r\nK=v\r\n\r\n"},
        {"an empty section", "[S]\r\n; c\r\n\r\n", "UPDATE", "S", "K", "v", "[S]\r\nK=v\r\n; c\r\n\r\n"},
        {"line feeds alone", "[S]\nA=1\n", "UPDATE", "S", "K", "v", "[S]\nA=1\nK=v\n"},
        // The line added takes the break before it: still none at the end.
        {"a new section, the last line without a break", "; mine\n[T]\nA=1", "UPDATE", "S", "K", "v",
         "; mine\n[T]\nA=1\n[S]\nK=v"},
        {"a new key, the last line without a break", "[S]\r\nA=1", "UPDATE", "S", "K", "v", "[S]\r\nA=1\r\nK=v"},
        {"a new key after a header without a break", "[S]", "APPEND", "S", "L", "c", "[S]\r\nL=c"},
        {"a new key, UTF-16 without a break", Utf16Le(u"[S]\r\nA=1"), "UPDATE", "S", "K", "v",
         Utf16Le(u"[S]\r\nA=1\r\nK=v")},
        {"a user's line with a NUL", "[S]\r\nU=a\0b\r\nK=1\r\n"s, "UPDATE", "S", "K", "v",
         "[S]\r\nU=a\0b\r\nK=v\r\n"s},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[S]\r\n; mine\r\nA=1\r\n", "UPDATE", "S", "A", "2",
         "\xEF\xBB\xBF[S]\r\n; mine\r\nA=2\r\n"},
        {"UTF-16", Utf16Le(u"; mine\r\n[S]\r\nK=\"old\"\r\n"), "UPDATE", "S", "K", "v",
         Utf16Le(u"; mine\r\n[S]\r\nK=v\r\n")},
        {"UTF-16, a new section", Utf16Le(u"[T]\nA=1\n"), "UPDATE", "S", "K", "v", Utf16Le(u"[T]\nA=1\n[S]\nK=v\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("C:\\kept\\") + std::to_string(&c - cases) + "\\f.ini";
        Put(file, c.before);
        EXPECT_TRUE(IniFileAction({c.operation, file.c_str(), c.section, c.key, c.value}).Perform());
        EXPECT_EQ(Get(file), c.after);
    }
}

// IniFile actions that follow each other in a set on one file change it as
// one: the file written once for them all (one rename over it), with the
// bytes that they give one by one, and each one's lines listed as one by
// one; an action on another file runs on its own.
TEST_F(IniFileActionTest, ActionsInARowOnOneFileWriteItOnce) {
    const std::string file = "C:\\run\\f.ini", other = "C:\\run\\g.ini";
    const std::vector<std::vector<CStdString>> lines = {
        {"UPDATE", file, "S", "A", "1"},  {"APPEND", file, "S", "L", "b"},           {"UPDATE", file, "T", "B", "2"},
        {"APPEND", file, "s", "l", "c"},  {"APPEND", file, "S", "L", "b"},           {"UPDATE", file, "S", "A", "4"},
        {"UPDATE", file, "U", "D", "5"},  {"UPDATE", "c:\\RUN\\F.INI", "T", "C", "3"}, {"UPDATE", other, "S", "A", "1"},
    };
    const auto listed = [this] {
        std::vector<std::string> all;
        for (int type : {UninstallLog::ItemIniLinesFile, UninstallLog::ItemMadeFolder, UninstallLog::ItemIniKey,
                         UninstallLog::ItemIniValue, UninstallLog::ItemIniHeader})
            for (const std::string& item : Recorded(type)) all.push_back(std::to_string(type) + " " + item);
        return all;
    };
    for (const char* before : {"", "; mine\r\n[S]\r\nL=a\r\n\r\n[U]\nX=1\n"}) {
        SCOPED_TRACE(*before ? "a file there" : "no file");
        GlobalUninstallLog().Clear();
        imagefiles::RemoveBehindWindows("C:\\run");
        if (*before) Put(file, before);
        // As the set runs them: for its component.
        ASSERT_TRUE(GlobalUninstallLog().AddComponent("Comp", "Install", false));
        GlobalUninstallLog().SetCurrentComponent("Comp");
        for (const auto& arguments : lines) {
            EXPECT_TRUE(IniFileAction(arguments).Perform());
        }
        // One of them names the file in other case, which the file takes.
        const auto read = [](const std::string& path) {
            std::string bytes;
            EXPECT_TRUE(imagefiles::ReadThroughLayer(path, bytes)) << path;
            return bytes;
        };
        const std::string expected = read(file), expectedOther = read(other);
        const std::vector<std::string> expectedListed = listed();

        GlobalUninstallLog().Clear();
        imagefiles::RemoveBehindWindows("C:\\run");
        if (*before) Put(file, before);
        ASSERT_TRUE(GlobalUninstallLog().AddComponent("Comp", "Install", false));
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ActionSet set;
            for (const auto& arguments : lines) set.Add(new IniFileAction(arguments));
            EXPECT_EQ(set.Thaw("Comp", false), Completed);
        }
        EXPECT_EQ(read(file), expected);
        EXPECT_EQ(read(other), expectedOther);
        EXPECT_EQ(listed(), expectedListed);
        int renamed = 0;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            const std::string upper = CStdString(change.what).MakeUpper();
            const std::string to = "-> C:\\RUN\\F.INI";
            if (change.kind == "rename" && upper.size() > to.size() &&
                upper.compare(upper.size() - to.size(), to.size(), to) == 0)
                ++renamed;
        }
        EXPECT_EQ(renamed, 1);
    }
}

TEST_F(IniFileActionTest, AppendRunTwiceAddsTheValueOnce) {
    Put("C:\\ini\\f.ini", "[S]\r\nK=a\r\n");
    IniFileAction action({"APPEND", "C:\\ini\\f.ini", "S", "K", "b"});
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=a,b\r\n");
}

TEST_F(IniFileActionTest, FailuresAndUnknownOperation) {
    Put("C:\\ini\\blocked", "a file where the folder would be");
    EXPECT_FALSE(IniFileAction({"UPDATE", "C:\\ini\\blocked\\f.ini", "S", "K", "v"}).Perform());
    EXPECT_TRUE(Logged("IniFileAction::createPath: could not create path C:\\ini\\blocked."));
    EXPECT_TRUE(Logged("IniFileAction::updateIniFile: could not update file f.ini."));
    EXPECT_FALSE(IniFileAction({"REMOVE", "C:\\ini\\g.ini", "S", "K", "v"}).Perform());
    EXPECT_FALSE(imagefiles::Exists("C:\\ini\\g.ini"));

    IniFileAction a({"APPEND", "C:\\F.ini", "S", "K", "V"});
    IniFileAction same({"UPDATE", "c:\\f.INI", "s", "k", "v"});
    IniFileAction other({"APPEND", "C:\\F.ini", "S", "K", "W"});
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&other));
}


// A settings file that an INI or text action makes where none was is the
// product's and listed, its line in the journal before the file is made, so
// that a later install finding it in place (and merging into it) leaves
// nothing that a removal would not take; one that was there is merged into
// and stays unlisted, and the lines written into it are listed, ahead as
// well (a text line appended, a key's value with the one it replaced).
TEST_F(IniFileActionTest, AFileTheActionMakesIsListedAheadAndOneThatWasThereIsNot) {
    const std::string file = "C:\\cfg\\f.ini";
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const int ini = UninstallLog::ItemIniLinesFile, text = UninstallLog::ItemLinesFile;
    const struct {
        const char* name;
        std::function<Action*()> make;
        bool there;
        int listedAs;
    } cases[] = {
        {"INI value, no file", [&] { return new IniFileAction({"UPDATE", file.c_str(), "S", "K", "v"}); }, false, ini},
        {"INI value, file there", [&] { return new IniFileAction({"UPDATE", file.c_str(), "S", "K", "v"}); }, true, ini},
        {"INI list, no file", [&] { return new IniFileAction({"APPEND", file.c_str(), "S", "K", "v"}); }, false, ini},
        {"text appended, no file", [&] { return new TextFileAction({"APPEND", file.c_str(), "line"}); }, false, text},
        {"text appended, file there", [&] { return new TextFileAction({"APPEND", file.c_str(), "line"}); }, true, text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetJournal(true);
        if (c.there) Put(file, "[S]\r\nK=old\r\n");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            std::unique_ptr<Action> action(c.make());
            EXPECT_TRUE(action->Perform());
        }
        EXPECT_EQ(Recorded(c.listedAs), c.there ? std::vector<std::string>() : std::vector<std::string>({file}));
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), std::vector<std::string>());
        if (c.listedAs == ini && c.there) {
            EXPECT_EQ(Recorded(UninstallLog::ItemIniReplaced), std::vector<std::string>{file + "|S|K|old|v"});
        }
        // The journal's first write comes before any change of the file.
        bool journalWritten = false, fileChanged = false;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            const bool ofJournal = change.what == journal;
            if (ofJournal && change.kind == "write" && !fileChanged) journalWritten = true;
            if (!ofJournal && change.what.find("\\cfg\\f.ini") != std::string::npos) fileChanged = true;
        }
        EXPECT_TRUE(fileChanged);
        // The name of the file's temporary at least.
        EXPECT_TRUE(journalWritten);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        DeleteFileA(file.c_str());
    }
}

// The file that a line makes is listed with each folder made for it and the
// line it holds, so that the removal takes the product's line out and the
// file and folders only when nothing else is left.
TEST_F(IniFileActionTest, AFileThatALineMakesIsListedWithItsFoldersAndItsLine) {
    imagefiles::MakeFolder("C:\\Common");
    const std::string file = "C:\\Common\\Vendor\\Settings\\v.ini";
    const std::vector<std::string> folders = {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Settings"};
    const struct {
        const char* name;
        std::function<Action*()> make;
        int fileType, lineType;
        const char* line;
    } cases[] = {
        {"a key set", [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Print", "1"}); },
         UninstallLog::ItemIniLinesFile, UninstallLog::ItemIniKey, "|Products|Print"},
        {"a value added", [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "Print", ";"}); },
         UninstallLog::ItemIniLinesFile, UninstallLog::ItemIniValue, "|Products|All|;Print"},
        {"a text line", [&] { return new TextFileAction({"APPEND", file.c_str(), "Print"}); }, UninstallLog::ItemLinesFile,
         0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        std::unique_ptr<Action> action(c.make());
        EXPECT_TRUE(action->Perform());
        EXPECT_EQ(Recorded(c.fileType), std::vector<std::string>{file});
        EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), folders);
        if (c.line) {
            EXPECT_EQ(Recorded(c.lineType), std::vector<std::string>{file + c.line});
        }
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), std::vector<std::string>());
        EXPECT_EQ(Recorded(UninstallLog::ItemFolder), std::vector<std::string>());
        ASSERT_TRUE(imagefiles::RemoveBehindWindows("C:\\Common\\Vendor"));
    }
}

// A file that another product's line made (its record lists it as made by
// lines) is joined: the product lists it too, with the folders made for it
// and its own line, so that whichever product goes last takes it. A file
// there that no record lists so, or that a record lists as a copied file,
// stays unlisted, its lines listed all the same; a value in a list is the
// product's only when it added it or another product lists it as added by
// its own line.
TEST_F(IniFileActionTest, ALineIntoAnotherProductsLinesFileJoinsIt) {
    const std::string file = "C:\\Common\\Vendor\\Settings\\v.ini";
    const std::string text = "C:\\Common\\Vendor\\Settings\\v.txt";
    const std::vector<std::string> folders = {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Settings"};
    UninstallLog& record = GlobalUninstallLog();
    struct Listing {
        int fileType;  // how the other product lists the files; 0: not at all
        bool listsValue;
    };
    const struct {
        const char* name;
        Listing other;
        std::function<Action*()> make;
        std::vector<std::pair<int, std::string>> listed;
    } cases[] = {
        {"a key into its INI file", {UninstallLog::ItemIniLinesFile, false},
         [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Scan", "1"}); },
         {{UninstallLog::ItemIniLinesFile, file}, {UninstallLog::ItemIniKey, file + "|Products|Scan"}}},
        {"a value of its list", {UninstallLog::ItemIniLinesFile, false},
         [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "Scan"}); },
         {{UninstallLog::ItemIniLinesFile, file}, {UninstallLog::ItemIniValue, file + "|Products|All|,Scan"}}},
        {"a value it added to its list too", {UninstallLog::ItemIniLinesFile, true},
         [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "print"}); },
         {{UninstallLog::ItemIniLinesFile, file}, {UninstallLog::ItemIniValue, file + "|Products|All|,print"}}},
        {"a value someone else added", {UninstallLog::ItemIniLinesFile, false},
         [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "print"}); }, {}},
        {"a line into its text file", {UninstallLog::ItemLinesFile, false},
         [&] { return new TextFileAction({"APPEND", text.c_str(), "Scan"}); }, {{UninstallLog::ItemLinesFile, text}}},
        {"a key into a file it copied", {UninstallLog::ItemFile, false},
         [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Scan", "1"}); },
         {{UninstallLog::ItemIniKey, file + "|Products|Scan"}}},
        {"a line into a file it copied", {UninstallLog::ItemFile, false},
         [&] { return new TextFileAction({"APPEND", text.c_str(), "Scan"}); }, {}},
        {"a key into a file nobody lists", {0, false},
         [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Scan", "1"}); },
         {{UninstallLog::ItemIniKey, file + "|Products|Scan"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.Clear();
        Put(file, "[Products]\r\nPrint=1\r\nAll=Print\r\n");
        Put(text, "\r\nPrint");
        record.SetProductKey("P2");
        ASSERT_TRUE(record.AddComponent("Other", "Install", false));
        if (c.other.fileType) {
            for (const std::string& listed : {file, text}) {
                ASSERT_TRUE(record.AddItem(c.other.fileType, "Other", listed));
            }
            if (c.other.fileType != UninstallLog::ItemFile) {
                for (const std::string& folder : folders) {
                    ASSERT_TRUE(record.AddItem(UninstallLog::ItemMadeFolder, "Other", folder));
                }
            }
        }
        if (c.other.listsValue) {
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemIniValue, "Other", file + "|Products|All|,Print"));
        }
        record.SetProductKey("P1");
        ASSERT_TRUE(record.AddComponent("Comp", "Install", false));

        std::unique_ptr<Action> action(c.make());
        EXPECT_TRUE(action->Perform());
        std::vector<std::pair<int, std::string>> listed;
        for (int type : {UninstallLog::ItemFile, UninstallLog::ItemLinesFile, UninstallLog::ItemIniLinesFile,
                         UninstallLog::ItemIniKey, UninstallLog::ItemIniValue})
            for (const std::string& item : Recorded(type)) listed.emplace_back(type, item);
        EXPECT_EQ(listed, c.listed);
        const bool joined = c.other.fileType && c.other.fileType != UninstallLog::ItemFile && !c.listed.empty();
        EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), joined ? folders : std::vector<std::string>());
    }
}

// The header that a listed line makes (the file had no such section) is
// listed with it, and so is one that another product lists as made so,
// when the line goes under it: the last line to leave it takes it, in a
// lines file or in one that was there. A header that was there otherwise
// is not.
TEST_F(IniFileActionTest, AHeaderThatALineMakesIsListedWithIt) {
    const std::string file = "C:\\Vendor\\v.ini";
    const std::string header = file + "|Products";
    UninstallLog& record = GlobalUninstallLog();
    const struct {
        const char* name;
        std::string before;       // empty: no file
        bool fileListed;          // by another product, as made by lines
        bool headerListed;        // the same for the header
        const char* operation;
        bool listed;
    } cases[] = {
        {"a new file", "", false, false, "UPDATE", true},
        {"a new section of a lines file", "[Other]\r\nA=1\r\n", true, false, "APPEND", true},
        {"a section there", "[products]\r\nA=1\r\n", true, false, "UPDATE", false},
        {"a section that another's line made", "[products]\r\nA=1\r\n", true, true, "UPDATE", true},
        {"a value there, its header listed", "[products]\r\nScan=1\r\n", true, true, "APPEND", false},
        {"a new section of a file that is no lines file", "[Other]\r\nA=1\r\n", false, false, "UPDATE", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.Clear();
        DeleteFileA(file.c_str());
        if (!c.before.empty()) Put(file, c.before);
        record.SetProductKey("P2");
        ASSERT_TRUE(record.AddComponent("Other", "Install", false));
        if (c.fileListed) {
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemIniLinesFile, "Other", file));
        }
        if (c.headerListed) {
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemIniHeader, "Other", header));
        }
        record.SetProductKey("P1");
        ASSERT_TRUE(record.AddComponent("Comp", "Install", false));
        EXPECT_TRUE(IniFileAction({c.operation, file.c_str(), "Products", "Scan", "1"}).Perform());
        EXPECT_EQ(Recorded(UninstallLog::ItemIniHeader), c.listed ? std::vector<std::string>{header}
                                                                   : std::vector<std::string>());
    }
}

// Nothing of the change is made before its announcement is on the disk: a
// journal that cannot take it fails the action, and the file and the
// folders made for it are not made (or the file not changed).
TEST_F(IniFileActionTest, NothingIsMadeWhenTheAnnouncementCannotBeWritten) {
    const std::string file = "C:\\Common\\Vendor\\Settings\\v.ini";
    imagefiles::MakeFolder("C:\\Common");
    UninstallLog& record = GlobalUninstallLog();
    const struct {
        const char* name;
        bool joined;  // the file there, listed by another product as made by lines
        std::function<Action*()> make;
    } cases[] = {
        {"a key, no file", false, [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Scan", "1"}); }},
        {"a value, no file", false,
         [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "Scan"}); }},
        {"a text line, no file", false, [&] { return new TextFileAction({"APPEND", file.c_str(), "Scan"}); }},
        {"a key, joined", true, [&] { return new IniFileAction({"UPDATE", file.c_str(), "Products", "Scan", "1"}); }},
        {"a value, joined", true,
         [&] { return new IniFileAction({"APPEND", file.c_str(), "Products", "All", "Scan"}); }},
        {"a text line, joined", true, [&] { return new TextFileAction({"APPEND", file.c_str(), "Scan"}); }},
    };
    const std::string before = "[Products]\r\nAll=Print\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.Clear();
        imagefiles::RemoveBehindWindows("C:\\Common\\Vendor");
        if (c.joined) {
            Put(file, before);
            record.SetProductKey("P2");
            ASSERT_TRUE(record.AddComponent("Other", "Install", false));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemIniLinesFile, "Other", file));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemLinesFile, "Other", file));
            record.SetProductKey("P1");
        }
        record.SetJournal(true);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            // The journal's write is the action's first change.
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
            std::unique_ptr<Action> action(c.make());
            EXPECT_FALSE(action->Perform());
        }
        record.SetJournal(false);
        DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
        if (c.joined)
            EXPECT_EQ(Get(file), before);
        else
            EXPECT_FALSE(imagefiles::Exists("C:\\Common\\Vendor"));
        for (int type : {UninstallLog::ItemLinesFile, UninstallLog::ItemIniLinesFile, UninstallLog::ItemMadeFolder,
                         UninstallLog::ItemIniKey, UninstallLog::ItemIniValue})
            EXPECT_EQ(Recorded(type), std::vector<std::string>()) << type;
    }
}

}  // namespace
