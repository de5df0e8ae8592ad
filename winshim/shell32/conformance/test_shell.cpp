// The shell's link object through COM (made, saved, loaded back) and the
// shell's delete operation. Every case works in a folder of its own below the
// temporary folder.
#include <algorithm>
#include <cctype>
#include <string>

#include "conformance.h"
#include "test_files_support.h"

namespace {

using conformance::WString;

WString Wide(const std::string& text) {
    // With length -1 the count includes the terminating zero. For "ab", n is 3; the buffer holds 3
    // units and is cut back to 2.
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    // The buffer holds at least one unit, so the resize below cannot underflow when conversion
    // fails and n is 0. The result is then empty.
    WString out(static_cast<size_t>(n > 0 ? n : 1), 0);
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    return out;
}

// This is true for folders as well as files.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Each char is cast to unsigned char because toupper is undefined for negative
               // values other than EOF. The link object may give paths back in another case.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Deletes through the shell as the link removal does: silently, without
// confirmation or error window.
int ShellDelete(const std::string& list) {
    // Zeroing leaves the window, target list and other fields empty, which a delete ignores.
    SHFILEOPSTRUCTA op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();  // the caller's list ends with one zero, c_str() adds the second
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    // The tests rely on 0 for success and nonzero for failure.
    return SHFileOperationA(&op);
}

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        // The temporary path ends with a backslash, so the folder name is appended directly.
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(temp) + "WinshimShell." + info->name();
        std::string list = dir_ + std::string(1, '\0');
        // The result is ignored because normally nothing is there to delete.
        ShellDelete(list);  // left over from an interrupted run
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
        // COM is initialised once per test and balanced by CoUninitialize in TearDown.
        // CoInitializeCountsPerThread depends on this.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override {
        CoUninitialize();
        std::string list = dir_ + std::string(1, '\0');
        ShellDelete(list);
        // This checks that the whole per-test tree, including whatever the test wrote, was
        // removed.
        EXPECT_FALSE(Exists(dir_));
    }

    std::string Path(const std::string& rel) const { return dir_ + "\\" + rel; }
    void Write(const std::string& rel, const std::string& bytes) const {
        ASSERT_TRUE(files_support::WriteWhole(Path(rel), bytes)) << rel;
    }

    // EXPECT rather than ASSERT lets this return null on failure. Each caller then stops with
    // ASSERT_NE.
    IShellLinkA* NewLink() {
        IShellLinkA* link = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        return link;
    }

    // Saves the link into the file and releases it.
    void SaveAndRelease(IShellLinkA* link, const std::string& rel) {
        IPersistFile* file = nullptr;
        // Saving with TRUE makes the file the object's current file. The caller's link reference
        // is released here, so the caller must not use it afterwards.
        ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        EXPECT_EQ(file->Save(Wide(Path(rel)).c_str(), TRUE), S_OK);
        file->Release();
        link->Release();
    }
    // A new link object loaded from the file, for the caller to release.
    IShellLinkA* Loaded(const std::string& rel) {
        IShellLinkA* link = NewLink();
        IPersistFile* file = nullptr;
        // On failure the link, which may be null, is still returned, so the caller's ASSERT_NE or
        // Release handles it.
        if (!link || link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) != S_OK) {
            ADD_FAILURE() << "no link object";
            return link;
        }
        EXPECT_EQ(file->Load(Wide(Path(rel)).c_str(), STGM_READ), S_OK);
        file->Release();
        return link;
    }

    std::string dir_;
};

