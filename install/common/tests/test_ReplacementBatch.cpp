// Files written whole, alone (FileReplacement) and together
// (ReplacementBatch): stopped anywhere they leave each name with its old file
// or none; committed, they are whole on the disk, data and names, whatever a
// power loss then takes (winshim/testing.h, "powercut"); a flush that fails
// makes nothing under its file's name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AnnouncedTemporaries.h"
#include "Environment.h"
#include "FileReplacement.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "ReplacementBatch.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using Lines = std::vector<std::string>;
using Outcome = ReplacementBatch::Outcome;

// The temporaries left in a folder of the image.
Lines Temporaries(const std::string& folder) {
    Lines names;
    for (const std::string& name : imagefiles::FolderNames(folder))
        if (name.find(".~") != std::string::npos) names.push_back(name);
    return names;
}

std::string Content(const std::string& path) {
    return imagefiles::Exists(path) ? imagefiles::Get(path) : std::string("(none)");
}

// A file of the batch written now with the text; false when no temporary
// could be made or the text not written.
bool Write(ReplacementBatch& batch, const std::string& path, const std::string& text, Outcome* told = nullptr) {
    HANDLE file = batch.AddWrite(path, [told](Outcome outcome, DWORD) {
        if (told) *told = outcome;
    });
    DWORD written = 0;
    return file != INVALID_HANDLE_VALUE &&
           WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
}

// A file of the batch filled by its threads with the text.
void Fill(ReplacementBatch& batch, const std::string& path, const std::string& text, Outcome* told = nullptr) {
    batch.AddFilled(
        path,
        [text](HANDLE file) {
            DWORD written = 0;
            return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                   written == text.size();
        },
        [told](Outcome outcome, DWORD) {
            if (told) *told = outcome;
        });
}

class ReplacementBatchTest : public ::testing::Test {
protected:
    ~ReplacementBatchTest() override { winshim::testing::FailFlushes(0, 0); }

    testsupport::MachineImage image;
};

// A power loss right after the commit: every file is whole under its name,
// however many the batch held (a few are flushed one by one, many by a flush
// of their volume), those written, filled by the batch's threads and
// copied, over an old file and into a new name; no temporary is left.
TEST_F(ReplacementBatchTest, WhatACommitMadeIsWholeOnTheDiskAfterAPowerLoss) {
    imagefiles::Put("C:\\src\\copied.dll", "copied");
    for (const size_t count : {size_t{3}, ReplacementBatch::kVolumeFlushFrom}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        const std::string root = "C:\\out" + std::to_string(count);
        imagefiles::Put(root + "\\a\\file0.txt", "old");
        std::vector<Outcome> outcomes(count + 1, ReplacementBatch::NotMade);
        {
            testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
            ReplacementBatch batch;
            for (size_t i = 0; i < count; ++i) {
                const std::string path = root + (i % 2 ? "\\b\\file" : "\\a\\file") + std::to_string(i) + ".txt";
                if (i == 1) imagefiles::MakeFolder(root + "\\b");
                if (i % 3 == 2)
                    Fill(batch, path, "new " + std::to_string(i), &outcomes[i]);
                else
                    ASSERT_TRUE(Write(batch, path, "new " + std::to_string(i), &outcomes[i]));
            }
            Outcome* told = &outcomes[count];
            batch.AddCopy("C:\\src\\copied.dll", root + "\\a\\copied.dll",
                          [told](Outcome outcome, DWORD) { *told = outcome; });
            EXPECT_TRUE(batch.Commit());
        }
        EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
        for (size_t i = 0; i < count; ++i) {
            const std::string path = root + (i % 2 ? "\\b\\file" : "\\a\\file") + std::to_string(i) + ".txt";
            ASSERT_EQ(Content(path), "new " + std::to_string(i)) << path;
        }
        EXPECT_EQ(Content(root + "\\a\\copied.dll"), "copied");
        for (const Outcome outcome : outcomes) EXPECT_EQ(outcome, ReplacementBatch::Made);
        EXPECT_EQ(Temporaries(root + "\\a"), Lines{});
        EXPECT_EQ(Temporaries(root + "\\b"), Lines{});
    }
}

