#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Environment.h"
#include "LinesFile.h"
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

// Each line of its own that an APPEND adds is listed, in a file that lines
// made and in one that was there (which stays unlisted as a file): the
// text after its escapes, line by line, without blank ones, nor a first
// line that the text written exactly joins to the file's last one. Each
// entry reads back as the line it lists. An append that fails lists nothing.
TEST_F(TextFileActionTest, AnAppendListsEachLineItAdds) {
    const std::string file = "C:\\text\\f.txt";
    const struct {
        const char* name;
        const char* before;  // null: no file
        std::vector<CStdString> args;
        std::vector<std::string> lines;
    } cases[] = {
        // "+": the line break before the line is the APPEND's.
        {"a new file", nullptr, Args({"APPEND", file.c_str(), "Kappa Print"}), {"+Kappa Print"}},
        {"the user's file", "mine\r\n", Args({"APPEND", file.c_str(), "Kappa Print"}), {"+Kappa Print"}},
        {"two lines and a blank one", "mine", Args({"APPEND", file.c_str(), "a\\n \\nb"}), {"+a", "+b"}},
        {"exactly, after a line break", "mine\r\n", Args({"APPEND", file.c_str(), "tail", "FALSE"}), {"tail"}},
        {"exactly, joining the last line", "mine", Args({"APPEND", file.c_str(), "tail", "FALSE"}), {}},
        {"exactly, into a new file", nullptr, Args({"APPEND", file.c_str(), "tail", "false"}), {"tail"}},
        {"blanks at its end, a TAB, a field separator", "mine\r\n", Args({"APPEND", file.c_str(), "x\t|=%y  "}),
         {"+x\t|=%y  "}},
        {"blank", "mine\r\n", Args({"APPEND", file.c_str(), "   "}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        DeleteFileA(file.c_str());
        if (c.before) Put(file, c.before);
        EXPECT_TRUE(TextFileAction(c.args).Perform());
        std::vector<std::string> listed;
        std::vector<LinesFile::TextLine> lines;
        for (const std::string& item : Recorded(UninstallLog::ItemTextLine)) {
            LinesFile::TextLine line;
            ASSERT_TRUE(LinesFile::Parse(item, line)) << item;
            EXPECT_EQ(line.file, file);
            listed.push_back((line.breakBefore ? "+" : "") + line.text);
            lines.push_back(line);
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.lines);
        // The lines are in the file as listed: taken out, they leave it as it
        // was (but for the blank line between two, which is not listed).
        LinesFile written(file, false);
        ASSERT_TRUE(written.Read());
        EXPECT_EQ(written.TakeOut(lines), !lines.empty());
        if (c.before && !lines.empty() && c.lines.size() == 1) {
            ASSERT_TRUE(written.Write());
            EXPECT_EQ(Get(file), c.before);
        }
        EXPECT_EQ(Recorded(UninstallLog::ItemLinesFile), c.before ? Strings{} : Strings{file});
    }
    // Appended again (an install run again), in any case, or twice by one
    // text: each line is one more entry, and all of them take the file back.
    GlobalUninstallLog().Clear();
    Put(file, "mine\r\n");
    EXPECT_TRUE(TextFileAction(Args({"APPEND", file.c_str(), "Kappa"})).Perform());
    EXPECT_TRUE(TextFileAction(Args({"APPEND", file.c_str(), "Kappa"})).Perform());
    EXPECT_TRUE(TextFileAction(Args({"APPEND", file.c_str(), "KAPPA\\nb\\nkappa"})).Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemTextLine),
              (Strings{file + "|%0AKAPPA|3", file + "|%0AKappa", file + "|%0AKappa|2", file + "|%0Ab",
                       file + "|%0Akappa|4"}));
    std::vector<LinesFile::TextLine> all;
    for (const std::string& item : Recorded(UninstallLog::ItemTextLine)) {
        all.emplace_back();
        ASSERT_TRUE(LinesFile::Parse(item, all.back()));
    }
    LinesFile again(file, false);
    ASSERT_TRUE(again.Read());
    EXPECT_TRUE(again.TakeOut(all));
    ASSERT_TRUE(again.Write());
    EXPECT_EQ(Get(file), "mine\r\n");

    // Not written: not listed.
    GlobalUninstallLog().Clear();
    Put(file, "mine\r\n");
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "full:2");
        EXPECT_FALSE(TextFileAction(Args({"APPEND", file.c_str(), "Kappa Print"})).Perform());
    }
    EXPECT_EQ(Get(file), "mine\r\n");
    EXPECT_EQ(Recorded(UninstallLog::ItemTextLine), Strings{});
}

