// Expansion of compressed distribution files on an image of its own per
// test. Each test runs in a process of its own, so the SetupAPI module that
// Uncompress keeps for the process is loaded fresh in each.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "Uncompress.h"
#include "test_decompress_support.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using decompress_support::Cabinet;
using decompress_support::SampleText;
using decompress_support::Szdd;
using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::LogCapture;
using imagefiles::Put;
using winshim::testing::ScopedEntryPointMissing;
using winshim::testing::ScopedModuleMissing;

// True when any captured log line equals the given one exactly.
bool Logged(const LogCapture& log, const std::string& line) {
    std::vector<std::string> lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The temporary folder's files, to see that an expansion leaves none behind.
std::vector<std::string> TempFiles() {
    char temp[MAX_PATH];
    // GetTempPathA gives the folder with a trailing backslash, so appending "*" forms the search
    // pattern.
    GetTempPathA(sizeof temp, temp);
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((std::string(temp) + "*").c_str(), &data);
    // If the search fails the list is empty.
    if (h == INVALID_HANDLE_VALUE) return names;
    do
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
}

void SetWriteTime(const char* path, int yearsFromNow) {
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    FILETIME now{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &now));
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond ticks, 10,000,000 per second, with a year taken as 365 days,
    // so one year is 315,360,000,000,000 ticks. A negative count wraps the unsigned QuadPart
    // around, which subtracts it.
    t.QuadPart += static_cast<LONGLONG>(yearsFromNow) * 365 * 24 * 3600 * 10000000LL;
    FILETIME when{t.LowPart, t.HighPart};
    // Only the last-write time changes; creation and access times are passed as null.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
}

TEST(Uncompress, CompressedNames) {
    struct Case {
        const char* name;
        bool compressed;
    } cases[] = {{"_", false}, {"NAME.EX_", true}, {"a_", true}, {"driver.dll", false}, {"", false},
                 {"name_.txt", false}};
    // A name counts as compressed when it ends in an underscore after at least one other
    // character; "_" alone and "name_.txt" do not.
    for (const Case& c : cases) {
        PathObject file;
        file.SetDir("C:\\dist");
        file.SetName(c.name);
        EXPECT_EQ(Uncompress::IsCompressedName(file), c.compressed) << c.name;
    }
}

TEST(Uncompress, LoadsSetupApiOnceAndTriesAgainAfterAFailure) {
    LogCapture log;
    {
        // With the module missing each call fails and logs again, so the second message comes from
        // GetCompressionType attempting the load itself.
        ScopedModuleMissing missing("setupapi.dll");
        EXPECT_FALSE(Uncompress::LoadSetupApi());
        EXPECT_EQ(Uncompress::GetCompressionType("C:\\boot.ini"), -1);
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>(2, "Uncompress::LoadSetupApi: SetupAPI library was not loaded. Stop."));
    // Once the module is back the load succeeds; later calls reuse the module kept and log
    // nothing, which is why three lines remain in all.
    EXPECT_TRUE(Uncompress::LoadSetupApi());
    EXPECT_TRUE(Uncompress::LoadSetupApi());
    ScopedModuleMissing missing("setupapi.dll");  // the module kept serves on
    EXPECT_TRUE(Uncompress::LoadSetupApi());
    EXPECT_EQ(log.Lines().back(), "Uncompress::LoadSetupApi: Loaded SetupAPI Library.");
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(Uncompress, CompressionTypeThroughEitherEntryPoint) {
    Put("C:\\dist\\plain.txt", "plain");
    Put("C:\\dist\\driver.dl_", Szdd("abcabcabc", 'l'));
    Put("C:\\dist\\driver.ca_", Cabinet({{"driver.dll", "abc"}}));
    struct Case {
        const char* path;
        int type;
    } cases[] = {{"C:\\dist\\plain.txt", 0}, {"C:\\dist\\driver.dl_", 1}, {"C:\\dist\\driver.ca_", 2},
                 {"C:\\dist\\missing.txt", -1}};
    // Plain files give 0, the Szdd file 1, the cabinet 2 and a missing file -1.
    for (const Case& c : cases) EXPECT_EQ(Uncompress::GetCompressionType(c.path), c.type) << c.path;
    {
        // Without the Ex entry point the older SetupGetFileCompressionInfoA gives the same types.
        ScopedEntryPointMissing noEx("setupapi", "SetupGetFileCompressionInfoExA");
        for (const Case& c : cases) EXPECT_EQ(Uncompress::GetCompressionType(c.path), c.type) << "old: " << c.path;
    }
    LogCapture log;
    ScopedEntryPointMissing noEx("setupapi", "SetupGetFileCompressionInfoExA");
    ScopedEntryPointMissing noInfo("setupapi", "SetupGetFileCompressionInfoA");
    // With neither entry point the type is -1 and a single message is logged.
    EXPECT_EQ(Uncompress::GetCompressionType("C:\\dist\\driver.dl_"), -1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Uncompress::GetCompressionType: Function in SetupApi.dll "
                                                    "GetFileCompressionInfoEx or GetFileCompressionInfo failed to "
                                                    "load. "});
}