TEST_F(Shell, LinkSavedAndLoadedInANewObjectGivesBackWhatWasSet) {
    Write("app.exe", "MZ program");
    Write("app.ico", "icon");
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetPath(Path("app.exe").c_str()), S_OK);
    // The quoted part must come back byte for byte, with no splitting or unquoting.
    EXPECT_EQ(link->SetArguments("/quiet /log \"x y\""), S_OK);
    EXPECT_EQ(link->SetWorkingDirectory(dir_.c_str()), S_OK);
    EXPECT_EQ(link->SetDescription("Printer tools"), S_OK);
    EXPECT_EQ(link->SetIconLocation(Path("app.ico").c_str(), 3), S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    const WString linkPath = Wide(Path("Tools.lnk"));
    EXPECT_EQ(file->Save(linkPath.c_str(), TRUE), S_OK);
    file->Release();
    link->Release();

    // The file is a shell link: its header size and the link object's class.
    std::string bytes;
    ASSERT_TRUE(files_support::ReadWhole(Path("Tools.lnk"), bytes));
    // The file must be long enough for the header whose first twenty bytes are compared below.
    ASSERT_GE(bytes.size(), 0x4Cu);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4));
    EXPECT_EQ(bytes.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));

    IShellLinkA* again = NewLink();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file->Load(linkPath.c_str(), STGM_READ), S_OK);
    char text[MAX_PATH];
    WIN32_FIND_DATAA data;
    // SLGP_RAWPATH asks for the stored path unexpanded. data receives the target's find data,
    // whose cFileName is the bare name.
    EXPECT_EQ(again->GetPath(text, MAX_PATH, &data, SLGP_RAWPATH), S_OK);
    EXPECT_TRUE(SameNoCase(text, Path("app.exe"))) << text;
    EXPECT_TRUE(SameNoCase(data.cFileName, "app.exe")) << data.cFileName;
    EXPECT_EQ(again->GetArguments(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "/quiet /log \"x y\"");
    EXPECT_EQ(again->GetWorkingDirectory(text, MAX_PATH), S_OK);
    EXPECT_TRUE(SameNoCase(text, dir_)) << text;
    EXPECT_EQ(again->GetDescription(text, MAX_PATH), S_OK);
    EXPECT_STREQ(text, "Printer tools");
    int icon = -1;
    EXPECT_EQ(again->GetIconLocation(text, MAX_PATH, &icon), S_OK);
    EXPECT_TRUE(SameNoCase(text, Path("app.ico"))) << text;
    EXPECT_EQ(icon, 3);
    // A freshly loaded object has no unsaved changes.
    EXPECT_EQ(file->IsDirty(), S_FALSE);
    file->Release();
    again->Release();
}

// Targets that do not exist, some only shaped like shares: GetPath gives the
// full path, and a link saved and loaded again gives it back unchanged.
TEST_F(Shell, OddTargetPathsComeBackWhole) {
    const char* targets[] = {"C:\\\\\\?gram Files\\", "\\\\\\?gram Files\\", "\\\\srv\\share\\",
                             "\\\\srv\\share",        "\\\\srv\\share\\dir\\"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        char full[MAX_PATH];
        // The expected text is GetFullPathNameA's form of each target, so the link must normalise
        // paths the same way.
        ASSERT_GT(GetFullPathNameA(target, MAX_PATH, full, nullptr), 0u);
        IShellLinkA* link = NewLink();
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(SUCCEEDED(link->SetPath(target)));
        char text[MAX_PATH] = "";
        EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
        EXPECT_STREQ(text, full);
        // Odd.lnk is overwritten on each pass. Each pass loads what it just saved.
        SaveAndRelease(link, "Odd.lnk");
        IShellLinkA* again = Loaded("Odd.lnk");
        ASSERT_NE(again, nullptr);
        // The buffer is cleared so that a GetPath that writes nothing cannot pass on the previous
        // pass's text.
        text[0] = '\0';
        EXPECT_EQ(again->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
        EXPECT_STREQ(text, full);
        again->Release();
    }
}

TEST_F(Shell, ShowCommandIsKeptInTheFile) {
    SKIP_ON_WINE("the link object of Wine 8.0 neither writes nor reads the show command of the header");
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetShowCmd(SW_SHOWMAXIMIZED), S_OK);
    SaveAndRelease(link, "Max.lnk");
    IShellLinkA* again = Loaded("Max.lnk");
    ASSERT_NE(again, nullptr);
    int show = 0;
    EXPECT_EQ(again->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, SW_SHOWMAXIMIZED);
    again->Release();
}

