// The shell link object and its file form, the shell's delete operation,
// ShellExecuteA and the shell's exports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "Environment.h"
#include "MachineImage.h"
#include "ShellLinkFile.h"
#include "shelllink_format.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

namespace {

using winshim::detail::ShellLinkData;

// Each byte becomes one UTF-16 unit, which is correct only for characters below 0x80.
std::u16string Wide(const std::string& ansi) {
    std::u16string out;
    for (char c : ansi) out.push_back(static_cast<unsigned char>(c));  // ASCII paths only
    return out;
}

// CREATE_ALWAYS empties any existing file first. The result is true only when every byte was
// written.
bool Put(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
    CloseHandle(h);
    return ok;
}

// A file that cannot be opened also gives an empty string, so callers cannot tell it apart from an
// empty file.
std::string Get(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Reads a little-endian 32-bit value: bytes 4C 00 00 00 at `at` give 0x4C. The caller must keep
// at+3 inside the string.
DWORD U32(const std::string& b, size_t at) {
    DWORD v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The properties a test gives a link; empty ones are not set.
struct LinkFields {
    std::string target;
    std::string arguments;
    std::string workingDirectory;
    std::string description;
    std::string icon;
    int iconIndex = 0;
    int showCommand = SW_SHOWNORMAL;
};

class ShellLinkTest : public ::testing::Test {
protected:
    // The argument names the system of the machine image; derived fixtures pass "95" to get a
    // Windows 95 image.
    explicit ShellLinkTest(const char* os = "XP") : image_(os) {}
    // tool.exe holds the 7 bytes "MZ tool"; the header checks below expect that size as the
    // target's size.
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_TRUE(CreateDirectoryA("C:\\Apps", nullptr));
        ASSERT_TRUE(Put("C:\\Apps\\tool.exe", "MZ tool"));
    }
    void TearDown() override { CoUninitialize(); }

    // Makes and saves a link; S_OK or the first failure.
    HRESULT Make(const LinkFields& fields, const std::string& linkFile) {
        IShellLinkA* link = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link));
        if (FAILED(hr)) return hr;
        if (!fields.target.empty()) hr = link->SetPath(fields.target.c_str());
        if (SUCCEEDED(hr) && !fields.arguments.empty()) hr = link->SetArguments(fields.arguments.c_str());
        if (SUCCEEDED(hr) && !fields.workingDirectory.empty())
            hr = link->SetWorkingDirectory(fields.workingDirectory.c_str());
        if (SUCCEEDED(hr) && !fields.description.empty()) hr = link->SetDescription(fields.description.c_str());
        if (SUCCEEDED(hr) && !fields.icon.empty()) hr = link->SetIconLocation(fields.icon.c_str(), fields.iconIndex);
        if (SUCCEEDED(hr)) hr = link->SetShowCmd(fields.showCommand);
        IPersistFile* file = nullptr;
        if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
        // The file name is widened by Wide, so link paths must be ASCII.
        if (SUCCEEDED(hr)) hr = file->Save(Wide(linkFile).c_str(), TRUE);
        if (file) file->Release();
        link->Release();
        return hr;
    }

    // Loads a link into a new object and reads every field back.
    static HRESULT Read(const std::string& linkFile, LinkFields& out) {
        const testsupport::LinkFields f = testsupport::ReadShellLink(linkFile);
        // The aggregate order follows LinkFields: target, arguments, working folder, description,
        // icon, index, show command.
        out = {f.path, f.arguments, f.directory, f.description, f.icon, f.iconIndex, f.showCommand};
        return f.loaded;
    }

    testsupport::MachineImage image_;
};

struct LayoutCase {
    const char* name;
    LinkFields fields;
    DWORD flags;  // LinkFlags expected in the header
};