// The package's DELETE of the line that its APPEND added gives the user's
// file back byte for byte, as the record-driven removal does: every other
// line with its own line break (LF, CR LF, none at the end), the byte-order
// mark and encoding kept, and the line break that the APPEND wrote before
// its line (the blank line it made) gone with the line; appended twice (an
// install run again), both go.
TEST_F(TextFileActionTest, ADeleteOfTheAppendedLineGivesTheFileBackByteForByte) {
    const std::string file = "C:\\text\\f.txt";
    const struct {
        const char* name;
        std::string before;
        int appends;
    } cases[] = {
        {"line feeds", "mine\nyours\n", 1},
        {"no break at its end", "mine\nyours", 1},
        {"mixed breaks and blank lines", "a\r\n\nb\n\r\n", 1},
        {"appended twice", "mine\n", 2},
        {"UTF-16, line feeds", Utf16Le(u"a\nb\n"), 1},
        {"UTF-8 mark", "\xEF\xBB\xBFmine\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        Put(file, c.before);
        for (int i = 0; i < c.appends; ++i)
            ASSERT_TRUE(TextFileAction(Args({"APPEND", file.c_str(), "Kappa Print"})).Perform());
        ASSERT_NE(Get(file), c.before);
        TextFileAction action(Args({"DELETE", file.c_str(), "kappa print"}));
        EXPECT_TRUE(action.Perform());
        EXPECT_FALSE(action.StopOnFailure());
        EXPECT_EQ(Get(file), c.before);
        EXPECT_EQ(FolderNames("C:\\text"), Strings{"f.txt"});
    }
}

// A DELETE or REPLACE that cannot rewrite its file leaves it as it was and
// fails its set (what it was to take out stays), naming why; a read-only
// file that holds nothing of the text has nothing to rewrite.
TEST_F(TextFileActionTest, FileThatCannotBeRewrittenIsLeftAsItWas) {
    const std::string before = "a\r\nb\r\n";
    enum Blocker { ReadOnly, HeldOpen };
    const struct {
        Blocker blocker;
        const char* operation;
        const char* replacement;
        const char* logged;
    } cases[] = {
        {ReadOnly, "DELETE", "", "TextFileAction::deleteFromFile: could not rewrite the file f.txt (it is read-only); "
                                 "it is left as it was."},
        {ReadOnly, "REPLACE", "c", "TextFileAction::deleteFromFile: could not rewrite the file f.txt (it is read-only); "
                                   "it is left as it was."},
        {HeldOpen, "DELETE", "", "TextFileAction::deleteFromFile: could not rewrite the file f.txt (error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + (c.blocker == ReadOnly ? " read-only" : " held open"));
        Put("C:\\text\\f.txt", before);
        std::unique_ptr<testsupport::ChildProcess> holder;
        if (c.blocker == ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA("C:\\text\\f.txt", FILE_ATTRIBUTE_READONLY));
        } else {
            holder.reset(new testsupport::ChildProcess({FILE_HOLDER_PATH, "C:\\text\\f.txt", "r", "-"}));
            ASSERT_EQ(holder->ReadLine(), "open");
        }
        TextFileAction action(Args({c.operation, "C:\\text\\f.txt", "a", c.replacement}));
        EXPECT_FALSE(action.Perform());
        EXPECT_TRUE(action.StopOnFailure());
        EXPECT_TRUE(LoggedPart(c.logged));
        if (c.blocker == ReadOnly) {
            // Nothing of the text in it: done, the file as it is.
            TextFileAction absent(Args({c.operation, "C:\\text\\f.txt", "x", c.replacement}));
            EXPECT_TRUE(absent.Perform());
            EXPECT_FALSE(absent.StopOnFailure());
        }
        holder.reset();
        SetFileAttributesA("C:\\text\\f.txt", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(Get("C:\\text\\f.txt"), before);
        EXPECT_EQ(FolderNames("C:\\text"), Strings{"f.txt"});
    }
    // A file that is not there holds nothing to take out: no reason to stop.
    TextFileAction missing(Args({"DELETE", "C:\\text\\none.txt", "a"}));
    EXPECT_FALSE(missing.Perform());
    EXPECT_FALSE(missing.StopOnFailure());
}

// Each of the rewrite's writes (its temporary made, written, renamed over
// the file) failing once: the file as it was, the action failed and its set
// stopped; the next run takes the line out.
TEST_F(TextFileActionTest, ADeleteWhoseWriteFailsStopsItsSetAndTheNextRunTakesTheLine) {
    const std::string before = "mine\r\n\r\nKappa Print";
    Put("C:\\text\\f.txt", before);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "kappa print"})).Perform());
    }
    const size_t writes = winshim::testing::CountedChanges(winshim::ImageRoot()).size();
    ASSERT_GE(writes, 3u);
    for (size_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE(k);
        Put("C:\\text\\f.txt", before);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("failonce:" + std::to_string(k)).c_str());
            TextFileAction action(Args({"DELETE", "C:\\text\\f.txt", "kappa print"}));
            EXPECT_FALSE(action.Perform());
            EXPECT_TRUE(action.StopOnFailure());
        }
        EXPECT_EQ(Get("C:\\text\\f.txt"), before);
        EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "kappa print"})).Perform());
        EXPECT_EQ(Get("C:\\text\\f.txt"), "mine\r\n\r\n");
        EXPECT_EQ(FolderNames("C:\\text"), Strings{"f.txt"});
    }
}

// What lies beside the file under a name of its temporaries' form (the
// user's file, one that a rewrite in progress in another process holds, one
// that a stopped rewrite left, which goes by the name its run announced) is
// no rewrite's to take: each rewrite takes a name of its own.
TEST_F(TextFileActionTest, ARewriteLeavesWhatLooksLikeItsTemporaries) {
    Put("C:\\text\\f.txt", "a\r\nb\r\n");
    Put("C:\\text\\f.txt.~1.tmp", "a\r\n");
    Put("C:\\text\\f.txt.~2.tmp", "b\r\n");
    testsupport::ChildProcess writer({FILE_HOLDER_PATH, "C:\\text\\f.txt.~2.tmp", "r", "rwd"});
    ASSERT_EQ(writer.ReadLine(), "open");
    EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "a"})).Perform());
    EXPECT_EQ(Get("C:\\text\\f.txt"), "b\r\n");
    writer.Kill();
    EXPECT_TRUE(TextFileAction(Args({"DELETE", "C:\\text\\f.txt", "b"})).Perform());
    EXPECT_EQ(Get("C:\\text\\f.txt"), "");
    EXPECT_EQ(FolderNames("C:\\text"), (Strings{"f.txt", "f.txt.~1.tmp", "f.txt.~2.tmp"}));
    EXPECT_EQ(Get("C:\\text\\f.txt.~1.tmp"), "a\r\n");
    EXPECT_EQ(Get("C:\\text\\f.txt.~2.tmp"), "b\r\n");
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
