// The private-profile reader, the version and WinExec.
#include <cstring>
#include <string>

#include "conformance.h"
#include "test_files_support.h"

namespace {

// Each test gets a fresh file in the temp folder, deleted afterwards. It holds a leading comment,
// a key with blanks around name and value, double and single quoted values, a commented key, an
// empty value, and a header with blanks inside its brackets.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        path_ = std::string(temp) + "WinshimConformance.profile.ini";
        ASSERT_TRUE(files_support::WriteWhole(path_,
                                              "; leading comment\r\n"
                                              "[phone numbers]\r\n"
                                              "  0x0409 =  1-800-555-0100 , 2  \r\n"
                                              "0x0411=\"03-5555-0100\"\r\n"
                                              ";0x0407=commented\r\n"
                                              "default='quoted'\r\n"
                                              "empty=\r\n"
                                              "[ Country Names ]\r\n"
                                              "0x0409=USA\r\n"));
    }
    void TearDown() override { DeleteFileA(path_.c_str()); }

    // The buffer has 4 spare bytes of '#' past size. Only the first size bytes are returned, so
    // tests see exactly where the terminator landed; result receives the returned count.
    std::string Get(const char* section, const char* key, const char* def, DWORD size, DWORD* result = nullptr) {
        std::string buffer(size + 4, '#');
        const DWORD n = GetPrivateProfileStringA(section, key, def, &buffer[0], size, path_.c_str());
        if (result) *result = n;
        return buffer.substr(0, size);
    }

    std::string path_;
};

TEST_F(Profile, ValuesLoseBlanksAndQuotesAndAreFoundInAnyCase) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        std::string wanted;
    } cases[] = {
        {"phone numbers", "0x0409", "x", "1-800-555-0100 , 2"},
        {"PHONE NUMBERS", "0X0411", "x", "03-5555-0100"},
        {"phone numbers", "default", "x", "quoted"},
        {"phone numbers", "empty", "x", ""},
        // A comment is left out of the key list, yet found by its name.
        {"phone numbers", ";0x0407", "x", "commented"},
        {"country names", "0x0409", "x", "USA"},
        {"country names", "0x0411", "fallback  ", "fallback"},
        {"no section", "0x0409", nullptr, ""},
    };
    // The count must equal the text's length without terminator. A trailing blank in the default
    // is trimmed too, and a null default gives "" with count 0.
    for (const Case& c : cases) {
        char buffer[64];
        const DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buffer, sizeof buffer, path_.c_str());
        EXPECT_EQ(std::string(buffer), c.wanted) << c.section << "/" << c.key;
        EXPECT_EQ(n, c.wanted.size()) << c.section << "/" << c.key;
    }
}

TEST_F(Profile, ValuesAndDefaultsAreCutToTheBuffer) {
    DWORD n = 0;
    // "03-5555-0100" into 5 bytes gives "03-5" plus NUL and count 4, that is size - 1. Likewise
    // "defaulttext" into 4 bytes gives "def" and 3.
    std::string got = Get("phone numbers", "0x0411", "x", 5, &n);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(got, std::string("03-5\0", 5));
    got = Get("phone numbers", "missing", "defaulttext", 4, &n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(got, std::string("def\0", 4));
}

TEST_F(Profile, KeyNamesAreListedWithADoubleNulAndCut) {
    DWORD n = 0;
    std::string got = Get("phone numbers", nullptr, "x", 64, &n);
    // Four names of 7, 7, 8 and 7 bytes make 29. The count, 28, excludes the final NUL. The
    // commented key is absent.
    const std::string all("0x0409\0" "0x0411\0" "default\0" "empty\0\0", 29);
    EXPECT_EQ(n, all.size() - 1);
    EXPECT_EQ(got.substr(0, all.size()), all);
    // Cut inside the second name: what fits, then two NULs, nSize - 2.
    got = Get("phone numbers", nullptr, "x", 10, &n);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(got.substr(0, 9), std::string("0x0409\0" "0\0", 9));
    // Wine leaves the last byte as it was; Windows documents the second NUL.
    if (!conformance::RunningUnderWine()) {
        EXPECT_EQ(got[9], '\0');
    }
    // A section that is not there gives the default.
    got = Get("no such section", nullptr, "x", 10, &n);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(got.substr(0, 2), std::string("x\0", 2));
}

// Of a key twice in its section (under one header of its name or two), the
// first line counts: a later line of the same key is not read.
TEST(ProfileFile, TheFirstLineOfAKeyTwiceIsRead) {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string path = std::string(temp) + "WinshimConformance.twice.ini";
    const struct {
        const char* name;
        const char* text;
        const char* key;
        const char* wanted;
    } cases[] = {
        {"a key twice, CR LF", "[S]\r\nK=one\r\nL=1\r\nK=two\r\n", "K", "one"},
        {"a key twice in other case, LF", "[S]\nk = one\nK=two\n", "K", "one"},
        {"a key twice, no final break", "[S]\r\nK=one\r\nK=two", "K", "one"},
        {"a section twice", "[S]\r\nK=one\r\n[T]\r\nX=1\r\n[s]\r\nK=two\r\nM=2\r\n", "K", "one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is rewritten for each case. In the last case "[s]" matches "[S]"
        // regardless of case.
        ASSERT_TRUE(files_support::WriteWhole(path, c.text));
        char buffer[32];
        GetPrivateProfileStringA("S", c.key, "none", buffer, sizeof buffer, path.c_str());
        EXPECT_EQ(std::string(buffer), c.wanted);
    }
    DeleteFileA(path.c_str());
}

TEST(ProfileFile, AMissingFileGivesTheDefault) {
    char buffer[16];
    // The count is 4, the length of "dflt".
    EXPECT_EQ(GetPrivateProfileStringA("a", "b", "dflt", buffer, sizeof buffer, "C:\\no\\such\\file-7Q.ini"), 4u);
    EXPECT_STREQ(buffer, "dflt");
}

TEST(Version, TheSizeFieldDecidesTheRecord) {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_GE(info.dwMajorVersion, 4u);
    EXPECT_TRUE(info.dwPlatformId == VER_PLATFORM_WIN32_NT || info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS);
    OSVERSIONINFOEXA ex;
    std::memset(&ex, 0, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, info.dwMajorVersion);
    EXPECT_NE(ex.wProductType, 0);
    // 12 matches neither record size, so the call fails with ERROR_INSUFFICIENT_BUFFER.
    info.dwOSVersionInfoSize = 12;
    SetLastError(conformance::kUntouchedError);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(WinExec, AProgramThatIsNotThereIsNotFound) {
    // WinExec returns a value above 31 on success and an error code below 32 otherwise. Here both
    // a missing folder and a missing program in the Windows folder give ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(WinExec("C:\\no\\such\\folder-7Q\\program.exe", SW_SHOW), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    EXPECT_EQ(WinExec((std::string(windows) + "\\no-such-program-7Q.exe").c_str(), SW_SHOW),
              static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
