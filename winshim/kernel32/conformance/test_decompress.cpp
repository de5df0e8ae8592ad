// Compressed distribution files: SetupAPI's compression information and
// decompress-or-copy, and the LZ expansion calls, on SZDD files and cabinets
// that the cases write. Every case works in a folder below the temporary
// folder, removed afterwards.
#include <string>
#include <vector>

#include "conformance.h"
#include "test_cabinet_walk.h"
#include "test_decompress_support.h"
#include "test_files_support.h"

namespace {

using namespace conformance;
using decompress_support::Cabinet;
using decompress_support::SampleText;
using decompress_support::Szdd;
using files_support::File;
using files_support::Open;

// Fixture for the decompression cases. Every case uses the same folder name under the temporary
// folder, so SetUp clears whatever an interrupted run left before creating it, and TearDown clears
// it again and checks that it is gone.
class Decompress : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        // GetTempPathA returns the length copied, or 0 on failure. The path it gives ends in a
        // backslash, so the folder name is appended to it directly.
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        // Short: the LZ calls take paths of at most 127 characters.
        dir_ = std::string(temp) + "WsDecomp";
        // Clear runs first because CreateDirectoryA fails with ERROR_ALREADY_EXISTS while the
        // folder is still there.
        Clear();
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
    }
    void TearDown() override {
        Clear();
        // The folder can only be gone if every file in it could be deleted, so a handle that a
        // case left open shows up here as a failure.
        EXPECT_EQ(GetFileAttributesA(dir_.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Deletes only the plain files one level down, then the folder itself; the cases here write no
    // subfolders. Every result is ignored, since this also runs when the folder does not exist
    // yet.
    void Clear() const {
        for (const std::string& name : files_support::Search(dir_ + "\\*").names)
            if (name != "." && name != "..") DeleteFileA(Path(name).c_str());
        RemoveDirectoryA(dir_.c_str());
    }

    std::string Path(const std::string& rel) const { return dir_ + "\\" + rel; }

    // On failure, ASSERT_TRUE in a void helper ends only the helper, with the relative name
    // streamed into the message.
    void Write(const std::string& rel, const std::string& bytes) const {
        ASSERT_TRUE(files_support::WriteWhole(Path(rel), bytes)) << rel;
    }
    // A missing or unreadable file reads as "<missing>", which the cases compare against to show
    // that a target was never created; an empty file reads as "".
    std::string Read(const std::string& rel) const {
        std::string out;
        return files_support::ReadWhole(Path(rel), out) ? out : "<missing>";
    }

    std::string dir_;
};

// Everything SetupGetFileCompressionInfoExA hands back for one path, together with the last error
// when the call failed.
struct Info {
    BOOL ok;
    DWORD error;
    std::string actual;
    DWORD required, sourceSize, targetSize;
    UINT type;
};

// The last error is preset to kUntouchedError and read only when the call fails, so error is 0
// after a success. The name buffer starts empty, so actual stays "" if the call writes nothing
// into it.
Info CompressionInfo(const std::string& path) {
    Info info{};
    char buf[MAX_PATH] = "";
    SetLastError(kUntouchedError);
    info.ok = SetupGetFileCompressionInfoExA(path.c_str(), buf, sizeof buf, &info.required, &info.sourceSize,
                                             &info.targetSize, &info.type);
    info.error = info.ok ? 0 : GetLastError();
    info.actual = buf;
    return info;
}

// The same 3000-byte text is stored plain, as SZDD and as a cabinet. The target size is 3000 in
// each case, and the source size is the stored file's size, so the plain file gives 3000 for both.
// The name reported is the path asked for, and required counts its terminating NUL: a 40-character
// path gives 41.
TEST_F(Decompress, CompressionInfoOfPlainSzddAndCabinetFiles) {
    const std::string text = SampleText(3000);
    const std::string szdd = Szdd(text, 'l');
    const std::string cab = Cabinet({{"driver.dll", text}});
    Write("plain.txt", text);
    Write("driver.dl_", szdd);
    Write("driver.ca_", cab);
    struct Case {
        const char* name;
        UINT type;
        DWORD sourceSize, targetSize;
    } cases[] = {
        {"plain.txt", FILE_COMPRESSION_NONE, 3000, 3000},
        {"driver.dl_", FILE_COMPRESSION_WINLZA, static_cast<DWORD>(szdd.size()), 3000},
        {"driver.ca_", FILE_COMPRESSION_MSZIP, static_cast<DWORD>(cab.size()), 3000},
    };
    for (const Case& c : cases) {
        Info info = CompressionInfo(Path(c.name));
        ASSERT_TRUE(info.ok) << c.name << " error " << info.error;
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.sourceSize, c.sourceSize) << c.name;
        EXPECT_EQ(info.targetSize, c.targetSize) << c.name;
        EXPECT_EQ(info.actual, Path(c.name)) << c.name;
        EXPECT_EQ(info.required, Path(c.name).size() + 1) << c.name;
    }
}

// Asking for the expanded name finds the compressed file whose last extension character is
// replaced: driver.dll leads to driver.dl_ and other.dat to other.da$.
TEST_F(Decompress, CompressionInfoFindsTheCompressedName) {
    SKIP_ON_WINE("looks for the name as given only");
    Write("driver.dl_", Szdd("abcabcabc", 'l'));
    Write("other.da$", Szdd("abc", 't'));
    struct Case {
        const char* asked;
        const char* actual;
    } cases[] = {{"driver.dll", "driver.dl_"}, {"other.dat", "other.da$"}};
    for (const Case& c : cases) {
        Info info = CompressionInfo(Path(c.asked));
        ASSERT_TRUE(info.ok) << c.asked << " error " << info.error;
        EXPECT_EQ(info.actual, Path(c.actual));
        EXPECT_EQ(info.type, static_cast<UINT>(FILE_COMPRESSION_WINLZA));
    }
    // The non-Ex call allocates the name itself, and the caller frees it with LocalFree.
    PSTR actual = nullptr;
    DWORD source = 0, target = 0;
    UINT type = 99;
    ASSERT_EQ(SetupGetFileCompressionInfoA(Path("driver.dll").c_str(), &actual, &source, &target, &type),
              static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(std::string(actual), Path("driver.dl_"));
    LocalFree(actual);
}

// With no buffer and a size of 0, the call still succeeds and reports the size needed. The target
// is 9, the length of "abcabcabc" once expanded.
TEST_F(Decompress, CompressionInfoWithoutANameBuffer) {
    SKIP_ON_WINE("fails, setting no error, when no name buffer is given");
    Write("driver.dl_", Szdd("abcabcabc", 'l'));
    DWORD required = 0, source = 0, target = 0;
    UINT type = 99;
    ASSERT_TRUE(SetupGetFileCompressionInfoExA(Path("driver.dl_").c_str(), nullptr, 0, &required, &source, &target,
                                               &type));
    EXPECT_EQ(required, Path("driver.dl_").size() + 1);
    EXPECT_EQ(target, 9u);
    EXPECT_EQ(type, static_cast<UINT>(FILE_COMPRESSION_WINLZA));
}

TEST_F(Decompress, CompressionInfoWithASmallBufferOrAMissingFile) {
    Write("driver.dl_", Szdd("abcabcabc", 'l'));
    DWORD required = 0, source = 0, target = 0;
    UINT type = 99;
    // A buffer too small for the name.
    char small[4];
    // A 4-byte buffer fails with ERROR_INSUFFICIENT_BUFFER, yet the call still fills in required.
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SetupGetFileCompressionInfoExA(Path("driver.dl_").c_str(), small, sizeof small, &required, &source,
                                                &target, &type));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, Path("driver.dl_").size() + 1);

    Info missing = CompressionInfo(Path("nothing.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// This form returns a Win32 error code instead of a BOOL. The target of 17 is the length of "hello
// hello hello".
TEST_F(Decompress, CompressionInfoGivesTheActualNameInALocalBuffer) {
    Write("driver.dl_", Szdd("hello hello hello", 'l'));
    PSTR actual = nullptr;
    DWORD source = 0, target = 0;
    UINT type = 99;
    ASSERT_EQ(SetupGetFileCompressionInfoA(Path("driver.dl_").c_str(), &actual, &source, &target, &type),
              static_cast<DWORD>(NO_ERROR));
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(std::string(actual), Path("driver.dl_"));
    EXPECT_EQ(target, 17u);
    EXPECT_EQ(type, static_cast<UINT>(FILE_COMPRESSION_WINLZA));
    // LocalFree returns NULL when it has freed the block.
    EXPECT_EQ(LocalFree(actual), nullptr);

    // Reset so that the check below shows a failing call leaves the pointer null.
    actual = nullptr;
    EXPECT_EQ(SetupGetFileCompressionInfoA(Path("nothing.txt").c_str(), &actual, &source, &target, &type),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(actual, nullptr);
}

// Each kind expands to the same 70000 bytes, in a target named out_ plus the source name; the
// cabinet's second member is written nowhere. Comparing with == inside EXPECT_TRUE keeps the long
// texts out of any failure message.
TEST_F(Decompress, DecompressOrCopyExpandsEachKind) {
    const std::string text = SampleText(70000);  // more than one cabinet block
    Write("plain.txt", text);
    Write("driver.dl_", Szdd(text, 'l'));
    Write("driver.ca_", Cabinet({{"driver.dll", text}, {"second.txt", "tail"}}));
    const char* sources[] = {"plain.txt", "driver.dl_", "driver.ca_"};
    for (const char* source : sources) {
        std::string target = std::string("out_") + source;
        ASSERT_EQ(SetupDecompressOrCopyFileA(Path(source).c_str(), Path(target).c_str(), nullptr),
                  static_cast<DWORD>(NO_ERROR))
            << source;
        EXPECT_TRUE(Read(target) == text) << source;
    }
    // The type given is used as it is: a cabinet taken as uncompressed is copied.
    UINT none = FILE_COMPRESSION_NONE;
    // Passing a type pointer skips the detection and forces that handling.
    ASSERT_EQ(SetupDecompressOrCopyFileA(Path("driver.ca_").c_str(), Path("copy.cab").c_str(), &none),
              static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Read("copy.cab"), Read("driver.ca_"));
    // An existing target is replaced.
    Write("old.dll", "old contents");
    ASSERT_EQ(SetupDecompressOrCopyFileA(Path("driver.dl_").c_str(), Path("old.dll").c_str(), nullptr),
              static_cast<DWORD>(NO_ERROR));
    EXPECT_TRUE(Read("old.dll") == text);
}

// The target name picks no member: even a target called second.txt receives the cabinet's first
// file.
TEST_F(Decompress, DecompressOrCopyOfACabinetGivesItsFirstFile) {
    Write("two.cab", Cabinet({{"first.txt", "first file"}, {"second.txt", "second file"}}));
    for (const char* target : {"out.txt", "second.txt"}) {
        ASSERT_EQ(SetupDecompressOrCopyFileA(Path("two.cab").c_str(), Path(target).c_str(), nullptr),
                  static_cast<DWORD>(NO_ERROR));
        EXPECT_EQ(Read(target), "first file") << target;
    }
}

// The expectations fix the handler's records. seen lists every member as "name size" in cabinet
// order, extracted lists the path written for each chosen member followed by " 0", and cabinet
// holds the path that was passed in. b.gpd is reported but never written.
TEST_F(Decompress, IteratingACabinetExtractsWhatTheHandlerChooses) {
    Write("set.cab", Cabinet({{"a.dll", "first"}, {"b.gpd", SampleText(3000)}, {"c.hlp", "third"}}));
    cabinet_walk::Walk walk;
    walk.folder = dir_;
    walk.extract = {"a.dll", "c.hlp"};
    ASSERT_TRUE(SetupIterateCabinetA(Path("set.cab").c_str(), 0, cabinet_walk::OnCabinetFile, &walk));
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"a.dll 5", "b.gpd 3000", "c.hlp 5"}));
    EXPECT_EQ(walk.extracted, (std::vector<std::string>{Path("a.dll") + " 0", Path("c.hlp") + " 0"}));
    EXPECT_EQ(walk.cabinet, Path("set.cab"));
    EXPECT_EQ(Read("a.dll"), "first");
    EXPECT_EQ(Read("c.hlp"), "third");
    EXPECT_EQ(Read("b.gpd"), "<missing>");
    // A missing cabinet makes the call return FALSE.
    EXPECT_FALSE(SetupIterateCabinetA(Path("missing.cab").c_str(), 0, cabinet_walk::OnCabinetFile, &walk));
}

TEST_F(Decompress, DecompressOrCopyOfAMissingSource) {
    EXPECT_EQ(SetupDecompressOrCopyFileA(Path("nothing.dll").c_str(), Path("out.dll").c_str(), nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A failed call leaves no output file behind.
    EXPECT_EQ(Read("out.dll"), "<missing>");
}

// The target is opened with share mode 0, so any write to it conflicts. The block closes the
// handle before the target is read back unchanged.
TEST_F(Decompress, DecompressOrCopyIntoAFileHeldOpen) {
    SKIP_ON_WINE("writes into a target that is held open without sharing");
    Write("driver.dl_", Szdd("abc", 'l'));
    Write("held.dll", "in use");
    {
        File held(Open(Path("held.dll"), GENERIC_READ, 0, OPEN_EXISTING));
        ASSERT_TRUE(held.ok());
        EXPECT_EQ(SetupDecompressOrCopyFileA(Path("driver.dl_").c_str(), Path("held.dll").c_str(), nullptr),
                  static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(Read("held.dll"), "in use");
}

// The character stored in the SZDD header replaces the trailing underscore, but it takes the case
// of the name rather than the stored case: 'L' gives lower.dll and 'l' gives UPPER.DLL. A file
// that is not SZDD keeps its name. GetExpandedNameA returns 1 in each case.
TEST_F(Decompress, ExpandedNames) {
    Write("lower.dl_", Szdd("x", 'L'));
    Write("UPPER.DL_", Szdd("x", 'l'));
    Write("nochar.dl_", Szdd("x", '\0'));
    Write("plain.tx_", "not compressed");
    struct Case {
        const char* name;
        const char* expanded;
    } cases[] = {
        {"lower.dl_", "lower.dll"},
        {"UPPER.DL_", "UPPER.DLL"},
        {"nochar.dl_", "nochar.dl"},  // the stored character is nothing
        {"plain.tx_", "plain.tx_"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH] = "";
        std::string in = Path(c.name);
        // The call takes a non-const string, hence &in[0].
        EXPECT_EQ(GetExpandedNameA(&in[0], out), 1) << c.name;
        EXPECT_EQ(std::string(out), Path(c.expanded)) << c.name;
    }
}

// Both sources go through one pair of LZ handles into out.bin, which OF_CREATE recreates on each
// pass. LZCopy returns the 5000 bytes written, whether it expanded or only copied.
TEST_F(Decompress, LzCopyExpandsAnSzddFileAndCopiesAPlainOne) {
    const std::string text = SampleText(5000);
    Write("driver.dl_", Szdd(text, 'l'));
    Write("plain.txt", text);
    for (const char* source : {"driver.dl_", "plain.txt"}) {
        OFSTRUCT inOf{}, outOf{};
        std::string in = Path(source), out = Path("out.bin");
        INT from = LZOpenFileA(&in[0], &inOf, OF_READ);
        ASSERT_GE(from, 0) << source;
        EXPECT_EQ(std::string(inOf.szPathName), in);
        INT to = LZOpenFileA(&out[0], &outOf, OF_CREATE);
        ASSERT_GE(to, 0) << source;
        EXPECT_EQ(LZCopy(from, to), static_cast<LONG>(text.size())) << source;
        // Both handles are closed before the output is read back.
        LZClose(from);
        LZClose(to);
        EXPECT_TRUE(Read("out.bin") == text) << source;
    }
}

// LZOpenFileA on the expanded name opens driver.dl_ and records that path in the OFSTRUCT. For a
// name with neither form, it returns a negative value and puts ERROR_FILE_NOT_FOUND in nErrCode.
TEST_F(Decompress, LzOpenOfAMissingFileTriesTheCompressedNameAndFails) {
    Write("driver.dl_", Szdd("abcabc", 'l'));
    OFSTRUCT of{};
    std::string wanted = Path("driver.dll");
    INT h = LZOpenFileA(&wanted[0], &of, OF_READ);
    ASSERT_GE(h, 0) << of.nErrCode;
    EXPECT_EQ(std::string(of.szPathName), Path("driver.dl_"));
    LZClose(h);

    std::string missing = Path("nothing.txt");
    OFSTRUCT none{};
    EXPECT_LT(LZOpenFileA(&missing[0], &none, OF_READ), 0);
    EXPECT_EQ(none.nErrCode, ERROR_FILE_NOT_FOUND);
}

}  // namespace
