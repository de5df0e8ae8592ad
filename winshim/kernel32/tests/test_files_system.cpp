// Drives, the Windows and system folders, temporary files and 8.3 names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FilesImage.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

using winshim_tests::FilesImage;

// Fixture that edits the image's machine facts in place. ASSERT inside the void helper returns
// only from the helper, so a test that calls it keeps running after a failure.
class System : public FilesImage {
protected:
    void SetFacts(void (*change)(winshim::MachineFacts&)) {
        winshim::MachineFacts facts;
        ASSERT_TRUE(winshim::ReadMachineFacts(Root(), facts));
        change(facts);
        ASSERT_TRUE(winshim::WriteMachineFacts(Root(), facts));
        // After the facts are written, the layer state is reset so the calls that follow see the
        // new facts.
        winshim::ResetLayerState();
    }
};

// Each of these three helpers returns an empty string when the call fails or reports a size that
// needs a bigger buffer. GetTempPathA takes the size first and the buffer second.
std::string WindowsDirectory() {
    char buf[MAX_PATH];
    UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    return n && n < sizeof buf ? buf : "";
}

std::string SystemDirectory() {
    char buf[MAX_PATH];
    UINT n = GetSystemDirectoryA(buf, sizeof buf);
    return n && n < sizeof buf ? buf : "";
}

std::string TempPath() {
    char buf[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buf, buf);
    return n && n < sizeof buf ? buf : "";
}

// Under 98 the temp folder sits in the Windows folder, under NT4 it is C:\TEMP, and from 2000 on
// it is in the user's profile. Only the temp path ends in a backslash.
TEST(SystemFolders, EachWindowsVersionHasItsFolders) {
    struct Case {
        const char* os;
        const char* windows;
        const char* system;
        const char* temp;
    } cases[] = {
        {"98", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\TEMP\\"},
        {"NT4", "C:\\WINNT", "C:\\WINNT\\system32", "C:\\TEMP\\"},
        {"2000", "C:\\WINNT", "C:\\WINNT\\system32", "C:\\Documents and Settings\\Owner\\Local Settings\\Temp\\"},
        {"XP", "C:\\WINDOWS", "C:\\WINDOWS\\system32", "C:\\Documents and Settings\\Owner\\Local Settings\\Temp\\"},
        {"VISTA64", "C:\\Windows", "C:\\Windows\\system32", "C:\\Users\\Owner\\AppData\\Local\\Temp\\"},
    };
    for (const auto& c : cases) {
        testsupport::MachineImage image(c.os);
        EXPECT_EQ(WindowsDirectory(), c.windows) << c.os;
        EXPECT_EQ(SystemDirectory(), c.system) << c.os;
        EXPECT_EQ(TempPath(), c.temp) << c.os;
        // The folders are there.
        EXPECT_EQ(GetFileAttributesA(c.system), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << c.os;
        EXPECT_EQ(GetFileAttributesA(c.temp), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY)) << c.os;
    }
}

// The fixture's Windows folder is 10 characters, "C:\WINDOWS". A buffer of 3 gets 11, the size
// including the terminator, and is left unwritten. A buffer of 11 holds the path, so the result is
// 10.
TEST_F(System, FolderCallsSizeLikeWindows) {
    char buf[MAX_PATH];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(GetWindowsDirectoryA(buf, 3), 11u);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), 11u);
    EXPECT_EQ(GetWindowsDirectoryA(buf, 11), 10u);
    // The system folder is 19 characters. A buffer of 19 has no room for the terminator, so the
    // result is 20; a buffer of 20 returns 19.
    EXPECT_EQ(GetSystemDirectoryA(buf, 19), 20u);
    EXPECT_EQ(GetSystemDirectoryA(buf, 20), 19u);
    const std::string temp = TempPath();
    EXPECT_EQ(GetTempPathA(0, nullptr), temp.size() + 1);
    // The same rule applies to GetTempPathA: a size equal to the length is one short and returns
    // length plus one.
    EXPECT_EQ(GetTempPathA(static_cast<DWORD>(temp.size()), buf), temp.size() + 1);
    EXPECT_EQ(GetTempPathA(static_cast<DWORD>(temp.size() + 1), buf), temp.size());
}

