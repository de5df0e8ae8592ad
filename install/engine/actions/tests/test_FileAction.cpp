#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "DebugLog.h"
#include "Environment.h"
#include "FailingRegistry.h"
#include "FileAction.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "RecordJournal.h"
#include "Registry.h"
#include "RegistryAction.h"
#include "SetupActionFixture.h"
#include "MachineImage.h"
#include "ImageSnapshot.h"
#include "SystemPath.h"
#include "test_decompress_support.h"
#include "win32.h"
#include "winshim/programs/reboot.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using decompress_support::Cabinet;
using decompress_support::Szdd;
using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::Put;
using setupactions::FolderNames;
using setupactions::SetupActionTest;
using Strings = std::vector<std::string>;

namespace {

class FileActionTest : public SetupActionTest {};

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<CStdString> Args(std::initializer_list<const char*> words) {
    return std::vector<CStdString>(words.begin(), words.end());
}

TEST_F(FileActionTest, CopyOneFile) {
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        const char* written;  // the file that must hold the expected bytes
        std::string bytes;
        Strings recorded;
    } cases[] = {
        {"into a folder that is made first", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\new\\"}), "C:\\dst\\new\\a.txt",
         "plain", {"C:\\dst\\new\\a.txt"}},
        {"under another name", Args({"copy", "C:\\src\\a.txt", "C:\\dst\\b.txt"}), "C:\\dst\\b.txt", "plain",
         {"C:\\dst\\b.txt"}},
        {"lempel-ziv file expanded", Args({"COPY", "C:\\src\\tool.ex_", "C:\\dst\\"}), "C:\\dst\\tool.exe",
         "program text", {"C:\\dst\\tool.exe"}},
        {"cabinet file expanded", Args({"COPY", "C:\\src\\driver.dl_", "C:\\dst\\"}), "C:\\dst\\driver.dll", "driver",
         {"C:\\dst\\driver.dll"}},
        {"compressed file copied as it is", Args({"COPY", "C:\\src\\tool.ex_", "C:\\dst\\", "true"}),
         "C:\\dst\\tool.ex_", Szdd("program text", 'e'), {"C:\\dst\\tool.ex_"}},
        {"not recorded", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\", "", "notlogit"}), "C:\\dst\\a.txt", "plain", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        Put("C:\\src\\a.txt", "plain");
        Put("C:\\src\\tool.ex_", Szdd("program text", 'e'));
        Put("C:\\src\\driver.dl_", Cabinet({{"driver.dll", "driver"}}));
        FileAction action(c.args);
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get(c.written), c.bytes);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), c.recorded);
    }
}

TEST_F(FileActionTest, CopyOfAMissingFileFails) {
    FileAction action(Args({"COPY", "C:\\src\\none.txt", "C:\\dst\\"}));
    EXPECT_FALSE(action.Perform());
    EXPECT_TRUE(Logged("FileAction::simpleCopy: could not copy file C:\\src\\none.txt."));
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(FileActionTest, VersionAndTimeOfAnInstalledFile) {
    struct Case {
        const char* name;
        const char* installedVersion;
        int installedDays;  // the installed file's time against the source's
        const char* versionTest;
        bool copied;
    } cases[] = {
        {"same version, newer time: kept", "2.0.0.0", 5, "", false},
        {"same version, newer time, no version test", "2.0.0.0", 5, "FALSE", true},
        {"same version, older time", "2.0.0.0", -5, "", true},
        {"higher version: kept", "3.0.0.0", -5, "", false},
        {"lower version", "1.0.0.0", 5, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        Put("C:\\src\\lib.dll", "new");
        Put("C:\\dst\\lib.dll", "old");
        ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\src\\lib.dll", "2.0.0.0"));
        ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\dst\\lib.dll", c.installedVersion));
        setupactions::ShiftWriteTime("C:\\dst\\lib.dll", c.installedDays);
        FileAction action(Args({"COPY", "C:\\src\\lib.dll", "C:\\dst\\", "", "", c.versionTest}));
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(Get("C:\\dst\\lib.dll"), c.copied ? "new" : "old");
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), c.copied ? Strings{"C:\\dst\\lib.dll"} : Strings{});
    }
}

// The copy reaches the target's name whole: a run stopped at any change of
// the copy leaves the old file or none there, never a part of the new one.
TEST_F(FileActionTest, ACopyReachesItsTargetWhole) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an older file" : "a new file");
        Put("C:\\src\\lib.dll", "new");
        if (existing) {
            Put("C:\\dst\\lib.dll", "old");
            setupactions::ShiftWriteTime("C:\\dst\\lib.dll", -5);
        }
        imagefiles::MakeFolder("C:\\dst");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            FileAction action(Args({"COPY", "C:\\src\\lib.dll", "C:\\dst\\"}));
            EXPECT_TRUE(action.Perform());
        }
        EXPECT_EQ(Get("C:\\dst\\lib.dll"), "new");
        // Under the target's own name only its attributes are set, once it is whole.
        const auto changes = winshim::testing::CountedChanges(winshim::ImageRoot());
        EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                                [](const winshim::testing::ImageChange& c) { return c.kind == "rename"; }));
        for (const winshim::testing::ImageChange& change : changes)
            if (SameNoCase(change.what, "C:\\dst\\lib.dll")) {
                EXPECT_EQ(change.kind, "attributes");
            }
        Strings names = FolderNames("C:\\dst");
        EXPECT_EQ(names, Strings{"lib.dll"});
        DeleteFileA("C:\\dst\\lib.dll");
    }
}

TEST_F(FileActionTest, CopiedFileLosesReadOnly) {
    Put("C:\\src\\a.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("C:\\src\\a.txt", FILE_ATTRIBUTE_READONLY));
    FileAction action(Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}));
    ASSERT_TRUE(action.Perform());
    EXPECT_FALSE(GetFileAttributesA("C:\\dst\\a.txt") & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileActionTest, PatternCopyCountsAndCopiesTheMatches) {
    Put("C:\\src\\a.txt", "a");
    Put("C:\\src\\b.txt", "b");
    Put("C:\\src\\c.ini", "c");
    imagefiles::MakeFolder("C:\\src\\sub.txt");
    FileAction action(Args({"COPY", "C:\\src\\*.txt", "C:\\dst\\"}));
    EXPECT_EQ(action.weight, 2);
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(FolderNames("C:\\dst"), (Strings{"a.txt", "b.txt"}));
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\dst\\a.txt", "C:\\dst\\b.txt"}));

    FileAction nothing(Args({"COPY", "C:\\src\\*.doc", "C:\\dst\\"}));
    EXPECT_EQ(nothing.weight, 0);
    EXPECT_FALSE(nothing.Perform());
    EXPECT_TRUE(Logged("FileAction::copySomeOrAllFilesFile: Source path is invalid: C:\\src\\*.doc"));
}

// A file of a pattern's or a tree's copy that could not be copied (its
// folder cannot be made) fails the action; the others are copied still.
TEST_F(FileActionTest, APatternOrTreeCopyWithAFileNotCopiedFails) {
    Put("C:\\src\\a.txt", "a");
    Put("C:\\src\\sub\\b.txt", "b");
    Put("C:\\blocked\\sub", "a file where the folder should be");
    const char* const cases[][2] = {{"COPY", "C:\\src\\*.txt"},
                                    {"COPYRECURSIVE", "C:\\src\\*"},
                                    {"COPYRECURSIVE", "C:\\src\\*.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        // The top file goes into a folder of its own that cannot be made.
        FileAction intoAFile(Args({c[0], c[1], "C:\\blocked\\sub\\"}));
        EXPECT_FALSE(intoAFile.Perform());
        if (std::string(c[0]) == "COPYRECURSIVE") {
            // Only the sub-folder's file is blocked: the top file is copied.
            FileAction subBlocked(Args({c[0], c[1], "C:\\blocked\\"}));
            EXPECT_FALSE(subBlocked.Perform());
            EXPECT_EQ(Get("C:\\blocked\\a.txt"), "a");
        }
    }
}

// A tree: the top folder and two levels below it, each with a text and an
// INI file.
void PutTree() {
    for (const char* folder : {"C:\\tree\\", "C:\\tree\\one\\", "C:\\tree\\one\\two\\"}) {
        Put(std::string(folder) + "x.txt", folder);
        Put(std::string(folder) + "y.ini", folder);
    }
}

TEST_F(FileActionTest, RecursiveCopyOfAWholeTree) {
    PutTree();
    FileAction action(Args({"COPYRECURSIVE", "C:\\tree\\*", "C:\\copy\\"}));
    EXPECT_EQ(action.weight, 6);
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Get("C:\\copy\\one\\two\\y.ini"), "C:\\tree\\one\\two\\");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile),
              (Strings{"C:\\copy\\one\\two\\x.txt", "C:\\copy\\one\\two\\y.ini", "C:\\copy\\one\\x.txt",
                       "C:\\copy\\one\\y.ini", "C:\\copy\\x.txt", "C:\\copy\\y.ini"}));
}