// One file replaced alone (as the record is saved): its data flushed and its
// rename written through before Commit returns.
TEST_F(ReplacementBatchTest, AReplacementIsOnTheDiskWhenItsCommitReturns) {
    imagefiles::Put("C:\\data\\record.ulf", "old record");
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        FileReplacement replacement("C:\\data\\record.ulf");
        ASSERT_TRUE(replacement.Begin(true));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(replacement.Data(), "new record", 10, &written, nullptr));
        ASSERT_TRUE(replacement.Commit());
    }
    EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(Content("C:\\data\\record.ulf"), "new record");
    EXPECT_EQ(Temporaries("C:\\data"), Lines{});
}

// The batch stopped at each change it makes (killed in a process of its
// own): each name holds its old file or none, or the whole new one; what it
// left beside them is what it announced before making it (the next run's
// fold takes that); a second batch of the same files finishes them and
// leaves no temporary.
TEST_F(ReplacementBatchTest, ACommitStoppedAnywhereLeavesEachNameWithItsOldFileOrNone) {
    const std::string whole(100000, 'n');
    announcedtest::AnnouncedTemporaries announced;
    imagefiles::Put("C:\\src\\copied.dll", whole);
    const Lines targets = {"C:\\out\\a\\x.txt", "C:\\out\\a\\y.dll", "C:\\out\\b\\z.txt", "C:\\out\\b\\w.txt"};
    auto run = [&] {
        ReplacementBatch batch;
        bool ok = Write(batch, targets[0], whole);
        batch.AddCopy("C:\\src\\copied.dll", targets[1], [](Outcome, DWORD) {});
        Outcome filled = ReplacementBatch::NotMade;
        Fill(batch, targets[3], whole, &filled);
        ok = Write(batch, targets[2], whole) && ok;
        return batch.Commit() && ok && filled == ReplacementBatch::Made;
    };
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("stopped at change " + std::to_string(k));
        for (const std::string& target : targets) DeleteFileA(target.c_str());
        imagefiles::Put(targets[0], "old");
        imagefiles::MakeFolder("C:\\out\\b");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
            _exit(run() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool stopped = WIFSIGNALED(status);
        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string left = Content(targets[i]);
            if (stopped)
                EXPECT_TRUE(left == (i == 0 ? "old" : "(none)") || left == whole) << targets[i] << ": " << left.size();
            else
                EXPECT_EQ(left, whole) << targets[i];
        }
        EXPECT_EQ(announced.UnannouncedIn("C:\\out\\a"), Lines{});
        EXPECT_EQ(announced.UnannouncedIn("C:\\out\\b"), Lines{});
        announced.TakeLeft();
        ASSERT_TRUE(run());
        for (const std::string& target : targets) EXPECT_EQ(Content(target), whole) << target;
        EXPECT_EQ(Temporaries("C:\\out\\a"), Lines{});
        EXPECT_EQ(Temporaries("C:\\out\\b"), Lines{});
        if (!stopped) break;
    }
}

// A flush that fails makes nothing of its file: it keeps its old file (or
// none), the others of the batch are made, and the commit fails. Alone, the
// replacement fails and leaves the old file.
TEST_F(ReplacementBatchTest, AFileWhoseFlushFailsIsNotMade) {
    for (const char* name : {"a", "b", "c"}) imagefiles::Put(std::string("C:\\f\\") + name + ".txt", "old");
    std::vector<Outcome> outcomes(3, ReplacementBatch::Made);
    {
        ReplacementBatch batch;
        for (size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(Write(batch, std::string("C:\\f\\") + "abc"[i] + ".txt", "new", &outcomes[i]));
        // The second flush fails (the files are flushed at once: whichever
        // file's it is).
        winshim::testing::FailFlushes(1, ERROR_IO_DEVICE, 1);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ReplacementBatch::NotMade), 1);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ReplacementBatch::Made), 2);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Content(std::string("C:\\f\\") + "abc"[i] + ".txt"),
                  outcomes[i] == ReplacementBatch::Made ? "new" : "old");
    EXPECT_EQ(Temporaries("C:\\f"), Lines{});

    imagefiles::Put("C:\\f\\b.txt", "old");
    FileReplacement alone("C:\\f\\b.txt");
    ASSERT_TRUE(alone.Begin());
    imagefiles::Put(alone.Temporary(), "new");
    winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
    EXPECT_FALSE(alone.Commit());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_EQ(Content("C:\\f\\b.txt"), "old");
    EXPECT_EQ(Temporaries("C:\\f"), Lines{});
}

