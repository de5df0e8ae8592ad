#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
        {"appended", "[S]\r\nK=a,b\r\n", "c", "", "[S]\r\nK=a,b,c\r\n\r\n"},
        {"already there", "[S]\r\nK=a, B\r\n", "b", "", "[S]\r\nK=a, B\r\n"},
        {"whole separator text", "[S]\r\nK=a; b\r\n", "c", "; ", "[S]\r\nK=a; b; c\r\n\r\n"},
        {"empty value", "[S]\r\nK=\r\nL=1\r\n", "c", "", "[S]\r\nK=c\r\nL=1\r\n\r\n"},
        {"no key", "[S]\r\nL=1\r\n", "c", "", "[S]\r\nL=1\r\nk=c\r\n\r\n"},
        {"no section", "[T]\r\nK=a\r\n", "c", "", "[T]\r\nK=a\r\n\r\n[s]\r\nk=c\r\n\r\n"},
        {"no file", "", "c", "", "[s]\r\nk=c\r\n\r\n"},
        {"UTF-16 kept", Utf16Le(u"[S]\r\nK=a\r\n"), "c", "", Utf16Le(u"[S]\r\nK=a,c\r\n\r\n")},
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
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n\r\n");
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=c\r\n\r\n");
}

TEST_F(IniFileActionTest, AppendRunTwiceAddsTheValueOnce) {
    Put("C:\\ini\\f.ini", "[S]\r\nK=a\r\n");
    IniFileAction action({"APPEND", "C:\\ini\\f.ini", "S", "K", "b"});
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\ini\\f.ini"), "[S]\r\nK=a,b\r\n\r\n");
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
// and stays unlisted.
TEST_F(IniFileActionTest, AFileTheActionMakesIsListedAheadAndOneThatWasThereIsNot) {
    const std::string file = "C:\\cfg\\f.ini";
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const struct {
        const char* name;
        std::function<Action*()> make;
        bool there;
    } cases[] = {
        {"INI value, no file", [&] { return new IniFileAction({"UPDATE", file.c_str(), "S", "K", "v"}); }, false},
        {"INI value, file there", [&] { return new IniFileAction({"UPDATE", file.c_str(), "S", "K", "v"}); }, true},
        {"INI list, no file", [&] { return new IniFileAction({"APPEND", file.c_str(), "S", "K", "v"}); }, false},
        {"text appended, no file", [&] { return new TextFileAction({"APPEND", file.c_str(), "line"}); }, false},
        {"text appended, file there", [&] { return new TextFileAction({"APPEND", file.c_str(), "line"}); }, true},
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
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), c.there ? std::vector<std::string>() : std::vector<std::string>({file}));
        // The journal's first write comes before any change of the file.
        bool journalWritten = false, fileChanged = false;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            const bool ofJournal = change.what == journal;
            if (ofJournal && change.kind == "write" && !fileChanged) journalWritten = true;
            if (!ofJournal && change.what.find("\\cfg\\f.ini") != std::string::npos) fileChanged = true;
        }
        EXPECT_TRUE(fileChanged);
        EXPECT_EQ(journalWritten, !c.there);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        DeleteFileA(file.c_str());
    }
}

}  // namespace