TEST_F(Shell, GettersCutTextsToTheBuffer) {
    SKIP_ON_WINE("the link object of Wine 8.0 writes past the given count instead of cutting the text");
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->SetDescription("abcdef"), S_OK);
    // A 4-byte buffer holds 3 characters plus the terminator, so "abcdef" must come back as "abc".
    char text[4] = "xyz";
    EXPECT_EQ(link->GetDescription(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "abc");
    link->Release();
}

TEST_F(Shell, ANewLinkHasNoPathAndShowsNormally) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    // The buffer is preset so the test shows that GetPath clears it even while returning S_FALSE.
    char text[MAX_PATH] = "x";
    EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, 0), S_FALSE);
    EXPECT_STREQ(text, "");
    int show = 0;
    EXPECT_EQ(link->GetShowCmd(&show), S_OK);
    EXPECT_EQ(show, SW_SHOWNORMAL);
    IPersistFile* persist = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    CLSID clsid;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ShellLink));
    persist->Release();
    link->Release();
}

TEST_F(Shell, LoadFailsForAMissingFileAndForOtherFiles) {
    IShellLinkA* link = NewLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    // A missing file must give this exact HRESULT. A file that is not a link need only fail
    // somehow.
    EXPECT_EQ(file->Load(Wide(Path("missing.lnk")).c_str(), STGM_READ), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    Write("notes.lnk", "not a link at all, only text");
    EXPECT_TRUE(FAILED(file->Load(Wide(Path("notes.lnk")).c_str(), STGM_READ)));
    file->Release();
    link->Release();
}

TEST_F(Shell, CoInitializeCountsPerThread) {
    // SetUp initialised once already.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    // The S_FALSE call still counts, so it needs its own CoUninitialize to leave the count SetUp
    // expects.
    CoUninitialize();
}

TEST_F(Shell, UnknownClassIsNotRegistered) {
    const CLSID unknown = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The out pointer is preset to non-null so the test shows that a failed creation clears it.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(Shell, DeleteTakesFilesAndWholeFolderTrees) {
    Write("single.txt", "x");
    ASSERT_TRUE(CreateDirectoryA(Path("tree").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(Path("tree\\deeper").c_str(), nullptr));
    Write("tree\\a.lnk", "a");
    Write("tree\\deeper\\b.txt", "b");
    // The read-only file deep in the tree must not stop the whole tree from going.
    ASSERT_TRUE(SetFileAttributesA(Path("tree\\deeper\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    Write("kept.txt", "k");

    // The names are separated by one zero. The zero added below and the one c_str supplies end the
    // list. kept.txt shows that only the named items are removed.
    const std::string list = Path("single.txt") + std::string(1, '\0') + Path("tree");
    EXPECT_EQ(ShellDelete(list + std::string(1, '\0')), 0);
    EXPECT_FALSE(Exists(Path("single.txt")));
    EXPECT_FALSE(Exists(Path("tree")));
    EXPECT_TRUE(Exists(Path("kept.txt")));
}

TEST_F(Shell, DeleteOfAFolderNamedWithATrailingBackslash) {
    ASSERT_TRUE(CreateDirectoryA(Path("links").c_str(), nullptr));
    Write("links\\x.lnk", "x");
    // The trailing backslash still names the folder, and its contents go with it.
    EXPECT_EQ(ShellDelete(Path("links\\") + std::string(1, '\0')), 0);
    EXPECT_FALSE(Exists(Path("links")));
}

TEST_F(Shell, DeleteOfSomethingMissingFails) {
    // Any nonzero result counts as failure. No particular code is required.
    EXPECT_NE(ShellDelete(Path("missing.lnk") + std::string(1, '\0')), 0);
}

}  // namespace
