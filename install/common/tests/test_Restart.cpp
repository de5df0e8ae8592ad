// What the file operations leave for the restart, carried out by a restart of
// the machine image.
#include <gtest/gtest.h>

#include <string>

#include "FileOp.h"
#include "FileUtil.h"
#include "MachineImage.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/programs/reboot.h"

namespace {

bool WriteWholeFile(const char* path, const std::string& bytes) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

std::string Host(const std::string& windowsPath) {
    std::string host;
    DWORD error = 0;
    winshim::MapWindowsPath(windowsPath, host, error);
    return host;
}

TEST(Restart, FileInUseIsReplacedAtTheRestart) {
    testsupport::MachineImage image;
    CreateDirectoryA("C:\\App", nullptr);
    ASSERT_TRUE(WriteWholeFile("C:\\App\\new.dll", "new contents"));
    ASSERT_TRUE(WriteWholeFile("C:\\App\\lib.dll", "old contents"));
    HANDLE inUse = CreateFileA("C:\\App\\lib.dll", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);

    RebootRequired = false;
    EXPECT_TRUE(FileOp::Copy(PathObject("C:\\App\\new.dll"), PathObject("C:\\App\\lib.dll"),
                             FileOp::SharingViolationIsInUse));
    EXPECT_TRUE(RebootRequired);
    CloseHandle(inUse);
    EXPECT_EQ(testsupport::ReadFileBytes(Host("C:\\App\\lib.dll")), "old contents");

    std::string report;
    ASSERT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(testsupport::ReadFileBytes(Host("C:\\App\\lib.dll")), "new contents") << report;
    // Nothing is left pending, and the parked copy went with the rename.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("C:\\App\\*.*", &data);
    int files = 0;
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &data))
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    FindClose(find);
    EXPECT_EQ(files, 2) << "lib.dll and new.dll only";
}