// Each case builds a link, checks the raw header and LinkInfo offsets, and then loads it back to
// compare every field.
TEST_F(ShellLinkTest, HeaderAndFlagsTellWhichPartsTheFileHolds) {
    using namespace winshim::detail;
    const DWORD base = kHasLinkInfo | kHasRelativePath | kIsUnicode;
    const LayoutCase cases[] = {
        {"target only", {"C:\\Apps\\tool.exe", "", "", "", "", 0, SW_SHOWNORMAL}, base},
        {"arguments", {"C:\\Apps\\tool.exe", "/s", "", "", "", 0, SW_SHOWNORMAL}, base | kHasArguments},
        {"working folder", {"C:\\Apps\\tool.exe", "", "C:\\Apps", "", "", 0, SW_SHOWNORMAL}, base | kHasWorkingDir},
        {"description", {"C:\\Apps\\tool.exe", "", "", "Tool", "", 0, SW_SHOWNORMAL}, base | kHasName},
        {"icon", {"C:\\Apps\\tool.exe", "", "", "", "C:\\Apps\\tool.exe", 2, SW_SHOWMINNOACTIVE},
         base | kHasIconLocation},
        {"everything",
         {"C:\\Apps\\tool.exe", "/s", "C:\\Apps", "Tool", "C:\\Apps\\tool.exe", 1, SW_SHOWMAXIMIZED},
         base | kHasArguments | kHasWorkingDir | kHasName | kHasIconLocation},
        {"nothing", {"", "", "", "", "", 0, SW_SHOWNORMAL}, kIsUnicode},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // C:\Links is removed at the end of every iteration, so each case first shows that a save
        // into a missing folder fails with ERROR_PATH_NOT_FOUND.
        ASSERT_EQ(Make(c.fields, "C:\\Links\\x.lnk"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
        ASSERT_TRUE(CreateDirectoryA("C:\\Links", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        ASSERT_EQ(Make(c.fields, "C:\\Links\\x.lnk"), S_OK);
        const std::string bytes = Get("C:\\Links\\x.lnk");
        ASSERT_GE(bytes.size(), 0x4Cu + 4);
        // Offset 0 holds the header size, and the 16 bytes after it must match the fixed class id.
        EXPECT_EQ(U32(bytes, 0), 0x4Cu);
        EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));
        // Offset 20 is LinkFlags; in the "nothing" case, for instance, only kIsUnicode is set
        // because there is no target.
        EXPECT_EQ(U32(bytes, 20), c.flags);
        // The icon index sits at offset 56 and the show command at 60, both as 32-bit values.
        EXPECT_EQ(static_cast<int>(U32(bytes, 56)), c.fields.iconIndex);
        EXPECT_EQ(static_cast<int>(U32(bytes, 60)), c.fields.showCommand);
        // The file ends with a 32-bit zero, the terminal block.
        EXPECT_EQ(U32(bytes, bytes.size() - 4), 0u) << "terminal block";
        // LinkInfo is checked only when a target was set. The size 7 is the length of "MZ tool"
        // written in SetUp.
        if (c.flags & kHasLinkInfo) {
            // The target's size from the header, then LinkInfo right after it.
            EXPECT_EQ(U32(bytes, 52), 7u);
            EXPECT_EQ(U32(bytes, 24) & FILE_ATTRIBUTE_ARCHIVE, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
            // No ID list flag is set, so LinkInfo starts right at 0x4C; its field at +8 holds the
            // LinkInfo flags.
            EXPECT_EQ(U32(bytes, 0x4C + 8), 1u) << "volume and local base path";
            // The field at +12 is the volume part's offset from LinkInfo's start; the drive type
            // sits 4 bytes into that part.
            const DWORD volume = 0x4C + U32(bytes, 0x4C + 12);
            EXPECT_EQ(U32(bytes, volume + 4), static_cast<DWORD>(DRIVE_FIXED));
            // The field at +16 is the offset of the local base path, a NUL-terminated string in
            // the code page.
            EXPECT_STREQ(bytes.c_str() + 0x4C + U32(bytes, 0x4C + 16), "C:\\Apps\\tool.exe");
        }
        LinkFields back;
        ASSERT_EQ(Read("C:\\Links\\x.lnk", back), S_OK);
        EXPECT_EQ(back.target, c.fields.target);
        EXPECT_EQ(back.arguments, c.fields.arguments);
        EXPECT_EQ(back.workingDirectory, c.fields.workingDirectory);
        EXPECT_EQ(back.description, c.fields.description);
        EXPECT_EQ(back.icon, c.fields.icon);
        EXPECT_EQ(back.iconIndex, c.fields.iconIndex);
        EXPECT_EQ(back.showCommand, c.fields.showCommand);
        ASSERT_TRUE(DeleteFileA("C:\\Links\\x.lnk"));
        ASSERT_TRUE(RemoveDirectoryA("C:\\Links"));
    }
}

TEST_F(ShellLinkTest, TextsAreWrittenInUtf16AndComeBackInTheCodePage) {
    const std::string description = "Drucker \xFC" "bersicht";  // u-umlaut in code page 1252
    ASSERT_EQ(Make({"C:\\Apps\\tool.exe", "", "", description, "", 0, SW_SHOWNORMAL}, "C:\\Apps\\d.lnk"), S_OK);
    const std::string bytes = Get("C:\\Apps\\d.lnk");
    // In code page 1252, 0xFC maps to U+00FC, so the UTF-16LE form is FC 00. Ten characters give
    // 20 bytes.
    const std::string utf16("D\0r\0u\0c\0k\0e\0r\0 \0\xFC\0b\0", 20);
    EXPECT_NE(bytes.find(utf16), std::string::npos);
    LinkFields back;
    ASSERT_EQ(Read("C:\\Apps\\d.lnk", back), S_OK);
    // The description read back is converted from UTF-16 into code page 1252 again.
    EXPECT_EQ(back.description, description);
    // The relative path from the link's folder to the target.
    EXPECT_NE(bytes.find(std::string(".\0\\\0t\0o\0o\0l\0", 12)), std::string::npos);
}

// A saved link is whole on the disk when the save returns: a power loss
// right after it leaves the new link, never an empty one, and nothing staged
// beside it. An overwrite is refused as before: a link held open, or read-only.
TEST_F(ShellLinkTest, ASavedLinkIsWholeOnTheDiskWhenTheSaveReturns) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Links", nullptr));
    const LinkFields first{"C:\\Apps\\tool.exe", "/a", "", "First", "", 0, SW_SHOWNORMAL};
    const LinkFields second{"C:\\Apps\\tool.exe", "/b", "C:\\Apps", "Second", "", 0, SW_SHOWNORMAL};
    // old.lnk exists before the fault is set, so the save of second below overwrites an existing
    // link.
    ASSERT_EQ(Make(first, "C:\\Links\\old.lnk"), S_OK);
    {
        // Both saves run while WINSHIM_FAULT is "powercut". The variable is unset again when the
        // block ends.
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ASSERT_EQ(Make(first, "C:\\Links\\new.lnk"), S_OK);
        ASSERT_EQ(Make(second, "C:\\Links\\old.lnk"), S_OK);
    }
    // After CutPower on the image root, each link must hold the contents of its last save.
    ASSERT_GE(winshim::testing::CutPower(image_.root()), 0);
    const struct {
        const char* file;
        const LinkFields* fields;
    } saved[] = {{"C:\\Links\\new.lnk", &first}, {"C:\\Links\\old.lnk", &second}};
    for (const auto& link : saved) {
        SCOPED_TRACE(link.file);
        LinkFields back;
        ASSERT_EQ(Read(link.file, back), S_OK);
        EXPECT_EQ(back.arguments, link.fields->arguments);
        EXPECT_EQ(back.description, link.fields->description);
        // No staging file named "<link>.~new" may remain beside a saved link.
        EXPECT_FALSE(Exists(std::string(link.file) + ".~new"));
    }

    // The handle shares only reading, so an overwrite needing write access must fail with a
    // sharing violation.
    HANDLE held = CreateFileA("C:\\Links\\old.lnk", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Make(first, "C:\\Links\\old.lnk"), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    // A read-only link also refuses an overwrite.
    ASSERT_TRUE(SetFileAttributesA("C:\\Links\\old.lnk", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Make(first, "C:\\Links\\old.lnk"), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    LinkFields back;
    ASSERT_EQ(Read("C:\\Links\\old.lnk", back), S_OK);
    // Neither refused save changed the contents, and neither left a staging file behind.
    EXPECT_EQ(back.description, "Second");
    EXPECT_FALSE(Exists("C:\\Links\\old.lnk.~new"));
}

TEST(ShellLinkFormat, RelativePathsFromTheLinkFolder) {
    struct Case {
        const char* link;
        const char* target;
        const char* relative;
    } cases[] = {
        {"C:\\Apps\\a.lnk", "C:\\Apps\\tool.exe", ".\\tool.exe"},
        {"C:\\Start Menu\\Programs\\Vendor\\a.lnk", "C:\\Program Files\\Vendor\\tool.exe",
         "..\\..\\..\\Program Files\\Vendor\\tool.exe"},
        {"c:\\apps\\sub\\a.lnk", "C:\\Apps\\tool.exe", "..\\tool.exe"},
        {"C:\\a.lnk", "C:\\x\\y.exe", ".\\x\\y.exe"},
        {"C:\\Links\\a.lnk", "D:\\tool.exe", ""},
        {"\\\\HOST\\share\\a.lnk", "\\\\HOST\\share\\bin\\t.exe", ".\\bin\\t.exe"},
        {"C:\\Links\\a.lnk", "\\\\HOST\\share\\t.exe", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winshim::detail::RelativeTargetPath(c.link, c.target), c.relative) << c.link << " " << c.target;
}

// Encoded without unicode, and LinkInfo flag 2 puts the target into the network part.
// "\\HOST\share" plus NUL is 13 bytes and "bin\t.exe" plus NUL is 10, 23 in all.
TEST(ShellLinkFormat, ShareTargetsGoIntoTheNetworkPartAndComeBack) {
    ShellLinkData link;
    link.targetPath = "\\\\HOST\\share\\bin\\t.exe";
    link.description = "on the server";
    const std::string bytes = winshim::detail::EncodeShellLink(link, false, 1252);
    EXPECT_EQ(U32(bytes, 0x4C + 8), 2u) << "network link and path suffix";
    EXPECT_NE(bytes.find(std::string("\\\\HOST\\share\0bin\\t.exe\0", 23)), std::string::npos);
    ShellLinkData back;
    ASSERT_TRUE(winshim::detail::DecodeShellLink(bytes, 1252, back));
    EXPECT_EQ(back.targetPath, link.targetPath);
    EXPECT_EQ(back.description, link.description);
}

// Paths that only look like shares, or a share's root with its backslash,
// are kept whole as the local path and come back unchanged.
TEST(ShellLinkFormat, EveryTargetComesBackWhole) {
    struct Case {
        const char* target;
        DWORD linkInfoFlags;  // 1: local path, 2: share and the path below it
    };
    const Case cases[] = {
        {"\\\\\\?gram Files\\", 1}, {"\\\\\\x\\y\\", 1},        {"\\\\HOST\\", 1},
        {"\\\\HOST\\share\\", 1},  {"\\\\HOST\\share", 2},          {"\\\\HOST\\share\\dir\\", 2},
        {"C:\\\\\\?gram Files\\", 1}, {"C:\\?gram Files\\", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        ShellLinkData link;
        link.targetPath = c.target;
        // Each target is encoded with unicode texts, and its LinkInfo flags are compared at
        // 0x4C+8.
        const std::string bytes = winshim::detail::EncodeShellLink(link, true, 1252);
        EXPECT_EQ(U32(bytes, 0x4C + 8), c.linkInfoFlags);
        ShellLinkData back;
        ASSERT_TRUE(winshim::detail::DecodeShellLink(bytes, 1252, back));
        EXPECT_EQ(back.targetPath, c.target);
    }
}

TEST(ShellLinkFormat, CutOrDamagedFilesAreRefused) {
    ShellLinkData link;
    link.targetPath = "C:\\Apps\\tool.exe";
    link.description = "Tool";
    link.arguments = "/s";
    link.iconLocation = "C:\\Apps\\tool.exe";
    const std::string bytes = winshim::detail::EncodeShellLink(link, true, 1252);
    ShellLinkData back;
    // Every cut before the terminal block loses a part that the flags promise.
    for (size_t n = 0; n + 4 < bytes.size(); ++n)
        EXPECT_FALSE(winshim::detail::DecodeShellLink(bytes.substr(0, n), 1252, back)) << n;
    std::string wrongClass = bytes;
    // Byte 4 is the first of the class id bytes compared in the header test, which there is 0x01.
    wrongClass[4] = 0x02;
    EXPECT_FALSE(winshim::detail::DecodeShellLink(wrongClass, 1252, back));
    std::string hugeLinkInfo = bytes;
    // Setting the top byte of the little-endian value at 0x4C to 0x7F makes it at least
    // 0x7F000000, far beyond the file's length.
    hugeLinkInfo[0x4C + 3] = '\x7F';
    EXPECT_FALSE(winshim::detail::DecodeShellLink(hugeLinkInfo, 1252, back));
    std::string offsetOutside = bytes;
    // This is the third byte of the local base path offset at +16, so the offset grows by at least
    // 0x100000.
    offsetOutside[0x4C + 16 + 2] = '\x10';  // local base path far beyond LinkInfo
    EXPECT_FALSE(winshim::detail::DecodeShellLink(offsetOutside, 1252, back));
    // The undamaged bytes still decode, so each refusal above comes from the damage alone.
    ASSERT_TRUE(winshim::detail::DecodeShellLink(bytes, 1252, back));
    EXPECT_EQ(back.arguments, "/s");
}

class ShellLinkOn95 : public ShellLinkTest {
protected:
    ShellLinkOn95() : ShellLinkTest("95") {}
};

TEST_F(ShellLinkOn95, TextsAreWrittenInTheCodePage) {
    // Because the image is a Windows 95 image, the texts are stored in the code page.
    ASSERT_EQ(Make({"C:\\Apps\\tool.exe", "/s", "", "Tool \xFC", "", 0, SW_SHOWNORMAL}, "C:\\Apps\\d.lnk"), S_OK);
    const std::string bytes = Get("C:\\Apps\\d.lnk");
    EXPECT_EQ(U32(bytes, 20) & winshim::detail::kIsUnicode, 0u);
    // The description is stored as a 16-bit count of 6 followed by its six code page bytes "Tool
    // \xFC", 8 bytes in all.
    EXPECT_NE(bytes.find(std::string("\x06\0Tool \xFC", 8)), std::string::npos);
    LinkFields back;
    ASSERT_EQ(Read("C:\\Apps\\d.lnk", back), S_OK);
    EXPECT_EQ(back.description, "Tool \xFC");
    EXPECT_EQ(back.arguments, "/s");
}

TEST_F(ShellLinkTest, ObjectsNeedCoInitializeOnTheirThread) {
    // This undoes SetUp's CoInitialize; the CoInitialize further down restores the balance for
    // TearDown.
    CoUninitialize();
    // The pointer is set to a non-null value so the test can show that a failed create clears it.
    IShellLinkA* link = reinterpret_cast<IShellLinkA*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(link, nullptr);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Only the in-process server is offered; a local server request reports the class as not
    // registered.
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ShellLinkTest, UnsupportedMethodsSayNotImplemented) {
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    LPITEMIDLIST list = nullptr;
    EXPECT_EQ(link->GetIDList(&list), E_NOTIMPL);
    EXPECT_EQ(link->Resolve(nullptr, 0), E_NOTIMPL);
    IUnknown* other = nullptr;
    // The IID values are arbitrary ones that no interface of the object uses.
    const IID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(link->QueryInterface(unknown, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    link->Release();
}

class ShellOps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateDirectoryA("C:\\Work", nullptr)); }
    // The list strings carry their own trailing NUL, and c_str adds one more, giving the
    // double-NUL end DeleteListed walks to. The aborted flag starts TRUE so the check shows the
    // call cleared it.
    static int Delete(const std::string& list, FILEOP_FLAGS flags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI) {
        SHFILEOPSTRUCTA op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = list.c_str();
        op.fFlags = flags;
        op.fAnyOperationsAborted = TRUE;
        const int rc = SHFileOperationA(&op);
        EXPECT_FALSE(op.fAnyOperationsAborted);
        return rc;
    }
    std::vector<std::string> Journal() const {
        std::vector<std::string> out;
        const std::string text = testsupport::ReadFileBytes(winshim::JournalPath());
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            out.push_back(text.substr(at + 20, end - at - 20));  // without the date
        return out;
    }
    testsupport::MachineImage image_;
};

// A link in the tree, or one named, goes alone: what it leads to stays.
TEST_F(ShellOps, DeletesLinksWithoutWhatTheyLeadTo) {
    ASSERT_TRUE(Put("C:\\WINDOWS\\system32\\keep.dll", "k"));
    ASSERT_TRUE(CreateDirectoryA("C:\\Work\\Tree", nullptr));
    ASSERT_TRUE(Put("C:\\Work\\Tree\\a.txt", "a"));
    const std::string drive = image_.drive('c');
    // Three links are made on the host side: a tree entry pointing to an absolute path, a tree
    // entry with a relative path, and a named link. Each is removed as an entry, so keep.dll
    // survives.
    ASSERT_EQ(symlink((drive + "/WINDOWS/system32").c_str(), (drive + "/Work/Tree/sys").c_str()), 0);
    ASSERT_EQ(symlink("../../WINDOWS", (drive + "/Work/Tree/win").c_str()), 0);
    ASSERT_EQ(symlink((drive + "/WINDOWS").c_str(), (drive + "/Work/named").c_str()), 0);
    // "C:\Work\Tree" plus NUL is 13 bytes and "C:\Work\named" plus NUL is 14, giving 27.
    EXPECT_EQ(Delete(std::string("C:\\Work\\Tree\0C:\\Work\\named\0", 27)), 0);
    EXPECT_FALSE(Exists("C:\\Work\\Tree"));
    EXPECT_FALSE(Exists("C:\\Work\\named"));
    EXPECT_TRUE(Exists("C:\\WINDOWS\\system32\\keep.dll"));
}

TEST_F(ShellOps, DeletesATreeWithReadOnlyFilesAndWildcardEntries) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Work\\Tree", nullptr));
    ASSERT_TRUE(CreateDirectoryA("C:\\Work\\Tree\\Sub", nullptr));
    ASSERT_TRUE(Put("C:\\Work\\Tree\\Sub\\ro.txt", "r"));
    // The file is read-only and hidden; DeleteEntry clears the read-only bit before deleting it.
    ASSERT_TRUE(SetFileAttributesA("C:\\Work\\Tree\\Sub\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Put("C:\\Work\\a.tmp", "a"));
    ASSERT_TRUE(Put("C:\\Work\\b.tmp", "b"));
    ASSERT_TRUE(Put("C:\\Work\\keep.txt", "k"));
    // "*.tmp" expands to a.tmp and b.tmp in C:\Work, and keep.txt does not match.
    EXPECT_EQ(Delete(std::string("C:\\Work\\Tree\0C:\\Work\\*.tmp\0", 28)), 0);
    EXPECT_FALSE(Exists("C:\\Work\\Tree"));
    EXPECT_FALSE(Exists("C:\\Work\\a.tmp"));
    EXPECT_FALSE(Exists("C:\\Work\\b.tmp"));
    EXPECT_TRUE(Exists("C:\\Work\\keep.txt"));
}

TEST_F(ShellOps, FailuresLeaveTheRestAndSayWhy) {
    ASSERT_TRUE(Put("C:\\Work\\held.txt", "h"));
    ASSERT_TRUE(Put("C:\\Work\\after.txt", "a"));
    HANDLE held = CreateFileA("C:\\Work\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // held.txt is open with read sharing only, so its delete fails. The list stops there and
    // after.txt is never reached.
    EXPECT_EQ(Delete(std::string("C:\\Work\\held.txt\0C:\\Work\\after.txt\0", 36)), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    EXPECT_TRUE(Exists("C:\\Work\\held.txt"));
    EXPECT_TRUE(Exists("C:\\Work\\after.txt"));
    // A name without wildcards that does not exist fails when its attributes are read.
    EXPECT_EQ(Delete(std::string("C:\\Work\\missing.txt\0", 21)), ERROR_FILE_NOT_FOUND);
    // A drive is never taken, with or without its backslash.
    EXPECT_EQ(Delete(std::string("C:\\\0", 4)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Delete(std::string("C:\0", 3)), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists("C:\\Work\\after.txt"));
    // Only FO_DELETE is accepted, so a copy is refused before any file is touched.
    SHFILEOPSTRUCTA copy = {};
    copy.wFunc = FO_COPY;
    copy.pFrom = "C:\\Work\\after.txt\0";
    copy.pTo = "C:\\Work\\copy.txt\0";
    EXPECT_EQ(SHFileOperationA(&copy), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SHFileOperationA(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellOps, ShellExecuteJournalsWhatTheImageCannotShow) {
    ASSERT_TRUE(Put("C:\\Work\\readme.txt", "r"));
    struct Case {
        const char* verb;
        const char* file;
        const char* parameters;
        const char* directory;
        INT_PTR result;  // 0: above 32
        const char* journal;
    } cases[] = {
        {"open", "http://example.com/supplies", nullptr, nullptr, 0, "ShellExecute: open http://example.com/supplies"},
        {nullptr, "C:\\Work\\readme.txt", nullptr, nullptr, 0, "ShellExecute: open C:\\Work\\readme.txt"},
        {"print", "readme.txt", "/p", "C:\\Work", 0, "ShellExecute: print C:\\Work\\readme.txt /p"},
        {"open", "C:\\Work\\missing.txt", nullptr, nullptr, SE_ERR_FNF, nullptr},
        {"open", "C:\\Nowhere\\x.txt", nullptr, nullptr, SE_ERR_PNF, nullptr},
        {"open", "x.txt", nullptr, "C:\\Nowhere", SE_ERR_PNF, nullptr},
        {"open", "", nullptr, nullptr, SE_ERR_FNF, nullptr},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const INT_PTR rc = reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, c.verb, c.file, c.parameters, c.directory,
                                                                   SW_SHOWNORMAL));
        if (c.result == 0)
            EXPECT_GT(rc, 32);
        else
            EXPECT_EQ(rc, c.result);
        if (c.journal) expected.push_back(c.journal);
    }
    // SHChangeNotify adds nothing, so the journal must hold exactly the three lines collected
    // above.
    SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, "C:\\Work", nullptr);
    EXPECT_EQ(Journal(), expected);
}

TEST_F(ShellOps, ShellExecuteStartsProgramsOfTheImage) {
    const std::string host = image_.drive('c') + "/Work/prog.exe";
    ASSERT_TRUE(std::filesystem::copy_file(TESTPROG_PATH, host));
    // "prog.exe" is joined to C:\Work and started, because no verb means "open".
    const INT_PTR rc = reinterpret_cast<INT_PTR>(ShellExecuteA(
        nullptr, nullptr, "prog.exe", "write-cmdline C:\\Work\\started.txt", "C:\\Work", SW_SHOWMINIMIZED));
    EXPECT_GT(rc, 32);
    // The program runs on its own; its record is complete once it has four lines.
    std::string record;
    for (int i = 0; i < 500 && std::count(record.begin(), record.end(), '\n') < 4; ++i) {
        Sleep(20);
        record = Get("C:\\Work\\started.txt");
    }
    // The record lists the quoted command line, the working folder, and 2, which is the value of
    // SW_SHOWMINIMIZED passed as the show flag.
    EXPECT_EQ(record, "\"C:\\Work\\prog.exe\" write-cmdline C:\\Work\\started.txt\r\nC:\\Work\r\n2\r\nfulluser\r\n");
    // A started program writes no journal line.
    EXPECT_TRUE(Journal().empty());

    ASSERT_TRUE(Put("C:\\Work\\text.exe", "no program"));
    // The file exists but is not a program, so CreateProcessA's ERROR_BAD_EXE_FORMAT is returned
    // as ERROR_BAD_FORMAT.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "C:\\Work\\text.exe", nullptr, nullptr, SW_SHOW)),
              ERROR_BAD_FORMAT);
    // none.exe fails the existence check before any start is tried.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "C:\\Work\\none.exe", nullptr, nullptr, SW_SHOW)),
              SE_ERR_FNF);
}

// Casts any function pointer to one common type so the table can hold exports of different
// signatures.
template <typename F>
void (*Proc(F* f))() {
    return reinterpret_cast<void (*)()>(f);
}

TEST(ShellExports, ShellAndComCallsComeFromTheirLibraries) {
    testsupport::MachineImage image;
    struct Case {
        const char* module;
        const char* name;
        void (*proc)();
    } cases[] = {
        {"shell32.dll", "SHFileOperationA", Proc(&SHFileOperationA)},
        {"shell32.dll", "SHChangeNotify", Proc(&SHChangeNotify)},
        {"shell32.dll", "ShellExecuteA", Proc(&ShellExecuteA)},
        {"ole32.dll", "CoInitialize", Proc(&CoInitialize)},
        {"ole32.dll", "CoUninitialize", Proc(&CoUninitialize)},
        {"ole32.dll", "CoCreateInstance", Proc(&CoCreateInstance)},
    };
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryA(c.module);
        ASSERT_NE(module, nullptr) << c.module;
        // The address GetProcAddress gives for each name must be the very function the test calls
        // directly.
        EXPECT_EQ(reinterpret_cast<void (*)()>(GetProcAddress(module, c.name)), c.proc) << c.name;
    }
}

}  // namespace