// A target whose temporary's name cannot be there at all (longer than a
// name may be) gets no temporary under any number: the writer fails at once
// with the error of that name, not with "exists" after trying every number.
TEST_F(ReplacementBatchTest, ATemporaryWhoseNameCannotBeThereFailsWithItsOwnError) {
    const std::string target = "C:\\f\\" + std::string(250, 'n') + ".txt";
    const std::string temporary = target + ".~1.tmp";
    ASSERT_EQ(GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
    const DWORD expected = GetLastError();
    ASSERT_NE(expected, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ASSERT_NE(expected, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    FileReplacement writer(target.c_str());
    SetLastError(0);
    EXPECT_FALSE(writer.Begin());
    EXPECT_EQ(GetLastError(), expected);
    EXPECT_TRUE(writer.Temporary().empty());
}

// Many files whose volume cannot be flushed are flushed one by one.
TEST_F(ReplacementBatchTest, AVolumeThatCannotBeFlushedLeavesItToEachFile) {
    std::vector<Outcome> outcomes(ReplacementBatch::kVolumeFlushFrom, ReplacementBatch::NotMade);
    imagefiles::MakeFolder("C:\\v");
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ReplacementBatch batch;
        for (size_t i = 0; i < outcomes.size(); ++i)
            ASSERT_TRUE(Write(batch, "C:\\v\\f" + std::to_string(i), "new", &outcomes[i]));
        winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i], ReplacementBatch::Made) << i;
        ASSERT_EQ(Content("C:\\v\\f" + std::to_string(i)), "new") << i;
    }
}

// Many files whose volume cannot even be opened to be flushed (a user who is
// no administrator; a share, which has no volume here) are flushed one by
// one: one whose own flush fails is not made, the others are whole on the
// disk when the commit returns (what a power loss then takes on a drive of
// the image).
TEST_F(ReplacementBatchTest, AVolumeThatCannotBeOpenedLeavesItToEachFile) {
    struct Case {
        const char* name;
        bool administrator;
        std::string folder;
    } cases[] = {
        {"a user who is no administrator", false, "C:\\v"},
        {"a share", true, "\\\\PEER\\C$\\v"},
    };
    ASSERT_FALSE(testsupport::AddNetworkComputer(image.root(), "PEER", "XP").empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        winshim::MachineFacts facts;
        ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
        facts.administrator = c.administrator;
        ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
        winshim::ResetLayerState();
        ASSERT_TRUE(CreateDirectoryA(c.folder.c_str(), nullptr));
        std::vector<Outcome> outcomes(ReplacementBatch::kVolumeFlushFrom, ReplacementBatch::NotMade);
        {
            testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
            ReplacementBatch batch;
            for (size_t i = 0; i < outcomes.size(); ++i)
                ASSERT_TRUE(Write(batch, c.folder + "\\f" + std::to_string(i), "new", &outcomes[i]));
            // The first flush fails, whichever file's it is.
            winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
            EXPECT_FALSE(batch.Commit());
        }
        EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
        EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ReplacementBatch::NotMade), 1);
        for (size_t i = 0; i < outcomes.size(); ++i) {
            std::string left;
            if (!imagefiles::ReadThroughLayer(c.folder + "\\f" + std::to_string(i), left)) left = "(none)";
            ASSERT_EQ(left, outcomes[i] == ReplacementBatch::NotMade ? "(none)" : "new") << i << " " << outcomes[i];
        }
        EXPECT_EQ(Temporaries(c.folder), Lines{});
    }
}