TEST_F(FileActionTest, RecursiveCopyOfMatchingFilesTakesEachOnce) {
    PutTree();
    FileAction action(Args({"COPYRECURSIVE", "C:\\tree\\*.txt", "C:\\copy\\"}));
    EXPECT_EQ(action.weight, 3);
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemFile),
              (Strings{"C:\\copy\\one\\two\\x.txt", "C:\\copy\\one\\x.txt", "C:\\copy\\x.txt"}));
    EXPECT_FALSE(Exists("C:\\copy\\y.ini"));

    FileAction missing(Args({"COPYRECURSIVE", "C:\\none\\*.txt", "C:\\copy\\"}));
    EXPECT_FALSE(missing.Perform());
    EXPECT_TRUE(Logged("FileAction::recursivelyCopySomeFiles: Source path is invalid: C:\\none\\*.txt"));
}

TEST_F(FileActionTest, Deletions) {
    Put("C:\\del\\a.txt", "a");
    Put("C:\\del\\b.txt", "b");
    Put("C:\\del\\keep.ini", "k");
    imagefiles::MakeFolder("C:\\empty");
    Put("C:\\tree\\sub\\f.txt", "f");

    FileAction missing(Args({"DELETE", "C:\\del\\none.txt"}));
    EXPECT_EQ(missing.weight, 1);
    EXPECT_FALSE(missing.Perform());
    EXPECT_TRUE(Logged("FileAction::deleteFile: failed to delete file none.txt."));

    EXPECT_TRUE(FileAction(Args({"DELETE", "C:\\empty\\"})).Perform());
    EXPECT_FALSE(Exists("C:\\empty"));

    FileAction root(Args({"DELETEDIR", "C:\\"}));
    EXPECT_FALSE(root.Perform());
    EXPECT_TRUE(Logged("FileAction::deleteDirectory: Attempt to delete root directory failed. Aborting! C:."));
    EXPECT_TRUE(Exists("C:\\tree\\sub\\f.txt"));
    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "C:\\tree\\"})).Perform());
    EXPECT_FALSE(Exists("C:\\tree"));

    FileAction noWildCard(Args({"DELETEWITHWILDCARD", "C:\\del\\a.txt"}));
    EXPECT_FALSE(noWildCard.Perform());
    int wildCardLines = 0;
    for (const std::string& line : log.Lines())
        if (line == "FileAction::deleteFilesWithWildCard: Can't find a wildcard(*) in path: C:\\del\\a.txt")
            ++wildCardLines;
    EXPECT_EQ(wildCardLines, 2);  // at construction and when performed

    FileAction texts(Args({"DELETEWITHWILDCARD", "C:\\del\\*.txt"}));
    EXPECT_EQ(texts.weight, 2);
    EXPECT_TRUE(texts.Perform());
    EXPECT_EQ(FolderNames("C:\\del"), Strings{"keep.ini"});
    EXPECT_FALSE(texts.Perform());
    EXPECT_TRUE(Logged("FileAction::deleteFilesWithWildCard: Source path is invalid: C:\\del\\*.txt"));
}

// A file of the pattern that can go neither now nor at the restart fails the
// action and stops its set, the others going all the same; a file in use
// that waits for the restart counts as taken, and a run again takes what stayed.
TEST_F(FileActionTest, AWildCardDeletionThatLeavesAFileFails) {
    for (const bool restartListWorks : {true, false}) {
        SCOPED_TRACE(restartListWorks ? "the restart takes it" : "it stays");
        Put("C:\\Acme\\a.dll", "a");
        Put("C:\\Acme\\busy.dll", "busy");
        Put("C:\\Acme\\c.dll", "c");
        HANDLE busy = CreateFileA("C:\\Acme\\busy.dll", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        ASSERT_NE(busy, INVALID_HANDLE_VALUE);
        ActionSet set;
        FileAction* action = new FileAction(Args({"DELETEWITHWILDCARD", "C:\\Acme\\*.dll"}));
        set.Add(action);
        {
            std::unique_ptr<testsupport::FailingRegistryWrites> failing;
            if (!restartListWorks) failing.reset(new testsupport::FailingRegistryWrites);
            EXPECT_EQ(set.Thaw("Files", false), restartListWorks ? Completed : Failed);
        }
        CloseHandle(busy);
        EXPECT_FALSE(Exists("C:\\Acme\\a.dll"));
        EXPECT_FALSE(Exists("C:\\Acme\\c.dll"));
        EXPECT_EQ(setupactions::DeletionsAtRestart(),
                  restartListWorks ? Strings{"C:\\Acme\\busy.dll"} : Strings{});
        EXPECT_EQ(action->StopOnFailure(), !restartListWorks);
        if (!restartListWorks) {
            EXPECT_TRUE(action->Perform());
            EXPECT_FALSE(action->StopOnFailure());
        }
        std::string report;
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        EXPECT_FALSE(Exists("C:\\Acme\\busy.dll")) << report;
    }
}

// The folder is judged in the long full form it comes to, a relative one from
// the current folder: no spelling of a root or of a folder of Windows is wiped
// out, and a folder of its own goes in any spelling.
TEST_F(FileActionTest, DeleteDirSeesThroughOtherSpellings) {
    Put("C:\\Gs\\keep.txt", "k");
    Put("C:\\Program Files\\Acme\\sub\\keep.txt", "k");
    const imagefiles::CurrentFolder inSystem32("C:\\WINDOWS\\system32");
    ASSERT_TRUE(inSystem32.Entered());
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"C:\\.\\", "a drive or share root"},
        {"C:\\Gs\\..\\", "a drive or share root"},
        {"C:\\WINDOWS\\system32\\..\\..\\", "a drive or share root"},
        {"..\\..\\..\\..\\", "a drive or share root"},
        {"\\\\?\\C:\\WINDOWS\\..\\", "a drive or share root"},
        {"C:\\Gs\\..\\WINDOWS\\", "a folder of Windows"},
        {"C:\\WINDOWS\\.\\", "a folder of Windows"},
        {"\\\\?\\C:\\WINDOWS\\", "a folder of Windows"},
        {"C:\\WINDOWS.\\", "a folder of Windows"},
        {".\\", "a folder of Windows"},
        {"C:\\PROGRA~1\\", "a folder of Windows"},
        {"C:\\Program Files\\..\\Program Files\\", "a folder of Windows"},
        // This computer's shares, by any of its names, and no server at all
        {"\\\\PRINTHOST\\C$\\", "a drive or share root"},
        {"\\\\localhost\\C$\\WINDOWS\\..\\..\\", "a drive or share root"},
        {"\\\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        {"\\\\PRINTHOST\\ADMIN$\\system32\\", "a folder of Windows"},
        {"\\\\?\\UNC\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        {"//PRINTHOST/C$/WINDOWS/", "a folder of Windows"},
        {"\\\\PRINTHOST\\C$\\WINDOWS.\\", "a folder of Windows"},
        {"\\\\127.0.0.1\\C$\\PROGRA~1\\", "a folder of Windows"},
        {"\\\\\\C$\\WINDOWS\\", "not a full path"},
    };
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t logged = log.Lines().size();
        EXPECT_FALSE(FileAction(Args({"DELETEDIR", c.path})).Perform());
        const std::vector<std::string> lines = log.Lines();
        ASSERT_GT(lines.size(), logged);
        const std::string& line = lines[logged];
        if (std::string(c.reason) == "a drive or share root") {
            EXPECT_EQ(line.rfind("FileAction::deleteDirectory: Attempt to delete root directory failed. Aborting! ", 0), 0u)
                << line;
            EXPECT_EQ(lines.size(), logged + 1);
        } else {
            EXPECT_EQ(line.rfind("FileAction::deleteDirectory: Refused to delete directory ", 0), 0u) << line;
            ASSERT_EQ(lines.size(), logged + 2);
            EXPECT_EQ(lines[logged + 1], std::string("\t") + c.reason);
        }
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Strings{});

    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "..\\..\\PROGRA~1\\acme\\"})).Perform());
    EXPECT_FALSE(Exists("C:\\Program Files\\Acme"));
    EXPECT_TRUE(Exists("C:\\Gs\\keep.txt"));
    // A package's folder named through this computer's share goes.
    Put("C:\\Program Files\\Acme\\sub\\keep.txt", "k");
    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "\\\\localhost\\C$\\PROGRA~1\\acme\\"})).Perform());
    EXPECT_FALSE(Exists("C:\\Program Files\\Acme"));
    EXPECT_TRUE(Exists("C:\\Program Files"));
}

