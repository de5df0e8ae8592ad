#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Environment.h"
#include "SetupActionFixture.h"
#include "TextFileAction.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::Put;
using imagefiles::Utf16Le;
using setupactions::FolderNames;
using setupactions::SetupActionTest;
using Strings = std::vector<std::string>;

namespace {

class TextFileActionTest : public SetupActionTest {};

std::vector<CStdString> Args(std::initializer_list<const char*> words) {
    return std::vector<CStdString>(words.begin(), words.end());
}

TEST_F(TextFileActionTest, AppendAddsALineOrTheTextExactly) {
    struct Case {
        const char* name;
        std::string before;  // empty: no file
        const char* text;
        const char* flag;
        std::string after;
    } cases[] = {
        {"escapes become line breaks", "first", "a\\nb", "", "first\r\na\r\nb"},
        {"new file in a new folder", "", "line", "", "\r\nline"},
        {"text exactly", "first", "a\\nb", "false", "firsta\\nb"},
        {"UTF-16 file stays UTF-16", Utf16Le(u"first"), "x", "", Utf16Le(u"first\r\nx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("C:\\text\\") + std::to_string(&c - cases) + "\\f.txt";
        if (!c.before.empty()) Put(file, c.before);
        TextFileAction action(Args({"append", file.c_str(), c.text, c.flag}));
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get(file), c.after);
    }
}

// An append writes the whole file beside it and puts it in place on the
// disk: a power loss right after it leaves the text appended, in a file that
// was there or that the append made, never a file cut short or empty; one
// that cannot be written (read-only) is left as it was, with nothing beside it.
TEST_F(TextFileActionTest, AnAppendIsWholeOnTheDiskWhenItReturns) {
    Put("C:\\text\\there.txt", "first");
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        EXPECT_TRUE(TextFileAction(Args({"APPEND", "C:\\text\\there.txt", "second", ""})).Perform());
        EXPECT_TRUE(TextFileAction(Args({"APPEND", "C:\\text\\made.txt", "only", ""})).Perform());
    }
    ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(Get("C:\\text\\there.txt"), "first\r\nsecond");
    EXPECT_EQ(Get("C:\\text\\made.txt"), "\r\nonly");
    ASSERT_TRUE(SetFileAttributesA("C:\\text\\there.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(TextFileAction(Args({"APPEND", "C:\\text\\there.txt", "third", ""})).Perform());
    SetFileAttributesA("C:\\text\\there.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Get("C:\\text\\there.txt"), "first\r\nsecond");
    EXPECT_EQ(FolderNames("C:\\text"), (Strings{"made.txt", "there.txt"}));
}

TEST_F(TextFileActionTest, DeleteAndReplaceLeaveTheOtherLinesAsTheyWere) {
    const std::string lines = "keep\r\nRemove Me\r\nC:\\new\\data\r\nremove me\r\nold old\r\n";
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        std::string before;
        std::string after;
    } cases[] = {
        {"delete, any case", Args({"DELETE", "C:\\text\\f.txt", "remove me"}), lines,
         "keep\r\nC:\\new\\data\r\nold old\r\n"},
        {"replace, exact case", Args({"REPLACE", "C:\\text\\f.txt", "old", "new"}), lines,
         "keep\r\nRemove Me\r\nC:\\new\\data\r\nremove me\r\nnew new\r\n"},
        {"replace without a last line break", Args({"REPLACE", "C:\\text\\f.txt", "Me", "You"}), "a Me\r\nb Me",
         "a You\r\nb You\r\n"},
        {"UTF-16 kept", Args({"DELETE", "C:\\text\\f.txt", "B"}), Utf16Le(u"a\r\nb\r\nc\r\n"),
         Utf16Le(u"a\r\nc\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\text\\f.txt", c.before);
        Put("C:\\text\\tempf.txt", "the user's own file");
        EXPECT_TRUE(TextFileAction(c.args).Perform());
        EXPECT_EQ(Get("C:\\text\\f.txt"), c.after);
        EXPECT_EQ(Get("C:\\text\\tempf.txt"), "the user's own file");
        EXPECT_EQ(FolderNames("C:\\text"), (Strings{"f.txt", "tempf.txt"}));
    }
}

TEST_F(TextFileActionTest, FileThatCannotBeRewrittenIsLeftAsItWas) {
    const std::string before = "a\r\nb\r\n";
    enum Blocker { ReadOnly, HeldOpen };
    for (Blocker blocker : {ReadOnly, HeldOpen}) {
        SCOPED_TRACE(blocker == ReadOnly ? "read-only" : "held open");
        Put("C:\\text\\f.txt", before);
        std::unique_ptr<testsupport::ChildProcess> holder;
        if (blocker == ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA("C:\\text\\f.txt", FILE_ATTRIBUTE_READONLY));
        } else {
            holder.reset(new testsupport::ChildProcess({FILE_HOLDER_PATH, "C:\\text\\f.txt", "r", "-"}));
            ASSERT_EQ(holder->ReadLine(), "open");
        }
        EXPECT_FALSE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "a"})).Perform());
        holder.reset();
        SetFileAttributesA("C:\\text\\f.txt", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(Get("C:\\text\\f.txt"), before);
        EXPECT_EQ(FolderNames("C:\\text"), Strings{"f.txt"});
    }
    EXPECT_TRUE(Logged("TextFileAction::deleteFromFile: could not rewrite the file f.txt; it is left as it was."));
}