TEST(Uncompress, ShortensLongPathsForTheLzCalls) {
    const std::string longDir = "C:\\Distribution Files Of The Printer Driver Package\\" + std::string(40, 'x') +
                                " folder\\another long folder name";
    imagefiles::MakeFolder(longDir);
    PathObject longPath(CStdString(longDir + "\\" + std::string(30, 'n') + ".dl_"));
    // The path is at least 127 characters long, and ShortenPath must bring it under 127.
    ASSERT_GE(longPath.GetFullPath().size(), 127u);
    PathObject kept = longPath;
    EXPECT_TRUE(Uncompress::ShortenPath(longPath));
    EXPECT_LT(longPath.GetFullPath().size(), 127u);
    // Only the folder is shortened: the name is kept, and GetLongPathNameA maps the new folder
    // back to the original, apart from case.
    EXPECT_EQ(longPath.GetName(), kept.GetName());
    char back[MAX_PATH];
    ASSERT_GT(GetLongPathNameA(longPath.GetDir().c_str(), back, sizeof back), 0u);
    EXPECT_EQ(CStdString(back).CompareNoCase(kept.GetDir().c_str()), 0);

    PathObject fits(CStdString("C:\\" + std::string(110, 'a') + "\\b.dl_"));  // 118 characters
    PathObject before = fits;
    // A path already short enough is left as it is and still counts as success.
    EXPECT_TRUE(Uncompress::ShortenPath(fits));
    EXPECT_EQ(fits.GetFullPath(), before.GetFullPath());

    PathObject missing(CStdString("C:\\" + std::string(130, 'm') + "\\b.dl_"));  // folder not there
    before = missing;
    // When the folder does not exist no short form can be found, so the call fails and leaves the
    // path untouched.
    EXPECT_FALSE(Uncompress::ShortenPath(missing));
    EXPECT_EQ(missing.GetFullPath(), before.GetFullPath());

    PathObject noFolder;
    noFolder.SetName(std::string(140, 'n'));
    // A name with no folder fails too, however long it is.
    EXPECT_FALSE(Uncompress::ShortenPath(noFolder));
    EXPECT_EQ(noFolder.GetName(), std::string(140, 'n'));
}

// On failure the result is -7 and the caller's buffer stays empty. A cabinet expands only where
// its entry shares the source's base name, as Printer with PRINTER.CAT, and the name written is
// lower-cased; a plain file keeps its own name.
TEST(Uncompress, ExpandedNames) {
    Put("C:\\dist\\driver.dl_", Szdd("abc", 'L'));
    Put("C:\\dist\\plain.tx_", "not compressed");
    Put("C:\\dist\\Printer.ca_", Cabinet({{"PRINTER.CAT", "catalog"}}));
    Put("C:\\dist\\other.ca_", Cabinet({{"something.dll", "x"}}));
    Put("C:\\dist\\hostile.ca_", Cabinet({{"hostile\\..\\..\\evil.dll", "x"}}));
    struct Case {
        const char* path;
        int result;
        const char* expanded;
    } cases[] = {
        {"C:\\dist\\driver.dl_", 1, "C:\\dist\\driver.dll"},
        {"C:\\dist\\plain.tx_", 1, "C:\\dist\\plain.tx_"},
        {"C:\\dist\\Printer.ca_", 1, "C:\\dist\\printer.cat"},  // as the lower-cased bytes have it
        {"C:\\dist\\other.ca_", -7, ""},
        {"C:\\dist\\hostile.ca_", -7, ""},  // a stored folder would lead elsewhere
        {"C:\\dist\\missing.dl_", -7, ""},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH] = "";
        EXPECT_EQ(Uncompress::GetExpandedName(c.path, out), c.result) << c.path;
        EXPECT_EQ(std::string(out), c.expanded) << c.path;
    }
}