// Every file of a drive's root or of a folder of Windows is no package's to
// take: a pattern there that names no file of its own is refused in any
// spelling of the folder, one that names the package's files still works.
TEST_F(FileActionTest, WildCardDeletionLeavesTheFilesOfWindowsFolders) {
    const Strings system32 = {"ACME1.DLL", "ACME2.DLL", "acmeres.dll", "kernel32.dll", "notes.txt"};
    for (const std::string& name : system32) Put("C:\\WINDOWS\\system32\\" + name, "x");
    Put("C:\\boot.ini", "x");
    Put("C:\\Program Files\\readme.txt", "x");
    Put("C:\\Acme\\a.txt", "a");
    Put("C:\\Acme\\b.dat", "b");
    const imagefiles::CurrentFolder inSystem32("C:\\WINDOWS\\system32");
    ASSERT_TRUE(inSystem32.Entered());
    struct Case {
        const char* pattern;
        const char* reason;
    } refused[] = {
        {"C:\\WINDOWS\\system32\\*", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\*.*", "a folder of Windows"},
        {"c:\\windows\\SYSTEM32\\*.dll", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\?*", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\*.", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\*.*.*", "a folder of Windows"},
        {"*.*", "a folder of Windows"},
        {"C:\\WINDOWS\\.\\Fonts\\..\\system32\\*", "a folder of Windows"},
        {"C:\\WINDOWS.\\system32\\*.*", "a folder of Windows"},
        {"\\\\?\\C:\\WINDOWS\\system32\\*", "a folder of Windows"},
        {"\\\\PRINTHOST\\ADMIN$\\system32\\*", "a folder of Windows"},
        {"//localhost/C$/WINDOWS/system32/*.*", "a folder of Windows"},
        {"C:\\PROGRA~1\\*", "a folder of Windows"},
        {"C:\\*", "a drive or share root"},
        {"..\\..\\*.*", "a drive or share root"},
        {"\\\\PRINTHOST\\C$\\*.ini", "a drive or share root"},
        {"\\\\\\C$\\WINDOWS\\system32\\*", "not a full path"},
    };
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.pattern);
        const size_t logged = log.Lines().size();
        FileAction action(Args({"DELETEWITHWILDCARD", c.pattern}));
        EXPECT_EQ(action.weight, 0);
        EXPECT_FALSE(action.Perform());
        const Strings refusal = {
            std::string("FileAction::deleteFilesWithWildCard: Refused to delete the files of ") + c.pattern,
            std::string("\t") + c.reason};
        // At construction, when the weight is counted, and when performed.
        Strings expected = refusal;
        expected.insert(expected.end(), refusal.begin(), refusal.end());
        const Strings lines = log.Lines();
        EXPECT_EQ(Strings(lines.begin() + static_cast<long>(logged), lines.end()), expected);
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Strings{});

    FileAction own(Args({"DELETEWITHWILDCARD", "C:\\WINDOWS\\system32\\ACME*.DLL"}));
    EXPECT_EQ(own.weight, 3);
    EXPECT_TRUE(own.Perform());
    EXPECT_TRUE(FileAction(Args({"DELETEWITHWILDCARD", "\\\\localhost\\ADMIN$\\system32\\not*.*"})).Perform());
    const Strings kept = {"kernel32.dll"};
    for (const std::string& name : system32)
        EXPECT_EQ(Exists("C:\\WINDOWS\\system32\\" + name), std::find(kept.begin(), kept.end(), name) != kept.end())
            << name;
    // Every file of a package's own folder goes, in any spelling.
    EXPECT_TRUE(FileAction(Args({"DELETEWITHWILDCARD", "\\\\PRINTHOST\\C$\\Acme\\*.*"})).Perform());
    EXPECT_EQ(FolderNames("C:\\Acme"), Strings{});
    EXPECT_TRUE(Exists("C:\\boot.ini"));
}

// A link in the folder, or the folder named being a link, goes alone; a
// path that leads through a link into a folder of Windows is refused.
// A file of the fresh image stays, as Windows protects its files, in any
// spelling and through a pattern too; the package's file beside it goes.
TEST_F(FileActionTest, WindowsOwnFilesStay) {
    imagefiles::Put("C:\\WINDOWS\\inf\\acme.inf", "x");
    imagefiles::Put("C:\\WINDOWS\\Fonts\\acmesans.ttf", "x");
    const struct {
        const char* operation;
        const char* path;
        const char* file;  // checked afterwards
        bool windows;
    } cases[] = {
        {"DELETE", "C:\\WINDOWS\\system32\\expand.exe", "C:\\WINDOWS\\system32\\expand.exe", true},
        {"DELETE", "c:\\windows\\inf\\NTPRINT.INF", "C:\\WINDOWS\\inf\\ntprint.inf", true},
        {"DELETE", "\\\\localhost\\ADMIN$\\inf\\drvindex.inf", "C:\\WINDOWS\\inf\\drvindex.inf", true},
        {"DELETE", "C:\\WINDOWS\\Fonts\\tahoma.ttf", "C:\\WINDOWS\\Fonts\\tahoma.ttf", true},
        {"DELETEWITHWILDCARD", "C:\\WINDOWS\\Fonts\\*lett.ttf", "C:\\WINDOWS\\Fonts\\marlett.ttf", true},
        {"DELETEWITHWILDCARD", "C:\\WINDOWS\\system32\\msi*", "C:\\WINDOWS\\system32\\msiexec.exe", true},
        {"DELETEWITHWILDCARD", "C:\\WINDOWS\\Fonts\\mar*.*", "C:\\WINDOWS\\Fonts\\marlett.ttf", true},
        {"DELETE", "C:\\WINDOWS\\inf\\acme.inf", "C:\\WINDOWS\\inf\\acme.inf", false},
        {"DELETEWITHWILDCARD", "C:\\WINDOWS\\Fonts\\acme*.ttf", "C:\\WINDOWS\\Fonts\\acmesans.ttf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileAction(Args({c.operation, c.path})).Perform();
        EXPECT_EQ(imagefiles::Exists(c.file), c.windows);
        if (c.windows) {
            EXPECT_TRUE(LoggedPart("\ta file of Windows"));
        }
    }
}

TEST_F(FileActionTest, DeleteDirRemovesLinksAlone) {
    Put("C:\\WINDOWS\\system32\\keep.dll", "k");
    Put("C:\\Program Files\\Acme\\acme.exe", "a");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Other\\win", "C:\\WINDOWS", true));
    const size_t logged = log.Lines().size();
    EXPECT_FALSE(FileAction(Args({"DELETEDIR", "C:\\Program Files\\Other\\win\\system32\\"})).Perform());
    const Strings lines = log.Lines();
    EXPECT_EQ(Strings(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()),
              (Strings{"FileAction::deleteDirectory: Refused to delete directory "
                       "C:\\Program Files\\Other\\win\\system32.",
                       "\ta folder of Windows"}));
    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "C:\\Program Files\\Other\\win\\"})).Perform());
    EXPECT_FALSE(imagefiles::LinkExists("C:\\Program Files\\Other\\win"));
    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "C:\\Program Files\\Acme\\"})).Perform());
    EXPECT_FALSE(Exists("C:\\Program Files\\Acme"));
    EXPECT_EQ(Get("C:\\WINDOWS\\system32\\keep.dll"), "k");
    EXPECT_FALSE(RebootRequired);
}

// DELETE judges what it names where it leads, for the deletion now and for
// the one at the restart alike: a folder of Windows, full or not, in any
// spelling, stays and waits for nothing; a record file item with the same
// text is refused the same way.
TEST_F(FileActionTest, DeleteLeavesTheFoldersOfWindowsNowAndAtTheRestart) {
    const CStdString startup = ShellFolderPath(CSIDL_COMMON_STARTUP);
    Put("C:\\WINDOWS\\system32\\spool\\PRINTERS\\00001.SPL", "job");
    Put("C:\\WINDOWS\\Temp\\work.tmp", "t");
    Put("C:\\WINDOWS\\Driver Cache\\i386\\driver.cab", "c");
    Put("C:\\WINDOWS\\system32\\kernel32.dll", "k");
    imagefiles::MakeFolder("C:\\WINDOWS\\system32\\spool\\PRINTERS\\Empty");
    imagefiles::MakeFolder(startup);
    const std::string folders[] = {
        "C:\\WINDOWS\\system32\\spool\\PRINTERS\\", startup + "\\", "C:\\WINDOWS\\Temp\\", "C:\\WINDOWS\\system32\\",
        "C:\\WINDOWS\\Driver Cache\\i386\\", "C:\\WINDOWS\\Driver Cache\\i386\\driver.cab",
        "\\\\PRINTHOST\\C$\\WINDOWS\\system32\\spool\\PRINTERS\\", "\\\\PRINTHOST\\ADMIN$\\Temp\\",
        "\\\\localhost\\C$\\WINDOWS\\system32", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\Temp",
        "C:\\WINDOWS\\system32\\spool\\PRINTERS", "C:\\WINDOWS.\\system32\\", "c:\\windows\\SYSTEM32\\.\\",
    };
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const size_t logged = log.Lines().size();
        EXPECT_FALSE(FileAction(Args({"DELETE", folder.c_str()})).Perform());
        const Strings lines = log.Lines();
        ASSERT_EQ(lines.size(), logged + 2);
        EXPECT_EQ(lines[logged], "FileAction::deleteFile: Refused to delete " + folder + ".");
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Strings{});
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(PendingRenameList.empty());
    // A package's own folder still goes, at the restart when it is not empty.
    Put("C:\\Program Files\\Acme\\keep.txt", "k");
    EXPECT_TRUE(FileAction(Args({"DELETE", "C:\\Program Files\\Acme\\"})).Perform());
    EXPECT_TRUE(RebootRequired);
}

