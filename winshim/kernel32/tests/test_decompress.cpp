// Compressed distribution files beyond the conformance cases: MSZIP
// cabinets, damaged and hostile files, paths the LZ calls cannot take, files
// in use, and the modules that export the calls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "test_cabinet_walk.h"
#include "test_decompress_support.h"
#include "win32.h"

namespace {

using decompress_support::Cabinet;
using decompress_support::CabFile;
using decompress_support::SampleText;
using decompress_support::Szdd;
using winshim_tests::FilesImage;

// An MSZIP block: "CK" and the block as a raw deflate stream of its own.
std::string MsZip(const std::string& block) {
    // Zero-initialised so zalloc, zfree and opaque are null, which makes zlib use its default
    // allocator.
    z_stream z{};
    // Window bits of -15 make zlib write a raw deflate stream, with no zlib header or checksum,
    // which is what follows the "CK" mark; level 9 and memory level 8 only set the compression
    // effort.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the most bytes deflate can produce for this input with these settings, so
    // a single Z_FINISH call always has room; the two extra bytes hold the mark.
    std::string out(deflateBound(&z, block.size()) + 2, '\0');
    out[0] = 'C', out[1] = 'K';
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    z.avail_in = static_cast<uInt>(block.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[2]);
    z.avail_out = static_cast<uInt>(out.size() - 2);
    // With enough output space, one Z_FINISH completes the stream; any other result means the
    // block was not fully written.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Keeps the mark plus what deflate wrote: a block that compresses to 900 bytes leaves a
    // 902-byte string.
    out.resize(2 + z.total_out);
    // Frees zlib's internal state; without it each call would leak that state.
    deflateEnd(&z);
    return out;
}

// Test fixture for decompression; the tests pair an image path such as MakeFile("src/x") with the
// Windows path "C:\\src\\x" for the same file.
class DecompressFiles : public FilesImage {
protected:
    // With no type, the tests expect the call to work out the format from the source itself, since
    // SZDD, cabinet and plain sources all expand this way; a given type is passed through to the
    // call.
    static DWORD Expand(const char* source, const char* target, UINT* type = nullptr) {
        return SetupDecompressOrCopyFileA(source, target, type);
    }
};

// The sizes cover an empty file, a single byte, and sizes past 32768 bytes, which is the most one
// MSZIP block may hold in the cabinet format.
TEST_F(DecompressFiles, MsZipCabinetsExpandByteForByte) {
    for (size_t size : {size_t(0), size_t(1), size_t(40000), size_t(100000)}) {
        std::string text = SampleText(size);
        std::string cab = Cabinet({{"driver.dll", text}, {"other.txt", "other"}}, 1, MsZip);
        // Shows the data really went through MsZip: compressed sample text must stay under half
        // its size plus 200 bytes of headers, e.g. 50200 bytes for 100000, and 200 for the empty
        // file.
        ASSERT_LT(cab.size(), text.size() / 2 + 200) << size;
        MakeFile("src/driver.ca_", cab);

        // Type starts at 99, so a call that leaves it untouched fails the check below.
        DWORD required = 0, source = 0, target = 0;
        UINT type = 99;
        // A null buffer of length 0 for the actual name: only the sizes and the type are asked
        // for.
        ASSERT_TRUE(SetupGetFileCompressionInfoExA("C:\\src\\driver.ca_", nullptr, 0, &required, &source, &target,
                                                   &type));
        EXPECT_EQ(type, static_cast<UINT>(FILE_COMPRESSION_MSZIP));
        // Target is the expanded size; source is the size of the cabinet file on disk.
        EXPECT_EQ(target, size);
        EXPECT_EQ(source, cab.size());

        // The target must receive driver.dll's contents, not those of the second entry, other.txt.
        ASSERT_EQ(Expand("C:\\src\\driver.ca_", "C:\\src\\driver.dll"), static_cast<DWORD>(NO_ERROR)) << size;
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing up to 100000 bytes on a
        // mismatch.
        EXPECT_TRUE(Read("src/driver.dll") == text) << size;
        // NTCAB is a cabinet too.
        UINT ntcab = FILE_COMPRESSION_NTCAB;
        // A second target name, so the output written by the first expansion cannot make this
        // check pass.
        ASSERT_EQ(Expand("C:\\src\\driver.ca_", "C:\\src\\nt.dll", &ntcab), static_cast<DWORD>(NO_ERROR));
        EXPECT_TRUE(Read("src/nt.dll") == text) << size;
    }
}

// Every damaged source must fail with ERROR_INVALID_DATA, and the call must not leave a partly
// written or empty target behind.
TEST_F(DecompressFiles, DamagedFilesFailWithoutLeavingATarget) {
    std::string text = SampleText(20000);
    std::string szdd = Szdd(text, 'l');
    std::string stored = Cabinet({{"a.dll", text}});
    std::string zipped = Cabinet({{"a.dll", text}}, 1, MsZip);
    std::string badBlock = zipped;
    badBlock[badBlock.size() - 40] ^= 0x55;  // inside the deflate stream
    std::string badMagic = zipped;
    // find gives the first "CK" in the file, which the test takes to be the block mark.
    badMagic.replace(zipped.find("CK"), 2, "XX");
    struct Case {
        const char* what;
        std::string bytes;
        DWORD error;
    } cases[] = {
        {"szdd cut in the data", szdd.substr(0, szdd.size() / 2), ERROR_INVALID_DATA},
        {"szdd header only", szdd.substr(0, 14), ERROR_INVALID_DATA},
        {"cabinet cut in the header", stored.substr(0, 20), ERROR_INVALID_DATA},
        {"cabinet cut in the file records", stored.substr(0, 50), ERROR_INVALID_DATA},
        {"stored cabinet cut in the data", stored.substr(0, stored.size() - 100), ERROR_INVALID_DATA},
        {"mszip cabinet cut in the data", zipped.substr(0, zipped.size() - 30), ERROR_INVALID_DATA},
        {"mszip block without its mark", badMagic, ERROR_INVALID_DATA},
        {"mszip block damaged", badBlock, ERROR_INVALID_DATA},
    };
    // Every case reuses the same source and target names.
    for (const Case& c : cases) {
        MakeFile("in/file.bi_", c.bytes);
        EXPECT_EQ(Expand("C:\\in\\file.bi_", "C:\\in\\out.bin"), c.error) << c.what;
        EXPECT_FALSE(Exists("in/out.bin")) << c.what;
    }
}

// Each name tries to leave the extraction folder: parent steps, a rooted path, a Unix absolute
// path, drive-relative and drive-absolute paths, a bare "..", and forward slashes.
TEST_F(DecompressFiles, CabinetNamesThatLeaveTheFolderAreRefused) {
    const char* names[] = {"..\\evil.dll", "sub\\..\\..\\evil.dll", "\\Windows\\evil.dll", "/etc/evil",
                           "C:evil.dll", "C:\\Windows\\evil.dll", "..", "a/../../b"};
    for (const char* name : names) {
        MakeFile("in/hostile.cab", Cabinet({{name, "payload"}}));
        EXPECT_EQ(Expand("C:\\in\\hostile.cab", "C:\\in\\out.dll"), static_cast<DWORD>(ERROR_INVALID_NAME)) << name;
        EXPECT_FALSE(Exists("in/out.dll")) << name;
        // From in\\, "..\\evil.dll" would land at C:\\evil.dll, so that file must not appear
        // either.
        EXPECT_FALSE(Exists("evil.dll")) << name;
    }
    // Sub-folders and dots inside names are fine.
    MakeFile("in/fine.cab", Cabinet({{"sub\\a..b.dll", "payload"}}));
    // Here ".." appears only inside a name, so it must not trip the check; the cabinet's only file
    // expands to the given target.
    EXPECT_EQ(Expand("C:\\in\\fine.cab", "C:\\in\\out.dll"), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Read("in/out.dll"), "payload");
}

// Opening the target fails as the file calls do, the same for SZDD, cabinet and plain sources: a
// missing folder or unknown drive gives ERROR_PATH_NOT_FOUND, and a folder as the target gives
// ERROR_ACCESS_DENIED.
TEST_F(DecompressFiles, TargetErrorsAreThoseOfTheFileCalls) {
    MakeFile("in/driver.dl_", Szdd("abcabcabc", 'l'));
    MakeFile("in/driver.cab", Cabinet({{"driver.dll", "abc"}}));
    MakeFile("in/plain.txt", "abc");
    MakeDir("in/folder");
    for (const char* source : {"C:\\in\\driver.dl_", "C:\\in\\driver.cab", "C:\\in\\plain.txt"}) {
        EXPECT_EQ(Expand(source, "C:\\in\\missing\\out.dll"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << source;
        EXPECT_EQ(Expand(source, "C:\\in\\folder"), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << source;
        EXPECT_EQ(Expand(source, "Q:\\out.dll"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << source;
    }
    // The setupapi compression types run from 0 to 3 (NONE, WINLZA, MSZIP, NTCAB); 7 lies outside
    // them and must be rejected.
    UINT bad = 7;
    EXPECT_EQ(Expand("C:\\in\\plain.txt", "C:\\in\\out.dll", &bad), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Expand(nullptr, "C:\\in\\out.dll"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The target-size pointer is left null, which must fail with ERROR_INVALID_PARAMETER even for
    // a plain file.
    PSTR actual = nullptr;
    DWORD size = 0;
    UINT type = 0;
    EXPECT_EQ(SetupGetFileCompressionInfoA("C:\\in\\plain.txt", &actual, &size, nullptr, &type),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

using cabinet_walk::OnCabinetFile;
using CabinetWalk = cabinet_walk::Walk;

// The expected vectors set out the contract: seen holds each offered name with its size, and
// extracted holds each target path with the status reported for it. A stop by the handler ends the
// walk at once, and nothing after it is offered.
TEST_F(DecompressFiles, IteratingACabinetOffersEachFileAndExtractsThoseChosen) {
    const std::string big = SampleText(40000);
    MakeFile("in/set.cab", Cabinet({{"a.dll", "first"}, {"b.gpd", big}, {"c.hlp", "third"}}, 1, MsZip));
    MakeDir("out");
    struct Case {
        const char* what;
        std::vector<std::string> extract;
        std::string abort;
        UINT failAfterExtraction;
        BOOL result;
        DWORD error;
        std::vector<std::string> seen, extracted;
    } cases[] = {
        {"two chosen", {"a.dll", "b.gpd"}, "", NO_ERROR, TRUE, NO_ERROR,
         {"a.dll 5", "b.gpd 40000", "c.hlp 5"}, {"C:\\out\\a.dll 0", "C:\\out\\b.gpd 0"}},
        {"none chosen", {}, "", NO_ERROR, TRUE, NO_ERROR, {"a.dll 5", "b.gpd 40000", "c.hlp 5"}, {}},
        {"aborted at the second", {"a.dll", "c.hlp"}, "b.gpd", NO_ERROR, FALSE, 1234, {"a.dll 5", "b.gpd 40000"},
         {"C:\\out\\a.dll 0"}},
        {"the handler fails after an extraction", {"a.dll", "c.hlp"}, "", ERROR_CANCELLED, FALSE, ERROR_CANCELLED,
         {"a.dll 5"}, {"C:\\out\\a.dll 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's outputs so the Exists checks below see only this case's
        // extractions; deleting an absent file simply fails.
        for (const char* name : {"out/a.dll", "out/b.gpd", "out/c.hlp"}) DeleteFileA((std::string("C:\\") + name).c_str());
        CabinetWalk walk;
        walk.folder = "C:\\out";
        walk.extract = c.extract;
        walk.abort = c.abort;
        walk.failAfterExtraction = c.failAfterExtraction;
        // 0xDEAD in the last error shows the call sets it on success as well: a successful walk
        // must leave NO_ERROR.
        SetLastError(0xDEAD);
        EXPECT_EQ(SetupIterateCabinetA("C:\\in\\set.cab", 0, OnCabinetFile, &walk), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(walk.seen, c.seen);
        EXPECT_EQ(walk.extracted, c.extracted);
        EXPECT_EQ(walk.cabinet, "C:\\in\\set.cab");
        // A chosen file exists only if it appears in extracted; in the last two cases c.hlp is
        // chosen but never reached, so it must be absent.
        for (const std::string& name : c.extract) {
            const bool done = std::find(c.extracted.begin(), c.extracted.end(), "C:\\out\\" + name + " 0") !=
                              c.extracted.end();
            EXPECT_EQ(Exists("out/" + name), done) << name;
        }
    }
    // a.dll remains from the last case, which extracted it before the handler failed.
    EXPECT_TRUE(Read("out/a.dll") == "first");
    // The later cases deleted the first case's b.gpd, so a fresh walk extracts it again to check
    // that the 40000-byte MSZIP file comes out intact.
    CabinetWalk walk;
    walk.folder = "C:\\out";
    walk.extract = {"b.gpd"};
    ASSERT_TRUE(SetupIterateCabinetA("C:\\in\\set.cab", 0, OnCabinetFile, &walk));
    EXPECT_TRUE(Read("out/b.gpd") == big);
}

// All failures must come before the handler is called; a missing name, a missing handler or a
// non-zero reserved value each give ERROR_INVALID_PARAMETER.
TEST_F(DecompressFiles, IteratingWhatIsNoCabinetFails) {
    MakeFile("in/plain.txt", "not a cabinet");
    MakeFile("in/cut.cab", Cabinet({{"a.dll", "first"}}).substr(0, 20));
    MakeFile("in/fine.cab", Cabinet({{"a.dll", "first"}}));
    CabinetWalk walk;
    struct Case {
        const char* what;
        PCSTR cabinet;
        DWORD reserved;
        PSP_FILE_CALLBACK_A handler;
        DWORD error;
    } cases[] = {
        {"missing", "C:\\in\\missing.cab", 0, OnCabinetFile, ERROR_FILE_NOT_FOUND},
        {"not a cabinet", "C:\\in\\plain.txt", 0, OnCabinetFile, ERROR_INVALID_DATA},
        {"cut short", "C:\\in\\cut.cab", 0, OnCabinetFile, ERROR_INVALID_DATA},
        {"no name", nullptr, 0, OnCabinetFile, ERROR_INVALID_PARAMETER},
        {"no handler", "C:\\in\\fine.cab", 0, nullptr, ERROR_INVALID_PARAMETER},
        {"reserved set", "C:\\in\\fine.cab", 1, OnCabinetFile, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SetupIterateCabinetA(c.cabinet, c.reserved, c.handler, &walk));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // One Walk serves all cases, so an empty seen shows that no failing call offered a single
    // file, not even the reserved-set case, whose cabinet is valid.
    EXPECT_TRUE(walk.seen.empty());
}

TEST_F(DecompressFiles, LzCallsOnDamagedFilesAndBadHandles) {
    std::string szdd = Szdd(SampleText(5000), 'l');
    MakeFile("in/cut.dl_", szdd.substr(0, szdd.size() / 3));
    MakeFile("in/odd.dl_", std::string(szdd).replace(8, 1, "B"));  // unknown method
    OFSTRUCT in{}, out{};
    char cut[] = "C:\\in\\cut.dl_", odd[] = "C:\\in\\odd.dl_", target[] = "C:\\in\\out.bin";
    INT from = LZOpenFileA(cut, &in, OF_READ);
    INT to = LZOpenFileA(target, &out, OF_CREATE);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    // A third of the file still holds the whole header, so the open succeeds and the cut only
    // shows while copying.
    EXPECT_EQ(LZCopy(from, to), LZERROR_READ);
    // Adding 1000 gives handles that no open file has; each side has its own error code.
    EXPECT_EQ(LZCopy(from + 1000, to), LZERROR_BADINHANDLE);
    EXPECT_EQ(LZCopy(from, to + 1000), LZERROR_BADOUTHANDLE);
    LZClose(from);
    LZClose(to);
    EXPECT_EQ(LZCopy(from, to), LZERROR_BADINHANDLE);  // closed
    LZClose(from);                                     // twice: nothing happens

    // Unlike the cut data above, an unknown method is rejected already at open.
    EXPECT_EQ(LZOpenFileA(odd, &in, OF_READ), LZERROR_UNKNOWNALG);
}

// OFSTRUCT keeps the full path in szPathName, which has OFS_MAXPATHNAME (128) bytes; a path that
// fits is copied there, and a longer one fails with ERROR_FILENAME_EXCED_RANGE.
TEST_F(DecompressFiles, LzOpenTakesPathsThatFitItsStructure) {
    std::string dir = "d" + std::string(100, 'x');
    MakeFile(dir + "/s.dl_", Szdd("abc", 'l'));
    std::string fits = "C:\\" + dir + "\\s.dl_";  // 110 characters
    std::string tooLong = "C:\\" + dir + "\\" + std::string(30, 'n') + ".dl_";
    // The long file exists too, so the open can fail only because of its length.
    MakeFile(dir + "/" + std::string(30, 'n') + ".dl_", Szdd("abc", 'l'));
    OFSTRUCT of{};
    INT h = LZOpenFileA(&fits[0], &of, OF_READ);
    EXPECT_GE(h, 0);
    EXPECT_EQ(std::string(of.szPathName), fits);
    EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
    LZClose(h);
    // tooLong is 3 + 101 + 1 + 30 + 4 = 139 characters, past the 128-byte field.
    ASSERT_GE(tooLong.size(), static_cast<size_t>(OFS_MAXPATHNAME));
    EXPECT_LT(LZOpenFileA(&tooLong[0], &of, OF_READ), 0);
    EXPECT_EQ(of.nErrCode, ERROR_FILENAME_EXCED_RANGE);
}

// A file held open without sharing blocks both LZOpenFileA's create and the expansion with
// ERROR_SHARING_VIOLATION.
TEST_F(DecompressFiles, FilesInUse) {
    MakeFile("in/driver.dl_", Szdd(SampleText(3000), 'l'));
    MakeFile("in/held.dll", "in use");
    HANDLE held = CreateFileA("C:\\in\\held.dll", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OFSTRUCT of{};
    char target[] = "C:\\in\\held.dll";
    EXPECT_LT(LZOpenFileA(target, &of, OF_CREATE), 0);
    EXPECT_EQ(of.nErrCode, ERROR_SHARING_VIOLATION);
    // FILE_COMPRESSION_NONE copies the SZDD bytes as they are; even so, it must fail on the held
    // target.
    UINT none = FILE_COMPRESSION_NONE;
    EXPECT_EQ(Expand("C:\\in\\driver.dl_", target, &none), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(held);
    // Neither refused opener truncated the file before failing.
    EXPECT_EQ(Read("in/held.dll"), "in use");

    // A source held open for writing cannot be read.
    HANDLE writer = CreateFileA("C:\\in\\driver.dl_", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Expand("C:\\in\\driver.dl_", "C:\\in\\out.dll"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    char source[] = "C:\\in\\driver.dl_";
    EXPECT_LT(LZOpenFileA(source, &of, OF_READ), 0);
    EXPECT_EQ(of.nErrCode, ERROR_SHARING_VIOLATION);
    CloseHandle(writer);
}

// kernel32 is given without an extension, so the lookup of a bare module name is exercised as
// well.
TEST_F(DecompressFiles, ModulesExportTheCallsWhereWindowsHasThem) {
    struct Case {
        const char* module;
        std::vector<const char*> names;
    } cases[] = {
        {"setupapi.dll",
         {"SetupGetFileCompressionInfoExA", "SetupGetFileCompressionInfoA", "SetupDecompressOrCopyFileA",
          "SetupIterateCabinetA"}},
        {"lz32.dll", {"LZOpenFileA", "LZCopy", "LZClose", "GetExpandedNameA"}},
        {"kernel32", {"LZOpenFileA", "LZCopy", "LZClose", "GetExpandedNameA"}},
    };
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryA(c.module);
        ASSERT_NE(module, nullptr) << c.module;
        for (const char* name : c.names) EXPECT_NE(GetProcAddress(module, name), nullptr) << c.module << " " << name;
    }
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    // GetProcAddress returns FARPROC; going through a plain function pointer type before the
    // target type avoids a warning about casts between unrelated function types.
    auto decompress = reinterpret_cast<DWORD(WINAPI*)(PCSTR, PCSTR, PUINT)>(
        reinterpret_cast<void (*)()>(GetProcAddress(setupapi, "SetupDecompressOrCopyFileA")));
    ASSERT_NE(decompress, nullptr);
    MakeFile("in/driver.dl_", Szdd("through the module", 'l'));
    // Called through the exported pointer, the function must act as the direct call does.
    EXPECT_EQ(decompress("C:\\in\\driver.dl_", "C:\\in\\driver.dll", nullptr), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(Read("in/driver.dll"), "through the module");
}

}  // namespace