// A rewrite stopped before its rename left its temporary beside the file;
// the next rewrite of the file removes it, but not one that a rewrite in
// progress (another process) holds.
TEST_F(TextFileActionTest, TheNextRewriteRemovesWhatAStoppedOneLeft) {
    Put("C:\\text\\f.txt", "a\r\nb\r\n");
    Put("C:\\text\\f.txt.~1.tmp", "a\r\n");
    Put("C:\\text\\f.txt.~2.tmp", "b\r\n");
    testsupport::ChildProcess writer({FILE_HOLDER_PATH, "C:\\text\\f.txt.~2.tmp", "r", "rwd"});
    ASSERT_EQ(writer.ReadLine(), "open");
    EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "a"})).Perform());
    EXPECT_EQ(Get("C:\\text\\f.txt"), "b\r\n");
    EXPECT_EQ(FolderNames("C:\\text"), (Strings{"f.txt", "f.txt.~2.tmp"}));
    // Killed before its rename: its temporary is no one's any more.
    writer.Kill();
    EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "b"})).Perform());
    EXPECT_EQ(FolderNames("C:\\text"), Strings{"f.txt"});
}

TEST_F(TextFileActionTest, MissingFileAndUnknownOperationFail) {
    EXPECT_FALSE(TextFileAction(Args({"DELETE", "C:\\text\\none.txt", "a"})).Perform());
    EXPECT_TRUE(Logged("TextFileAction::deleteFromFile: could not open file none.txt."));
    EXPECT_FALSE(Exists("C:\\text\\none.txt"));
    Put("C:\\text\\f.txt", "a\r\n");
    EXPECT_FALSE(TextFileAction(Args({"INSERT", "C:\\text\\f.txt", "b"})).Perform());
    EXPECT_EQ(Get("C:\\text\\f.txt"), "a\r\n");
}

TEST_F(TextFileActionTest, Equality) {
    TextFileAction a(Args({"REPLACE", "C:\\F.txt", "Text", "New"}));
    EXPECT_TRUE(a.IsEqual(std::make_unique<TextFileAction>(Args({"replace", "c:\\f.TXT", "text", "New"})).get()));
    EXPECT_FALSE(a.IsEqual(std::make_unique<TextFileAction>(Args({"REPLACE", "C:\\F.txt", "Text", "new"})).get()));
    EXPECT_FALSE(a.IsEqual(std::make_unique<TextFileAction>(Args({"DELETE", "C:\\F.txt", "Text"})).get()));
}

}  // namespace