// DELETE of a file of Windows named as a folder refuses it as the file it
// is: nothing goes, no restart is asked and nothing waits for one.
TEST_F(FileActionTest, DeleteOfAWindowsFileNamedAsAFolderRefusesTheFile) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* path : {"C:\\WINDOWS\\system32\\expand.exe\\", "c:\\windows\\FONTS\\tahoma.ttf\\",
                             "\\\\localhost\\ADMIN$\\inf\\ntprint.inf\\"}) {
        SCOPED_TRACE(path);
        const size_t logged = log.Lines().size();
        EXPECT_FALSE(FileAction(Args({"DELETE", path})).Perform());
        const Strings lines = log.Lines();
        EXPECT_EQ(Strings(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()),
                  (Strings{std::string("FileAction::deleteFile: Refused to delete ") + path + ".",
                           "\ta file of Windows"}));
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Strings{});
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(PendingRenameList.empty());
}

// A pattern is judged in the folder where it leads: through a link to the
// system folder, the last link of the path included, it may take only files
// that it names by three characters of their own.
TEST_F(FileActionTest, WildCardDeletionThroughAFolderLink) {
    const Strings system32 = {"ACME1.DLL", "advapi32.dll", "kernel32.dll", "cmd.exe"};
    for (const std::string& name : system32) Put("C:\\WINDOWS\\system32\\" + name, "x");
    Put("C:\\WINDOWS\\inf\\ntprint.inf", "x");
    Put("C:\\Program Files\\Acme\\acme.txt", "a");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\lnk", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\inf", "C:\\WINDOWS\\inf", true));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const char* pattern :
         {"C:\\Program Files\\Acme\\lnk\\*", "C:\\Program Files\\Acme\\lnk\\*.*", "C:\\PROGRA~1\\acme\\LNK\\*.dll",
          "\\\\PRINTHOST\\C$\\Program Files\\Acme\\lnk\\*", "C:\\Program Files\\Acme\\inf\\*f",
          "C:\\WINDOWS\\system32\\*l", "C:\\WINDOWS\\system32\\*e", "C:\\WINDOWS\\inf\\*f", "C:\\WINDOWS\\system32\\a*",
          "C:\\WINDOWS\\system32\\*32*", "C:\\Program Files\\Acme\\lnk\\ad*"}) {
        SCOPED_TRACE(pattern);
        FileAction action(Args({"DELETEWITHWILDCARD", pattern}));
        EXPECT_EQ(action.weight, 0);
        EXPECT_FALSE(action.Perform());
        EXPECT_TRUE(LoggedPart(std::string("Refused to delete the files of ") + pattern));
    }
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Strings{});
    FileAction own(Args({"DELETEWITHWILDCARD", "C:\\Program Files\\Acme\\lnk\\ACM*"}));
    EXPECT_EQ(own.weight, 1);
    EXPECT_TRUE(own.Perform());
    EXPECT_FALSE(Exists("C:\\WINDOWS\\system32\\ACME1.DLL"));
    EXPECT_TRUE(FileAction(Args({"DELETEWITHWILDCARD", "C:\\Program Files\\Acme\\*"})).Perform());
    EXPECT_FALSE(Exists("C:\\Program Files\\Acme\\acme.txt"));
    for (const char* name : {"advapi32.dll", "kernel32.dll", "cmd.exe"})
        EXPECT_TRUE(Exists(std::string("C:\\WINDOWS\\system32\\") + name)) << name;
}