TEST_F(System, TempPathFollowsTheUsersEnvironment) {
    HKEY env = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_SET_VALUE, &env), ERROR_SUCCESS);
    // sizeof includes the terminator, which REG_EXPAND_SZ data carries. The value expands to
    // C:\Scratch\..\Tmp, the ".." folds it to C:\Tmp, and a backslash is appended. The folder
    // itself is never created.
    const char tmp[] = "%SystemDrive%\\Scratch\\..\\Tmp";
    ASSERT_EQ(RegSetValueExA(env, "TMP", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(tmp), sizeof tmp),
              ERROR_SUCCESS);
    EXPECT_EQ(TempPath(), "C:\\Tmp\\");
    RegDeleteValueA(env, "TMP");
    RegDeleteValueA(env, "TEMP");
    // The system's own, then the Windows folder.
    EXPECT_EQ(TempPath(), "C:\\WINDOWS\\TEMP\\");
    HKEY system = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                            KEY_SET_VALUE, &system),
              ERROR_SUCCESS);
    RegDeleteValueA(system, "TMP");
    RegDeleteValueA(system, "TEMP");
    // With no TMP or TEMP anywhere, the Windows folder itself is the result.
    EXPECT_EQ(TempPath(), "C:\\WINDOWS\\");
    RegCloseKey(system);
    RegCloseKey(env);
}