// A name that cannot be brought to the disk (the flush of the rename written
// through fails, and its volume's too) is in place but unsure: the commit
// fails. The rename before it in the folder still reaches the disk through
// its volume.
TEST_F(ReplacementBatchTest, ANameThatCannotBeBroughtToTheDiskFailsTheCommit) {
    std::vector<Outcome> outcomes(2, ReplacementBatch::NotMade);
    imagefiles::MakeFolder("C:\\n");
    ReplacementBatch batch;
    ASSERT_TRUE(Write(batch, "C:\\n\\first.txt", "1", &outcomes[0]));
    ASSERT_TRUE(Write(batch, "C:\\n\\second.txt", "2", &outcomes[1]));
    // Past the two files' flushes: the folder's, then the volume's (for the
    // second file, whose name its folder's flush was to bring).
    winshim::testing::FailFlushes(1, ERROR_IO_DEVICE, 2);
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(outcomes, (std::vector<Outcome>{ReplacementBatch::Made, ReplacementBatch::MadeUnsure}));
    EXPECT_EQ(Content("C:\\n\\first.txt"), "1");
    EXPECT_EQ(Content("C:\\n\\second.txt"), "2");
    EXPECT_EQ(Temporaries("C:\\n"), Lines{});
}

// What announces the batch's files (a journal) reaches the disk before any
// of them is made; when it cannot, none is made.
TEST_F(ReplacementBatchTest, WhatAnnouncesTheFilesReachesTheDiskFirst) {
    imagefiles::Put("C:\\src\\copied.dll", "copied");
    imagefiles::Put("C:\\j\\journal.ulj", "");
    auto announce = [] {
        HANDLE journal = CreateFileA("C:\\j\\journal.ulj", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok = journal != INVALID_HANDLE_VALUE &&
                        SetFilePointer(journal, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
                        WriteFile(journal, "S\r\n", 3, &written, nullptr);
        if (journal != INVALID_HANDLE_VALUE) CloseHandle(journal);
        return ok;
    };
    Outcome told = ReplacementBatch::NotMade;
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ReplacementBatch batch;
        ASSERT_TRUE(announce());
        batch.FlushFirst("C:\\j\\journal.ulj");
        batch.AddCopy("C:\\src\\copied.dll", "C:\\j\\copied.dll", [&told](Outcome outcome, DWORD) { told = outcome; });
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(told, ReplacementBatch::Made);
    EXPECT_EQ(Content("C:\\j\\journal.ulj"), "S\r\n");
    EXPECT_EQ(Content("C:\\j\\copied.dll"), "copied");
    // The same before a file filled by the batch's threads.
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ReplacementBatch batch;
        ASSERT_TRUE(announce());
        batch.FlushFirst("C:\\j\\journal.ulj");
        Fill(batch, "C:\\j\\filled.txt", "filled", &told);
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(told, ReplacementBatch::Made);
    EXPECT_EQ(Content("C:\\j\\journal.ulj"), "S\r\nS\r\n");
    EXPECT_EQ(Content("C:\\j\\filled.txt"), "filled");

    // The journal cannot be flushed: nothing is made, not even a file written
    // now or filled.
    told = ReplacementBatch::Made;
    Outcome filledTold = ReplacementBatch::Made;
    bool filled = false;
    DWORD error = 0;
    {
        ReplacementBatch batch;
        ASSERT_TRUE(announce());
        batch.FlushFirst("C:\\j\\journal.ulj");
        batch.AddCopy("C:\\src\\copied.dll", "C:\\j\\second.dll", [&](Outcome outcome, DWORD e) {
            told = outcome;
            error = e;
        });
        winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
        EXPECT_EQ(batch.AddWrite("C:\\j\\written.txt", [](Outcome, DWORD) {}), INVALID_HANDLE_VALUE);
        winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
        // Not even its temporary is made.
        batch.AddFilled(
            "C:\\j\\second.txt", [&filled](HANDLE) { return filled = true; },
            [&filledTold](Outcome outcome, DWORD) { filledTold = outcome; });
        winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_FALSE(filled);
    EXPECT_EQ(told, ReplacementBatch::NotMade);
    EXPECT_EQ(filledTold, ReplacementBatch::NotMade);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_IO_DEVICE));
    EXPECT_FALSE(imagefiles::Exists("C:\\j\\second.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\j\\written.txt"));
    EXPECT_FALSE(imagefiles::Exists("C:\\j\\second.txt"));
    EXPECT_EQ(Temporaries("C:\\j"), Lines{});
}

// What lies beside a name under a name of its temporaries' form (the
// user's "x.txt.~1.tmp", "x.txt.~2.tmp", "x.txt.~new", another writer's that
// it holds) stays when the batch writes that name, whichever way: the
// batch's own temporaries take the first numbers free. The batch knows what
// it is to make, and from where.
TEST_F(ReplacementBatchTest, WhatLooksLikeATemporaryStaysAndAHeldOneToo) {
    const Lines users = {"x.txt.~1.tmp", "x.txt.~new", "y.txt.~1.tmp", "y.txt.~2.tmp", "z.txt.~1.tmp",
                         "other.txt.~1.tmp"};
    for (const std::string& name : users) imagefiles::Put("C:\\t\\" + name, "mine");
    imagefiles::Put("C:\\t\\x.txt.~2.tmp", "held");
    imagefiles::Put("C:\\src\\y.txt", "y");
    HANDLE held = CreateFileA("C:\\t\\x.txt.~2.tmp", GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        ReplacementBatch batch;
        EXPECT_EQ(ReplacementBatch::Current(), &batch);
        ASSERT_TRUE(Write(batch, "C:\\t\\x.txt", "new"));
        EXPECT_TRUE(imagefiles::Exists("C:\\t\\x.txt.~3.tmp"));
        batch.AddCopy("C:\\src\\y.txt", "C:\\t\\y.txt", [](Outcome, DWORD) {});
        EXPECT_TRUE(batch.Touches("c:\\T\\X.TXT"));
        EXPECT_TRUE(batch.Touches("C:\\src\\y.txt"));
        EXPECT_FALSE(batch.Touches("C:\\t\\other.txt"));
        Fill(batch, "C:\\t\\z.txt", "z");
        EXPECT_TRUE(batch.Touches("C:\\t\\Z.txt"));
        EXPECT_TRUE(batch.Commit());
        EXPECT_FALSE(batch.Touches("C:\\t\\x.txt"));
    }
    EXPECT_EQ(ReplacementBatch::Current(), nullptr);
    CloseHandle(held);
    EXPECT_EQ(Content("C:\\t\\x.txt"), "new");
    EXPECT_EQ(Content("C:\\t\\y.txt"), "y");
    EXPECT_EQ(Content("C:\\t\\z.txt"), "z");
    for (const std::string& name : users) EXPECT_EQ(Content("C:\\t\\" + name), "mine") << name;
    EXPECT_EQ(Content("C:\\t\\x.txt.~2.tmp"), "held");
    Lines expected = users;
    expected.push_back("x.txt.~2.tmp");
    std::sort(expected.begin(), expected.end());
    Lines left = Temporaries("C:\\t");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
}

// Every temporary, of a writer alone or of a batch (written, filled by its
// threads, copied), is announced before it is made, under a name that was
// free then: the first number that neither a file beside the target nor
// another writer of the batch has. Its announcement comes before what the
// batch brings to the disk first, so that the one flush brings both there.
TEST_F(ReplacementBatchTest, EachTemporaryIsAnnouncedUnderAFreeNameBeforeItIsMade) {
    announcedtest::AnnouncedTemporaries announced;
    imagefiles::Put("C:\\src\\s.txt", "copied");
    for (const char* name : {"x.txt.~1.tmp", "x.txt.~2.tmp", "x.txt.~new"}) imagefiles::Put(std::string("C:\\a\\") + name, "mine");
    {
        FileReplacement alone("C:\\a\\x.txt");
        ASSERT_TRUE(alone.Begin());
        EXPECT_EQ(alone.Temporary(), "C:\\a\\x.txt.~3.tmp");
        EXPECT_EQ(announced.Names(), Lines{"C:\\a\\x.txt.~3.tmp"});
        alone.Abandon();
    }
    announced.Clear();
    {
        ReplacementBatch batch;
        ASSERT_TRUE(Write(batch, "C:\\a\\x.txt", "written"));
        Fill(batch, "C:\\a\\f.txt", "filled");
        // Two copies to one name take two numbers.
        batch.AddCopy("C:\\src\\s.txt", "C:\\a\\x.txt", [](Outcome, DWORD) {});
        batch.AddCopy("C:\\src\\s.txt", "C:\\a\\c.txt", [](Outcome, DWORD) {});
        EXPECT_EQ(announced.Names(), (Lines{"C:\\a\\x.txt.~3.tmp", "C:\\a\\f.txt.~1.tmp"}));
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(announced.Names(), (Lines{"C:\\a\\x.txt.~3.tmp", "C:\\a\\f.txt.~1.tmp", "C:\\a\\x.txt.~4.tmp",
                                       "C:\\a\\c.txt.~1.tmp"}));
    EXPECT_EQ(Content("C:\\a\\c.txt"), "copied");
    EXPECT_EQ(Content("C:\\a\\f.txt"), "filled");
    EXPECT_EQ(Temporaries("C:\\a"), (Lines{"x.txt.~1.tmp", "x.txt.~2.tmp", "x.txt.~new"}));
}

// Announced names whose file someone else makes meanwhile: the writer takes
// another name, announced again, and leaves the other's file. An
// announcement that cannot be written makes nothing, but for a writer that
// may go unannounced (the record's own save).
TEST_F(ReplacementBatchTest, ANameTakenMeanwhileIsAnnouncedAgainAndAFailedAnnouncementMakesNothing) {
    static int calls = 0;
    static bool failing = false;
    calls = 0;
    failing = false;
    FileReplacement::SetAnnouncer([](const std::vector<CStdString>& names) {
        // The first name announced is taken by another program at once.
        if (calls++ == 0)
            for (const CStdString& name : names) imagefiles::Put(name.c_str(), "another's");
        return !failing;
    });
    {
        FileReplacement file("C:\\m\\x.txt");
        ASSERT_TRUE(file.Begin());
        EXPECT_EQ(file.Temporary(), "C:\\m\\x.txt.~2.tmp");
        EXPECT_EQ(calls, 2);
    }
    EXPECT_EQ(Content("C:\\m\\x.txt.~1.tmp"), "another's");
    EXPECT_FALSE(imagefiles::Exists("C:\\m\\x.txt.~2.tmp"));
    failing = true;
    {
        FileReplacement file("C:\\m\\y.txt");
        EXPECT_FALSE(file.Begin());
        EXPECT_EQ(file.Temporary(), "");
        FileReplacement record("C:\\m\\r.txt");
        record.MayGoUnannounced();
        EXPECT_TRUE(record.Begin());
        ReplacementBatch batch;
        Outcome told = ReplacementBatch::Made;
        batch.AddCopy("C:\\m\\x.txt.~1.tmp", "C:\\m\\z.txt", [&told](Outcome outcome, DWORD) { told = outcome; });
        EXPECT_EQ(batch.AddWrite("C:\\m\\w.txt", [](Outcome, DWORD) {}), INVALID_HANDLE_VALUE);
        EXPECT_FALSE(batch.Commit());
        EXPECT_EQ(told, ReplacementBatch::NotMade);
    }
    FileReplacement::SetAnnouncer(nullptr);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(Temporaries("C:\\m"), Lines{"x.txt.~1.tmp"});
    EXPECT_FALSE(imagefiles::Exists("C:\\m\\z.txt"));
    EXPECT_FALSE(imagefiles::Exists("C:\\m\\w.txt"));
}

// A filled file whose announced name another program takes before the
// batch's thread makes it: the thread may not announce a new name, so the
// file is written at the commit, on the caller's thread, under a new name
// announced there; the other's file stays.
TEST_F(ReplacementBatchTest, AFilledFileWhoseNameAnotherTakesIsWrittenUnderANewName) {
    static Lines names;
    names.clear();
    FileReplacement::SetAnnouncer([](const std::vector<CStdString>& announced) {
        // The first name announced is taken at once, before any thread of
        // the batch gets to make it.
        if (names.empty())
            for (const CStdString& name : announced) imagefiles::Put(name.c_str(), "another's");
        for (const CStdString& name : announced) names.push_back(name.c_str());
        return true;
    });
    Outcome told = ReplacementBatch::NotMade;
    bool committed = false;
    {
        ReplacementBatch batch;
        Fill(batch, "C:\\f\\x.txt", "filled", &told);
        committed = batch.Commit();
    }
    FileReplacement::SetAnnouncer(nullptr);
    EXPECT_TRUE(committed);
    EXPECT_EQ(told, ReplacementBatch::Made);
    EXPECT_EQ(Content("C:\\f\\x.txt"), "filled");
    EXPECT_EQ(Content("C:\\f\\x.txt.~1.tmp"), "another's");
    EXPECT_EQ(names, (Lines{"C:\\f\\x.txt.~1.tmp", "C:\\f\\x.txt.~2.tmp"}));
    EXPECT_EQ(Temporaries("C:\\f"), Lines{"x.txt.~1.tmp"});
}

// A file filled by the batch's threads whose fill fails keeps its old file
// (or none); one whose folder is missing is written once its folder is made
// again (remake), else it is not made; the rest of the batch is made.
TEST_F(ReplacementBatchTest, AFilledFileThatCannotBeWrittenIsNotMade) {
    imagefiles::Put("C:\\g\\a.txt", "old");
    Outcome failed = ReplacementBatch::Made, remade = ReplacementBatch::NotMade, lost = ReplacementBatch::Made,
            fine = ReplacementBatch::NotMade;
    DWORD failedError = 0, lostError = 0;
    int remakes = 0;
    {
        ReplacementBatch batch;
        batch.AddFilled(
            "C:\\g\\a.txt",
            [](HANDLE file) {
                DWORD written = 0;
                WriteFile(file, "par", 3, &written, nullptr);
                SetLastError(ERROR_DISK_FULL);
                return false;
            },
            [&](Outcome outcome, DWORD error) {
                failed = outcome;
                failedError = error;
            });
        batch.AddFilled(
            "C:\\g\\new\\b.txt", [](HANDLE file) {
                DWORD written = 0;
                return WriteFile(file, "b", 1, &written, nullptr) != FALSE;
            },
            [&](Outcome outcome, DWORD) { remade = outcome; },
            [&] {
                ++remakes;
                return CreateDirectoryA("C:\\g\\new", nullptr) != FALSE;
            });
        batch.AddFilled(
            "C:\\g\\none\\c.txt", [](HANDLE) { return true; },
            [&](Outcome outcome, DWORD error) {
                lost = outcome;
                lostError = error;
            });
        Fill(batch, "C:\\g\\d.txt", "d", &fine);
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(failed, ReplacementBatch::NotMade);
    EXPECT_EQ(failedError, static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(Content("C:\\g\\a.txt"), "old");
    EXPECT_EQ(remade, ReplacementBatch::Made);
    EXPECT_EQ(remakes, 1);
    EXPECT_EQ(Content("C:\\g\\new\\b.txt"), "b");
    EXPECT_EQ(lost, ReplacementBatch::NotMade);
    EXPECT_EQ(lostError, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(imagefiles::Exists("C:\\g\\none"));
    EXPECT_EQ(fine, ReplacementBatch::Made);
    EXPECT_EQ(Content("C:\\g\\d.txt"), "d");
    EXPECT_EQ(Temporaries("C:\\g"), Lines{});
    EXPECT_EQ(Temporaries("C:\\g\\new"), Lines{});
}

}  // namespace