// Another computer's Windows stays through every file action, by every share
// that reaches it, while a package's folder there goes.
TEST_F(FileActionTest, DeletionsLeaveAnotherComputersWindows) {
    const std::string peer = testsupport::AddNetworkComputer(image.root(), "PEER", "XP");
    ASSERT_FALSE(peer.empty());
    std::filesystem::create_directories(peer + "/drive_c/Acme/sub");
    const auto tree = [&peer] {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(peer + "/drive_c"))
            paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const std::vector<std::string> before = tree();
    ASSERT_FALSE(before.empty());
    for (const char* path : {"\\\\PEER\\ADMIN$\\system32\\", "\\\\PEER\\C$\\WINDOWS\\", "\\\\PEER\\C$\\Program Files\\",
                             "\\\\PEER\\c$\\", "\\\\peer\\ADMIN$\\"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(FileAction(Args({"DELETEDIR", path})).Perform());
        EXPECT_FALSE(FileAction(Args({"DELETE", path})).Perform());
        EXPECT_FALSE(FileAction(Args({"DELETEWITHWILDCARD", (std::string(path) + "*").c_str()})).Perform());
        EXPECT_FALSE(FileAction(Args({"DELETEWITHWILDCARD", (std::string(path) + "*.*").c_str()})).Perform());
    }
    EXPECT_EQ(tree(), before);
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(FileAction(Args({"DELETEDIR", "\\\\PEER\\C$\\Acme\\"})).Perform());
    EXPECT_FALSE(std::filesystem::exists(peer + "/drive_c/Acme"));
}

TEST_F(FileActionTest, CreateDirMakesTheFolderPartOfThePath) {
    EXPECT_TRUE(FileAction(Args({"CREATEDIR", "C:\\made\\here\\"})).Perform());
    EXPECT_TRUE(Exists("C:\\made\\here"));
    EXPECT_TRUE(FileAction(Args({"CREATEDIR", "C:\\other\\parent\\child"})).Perform());
    EXPECT_TRUE(Exists("C:\\other\\parent"));
    EXPECT_FALSE(Exists("C:\\other\\parent\\child"));
    EXPECT_EQ(FileAction(Args({"CREATEDIR", "C:\\x\\"})).weight, 0);
}

TEST_F(FileActionTest, MultiCopyIntoEveryMatchingFolder) {
    Put("C:\\src\\a.txt", "a");
    Put("C:\\src\\b.txt", "b");
    FileAction none(Args({"MULTICOPY", "C:\\src\\*.txt", "C:\\profiles\\*"}));
    EXPECT_EQ(none.weight, 0);
    EXPECT_TRUE(none.Perform());

    imagefiles::MakeFolder("C:\\profiles\\one");
    imagefiles::MakeFolder("C:\\profiles\\two");
    Put("C:\\profiles\\file.txt", "not a folder");
    FileAction action(Args({"MULTICOPY", "C:\\src\\*.txt", "C:\\profiles\\*"}));
    EXPECT_EQ(action.weight, 4);
    EXPECT_TRUE(action.Perform());
    EXPECT_EQ(FolderNames("C:\\profiles\\one"), (Strings{"a.txt", "b.txt"}));
    EXPECT_EQ(FolderNames("C:\\profiles\\two"), (Strings{"a.txt", "b.txt"}));
}

TEST_F(FileActionTest, MergeKeepsEveryLineOfBothFiles) {
    Put("C:\\cfg\\dest.cif", "[Actions]\r\nFirst line\r\nSecond line\r\nName=old\r\nKeep=yes\r\n");
    Put("C:\\cfg\\src.cif", "[Actions]\r\nSecond line\r\nThird line\r\nName=new\r\n[More]\r\nOther line\r\n");
    EXPECT_TRUE(FileAction(Args({"MERGE", "C:\\cfg\\src.cif", "C:\\cfg\\dest.cif"})).Perform());
    EXPECT_TRUE(Logged("FileAction::mergeFiles: Writing merged file to disk.. C:\\cfg\\dest.cif"));
    EXPECT_EQ(Get("C:\\cfg\\dest.cif"),
              "[Actions]\r\nFirst line\r\nSecond line\r\nName=new\r\nKeep=yes\r\nThird line\r\n\r\n"
              "[More]\r\nOther line\r\n\r\n");
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(FileActionTest, MergeIntoAMissingFileAndFromAMissingFile) {
    Put("C:\\cfg\\src.ini", "[S]\r\nA=1\r\n");
    EXPECT_TRUE(FileAction(Args({"MERGE", "C:\\cfg\\src.ini", "C:\\cfg\\new.ini"})).Perform());
    EXPECT_EQ(Get("C:\\cfg\\new.ini"), "[S]\r\nA=1\r\n\r\n");
    EXPECT_FALSE(FileAction(Args({"MERGE", "C:\\cfg\\none.ini", "C:\\cfg\\new.ini"})).Perform());
    EXPECT_TRUE(Logged("FileAction::mergeFiles: Could not merge files.. C:\\cfg\\none.ini with C:\\cfg\\new.ini"));
}

TEST_F(FileActionTest, CopyOrMergeMergesOnlyIntoAnExistingFile) {
    Put("C:\\cfg\\src.ini", "[S]\r\nA=1\r\n");
    EXPECT_TRUE(FileAction(Args({"COPYORMERGE", "C:\\cfg\\src.ini", "C:\\out\\dest.ini"})).Perform());
    EXPECT_EQ(Get("C:\\out\\dest.ini"), "[S]\r\nA=1\r\n");  // a copy, byte for byte
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\out\\dest.ini"});
    Put("C:\\out\\dest.ini", "[T]\r\nB=2\r\n");
    EXPECT_TRUE(FileAction(Args({"COPYORMERGE", "C:\\cfg\\src.ini", "C:\\out\\dest.ini"})).Perform());
    EXPECT_EQ(Get("C:\\out\\dest.ini"), "[T]\r\nB=2\r\n\r\n[S]\r\nA=1\r\n\r\n");
}

TEST_F(FileActionTest, DelayedCopyWaitsForTheRestart) {
    Put("C:\\src\\lib.dll", "new");
    Put("C:\\dst\\lib.dll", "old");
    setupactions::ShiftWriteTime("C:\\dst\\lib.dll", -5);
    FileAction action(Args({"DELAYEDCOPY", "C:\\src\\lib.dll", "C:\\dst\\"}));
    EXPECT_EQ(action.weight, 0);
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(RebootRequired);
    EXPECT_EQ(Get("C:\\dst\\lib.dll"), "old");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dst\\lib.dll"});
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(Get("C:\\dst\\lib.dll"), "new");
}

// A DELAYEDCOPY whose rename the restart list cannot take (its one registry
// write failing) fails and leaves what it was to make undone, so that the
// install does not end as done: the parked copy goes again, and the restart
// brings nothing.
TEST_F(FileActionTest, ADelayedCopyThatTheRestartListCannotTakeFails) {
    Put("C:\\src\\lib.dll", "new");
    Put("C:\\dst\\lib.dll", "old");
    setupactions::ShiftWriteTime("C:\\dst\\lib.dll", -5);
    FileAction action(Args({"DELAYEDCOPY", "C:\\src\\lib.dll", "C:\\dst\\"}));
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(action.Perform());
    }
    EXPECT_TRUE(action.FailureLeavesUndone());
    EXPECT_FALSE(action.StopOnFailure());
    EXPECT_EQ(FolderNames("C:\\dst"), Strings{"lib.dll"});
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(Get("C:\\dst\\lib.dll"), "old");
    EXPECT_EQ(FolderNames("C:\\dst"), Strings{"lib.dll"});
}

TEST_F(FileActionTest, DelayedCopyOfTheSameFileLeavesItAlone) {
    Put("C:\\src\\lib.dll", "same");
    ASSERT_TRUE(CopyFileA("C:\\src\\lib.dll", "C:\\dst_lib.dll", FALSE));
    imagefiles::MakeFolder("C:\\dst");
    ASSERT_TRUE(MoveFileA("C:\\dst_lib.dll", "C:\\dst\\lib.dll"));
    EXPECT_TRUE(FileAction(Args({"DELAYEDCOPY", "C:\\src\\lib.dll", "C:\\dst\\"})).Perform());
    EXPECT_FALSE(RebootRequired);
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dst\\lib.dll"});
}

TEST_F(FileActionTest, DelayedCopyOfACompressedFileLeavesNoReservedFile) {
    Put("C:\\src\\tool.ex_", Szdd("program text", 'e'));
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const Strings before = FolderNames(temp);
    EXPECT_TRUE(FileAction(Args({"DELAYEDCOPY", "C:\\src\\tool.ex_", "C:\\dst\\"})).Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\dst\\tool.exe"});
    Strings after = FolderNames(temp);
    after.erase(std::remove(after.begin(), after.end(), "LZ"), after.end());
    EXPECT_EQ(after, before);
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(Get("C:\\dst\\tool.exe"), "program text");
}

// A package's files over Windows' own: the version test never copies a
// file without a version over one of Windows' programs, and what is copied
// over a file of Windows anyway (no version test; a font or an INF file,
// which carry no version, by the newer time; at the restart) does not stay:
// XP's file protection puts the original back and says so in the journal,
// Vista refuses the write.
class FileActionOverWindowsTest : public SetupActionTest, public ::testing::WithParamInterface<const char*> {
protected:
    FileActionOverWindowsTest() : SetupActionTest(GetParam()) {}
};

TEST_P(FileActionOverWindowsTest, WindowsFilesKeepTheirOwnContent) {
    const bool vista = std::string(GetParam()) == "VISTA";
    const std::string windows = vista ? "C:\\Windows" : "C:\\WINDOWS";
    const std::string system = windows + (vista ? "\\System32" : "\\system32");
    const struct {
        const char* operation;
        std::string file;
        const char* versionTest;  // argument 6
        bool copyTried;           // the copy reaches the file
    } cases[] = {
        {"COPY", system + "\\expand.exe", "", false},
        {"COPY", system + "\\expand.exe", "FALSE", true},
        {"COPY", windows + "\\Fonts\\tahoma.ttf", "", true},
        {"COPY", windows + "\\inf\\ntprint.inf", "FALSE", true},
        {"DELAYEDCOPY", system + "\\msiexec.exe", "", true},
        {"DELAYEDCOPY", windows + "\\Fonts\\marlett.ttf", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.file + " " + c.versionTest);
        GlobalUninstallLog().Clear();
        const std::string name = c.file.substr(c.file.rfind('\\') + 1);
        const std::string source = "C:\\pkg\\" + name;
        Put(source, "the package's " + name);
        setupactions::ShiftWriteTime(source, 5);
        const std::string original = Get(c.file);
        ASSERT_FALSE(original.empty());
        const size_t journalBefore = setupactions::Journal().size();
        const std::string folder = c.file.substr(0, c.file.rfind('\\') + 1);
        const bool result =
            FileAction(Args({c.operation, source.c_str(), folder.c_str(), "", "", c.versionTest})).Perform();
        if (std::string(c.operation) == "DELAYEDCOPY") {
            EXPECT_TRUE(result);
            std::string report;
            winshim::Reboot(report);
        } else {
            EXPECT_EQ(result, !(vista && c.copyTried));
        }
        EXPECT_EQ(Get(c.file), original);
        const std::string journal = setupactions::Journal().substr(journalBefore);
        const bool restored = journal.find("Windows File Protection: File replacement was attempted on the "
                                           "protected system file " +
                                           c.file + ". This file was restored") != std::string::npos;
        EXPECT_EQ(restored, !vista && c.copyTried) << journal;
        if (!restored) {
            EXPECT_EQ(journal.find("Windows File Protection"), std::string::npos) << journal;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FileActionOverWindowsTest, ::testing::Values("XP", "VISTA"));

TEST_F(FileActionTest, UnknownOperationDoesNothing) {
    Put("C:\\src\\a.txt", "a");
    FileAction action(Args({"MOVE", "C:\\src\\a.txt", "C:\\dst\\"}));
    EXPECT_EQ(action.weight, 0);
    EXPECT_FALSE(action.Perform());
    EXPECT_FALSE(Exists("C:\\dst"));
}

TEST_F(FileActionTest, EqualityAndTheProgramFinder) {
    FileAction copy(Args({"COPY", "C:\\Src\\A.txt", "C:\\Dst\\"}));
    FileAction same(Args({"copy", "c:\\src\\a.TXT", "c:\\dst\\"}));
    FileAction deletion(Args({"DELETE", "C:\\Src\\A.txt", "C:\\Dst\\"}));
    EXPECT_TRUE(copy.IsEqual(&same));
    EXPECT_FALSE(copy.IsEqual(&deletion));

    struct NotAFile : Action {
        bool Perform() override { return true; }
        bool IsEqual(const Action*) override { return false; }
    };
    ActionSet set;
    set.Add(new NotAFile);
    set.Add(new FileAction(Args({"COPY", "C:\\a", ".exe\\then.exe"})));  // ".exe" at the start only counts there
    set.Add(new FileAction(Args({"COPY", "C:\\a", "C:\\Tool\\tool.exe"})));
    set.Add(new FileAction(Args({"COPY", "C:\\a", "C:\\Tool\\other.exe"})));
    FindExeOperator finder;
    EXPECT_TRUE(finder.found.empty());
    set.ForEach(finder);
    EXPECT_EQ(finder.found, "C:\\Tool\\tool.exe");
}

// An earlier removal left the installed files and their folders to the
// restart: what the action puts back (copied, expanded, kept as the newer
// copy, a folder made) is no longer deleted then, while the deletions of
// what it does not put back stay in their order.
TEST_F(FileActionTest, WhatAnInstallPutsBackIsNotDeletedAtTheRestart) {
    const Strings kLeft = {"C:\\dst\\sub\\other.dll", "C:\\elsewhere\\x.dll", "C:\\elsewhere"};
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        const char* putBack;  // the file that must survive the restart, or the folder
        const char* content;  // the file's content then; null for a folder
        Strings left;         // the deletions that stay
    } cases[] = {
        {"a copy", Args({"COPY", "C:\\src\\lib.dll", "C:\\dst\\sub\\"}), "C:\\dst\\sub\\lib.dll", "new", kLeft},
        {"a copy of the matches", Args({"COPY", "C:\\src\\*.dll", "C:\\dst\\sub\\"}), "C:\\dst\\sub\\lib.dll", "new", kLeft},
        {"an expanded copy", Args({"COPY", "C:\\src\\lib.dl_", "C:\\dst\\sub\\"}), "C:\\dst\\sub\\lib.dll", "new", kLeft},
        {"the installed copy kept as newer", Args({"COPY", "C:\\src\\old\\lib.dll", "C:\\dst\\sub\\"}),
         "C:\\dst\\sub\\lib.dll", "installed", kLeft},
        {"a folder made", Args({"CREATEDIR", "C:\\DST\\Sub\\"}), "C:\\dst\\sub", nullptr,
         {"C:\\dst\\sub\\lib.dll", "C:\\dst\\sub\\other.dll", "C:\\elsewhere\\x.dll", "C:\\elsewhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineImage caseImage;
        Put("C:\\src\\lib.dll", "new");
        Put("C:\\src\\lib.dl_", Szdd("new", 'l'));
        Put("C:\\src\\old\\lib.dll", "old");
        Put("C:\\dst\\sub\\lib.dll", "installed");
        setupactions::ShiftWriteTime("C:\\dst\\sub\\lib.dll", -5);
        setupactions::ShiftWriteTime("C:\\src\\old\\lib.dll", -10);
        Put("C:\\dst\\sub\\other.dll", "another's");
        Put("C:\\elsewhere\\x.dll", "another's");
        // As a removal writes them: the file, then its folders upwards.
        setupactions::WriteDeletionsAtRestart({"C:\\dst\\sub\\lib.dll", "C:\\dst\\sub\\other.dll",
                                               "C:\\elsewhere\\x.dll", "c:\\dst\\SUB", "C:\\dst", "C:\\elsewhere"});
        FileAction action(c.args);
        EXPECT_TRUE(action.Run());
        EXPECT_EQ(setupactions::DeletionsAtRestart(), c.left);
        std::string report;
        EXPECT_TRUE(winshim::Reboot(report)) << report;
        if (c.content) {
            EXPECT_EQ(Get(c.putBack), c.content) << report;
        } else {
            EXPECT_TRUE(Exists(c.putBack)) << report;
        }
        EXPECT_FALSE(Exists("C:\\dst\\sub\\other.dll")) << report;
        EXPECT_FALSE(Exists("C:\\elsewhere")) << report;
    }
}

// A list that cannot be written fails the action: the restart would take
// what it put back.
TEST_F(FileActionTest, AListThatCannotBeWrittenFailsTheCopy) {
    Put("C:\\src\\lib.dll", "new");
    Put("C:\\dst\\lib.dll", "installed");
    setupactions::WriteDeletionsAtRestart({"C:\\dst\\lib.dll"});
    testsupport::FailingRegistryWrites failing;
    ASSERT_TRUE(failing.active());
    EXPECT_FALSE(FileAction(Args({"COPY", "C:\\src\\lib.dll", "C:\\dst\\"})).Run());
    EXPECT_TRUE(LoggedPart("Action::Run: the files put back could not be taken off"));
    EXPECT_EQ(setupactions::DeletionsAtRestart(), Strings{"C:\\dst\\lib.dll"});
}

// A product's newer shared file that another product's install keeps is
// listed by both, in whichever order they came, in whatever spelling each
// wrote it: the last of them to go removes it. A kept file that no
// installed component lists stays unlisted.
TEST_F(FileActionTest, AKeptFileThatAnotherComponentListsIsListedToo) {
    UninstallLog& record = GlobalUninstallLog();
    const std::string longName = "C:\\Program Files\\Common Files\\Vendor\\core.dll";
    const auto install = [&](const char* product, const char* version, const char* target) {
        record.SetProductKey(product);
        record.SetCurrentComponent("Core");
        if (!record.IsComponentInstalled("Core", true)) {
            EXPECT_TRUE(record.AddComponent("Core", "Install", false));
        }
        const std::string media = std::string("C:\\media\\") + product + "\\core.dll";
        Put(media, std::string("core ") + version);
        EXPECT_TRUE(winshim::testing::SetFileVersion(media.c_str(), version));
        EXPECT_TRUE(FileAction(Args({"COPY", media.c_str(), target})).Perform());
        // The version travels with the file, as its resource would.
        const std::string installed = Get(longName);
        ASSERT_EQ(installed.rfind("core ", 0), 0u);
        EXPECT_TRUE(winshim::testing::SetFileVersion(target, installed.substr(5).c_str()));
    };
    const auto listedBy = [&](const char* product) {
        record.SetProductKey(product);
        CStdStringList items;
        record.GetItems(UninstallLog::ItemFile, "Core", items);
        return Strings(items.begin(), items.end());
    };
    imagefiles::MakeFolder("C:\\Program Files\\Common Files\\Vendor");
    char shortFolder[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA("C:\\Program Files\\Common Files\\Vendor", shortFolder, MAX_PATH), 0u);
    const std::string shortName = std::string(shortFolder) + "\\core.dll";

    for (const bool newerFirst : {true, false}) {
        SCOPED_TRACE(newerFirst ? "the newer copy installed first" : "the older copy installed first");
        record.Clear();
        DeleteFileA(longName.c_str());
        install("A", newerFirst ? "2.0.0.0" : "1.0.0.0", (longName).c_str());
        install("B", newerFirst ? "1.0.0.0" : "2.0.0.0", (shortName).c_str());
        EXPECT_EQ(Get(longName), "core 2.0.0.0");
        EXPECT_EQ(listedBy("A"), Strings{longName});
        EXPECT_EQ(listedBy("B"), Strings{shortName});
        EXPECT_EQ(record.CountItemReferences(UninstallLog::ItemFile, longName), 2);
    }

    // Listed by nobody installed (a section left of a component that is not
    // entered under "Install"): kept and not listed.
    record.Clear();
    record.SetProductKey("A");
    EXPECT_TRUE(record.AddItem(UninstallLog::ItemFile, "Gone", longName));
    install("B", "1.0.0.0", longName.c_str());
    EXPECT_EQ(Get(longName), "core 2.0.0.0");
    EXPECT_EQ(listedBy("B"), Strings{});
    record.SetProductKey("P1");
    record.SetCurrentComponent("Comp");
}

// The record emptied with its journal on, as an install has it, and the
// sources C:\src\a.txt ("a") and b.txt ("b").
void StartJournalled() {
    GlobalUninstallLog().Clear();
    GlobalUninstallLog().SetJournal(true);
    Put("C:\\src\\a.txt", "a");
    Put("C:\\src\\b.txt", "b");
}

// With the record's journal on (as an install has it), each file a copy
// makes is in the journal before the change that makes it: a run stopped
// at any change leaves nothing made that no line lists. A file made over
// one that was there is entered only once made; a file kept as newer, never.
TEST_F(FileActionTest, EachFileIsInTheJournalBeforeItIsMade) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        const char* there;  // a file there before, a day newer than the source
        Strings made;       // the targets, in the order their changes come
        std::string lines;  // the journal's text after the action
        int writesFirst;    // the journal's writes before the first target's change (the
                            // names of the temporaries in one of their own)
    } cases[] = {
        {"a new file", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}), "", {"C:\\dst\\a.txt"},
         "S\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\n", 2},
        {"an expanded file", Args({"COPY", "C:\\src\\tool.ex_", "C:\\dst\\"}), "", {"C:\\dst\\tool.exe"},
         "S\tComp_Files,P1\tC:\\\\dst\\\\tool.exe\t1\r\n", 2},
        {"a file over an older one", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\", "", "", "FALSE"}),
         "C:\\dst\\a.txt", {"C:\\dst\\a.txt"},
         "P\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\nS\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\n", 2},
        {"a file kept as newer", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}), "C:\\dst\\a.txt", {},
         "P\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\n", 1},
        // Every file of the action in one write, before the first is made.
        {"a pattern", Args({"COPY", "C:\\src\\*.txt", "C:\\dst\\"}), "",
         {"C:\\dst\\a.txt", "C:\\dst\\b.txt"},
         "S\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\nS\tComp_Files,P1\tC:\\\\dst\\\\b.txt\t1\r\n", 2},
        {"an INI file copied where none is", Args({"COPYORMERGE", "C:\\src\\c.ini", "C:\\dst\\c.ini"}), "",
         {"C:\\dst\\c.ini"}, "S\tComp_Files,P1\tC:\\\\dst\\\\c.ini\t1\r\n", 2},
        {"a copy at the restart", Args({"DELAYEDCOPY", "C:\\src\\a.txt", "C:\\dst\\a.txt"}), "", {},
         "S\tComp_Files,P1\tC:\\\\dst\\\\a.txt\t1\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartJournalled();
        Put("C:\\src\\c.ini", "[c]\r\nk=1\r\n");
        Put("C:\\src\\tool.ex_", Szdd("program text", 'e'));
        imagefiles::MakeFolder("C:\\dst");
        if (*c.there) {
            Put(c.there, "installed");
            setupactions::ShiftWriteTime(c.there, 1);
        }
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            FileAction action(c.args);
            EXPECT_TRUE(action.Perform());
        }
        // The lines of the record; the temporaries' (T) come ahead of each.
        std::string recordLines;
        for (const std::string& line : testsupport::SplitLines(Get(journal)))
            if (line.rfind("T\t", 0) != 0) recordLines += line + "\r\n";
        EXPECT_EQ(recordLines, c.lines);
        int writes = 0;
        size_t next = 0;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            if (SameNoCase(change.what, journal)) {
                if (change.kind == "write" && next == 0) ++writes;
                continue;
            }
            // A target's change names it (a rename: as where it goes).
            if (next < c.made.size() && change.what.size() >= c.made[next].size() &&
                SameNoCase(change.what.substr(change.what.size() - c.made[next].size()), c.made[next])) {
                EXPECT_GT(writes, 0) << change.kind << " " << change.what << " before its line";
                ++next;
            }
        }
        EXPECT_EQ(next, c.made.size());
        EXPECT_EQ(writes, c.writesFirst);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        std::filesystem::remove_all(imagefiles::HostPath("C:\\dst"));
    }
}