TEST(Restart, RestartBatchFileRemovesFoldersAndItself) {
    testsupport::MachineImage image;
    ASSERT_TRUE(CreateDirectoryA("C:\\Leftover", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Leftover\\Sub", nullptr));
    addToRebootBatFile("C:\\Leftover\\Sub");
    addToRebootBatFile("C:\\Leftover");
    SystemPath temp(22, true);
    PathObject batch = temp;
    batch.SetName("unsttmp0.bat");
    ASSERT_NE(GetFileAttributesA(batch.GetFullPath().c_str()), INVALID_FILE_ATTRIBUTES);

    std::string report;
    ASSERT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(GetFileAttributesA("C:\\Leftover"), INVALID_FILE_ATTRIBUTES) << report;
    EXPECT_EQ(GetFileAttributesA(batch.GetFullPath().c_str()), INVALID_FILE_ATTRIBUTES) << report;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "TavTmpDelBat", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

}  // namespace

#include "FailingRegistry.h"
#include "FolderGuard.h"
#include "RestartList.h"

namespace {

// The list's bytes as Windows keeps them: whole pairs, a deletion's empty
// target a string of its own, the list's end an empty source.
TEST(RestartList, PairsOfTheListsBytes) {
    using Pairs = std::vector<RestartList::Pair>;
    auto bytes = [](const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); };
    const struct {
        const char* what;
        std::string data;
        bool whole;
        Pairs pairs;
    } cases[] = {
        {"nothing", "", true, {}},
        {"only the end", std::string(2, '\0'), true, {}},
        {"a replacement and a deletion", std::string("a.new\0!a.dll\0gone\0\0\0", 21), true,
         {{"a.new", "!a.dll"}, {"gone", ""}}},
        {"without the list's end", std::string("a.new\0!a.dll\0", 13), true, {{"a.new", "!a.dll"}}},
        {"a source without its target", std::string("a.new\0", 6), false, {}},
        {"a last string without its NUL", std::string("a.new\0!a.dll", 12), false, {}},
        {"text after the end", std::string("a.new\0!a.dll\0\0b\0", 16), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<BYTE> data = bytes(c.data);
        Pairs pairs;
        EXPECT_EQ(RestartList::Parse(data.data(), data.size(), pairs), c.whole);
        if (!c.whole) continue;
        EXPECT_EQ(pairs, c.pairs);
        // Written back, the pairs read as themselves.
        const std::vector<BYTE> again = RestartList::Bytes(pairs);
        Pairs reread;
        EXPECT_TRUE(RestartList::Parse(again.data(), again.size(), reread));
        EXPECT_EQ(reread, pairs);
        EXPECT_EQ(again.back(), 0);
    }
    // Only the list of Session Manager is the list, in any spelling.
    testsupport::MachineImage image;
    EXPECT_TRUE(RestartList::Names("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                                   "PendingFileRenameOperations"));
    EXPECT_TRUE(RestartList::Names("HKLM", "system\\currentcontrolset\\control\\session manager\\",
                                   "pendingfilerenameoperations"));
    EXPECT_FALSE(RestartList::Names("HKLM", "SOFTWARE\\Acme", "PendingFileRenameOperations"));
    EXPECT_FALSE(RestartList::Names("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "Other"));
}

// Pairs added in one write go after those there before, each path with its
// "\??\"; the deletions read back in their comparable forms. A write that
// the registry store refuses adds none of them.
TEST(RestartList, PairsAreAddedInOneWriteAfterThoseThere) {
    testsupport::MachineImage image;
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    ASSERT_TRUE(MoveFileExA("C:\\Other\\x.new", "C:\\Other\\x.dll", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(RestartList::Add({}));
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(RestartList::Add({{"C:\\Acme\\a.exe", ""}}));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANTWRITE));
    }
    ASSERT_TRUE(RestartList::Add({{"C:\\Acme\\a.exe", ""}, {"C:\\Acme\\", ""}}));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSession, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    const std::vector<RestartList::Pair> pairs = RestartList::Read(key, "PendingFileRenameOperations");
    RegCloseKey(key);
    EXPECT_EQ(pairs, (std::vector<RestartList::Pair>{{"\\??\\C:\\Other\\x.new", "!\\??\\C:\\Other\\x.dll"},
                                                     {"\\??\\C:\\Acme\\a.exe", ""},
                                                     {"\\??\\C:\\Acme\\", ""}}));
    EXPECT_EQ(RestartList::Deletions(), (std::set<CStdString>{FolderGuard::ComparableForm("C:\\Acme\\a.exe"),
                                                             FolderGuard::ComparableForm("C:\\Acme")}));
}

}  // namespace

#include "FailingRegistry.h"
#include "RegistryTestUtil.h"

namespace {

using Pair = std::pair<std::string, std::string>;
using testutil::RestartPairs;
using testutil::WriteRestartPairs;

// An install that put back a program (and the folders of its tree) takes
// their deletions off the list, whatever spelling the removal wrote them in;
// renames, deletions of others' files and of what was not put back stay,
// in their order.
TEST(RestartList, AnInstallTakesOffTheDeletionsOfWhatItPutBack) {
    testsupport::MachineImage image;
    const std::string gui = "C:\\Program Files\\Acme Product\\Uninstall\\GUI";
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Acme Product", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Acme Product\\Uninstall", nullptr));
    ASSERT_TRUE(CreateDirectoryA(gui.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Acme Product\\Config", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Other", nullptr));
    for (const std::string& file : {gui + "\\Uninstall.exe", gui + "\\engine.dll", std::string("C:\\Other\\tool.exe")})
        ASSERT_TRUE(WriteWholeFile(file.c_str(), "x"));
    char shortGui[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(gui.c_str(), shortGui, MAX_PATH), 0u);
    ASSERT_NE(std::string(shortGui), gui);

    const Pair program{"\\??\\" + std::string(shortGui) + "\\uninstall.EXE", ""};
    const Pair guiFolder{"\\??\\C:/Program Files/Acme Product/Config/../Uninstall/GUI\\", ""};
    const Pair uninstallFolder{"\\??\\c:\\program files\\acme product\\uninstall", ""};
    const Pair product{"\\??\\C:\\Program Files\\Acme Product", ""};
    const Pair engine{"\\??\\" + gui + "\\engine.dll", ""};
    const Pair config{"\\??\\C:\\Program Files\\Acme Product\\Config", ""};
    const Pair namedAlike{"\\??\\C:\\Program Files\\Acme Product\\Uninst", ""};
    const Pair others{"\\??\\C:\\Other\\tool.exe", ""};
    const Pair replacement{"\\??\\" + gui + "\\Uninstall.new", "!\\??\\" + gui + "\\Uninstall.exe"};
    ASSERT_TRUE(WriteRestartPairs(
        {others, program, replacement, engine, guiFolder, config, uninstallFolder, namedAlike, product}));

    EXPECT_TRUE(RestartList::KeepPutBack({gui + "\\Uninstall.exe"}));
    bool present = false;
    EXPECT_EQ(RestartPairs(), (std::vector<Pair>{others, replacement, engine, config, namedAlike}));

    // The rest put back too: the list goes when nothing is left in it.
    ASSERT_TRUE(WriteRestartPairs({engine, config}));
    EXPECT_TRUE(RestartList::KeepPutBack({gui + "\\engine.dll", "C:\\Program Files\\Acme Product\\Config\\"}));
    RestartPairs(&present);
    EXPECT_FALSE(present);

    // Nothing of what was put back waits: the list is not written.
    ASSERT_TRUE(WriteRestartPairs({others}));
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_TRUE(RestartList::KeepPutBack({gui + "\\Uninstall.exe"}));
        EXPECT_TRUE(RestartList::KeepPutBack({}));
    }
    EXPECT_EQ(RestartPairs(), std::vector<Pair>{others});
}

// A rename waits for the restart whatever an install puts back: its source
// is the new file that the restart moves into place (or a folder that it
// moves), and taking the pair off would leave the old file in use for good.
TEST(RestartList, AnInstallKeepsTheRenamesOfWhatItPutsBack) {
    testsupport::MachineImage image;
    ASSERT_TRUE(CreateDirectoryA("C:\\Acme", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Acme\\Sub", nullptr));
    for (const char* file : {"C:\\Acme\\new.dll", "C:\\Acme\\lib.dll", "C:\\Acme\\Sub\\x.dll"})
        ASSERT_TRUE(WriteWholeFile(file, "x"));
    const Pair replacement{"\\??\\C:\\Acme\\new.dll", "!\\??\\C:\\Acme\\lib.dll"};
    const Pair folderMove{"\\??\\C:\\Acme\\Sub", "\\??\\C:\\Acme\\Old"};
    const Pair deletion{"\\??\\C:\\Acme\\new.dll", ""};
    ASSERT_TRUE(WriteRestartPairs({replacement, deletion, folderMove}));

    EXPECT_TRUE(RestartList::KeepPutBack({"C:\\Acme\\new.dll", "C:\\Acme\\Sub\\x.dll"}));
    EXPECT_EQ(RestartPairs(), (std::vector<Pair>{replacement, folderMove}));
}

// A list that cannot be written is a failure, and stays whole.
TEST(RestartList, AListThatCannotBeWrittenFailsTheInstall) {
    testsupport::MachineImage image;
    ASSERT_TRUE(CreateDirectoryA("C:\\Acme", nullptr));
    ASSERT_TRUE(WriteWholeFile("C:\\Acme\\a.dll", "x"));
    const Pair file{"\\??\\C:\\Acme\\a.dll", ""}, folder{"\\??\\C:\\Acme", ""};
    ASSERT_TRUE(WriteRestartPairs({file, folder}));
    testsupport::FailingRegistryWrites failing;
    ASSERT_TRUE(failing.active());
    EXPECT_FALSE(RestartList::KeepPutBack({"C:\\Acme\\a.dll"}));
    EXPECT_EQ(RestartPairs(), (std::vector<Pair>{file, folder}));
}

}  // namespace
