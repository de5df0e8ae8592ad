/*
 * Checks that SystemPath turns each numeric code into a folder of a machine image, or into the
 * driver cabinet file for code 4, across several Windows versions. Each test first builds a
 * testsupport::MachineImage for one version, and the Windows calls that follow see that image.
 * kEveryCode holds the expected path of every code on XP and on 64-bit Vista, and ExpectEveryCode
 * picks one column through a member pointer. ImageLog sends the debug log to a file inside the
 * image, so a test can show that nothing was logged, or exactly what was. The other tests cover
 * older Windows, the cabinet search, the temporary folder, user folders, missing registry values,
 * invalid codes and reuse through the setters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugLog.h"
#include "FileUtil.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

// The current user's shell folder values; tests write to this key or delete values from it to
// change what the user-folder codes resolve to.
const char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// allUsers defaults to true, so only the user-folder tests pass false.
std::string Resolve(int code, bool allUsers = true) { return SystemPath(code, allUsers).GetFullPath(); }

// Points the log at a file of the image (by its Windows path) for the life
// of the object; its lines are read back through the image's drive C.
class ImageLog {
public:
    // host_ is the same file seen from the host through the image's drive C, so Lines() reads
    // exactly what the log wrote to "C:\systempath.log".
    explicit ImageLog(const testsupport::MachineImage& image) : host_(image.drive('c') + "/systempath.log") {
        GetDebugLog().SetFileName("C:\\systempath.log");
    }
    // Clearing the file name ends logging into the image; declare an ImageLog after its image so
    // that it is destroyed first.
    ~ImageLog() { GetDebugLog().SetFileName(""); }
    // Split at CR LF, one entry per logged message, so tests can compare against an exact list.
    std::vector<std::string> Lines() const {
        return testsupport::SplitCrLfLines(testsupport::ReadFileBytes(host_));
    }

private:
    std::string host_;
};

// One row per code; ExpectEveryCode reads either the xp or the vista64 column.
struct CodeRow {
    int code;
    const char* xp;
    const char* vista64;
};

// Every code with the folders of a fresh machine; this program runs from
// outside the image, so its folder is "C:\Program Files". The registry shows
// a 32-bit program its 32-bit view, so codes 1 and 14 give the x86 folders on
// a 64-bit Windows.
const CodeRow kEveryCode[] = {
    {0, "C:", "C:"},
    {1, "C:\\Program Files\\Common Files", "C:\\Program Files (x86)\\Common Files"},
    {2, "C:", "C:"},
    {3, "C:\\Documents and Settings\\All Users\\Desktop", "C:\\Users\\Public\\Desktop"},
    {4, "C:\\WINDOWS\\Driver Cache\\i386\\driver.CAB", "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
    {5, "C:\\WINDOWS\\Driver Cache\\i386", "C:\\Windows\\Driver Cache\\x64"},
    {6, "C:\\WINDOWS\\Driver Cache\\i386", "C:\\Windows\\Driver Cache\\i386"},
    {7, "C:\\WINDOWS\\Driver Cache\\amd64", "C:\\Windows\\Driver Cache\\amd64"},
    {8, "C:\\WINDOWS\\Driver Cache\\x64", "C:\\Windows\\Driver Cache\\x64"},
    {9, "C:\\WINDOWS\\Fonts", "C:\\Windows\\Fonts"},
    {10, "C:\\Program Files", "C:\\Program Files"},
    {11, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86", "C:\\Windows\\system32\\spool\\drivers\\x64"},
    {12, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3", "C:\\Windows\\system32\\spool\\drivers\\x64\\3"},
    {13, "C:\\WINDOWS\\system32\\spool\\prtprocs\\w32x86", "C:\\Windows\\system32\\spool\\prtprocs\\x64"},
    {14, "C:\\Program Files", "C:\\Program Files (x86)"},
    {15, "C:\\Documents and Settings\\Owner\\SendTo", "C:\\Users\\Owner\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {16, "C:\\WINDOWS\\system32\\spool", "C:\\Windows\\system32\\spool"},
    {17, "C:\\WINDOWS\\system32\\spool\\drivers", "C:\\Windows\\system32\\spool\\drivers"},
    {18, "C:\\Documents and Settings\\All Users\\Start Menu\\Programs",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {19, "C:\\WINDOWS\\system32", "C:\\Windows\\system32"},
    {20, "C:\\WINDOWS\\Inf", "C:\\Windows\\Inf"},
    {21, "C:", "C:"},
    {22, "C:\\Documents and Settings\\Owner\\Local Settings\\Temp", "C:\\Users\\Owner\\AppData\\Local\\Temp"},
    {23, "C:\\WINDOWS", "C:\\Windows"},
    {24, "C:\\WINDOWS\\system32\\spool\\drivers\\Win40\\0", "C:\\Windows\\system32\\spool\\drivers\\Win40\\0"},
    {25, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3", "C:\\Windows\\system32\\spool\\drivers\\x64\\3"},
    {26, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\2", "C:\\Windows\\system32\\spool\\drivers\\x64\\2"},
    {27, "C:\\Documents and Settings\\All Users\\Application Data", "C:\\ProgramData"},
    {28, "C:", "C:"},
    {29, "C:\\Documents and Settings\\Owner\\My Documents", "C:\\Users\\Owner\\Documents"},
};

// column is a pointer to a CodeRow field such as &CodeRow::xp, and row.*column reads that field of
// each row, so one loop serves both versions.
void ExpectEveryCode(const char* os, const char* CodeRow::*column) {
    testsupport::MachineImage image(os);
    ImageLog log(image);
    for (const CodeRow& row : kEveryCode) {
        SCOPED_TRACE(std::string(os) + " code " + std::to_string(row.code));
        SystemPath path(row.code, true);
        EXPECT_EQ(path.GetFullPath(), row.*column);
        // Only the cabinet names a file.
        EXPECT_EQ(path.HasName(), row.code == 4);
    }
    // Codes 0 to 29 resolve without logging anything; compare InvalidCodesAreLogged, where an
    // invalid code writes one line.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(SystemPath, EveryCodeOnXP) { ExpectEveryCode("XP", &CodeRow::xp); }

TEST(SystemPath, EveryCodeOnVista64) { ExpectEveryCode("VISTA64", &CodeRow::vista64); }

// On 98 all four printer codes (11, 12, 16, 17) fall back to the SYSTEM folder. On NT4 code 12
// ends in "\2", where XP and Vista end in "\3".
TEST(SystemPath, DriverFoldersOfOlderWindows) {
    struct Case {
        const char* os;
        int code;
        const char* path;
    } cases[] = {
        {"98", 11, "C:\\WINDOWS\\SYSTEM"},
        {"98", 12, "C:\\WINDOWS\\SYSTEM"},
        {"98", 16, "C:\\WINDOWS\\SYSTEM"},
        {"98", 17, "C:\\WINDOWS\\SYSTEM"},
        {"NT4", 11, "C:\\WINNT\\system32\\spool\\drivers\\w32x86"},
        {"NT4", 12, "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2"},
        {"NT4", 16, "C:\\WINNT\\system32\\spool"},
        {"NT4", 17, "C:\\WINNT\\system32\\spool\\drivers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " code " + std::to_string(c.code));
        testsupport::MachineImage image(c.os);
        EXPECT_EQ(Resolve(c.code), c.path);
    }
}

// On a 64-bit system the first cabinet that exists of x64, amd64, else the
// 32-bit one without a test.
TEST(SystemPath, DriverCabinetOn64BitSystems) {
    // present lists the files created under Driver Cache. driver.CAB in x64 wins over amd64.
    // driver32.CAB in those folders does not count, and the i386 driver32.CAB is returned even
    // when no file exists.
    struct Case {
        std::vector<const char*> present;
        const char* expected;
    } cases[] = {
        {{"x64\\driver.CAB", "amd64\\driver.CAB", "i386\\driver32.CAB"}, "C:\\Windows\\Driver Cache\\x64\\driver.CAB"},
        {{"amd64\\driver.CAB", "i386\\driver32.CAB"}, "C:\\Windows\\Driver Cache\\amd64\\driver.CAB"},
        {{"i386\\driver32.CAB"}, "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
        {{"x64\\driver32.CAB", "amd64\\driver32.CAB"}, "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
        {{}, "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image("VISTA64");
        for (const char* file : c.present) {
            SCOPED_TRACE(file);
            const std::string path = std::string("C:\\Windows\\Driver Cache\\") + file;
            // The return values are ignored because the folders may already exist from an earlier
            // file of the same case. CREATE_NEW fails on an existing file, so the ASSERT catches a
            // case that lists the same file twice.
            CreateDirectoryA("C:\\Windows\\Driver Cache", nullptr);
            CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
            HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            CloseHandle(h);
        }
        // The code-4 constructor and setDriverCabPath must agree on each case.
        SystemPath cabinet(4, true);
        EXPECT_EQ(cabinet.GetFullPath(), c.expected);
        SystemPath viaSetter;
        viaSetter.setDriverCabPath();
        EXPECT_EQ(viaSetter.GetFullPath(), c.expected);
    }
}

TEST(SystemPath, TemporaryFolderWithoutTrailingBackslash) {
    testsupport::MachineImage image("XP");
    ASSERT_TRUE(CreateDirectoryA("C:\\TEMP", nullptr));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_CURRENT_USER, "Environment", "TMP", "C:\\TEMP"));
    char temp[MAX_PATH];
    // 8 is the length of "C:\TEMP\" without its terminator; GetTempPathA keeps the trailing
    // backslash, which SystemPath's GetDir drops.
    ASSERT_EQ(GetTempPathA(MAX_PATH, temp), 8u);
    ASSERT_STREQ(temp, "C:\\TEMP\\");
    SystemPath path(22, true);
    EXPECT_EQ(path.GetDir(), "C:\\TEMP");
    EXPECT_FALSE(path.HasName());
}

// Code 30 is one past the last code of kEveryCode; it and -1 each log one line and leave neither a
// folder nor a name.
TEST(SystemPath, InvalidCodesAreLogged) {
    testsupport::MachineImage image("XP");
    ImageLog log(image);
    SystemPath high(30, true);
    EXPECT_FALSE(high.HasDir());
    EXPECT_FALSE(high.HasName());
    SystemPath negative(-1, false);
    EXPECT_FALSE(negative.HasDir());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SystemPath::ctor: invalid path code 30",
                                                     "SystemPath::ctor: invalid path code -1"}));
    // A path set before is emptied as well.
    SystemPath reused(23, true);
    ASSERT_TRUE(reused.HasDir());
    // SetPath with an invalid code clears the folder that code 23 set.
    reused.SetPath(30, true);
    EXPECT_FALSE(reused.HasDir());
}

// The current user's folders come from the user's own key on every Windows;
// those of all users from the default user's on 95, 98 and Me.
TEST(SystemPath, UserAndAllUsersFoldersOnWindows98) {
    // On 98 the current user's Desktop and Programs come from the HKCU values written here. The
    // all-users ones come from the default user's folders under C:\WINDOWS.
    testsupport::MachineImage image("98");
    ASSERT_TRUE(testutil::SetTextValue(HKEY_CURRENT_USER, kUserShellFolders, "Desktop",
                                       "C:\\WINDOWS\\Profiles\\Owner\\Desktop"));
    ASSERT_TRUE(testutil::SetTextValue(HKEY_CURRENT_USER, kUserShellFolders, "Programs",
                                       "C:\\WINDOWS\\Profiles\\Owner\\Start Menu\\Programs"));
    EXPECT_EQ(Resolve(3, false), "C:\\WINDOWS\\Profiles\\Owner\\Desktop");
    EXPECT_EQ(Resolve(18, false), "C:\\WINDOWS\\Profiles\\Owner\\Start Menu\\Programs");
    EXPECT_EQ(Resolve(3, true), "C:\\WINDOWS\\Desktop");
    EXPECT_EQ(Resolve(18, true), "C:\\WINDOWS\\Start Menu\\Programs");
}

TEST(SystemPath, UserFoldersOnXP) {
    testsupport::MachineImage image("XP");
    EXPECT_EQ(Resolve(3, false), "C:\\Documents and Settings\\Owner\\Desktop");
    EXPECT_EQ(Resolve(18, false), "C:\\Documents and Settings\\Owner\\Start Menu\\Programs");
}

TEST(SystemPath, MissingValuesGiveEmptyOrPartialFolders) {
    testsupport::MachineImage image("XP");
    ImageLog log(image);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // With the SendTo value gone, code 15 resolves to an empty path, and nothing is logged for it.
    ASSERT_EQ(RegDeleteValueA(key, "SendTo"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Resolve(15), "");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(SystemPath, SettersAndReuse) {
    testsupport::MachineImage image("XP");
    // A default-constructed SystemPath starts with no folder until a setter or SetPath gives it
    // one.
    SystemPath path;
    EXPECT_FALSE(path.HasDir());
    // setPrinterDriverDir gives the same folder as code 11 on XP, and setModuleDir the same as
    // code 10.
    path.setPrinterDriverDir();
    EXPECT_EQ(path.GetDir(), "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
    path.setModuleDir();
    EXPECT_EQ(path.GetDir(), "C:\\Program Files");
    EXPECT_FALSE(path.HasName());
    // The cabinet's name goes when another code is set.
    path.SetPath(4, true);
    ASSERT_TRUE(path.HasName());
    path.SetPath(9, true);
    EXPECT_EQ(path.GetFullPath(), "C:\\WINDOWS\\Fonts");
    // The PathObject members still serve.
    path.SetName("arial.ttf");
    EXPECT_EQ(path.GetFullPath(), "C:\\WINDOWS\\Fonts\\arial.ttf");
    // This SetPath overload takes a whole path text and splits it into folder and name; it returns
    // true here.
    EXPECT_TRUE(path.SetPath(CStdString("D:\\Other\\file.txt")));
    EXPECT_EQ(path.GetDir(), "D:\\Other");
}

}  // namespace