// A journal that cannot take a copy's line (its write fails once, as on a
// full disk) leaves the copy unmade and the action failed, whatever kind of
// copy: made all the same, it would be a file that no line lists, left for
// good by a run stopped before the record is saved. The fault falls on the
// journal's first write of a counted run of the same case, so that the
// copy's own announcement, not its retry, is the one refused.
TEST_F(FileActionTest, NoCopyIsMadeThatTheJournalCouldNotAnnounce) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    struct Case {
        const char* name;
        std::vector<CStdString> args;
        Strings targets;
        bool there;  // the first target is there before, older than the source
    } cases[] = {
        {"one file", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}), {"C:\\dst\\a.txt"}, false},
        {"one file over an older one", Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\", "", "", "FALSE"}),
         {"C:\\dst\\a.txt"}, true},
        {"a pattern", Args({"COPY", "C:\\src\\*.txt", "C:\\dst\\"}), {"C:\\dst\\a.txt", "C:\\dst\\b.txt"}, false},
        {"an expanded file", Args({"COPY", "C:\\src\\tool.ex_", "C:\\dst\\"}), {"C:\\dst\\tool.exe"}, false},
        {"a tree", Args({"COPYRECURSIVE", "C:\\tree\\*", "C:\\dst\\"}), {"C:\\dst\\x.txt", "C:\\dst\\sub\\y.txt"},
         false},
        {"into every folder", Args({"MULTICOPY", "C:\\src\\a.txt", "C:\\dst\\*"}),
         {"C:\\dst\\one\\a.txt", "C:\\dst\\two\\a.txt"}, false},
        {"an INI file copied where none is", Args({"COPYORMERGE", "C:\\src\\c.ini", "C:\\dst\\c.ini"}),
         {"C:\\dst\\c.ini"}, false},
        {"an INI file expanded where none is", Args({"COPYORMERGE", "C:\\src\\c.in_", "C:\\dst\\c.ini"}),
         {"C:\\dst\\c.ini"}, false},
        {"a copy at the restart", Args({"DELAYEDCOPY", "C:\\src\\a.txt", "C:\\dst\\"}), {"C:\\dst\\a.txt"}, false},
    };
    const auto prepare = [](const Case& c) {
        Put("C:\\src\\a.txt", "a");
        Put("C:\\src\\b.txt", "b");
        Put("C:\\src\\c.ini", "[c]\r\nk=1\r\n");
        Put("C:\\src\\c.in_", Szdd("[c]\r\nk=1\r\n", 'i'));
        Put("C:\\src\\tool.ex_", Szdd("program text", 'e'));
        Put("C:\\tree\\x.txt", "x");
        Put("C:\\tree\\sub\\y.txt", "y");
        imagefiles::MakeFolder("C:\\dst\\one");
        imagefiles::MakeFolder("C:\\dst\\two");
        if (c.there) {
            Put(c.targets[0], "installed");
            setupactions::ShiftWriteTime(c.targets[0], -1);
        }
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetJournal(true);
    };
    const auto cleanUp = [&journal] {
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        std::filesystem::remove_all(imagefiles::HostPath("C:\\dst"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted with nothing failing: the copy is made, and the number of
        // the journal's first write is known. The log is off, as what is
        // said once in a process (a library loaded) would shift the numbers.
        prepare(c);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        GetDebugLog().SetFileName("");
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            FileAction action(c.args);
            EXPECT_TRUE(action.Perform());
        }
        GetDebugLog().SetFileName("C:\\logs\\test.log");
        unsigned long long write = 0;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            if (!write && change.kind == "write" && SameNoCase(change.what, journal)) write = change.number;
        }
        ASSERT_NE(write, 0u);
        std::string report;
        ASSERT_TRUE(winshim::Reboot(report)) << report;
        for (const std::string& target : c.targets) EXPECT_TRUE(Exists(target)) << target;
        if (c.there) {
            EXPECT_EQ(Get(c.targets[0]), "a");
        }
        cleanUp();

        prepare(c);
        const size_t logged = log.Lines().size();
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("failonce:" + std::to_string(write)).c_str());
            FileAction action(c.args);
            EXPECT_FALSE(action.Perform());
        }
        const auto changes = winshim::testing::CountedChanges(winshim::ImageRoot());
        ASSERT_GE(changes.size(), write);
        EXPECT_EQ(changes[write - 1].outcome, "fail");
        EXPECT_TRUE(SameNoCase(changes[write - 1].what, journal)) << changes[write - 1].what;
        const Strings lines = log.Lines();
        EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("UninstallLog::Announce: the journal could not take", 0) == 0;
                                }));
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{});
        // Nor waiting for the restart.
        ASSERT_TRUE(winshim::Reboot(report)) << report;
        for (const std::string& target : c.targets) {
            if (c.there && target == c.targets[0]) {
                EXPECT_EQ(Get(target), "installed") << target;
            } else {
                EXPECT_FALSE(Exists(target)) << target;
            }
        }
        cleanUp();
    }
}

}  // namespace