TEST_F(System, TempFileNames) {
    MakeDir("tmp");
    char name[MAX_PATH];
    // Only the first three characters of the prefix are used, and the unique number is written as
    // lowercase hex, so 0x1a2b becomes "abc1a2b.tmp".
    EXPECT_EQ(GetTempFileNameA("C:\\tmp", "abcdef", 0x1a2b, name), 0x1a2bu);
    EXPECT_STREQ(name, "C:\\tmp\\abc1a2b.tmp");
    // A non-zero unique number only forms the name; no file is created.
    EXPECT_FALSE(Exists("tmp/abc1a2b.tmp"));
    // A trailing backslash on the folder is not doubled, and an empty prefix leaves just the
    // number.
    EXPECT_EQ(GetTempFileNameA("C:\\tmp\\", "", 5, name), 5u);
    EXPECT_STREQ(name, "C:\\tmp\\5.tmp");
    // Made unique and created.
    UINT first = GetTempFileNameA("C:\\tmp", "wsh", 0, name);
    ASSERT_NE(first, 0u);
    const std::string firstName = name;
    EXPECT_EQ(GetFileAttributesA(name), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    UINT second = GetTempFileNameA("C:\\tmp", "wsh", 0, name);
    ASSERT_NE(second, 0u);
    EXPECT_NE(firstName, name);
    // Ten characters, "C:\tmp\wsh": the folder, a backslash, then the three-letter prefix.
    EXPECT_EQ(firstName.compare(0, 10, "C:\\tmp\\wsh"), 0);
    struct Case {
        const char* path;
        UINT unique;
    } failing[] = {{"C:\\nofolder", 0}, {"C:\\nofolder", 7}, {nullptr, 7}};
    for (const auto& c : failing) {
        SetLastError(0);
        EXPECT_EQ(GetTempFileNameA(c.path, "x", c.unique, name), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    }
}

TEST_F(System, DrivesFromTheMachineFacts) {
    SetFacts([](winshim::MachineFacts& f) {
        // drives[0] is C: the free-space checks below expect its 1000 MB total and 250 MB free.
        f.drives.push_back({'E', "removable", 1, 1, "USB"});
        f.drives.push_back({'R', "ramdisk", 64, 60, ""});
        f.drives[0].totalMB = 1000;
        f.drives[0].freeMB = 250;
    });
    std::filesystem::create_directories(Root() + "/drive_r");
    // Drive S has a host folder but no facts and still counts as a drive. Drive E has facts but no
    // folder.
    std::filesystem::create_directories(Root() + "/drive_s");  // no facts: a fixed disk
    // Bit n stands for the letter 'A' + n: C, D and E are bits 2, 3 and 4, R is bit 17 and S is
    // bit 18, which gives 0x6001C.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << ('R' - 'A')) | (1u << ('S' - 'A')));
    std::string near = Root() + "/network/NEAR";
    std::string error;
    // Makes a second XP machine under network/NEAR so that \\NEAR\C$ names a remote drive.
    ASSERT_TRUE(winshim::InitMachine(near, "XP", error)) << error;
    struct Case {
        const char* root;
        UINT type;
    } types[] = {{"C:\\", DRIVE_FIXED},          {"c:", DRIVE_FIXED},          {"D:\\", DRIVE_CDROM},
                 {"E:\\", DRIVE_REMOVABLE},      {"R:\\", DRIVE_RAMDISK},      {"S:\\", DRIVE_FIXED},
                 {"Q:\\", DRIVE_NO_ROOT_DIR},    {"", DRIVE_NO_ROOT_DIR},      {"C", DRIVE_NO_ROOT_DIR},
                 {nullptr, DRIVE_FIXED},         {"\\\\NEAR\\C$\\", DRIVE_REMOTE}, {"\\\\NOBODY\\C$\\", DRIVE_NO_ROOT_DIR}};
    // A lowercase "c:" without a backslash is still a root. An empty string and a bare "C" are
    // not. A null root means the current drive, C. An unknown server has no root.
    for (const auto& c : types) EXPECT_EQ(GetDriveTypeA(c.root), c.type) << (c.root ? c.root : "(null)");
    // A drive without its medium.
    SetLastError(0);
    // E is known from the facts but has no folder behind it, so access to its files answers not
    // ready.
    EXPECT_EQ(GetFileAttributesA("E:\\setup.exe"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));

    MakeFile("file.txt");
    ULARGE_INTEGER avail{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\WINDOWS", &avail, &total, &free));
    // Megabytes become bytes by a shift of 20, so 1000 MB is 1,048,576,000 bytes. The bytes
    // available equal the free bytes.
    EXPECT_EQ(total.QuadPart, 1000ull << 20);
    EXPECT_EQ(free.QuadPart, 250ull << 20);
    EXPECT_EQ(avail.QuadPart, 250ull << 20);
    // A null folder means the current drive, and outputs that are not wanted may be null.
    ASSERT_TRUE(GetDiskFreeSpaceExA(nullptr, &avail, nullptr, nullptr));
    EXPECT_EQ(avail.QuadPart, 250ull << 20);
    ASSERT_TRUE(GetDiskFreeSpaceExA("\\\\NEAR\\C$\\", nullptr, &total, nullptr));
    // The remote drive reports 40960 MB, which comes from its own machine and not from the local
    // facts.
    EXPECT_EQ(total.QuadPart, 40960ull << 20);
    struct Failure {
        const char* dir;
        DWORD error;
    } failures[] = {{"C:\\missing\\", ERROR_FILE_NOT_FOUND},
                    {"Q:\\", ERROR_PATH_NOT_FOUND},
                    {"C:\\file.txt", ERROR_DIRECTORY},
                    {"E:\\", ERROR_NOT_READY}};
    for (const auto& c : failures) {
        SetLastError(0);
        EXPECT_FALSE(GetDiskFreeSpaceExA(c.dir, &avail, nullptr, nullptr)) << c.dir;
        EXPECT_EQ(GetLastError(), c.error) << c.dir;
    }
}

// Both helpers return the error number in angle brackets on failure, so success and failure can
// share one table of expected strings.
std::string Short(const std::string& path) {
    char buf[MAX_PATH];
    DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
    return n && n < sizeof buf ? buf : "<" + std::to_string(GetLastError()) + ">";
}

std::string Long(const std::string& path) {
    char buf[MAX_PATH];
    DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
    return n && n < sizeof buf ? buf : "<" + std::to_string(GetLastError()) + ">";
}

TEST_F(System, ShortNamesAreUniqueStableAndOpenTheSameFile) {
    MakeFile("Program Files/Long Name File.txt", "the file");
    MakeDir("Program Files (x86)");
    // A real folder whose name already has the 8.3 form takes that short name, so "Program Files
    // (x86)" gets ~3.
    MakeDir("PROGRA~2");  // a real name in 8.3 form is never given out again
    MakeFile("short.txt");
    struct Case {
        const char* path;
        const char* shortPath;
    } cases[] = {
        {"C:\\Program Files\\Long Name File.txt", "C:\\PROGRA~1\\LONGNA~1.TXT"},
        {"C:\\program files (x86)", "C:\\PROGRA~3"},
        {"C:\\PROGRA~2", "C:\\PROGRA~2"},
        {"c:\\short.txt", "c:\\short.txt"},
        {"C:/Program Files/", "C:\\PROGRA~1\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(Short(c.path), c.shortPath) << c.path;
    // Names given out stay when a name that sorts first comes later.
    MakeDir("Program Data");
    // Short names go out in the order they are first asked for, not in sort order, and a name
    // already given out never changes.
    EXPECT_EQ(Short("C:\\Program Data"), "C:\\PROGRA~4");
    EXPECT_EQ(Short("C:\\Program Files"), "C:\\PROGRA~1");
    // The short path opens the same file, and leads back to the long one.
    HANDLE h = CreateFileA("C:\\progra~1\\longna~1.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16] = {};
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    EXPECT_STREQ(buf, "the file");
    EXPECT_EQ(Long("C:\\PROGRA~1\\LONGNA~1.TXT"), "C:\\Program Files\\Long Name File.txt");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Program Files"));
    // A relative path gives a relative result, without drive or folder.
    EXPECT_EQ(Short("long name file.txt"), "LONGNA~1.TXT");
    // The ".." stays in the long result; only the names are expanded.
    EXPECT_EQ(Long("..\\progra~1\\LONGNA~1.TXT"), "..\\Program Files\\Long Name File.txt");
    WIN32_FIND_DATAA data;
    h = FindFirstFileA("C:\\PROGRA~1\\*.txt", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cAlternateFileName, "LONGNA~1.TXT");
    FindClose(h);
}

// The 8.3 names given out below a folder move with it, and only those: the
// folders whose names begin like it keep theirs where they are.
TEST_F(System, ShortNamesBelowAMovedFolderMoveWithIt) {
    // "Long Folder" is 11 characters, so "C:\" plus the 8-character short folder name and a
    // backslash make up the first 12 characters. substr(12) drops them, because each of the three
    // folders gets a different LONGFO~n.
    for (const char* folder : {"Long Folder", "Long Folder 2", "Long Folder2"}) {
        MakeFile(std::string(folder) + "/Inner Folder/Long File A.txt");
        MakeFile(std::string(folder) + "/Inner Folder/Long File B.txt");
        // Long File B gets ~2 because Long File A exists beside it.
        EXPECT_EQ(Short(std::string("C:\\") + folder + "\\Inner Folder\\Long File B.txt").substr(12),
                  "INNERF~1\\LONGFI~2.TXT");
        // Deleting A frees its ~1 name; B keeps ~2.
        ASSERT_TRUE(DeleteFileA((std::string("C:\\") + folder + "\\Inner Folder\\Long File A.txt").c_str()));
    }
    ASSERT_TRUE(MoveFileA("C:\\Long Folder", "C:\\Moved"));
    // "Moved" already fits 8.3 and stays as it is, while the inner names keep the numbers they had
    // before the move.
    EXPECT_EQ(Short("C:\\Moved\\Inner Folder\\Long File B.txt"), "C:\\Moved\\INNERF~1\\LONGFI~2.TXT");
    // These folders begin with the same text as the moved one, yet their short names stay where
    // they are.
    for (const char* folder : {"Long Folder 2", "Long Folder2"})
        EXPECT_EQ(Short(std::string("C:\\") + folder + "\\Inner Folder\\Long File B.txt").substr(12),
                  "INNERF~1\\LONGFI~2.TXT")
            << folder;
    // A name of a removed file is given out again.
    MakeFile("Moved/Inner Folder/Long File C.txt");
    // The ~1 freed by deleting A is given to the next file that needs a name.
    EXPECT_EQ(Short("C:\\Moved\\Inner Folder\\Long File C.txt"), "C:\\Moved\\INNERF~1\\LONGFI~1.TXT");
}

TEST_F(System, ShortAndLongPathCallsSizeAndFailAsOnWindows) {
    MakeFile("Long Folder/file name.txt");
    const std::string s = Short("C:\\Long Folder\\file name.txt");
    // s is 24 characters: "C:\" (3), "LONGFO~1" (8), a backslash (1) and "FILENA~1.TXT" (12).
    EXPECT_EQ(s, "C:\\LONGFO~1\\FILENA~1.TXT");
    char buf[MAX_PATH];
    // A null buffer, or one exactly as long as the path, returns 25: the length plus the
    // terminator.
    EXPECT_EQ(GetShortPathNameA("C:\\Long Folder\\file name.txt", nullptr, 0), s.size() + 1);
    EXPECT_EQ(GetShortPathNameA("C:\\Long Folder\\file name.txt", buf, static_cast<DWORD>(s.size())), s.size() + 1);
    // The long path is 28 characters, so a 5-byte buffer gets 29.
    EXPECT_EQ(GetLongPathNameA(s.c_str(), buf, 5), 29u);
    struct Case {
        const char* path;
        const char* shortResult;
        const char* longResult;
    } cases[] = {
        {"C:\\Long Folder\\missing.txt", "<2>", "<2>"},
        {"C:\\missing\\file name.txt", "<2>", "<2>"},
        {"", "<161>", "<3>"},
        {"C:\\Long Folder\\a|b", "<123>", "<123>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Short(c.path), c.shortResult) << c.path;
        EXPECT_EQ(Long(c.path), c.longResult) << c.path;
    }
}

}  // namespace