class UncompressFile : public ::testing::Test {
protected:
    // Run rebuilds both paths on each call; dst_ gets a placeholder name that the expansion
    // replaces, and out_ starts as "unchanged" so a call that never sets it shows.
    bool Run(const char* src, const char* dstDir, bool checkVersion = false) {
        src_ = PathObject(CStdString(src));
        dst_ = PathObject();
        dst_.SetDir(dstDir);
        dst_.SetName("placeholder.txt");
        return Uncompress::UncompressFile(src_, dst_, out_, checkVersion);
    }
    PathObject src_, dst_;
    CStdString out_ = "unchanged";
};

TEST_F(UncompressFile, ExpandsEachKindIntoTheDestinationFolder) {
    const std::string text = SampleText(50000);
    Put("C:\\dist\\driver.dl_", Szdd(text, 'l'));
    Put("C:\\dist\\unidrv.ca_", Cabinet({{"unidrv.hlp", text}}));
    Put("C:\\dist\\plain.dat", text);
    imagefiles::MakeFolder("C:\\target");
    struct Case {
        const char* src;
        const char* installed;
    } cases[] = {
        {"C:\\dist\\driver.dl_", "C:\\target\\driver.dll"},
        {"C:\\dist\\unidrv.ca_", "C:\\target\\unidrv.hlp"},
        {"C:\\dist\\plain.dat", "C:\\target\\plain.dat"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        // The Szdd file and the cabinet are expanded and the plain file copied, each under its
        // expanded name in the target folder, with out_ and dst_ both giving the installed path.
        ASSERT_TRUE(Run(c.src, "C:\\target")) << c.src;
        EXPECT_EQ(out_, c.installed);
        EXPECT_EQ(dst_.GetFullPath(), c.installed);
        EXPECT_TRUE(Get(c.installed) == text) << c.src;
    }
    // Nothing is left in the temporary folder, and the SetupAPI load is the only message.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Uncompress::LoadSetupApi: Loaded SetupAPI Library."});
}

TEST_F(UncompressFile, NinetyEightKeepsTheSourceNameWithTheExpandedExtension) {
    // On the "98" machine image the cabinet entry lends only its extension, and the name keeps the
    // source's "Unidrv" spelling.
    testsupport::MachineImage win98("98");
    Put("C:\\dist\\Unidrv.ca_", Cabinet({{"unidrv.hlp", "help"}}));
    imagefiles::MakeFolder("C:\\target");
    ASSERT_TRUE(Run("C:\\dist\\Unidrv.ca_", "C:\\target"));
    EXPECT_EQ(out_, "C:\\target\\Unidrv.hlp");
}

TEST_F(UncompressFile, FailuresAreLogged) {
    std::string szdd = Szdd(SampleText(4000), 'l');
    // The first 200 bytes of the Szdd file make a file cut short, so expansion fails partway.
    Put("C:\\dist\\cut.dl_", szdd.substr(0, 200));
    Put("C:\\dist\\nameless.ca_", Cabinet({{"other.dll", "x"}}));
    imagefiles::MakeFolder("C:\\target");
    LogCapture log;
    EXPECT_FALSE(Run("C:\\dist\\missing.dl_", "C:\\target"));
    EXPECT_TRUE(Logged(log, "Uncompress::UncompressFile: Could not open file C:\\dist\\missing.dl_."));
    EXPECT_FALSE(Run("C:\\dist\\cut.dl_", "C:\\target"));
    EXPECT_TRUE(Logged(log, "Uncompress::UncompressFile: could not uncompress file C:\\dist\\cut.dl_."));
    // The failed expansion leaves no partial file behind.
    EXPECT_FALSE(Exists("C:\\target\\cut.dll"));
    // Without a name the expansion has nowhere to go.
    EXPECT_FALSE(Run("C:\\dist\\nameless.ca_", "C:\\target"));
    EXPECT_TRUE(Logged(log, "Uncompress::UncompressFile: Could not get the uncompressed name of the file "
                            "nameless.ca_."));
    EXPECT_TRUE(Logged(log, "Uncompress::UncompressFile: could not uncompress file C:\\dist\\nameless.ca_."));
    // No failing call sets out_.
    EXPECT_EQ(out_, "unchanged");
}

TEST_F(UncompressFile, WithoutSetupApiNothingIsExpanded) {
    Put("C:\\dist\\driver.dl_", Szdd("abc", 'l'));
    imagefiles::MakeFolder("C:\\target");
    {
        // With the module gone even the Szdd file is refused.
        ScopedModuleMissing missing("setupapi");
        EXPECT_FALSE(Run("C:\\dist\\driver.dl_", "C:\\target"));
    }
    EXPECT_FALSE(Exists("C:\\target\\driver.dll"));
    // A cabinet needs the decompression entry point as well.
    Put("C:\\dist\\unidrv.ca_", Cabinet({{"unidrv.hlp", "help"}}));
    // The module loads again after the earlier failure, but without SetupDecompressOrCopyFileA
    // only the cabinet fails.
    ScopedEntryPointMissing noDecompress("setupapi", "SetupDecompressOrCopyFileA");
    EXPECT_FALSE(Run("C:\\dist\\unidrv.ca_", "C:\\target"));
    EXPECT_TRUE(Run("C:\\dist\\driver.dl_", "C:\\target"));  // LZ32 does the Lempel-Ziv files
    EXPECT_EQ(Get("C:\\target\\driver.dll"), "abc");
}

TEST_F(UncompressFile, VersionCheckKeepsANewerInstalledFile) {
    Put("C:\\dist\\driver.dl_", Szdd("new contents", 'l'));
    Put("C:\\target\\driver.dll", "installed");
    struct Case {
        const char* what;
        const char* installedVersion;
        int installedYears;  // write time of the installed file from now
        bool replaced;
    } cases[] = {
        {"installed file has a version", "2.0.0.0", -1, false},
        {"neither has a version, installed is newer", "", 1, false},
        {"neither has a version, installed is older", "", -1, true},
    };
    // Each case restores the installed file, sets its version and moves its write time by whole
    // years before expanding with the check on.
    for (const Case& c : cases) {
        Put("C:\\target\\driver.dll", "installed");
        ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\target\\driver.dll", c.installedVersion));
        SetWriteTime("C:\\target\\driver.dll", c.installedYears);
        out_ = "unchanged";
        // Run succeeds whether or not the file was replaced; only the contents and out_ show
        // which.
        EXPECT_TRUE(Run("C:\\dist\\driver.dl_", "C:\\target", true)) << c.what;
        EXPECT_EQ(Get("C:\\target\\driver.dll"), c.replaced ? "new contents" : "installed") << c.what;
        EXPECT_EQ(out_, c.replaced ? "C:\\target\\driver.dll" : "unchanged") << c.what;
        // Temporary files are removed in both outcomes.
        EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << c.what;
    }
}

TEST_F(UncompressFile, ACabinetReplacesTheInstalledFileWhateverItsVersion) {
    Put("C:\\dist\\unidrv.ca_", Cabinet({{"unidrv.hlp", "new help"}}));
    Put("C:\\target\\unidrv.hlp", "installed");
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\target\\unidrv.hlp", "9.0.0.0"));
    SetWriteTime("C:\\target\\unidrv.hlp", 1);
    // A cabinet is not held back by the version check, even against a versioned file with a later
    // write time.
    ASSERT_TRUE(Run("C:\\dist\\unidrv.ca_", "C:\\target", true));
    EXPECT_EQ(Get("C:\\target\\unidrv.hlp"), "new help");
}

TEST_F(UncompressFile, ALongSourcePathIsOpenedInItsShortForm) {
    const std::string dir = "C:\\Distribution Files Of The Printer Driver Package\\" + std::string(60, 'x') +
                            " folder";
    const std::string src = dir + "\\" + std::string(20, 'd') + ".dl_";
    ASSERT_GE(src.size(), 127u);
    Put(src, Szdd("from far away", 'l'));
    imagefiles::MakeFolder("C:\\target");
    src_ = PathObject(CStdString(src));
    // dst_ here has only a folder; the expansion supplies the name.
    dst_.SetDir("C:\\target");
    ASSERT_TRUE(Uncompress::UncompressFile(src_, dst_, out_, false));
    // UncompressFile shortens the caller's src_ in place to reach the file.
    EXPECT_LT(src_.GetFullPath().size(), 127u);
    // The output name still comes from the long source name, with the expanded extension.
    EXPECT_EQ(out_, "C:\\target\\" + std::string(20, 'd') + ".dll");
    EXPECT_EQ(Get(out_), "from far away");
}

}  // namespace