namespace {

// Copies run together in a set see what the copies before them made, as if
// each were made before the next began: a copy from a file that an earlier
// one makes copies the new file, and a copy to the same name judges the
// version of what the earlier one put there.
TEST_F(FileActionTest, CopiesRunTogetherSeeWhatTheOnesBeforeThemMade) {
    Put("C:\\src\\a.txt", "new a");
    Put("C:\\src\\old\\a.txt", "old a");
    Put("C:\\dst\\a.txt", "installed a");
    setupactions::ShiftWriteTime("C:\\dst\\a.txt", -2);
    setupactions::ShiftWriteTime("C:\\src\\old\\a.txt", -1);
    ActionSet set;
    set.Add(new FileAction(Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"})));
    set.Add(new FileAction(Args({"COPY", "C:\\dst\\a.txt", "C:\\chain\\"})));
    // Older than what the first copy put there: kept out.
    set.Add(new FileAction(Args({"COPY", "C:\\src\\old\\a.txt", "C:\\dst\\"})));
    EXPECT_EQ(set.Thaw("Comp", false), Completed);
    EXPECT_FALSE(set.LeftUndone());
    EXPECT_EQ(Get("C:\\dst\\a.txt"), "new a");
    EXPECT_EQ(Get("C:\\chain\\a.txt"), "new a");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\chain\\a.txt", "C:\\dst\\a.txt"}));
}

// A walk run together with copies before it sees what they made: a
// MULTICOPY into the folders that a COPYRECURSIVE just before it makes (a
// first install: none of them there), and a pattern's or a tree's copy out of
// a folder that copies before it fill. Each copy listed, the folders that
// they made too.
TEST_F(FileActionTest, WalksRunTogetherSeeTheFoldersAndFilesThatTheCopiesBeforeThemMake) {
    Put("C:\\src\\profiles\\one\\base.ini", "one");
    Put("C:\\src\\profiles\\two\\base.ini", "two");
    Put("C:\\src\\common\\a.txt", "a");
    const struct {
        const char* name;
        std::vector<CStdString> walk;
        Strings copied;  // by the walk
    } cases[] = {
        {"MULTICOPY into the folders made", Args({"MULTICOPY", "C:\\src\\common\\*.txt", "C:\\profiles\\*"}),
         {"C:\\profiles\\one\\a.txt", "C:\\profiles\\two\\a.txt"}},
        {"COPY of a pattern out of a folder made", Args({"COPY", "C:\\profiles\\one\\*.ini", "C:\\out\\"}),
         {"C:\\out\\base.ini"}},
        {"COPYRECURSIVE of a tree made", Args({"COPYRECURSIVE", "C:\\profiles\\*", "C:\\out\\"}),
         {"C:\\out\\one\\base.ini", "C:\\out\\two\\base.ini"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalUninstallLog().Clear();
        imagefiles::RemoveBehindWindows("C:\\profiles");
        imagefiles::RemoveBehindWindows("C:\\out");
        ActionSet set;
        set.Add(new FileAction(Args({"COPYRECURSIVE", "C:\\src\\profiles\\*", "C:\\profiles\\"})));
        set.Add(new FileAction(c.walk));
        EXPECT_EQ(set.Thaw("Comp", false), Completed);
        EXPECT_FALSE(set.LeftUndone());
        Strings files = {"C:\\profiles\\one\\base.ini", "C:\\profiles\\two\\base.ini"};
        files.insert(files.end(), c.copied.begin(), c.copied.end());
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) EXPECT_TRUE(Exists(file)) << file;
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), files);
    }
}

// A power loss right after actions run with the record's journal on (as an
// install runs them): every item they made is listed by the journal's lines
// that the disk kept, and every file they made is whole: the lines that
// announce the items reach the disk before the changes do. A value is
// written at once after its own flushed line; a copy's line reaches the disk
// with its batch's first flush; copies and values that follow each other in
// a set share one batch, the values written once it has committed.
TEST_F(FileActionTest, APowerLossRightAfterTheActionsLeavesEveryItemListedAndWhole) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    auto fileLine = [](const char* path) {
        return RecordJournal::Line({RecordJournal::SetValue, "Comp_Files,P1", path, "1"});
    };
    auto valueLine = [](const std::string& name) {
        return RecordJournal::Line({RecordJournal::SetValue, "Comp_Reg,P1", "HKLM,Software\\Acme\\Cut," + name, "1"});
    };
    auto valueAction = [](const char* name) {
        return Args({"ADD", "HKLM", "Software\\Acme\\Cut", name, "STR", "60"});
    };
    struct Case {
        const char* name;
        std::vector<std::vector<CStdString>> actions;  // File and RegistryEntry actions, run as one set
        bool value;                                    // a registry value written first, alone
        Strings made;
        Strings values;
    } cases[] = {
        {"a value written at once", {}, true, {}, {}},
        {"one copy", {Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"})}, false, {"C:\\dst\\a.txt"}, {}},
        {"copies that follow each other",
         {Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}), Args({"COPY", "C:\\src\\b.txt", "C:\\dst\\"}),
          Args({"COPY", "C:\\src\\*.txt", "C:\\dst\\more\\"})},
         false,
         {"C:\\dst\\a.txt", "C:\\dst\\b.txt", "C:\\dst\\more\\a.txt", "C:\\dst\\more\\b.txt"},
         {}},
        {"values that follow each other", {valueAction("One"), valueAction("Two")}, false, {}, {"One", "Two"}},
        {"copies and values that follow each other",
         {Args({"COPY", "C:\\src\\a.txt", "C:\\dst\\"}), valueAction("Three"),
          Args({"COPY", "C:\\src\\b.txt", "C:\\dst\\"}), valueAction("Four")},
         false,
         {"C:\\dst\\a.txt", "C:\\dst\\b.txt"},
         {"Three", "Four"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartJournalled();
        {
            testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
            if (c.value) {
                EXPECT_TRUE(
                    RegistryAction(Args({"ADD", "HKLM", "Software\\Acme\\Cut", "Polling", "STR", "60"})).Perform());
            }
            ActionSet set;
            for (const std::vector<CStdString>& args : c.actions) {
                if (args[0] == "ADD")
                    set.Add(new RegistryAction(args));
                else
                    set.Add(new FileAction(args));
            }
            EXPECT_EQ(set.Thaw("Comp", false), Completed);
            EXPECT_FALSE(set.LeftUndone());
        }
        ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
        const std::string kept = Get(journal);
        for (const std::string& value : c.values) {
            EXPECT_NE(kept.find(valueLine(value)), std::string::npos) << value << " in:\n" << kept;
            EXPECT_TRUE(Registry().ValueExists("HKLM", "Software\\Acme\\Cut", value.c_str())) << value;
        }
        if (c.value) {
            EXPECT_NE(kept.find(RecordJournal::Line({RecordJournal::SetValue, "Comp_Reg,P1",
                                                     "HKLM,Software\\Acme\\Cut,Polling", "1"})),
                      std::string::npos)
                << kept;
        }
        for (const std::string& file : c.made) {
            EXPECT_NE(kept.find(fileLine(file.c_str())), std::string::npos) << file << " in:\n" << kept;
            EXPECT_EQ(Get(file), file.find("a.txt") != std::string::npos ? "a" : "b") << file;
        }
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        std::filesystem::remove_all(imagefiles::HostPath("C:\\dst"));
    }
}

// The folders that the record's journal lists as made for the running
// component's files ("5" in its "_Files" section), sorted.
Strings FoldersInJournal() {
    std::string bytes;
    RecordJournal::ReadBytes(UninstallLog::GetJournalPath(), bytes);
    std::vector<RecordJournal::Change> changes;
    RecordJournal::Parse(bytes, changes);
    IniFile record(false);
    RecordJournal::Apply(changes, record);
    Strings folders;
    if (IniSection* files = record.GetSection("Comp_Files,P1")) {
        CStdString key, value;
        for (bool more = files->Reset(); more && files->GetCurrentValue(key, value); files->Next())
            if (value == "5") folders.push_back(key);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The folders that copies make are listed in the record's journal before
// they are made, in the one write (and flush) that announces the files: an
// install cut anywhere, killed or by a power loss, leaves every folder that
// it made listed, so that the removal straight after takes it once empty,
// and the install run again finishes the list. A folder that was there is
// never listed. Copies that follow each other share their batch's one flush.
TEST_F(FileActionTest, TheFoldersThatCopiesMakeAreListedBeforeTheyAreMade) {
    struct Case {
        const char* name;
        std::vector<std::vector<CStdString>> actions;  // run as one set
        Strings folders;                               // made, sorted
    } cases[] = {
        {"a copy",
         {Args({"COPY", "C:\\src\\a.txt", "C:\\Common\\Vendor\\Shared\\Bin\\"})},
         {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Shared", "C:\\Common\\Vendor\\Shared\\Bin"}},
        {"copies that follow each other",
         {Args({"COPY", "C:\\src\\a.txt", "C:\\Common\\Vendor\\Shared\\Bin\\"}),
          Args({"COPY", "C:\\src\\*.txt", "C:\\Common\\Vendor\\Shared\\Data\\"})},
         {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Shared", "C:\\Common\\Vendor\\Shared\\Bin",
          "C:\\Common\\Vendor\\Shared\\Data"}},
        {"a tree",
         {Args({"COPYRECURSIVE", "C:\\tree\\*", "C:\\Common\\Vendor\\"})},
         {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\sub"}},
        {"an expanded file",
         {Args({"COPY", "C:\\src\\tool.ex_", "C:\\Common\\Vendor\\Tools\\"})},
         {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Tools"}},
        {"an INI file copied where none is",
         {Args({"COPYORMERGE", "C:\\src\\c.ini", "C:\\Common\\Vendor\\c.ini"})},
         {"C:\\Common\\Vendor"}},
        {"a copy at the restart",
         {Args({"DELAYEDCOPY", "C:\\src\\a.txt", "C:\\Common\\Vendor\\Later\\a.txt"})},
         {"C:\\Common\\Vendor", "C:\\Common\\Vendor\\Later"}},
    };
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    Put("C:\\src\\c.ini", "[c]\r\nk=1\r\n");
    Put("C:\\src\\tool.ex_", Szdd("program text", 'e'));
    Put("C:\\tree\\x.txt", "x");
    Put("C:\\tree\\sub\\y.txt", "y");
    imagefiles::MakeFolder("C:\\Common");
    const auto run = [](const Case& c) {
        ActionSet set;
        for (const std::vector<CStdString>& args : c.actions) set.Add(new FileAction(args));
        return set.Thaw("Comp", false) == Completed && !set.LeftUndone();
    };
    const auto cleanUp = [&journal] {
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        DeleteFileA(UninstallLog::GetRecordPath().GetFullPath().c_str());
        std::string report;
        winshim::Reboot(report);
        std::filesystem::remove_all(imagefiles::HostPath("C:\\Common\\Vendor"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not stopped: the folders made, each listed.
        StartJournalled();
        EXPECT_TRUE(run(c));
        EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), c.folders);
        EXPECT_EQ(FoldersInJournal(), c.folders);
        cleanUp();
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("cut at change " + std::to_string(k));
            StartJournalled();
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("WINSHIM_FAULT", ("powercut:" + std::to_string(k)).c_str(), 1);
                _exit(run(c) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool stopped = WIFSIGNALED(status);
            ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
            const Strings listed = FoldersInJournal();
            for (const std::string& folder : c.folders) {
                if (imagefiles::Exists(folder)) {
                    EXPECT_TRUE(std::find(listed.begin(), listed.end(), folder) != listed.end())
                        << folder << " made and not listed";
                }
            }
            EXPECT_TRUE(std::find(listed.begin(), listed.end(), "C:\\Common") == listed.end());
            // The install run again (its record opened as an install opens
            // it) lists every folder.
            ASSERT_TRUE(UninstallLog::FoldJournal());
            GlobalUninstallLog().Clear();
            GlobalUninstallLog().Open(false, false);
            GlobalUninstallLog().SetJournal(true);
            EXPECT_TRUE(run(c));
            EXPECT_EQ(Recorded(UninstallLog::ItemMadeFolder), c.folders);
            cleanUp();
            if (!stopped) break;
        }
    }
}

// Values that follow each other in a set are written only once the lines
// that announce them are on the disk: when the flush that they share fails,
// the first value is not written and leaves the record again; the next one,
// whose flush then succeeds, is written.
TEST_F(FileActionTest, ValuesRunTogetherAreWrittenOnlyOnceTheirLinesAreOnTheDisk) {
    StartJournalled();
    ActionSet set;
    set.Add(new RegistryAction(Args({"ADD", "HKLM", "Software\\Acme\\Shared", "One", "STR", "1"})));
    set.Add(new RegistryAction(Args({"ADD", "HKLM", "Software\\Acme\\Shared", "Two", "STR", "2"})));
    winshim::testing::FailFlushes(1, ERROR_IO_DEVICE);
    set.Thaw("Comp", false);
    winshim::testing::FailFlushes(0, 0);
    EXPECT_TRUE(set.LeftUndone());
    EXPECT_FALSE(Registry().ValueExists("HKLM", "Software\\Acme\\Shared", "One"));
    EXPECT_TRUE(Registry().ValueExists("HKLM", "Software\\Acme\\Shared", "Two"));
    EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), Strings{"HKLM,Software\\Acme\\Shared,Two"});
    GlobalUninstallLog().SetJournal(false);
    DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
}

}  // namespace
