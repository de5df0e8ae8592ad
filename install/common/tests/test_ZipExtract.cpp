#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "AnnouncedTemporaries.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "ZipExtract.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::LogCapture;
using Lines = std::vector<std::string>;
using Names = std::vector<CStdString>;

namespace {

struct Date {
    int year, month, day, hour, minute, second;  // month from 1, as people write it
};

// How an entry is stored: compressed by zlib, or given as raw stored bytes
// with a size and checksum of the test's choosing (to make damaged entries).
struct Entry {
    std::string name;
    std::string bytes;
    Date date{2007, 6, 14, 9, 30, 42};
    // When true, the bytes go into the archive unchanged and rawSize and rawCrc become the
    // declared size and checksum, which may disagree with the bytes.
    bool raw = false;
    int method = Z_DEFLATED;   // of a raw entry
    uLong rawSize = 0;         // declared size of a raw entry
    uLong rawCrc = 0;          // declared checksum of a raw entry
    uLong dosDate = 0;         // when not 0, stored in place of date
};

// Writes an archive with minizip's zip side into the image (C:\...).
void MakeZip(const std::string& windowsPath, const std::vector<Entry>& entries) {
    // minizip opens the archive with the host's own file calls, so the parent folders must first
    // exist on the host side.
    std::string host = imagefiles::HostPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    // APPEND_STATUS_CREATE replaces an archive already at the path, so a test that reuses a name
    // in a loop starts fresh each time.
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    // An ASSERT here only returns from MakeZip; the calling test carries on, with the failure
    // recorded.
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = e.date.year;
        info.tmz_date.tm_mon = e.date.month - 1;
        info.tmz_date.tm_mday = e.date.day;
        info.tmz_date.tm_hour = e.date.hour;
        info.tmz_date.tm_min = e.date.minute;
        info.tmz_date.tm_sec = e.date.second;
        info.dosDate = e.dosDate;
        // A raw entry passes its own method with the raw flag set, so minizip stores the written
        // bytes unchanged; every other entry is deflated at the default level.
        ASSERT_EQ(zipOpenNewFileInZip2(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       e.raw ? e.method : Z_DEFLATED, Z_DEFAULT_COMPRESSION, e.raw ? 1 : 0),
                  ZIP_OK);
        // Folder entries and empty files make no write call at all.
        if (!e.bytes.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, e.bytes.data(), static_cast<unsigned>(e.bytes.size())), ZIP_OK);
        }
        // The raw close records the declared size and checksum instead of computing them, which is
        // how a wrong checksum or size gets into the archive.
        ASSERT_EQ(e.raw ? zipCloseFileInZipRaw(zip, e.rawSize, e.rawCrc) : zipCloseFileInZip(zip), ZIP_OK);
    }
    // The archive's central directory is written only here, so an ASSERT failure above leaves no
    // readable archive.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Bytes that do not repeat, so that a misplaced chunk shows.
std::string Pattern(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    // The seed is mixed into the starting state, so different seeds give different streams.
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        // Each byte comes from one linear congruential step; the top byte of the state is taken
        // because the low bits of such a step repeat quickly.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

uLong Crc(const std::string& bytes) {
    // zlib's crc32 started from 0, the same value the layer must find for correct bytes.
    return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// Reading a file moves its access time: check the times before the bytes.

// The date as a FILETIME, worked out here without the layer: zip dates are UTC.
FILETIME Expected(const Date& d) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    // timegm reads the fields as UTC; 11644473600 is the number of seconds from 1601 to 1970, and
    // a FILETIME counts 100-nanosecond ticks. For example, kOld gives 946684798 s, plus
    // 11644473600 is 12591158398, times 10^7 is 125911583980000000 ticks.
    uint64_t ticks = (static_cast<uint64_t>(timegm(&tm)) + 11644473600ull) * 10000000ull;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

struct Times {
    FILETIME creation{}, access{}, write{};
};

Times TimesOf(const std::string& windowsPath) {
    // All-zero times come back when the file cannot be opened, after the failure has been
    // recorded.
    Times t;
    // Opened without reading, so the times can be taken before the bytes are read.
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << windowsPath;
    if (file == INVALID_HANDLE_VALUE) return t;
    EXPECT_TRUE(GetFileTime(file, &t.creation, &t.access, &t.write));
    CloseHandle(file);
    return t;
}

void ExpectTimes(const std::string& windowsPath, const Date& date) {
    SCOPED_TRACE(windowsPath);
    FILETIME want = Expected(date);
    Times got = TimesOf(windowsPath);
    // All three times must equal the entry date, the access time included, which is why callers
    // check the times before reading any bytes.
    const std::pair<const char*, const FILETIME*> times[] = {
        {"creation", &got.creation}, {"access", &got.access}, {"write", &got.write}};
    for (const auto& [what, ft] : times) {
        EXPECT_EQ(ft->dwLowDateTime, want.dwLowDateTime) << what;
        EXPECT_EQ(ft->dwHighDateTime, want.dwHighDateTime) << what;
    }
}

bool IsFolder(const std::string& windowsPath) {
    DWORD attributes = GetFileAttributesA(windowsPath.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The process's current directory moved to a folder of the image (made when
// missing) for the life of the object.
class InDirectory {
public:
    explicit InDirectory(const std::string& windowsPath) {
        // Made first because SetCurrentDirectoryA fails on a folder that does not exist.
        imagefiles::MakeFolder(windowsPath);
        EXPECT_GT(GetCurrentDirectoryA(MAX_PATH, previous_), 0u);
        EXPECT_TRUE(SetCurrentDirectoryA(windowsPath.c_str()));
    }
    // The saved directory comes back whenever the object leaves scope, even after failed
    // expectations.
    ~InDirectory() { SetCurrentDirectoryA(previous_); }
    // Copies are deleted because two objects would restore the directory twice.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    char previous_[MAX_PATH] = {};
};

// Turns plain strings into the CStdString vector that the listing calls fill, so the two can be
// compared directly.
Names Listed(const std::vector<std::string>& names) { return Names(names.begin(), names.end()); }

// Every file and folder of the image whose name contains the text.
std::vector<std::string> FilesNamed(const std::string& part) {
    std::vector<std::string> found;
    const std::string& root = winshim::ImageRoot();
    // Walks the host tree under the image root, so an empty result means no such name anywhere in
    // the image, not only under one target.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.path().filename().string().find(part) != std::string::npos) found.push_back(item.path().string());
    return found;
}

const Date kOld{1999, 12, 31, 23, 59, 58};
const Date kNew{2031, 2, 28, 0, 0, 0};

// An archive with folders, a folder entry, an empty file, a file of several
// copy chunks and dates of both centuries.
const std::vector<Entry>& Sample() {
    // Static, so the same entries are written and later compared. The 3 * kZipCopyBufferSize + 123
    // bytes make three full copy chunks plus a partial one; 2004-02-29 is a leap day, and
    // 1980-01-01 is the earliest date a zip entry can hold.
    static const std::vector<Entry> entries = {
        {"readme.txt", "Read me\r\n", kOld},
        {"docs/", "", kNew},
        {"docs/guide/a b.txt", "guide text", kNew},
        {"bin/x64/driver.dll", Pattern(3 * kZipCopyBufferSize + 123), {2004, 2, 29, 12, 0, 0}},
        {"empty.dat", "", {1980, 1, 1, 0, 0, 0}},
    };
    return entries;
}

TEST(ZipExtract, ExtractsFilesAndFoldersWithTheirBytesAndTimes) {
    // The captured log must stay empty for a successful extraction.
    LogCapture log;
    MakeZip("C:\\zips\\sample.zip", Sample());
    // An older file at a target is replaced, a longer one included.
    imagefiles::Put("C:\\out\\readme.txt", std::string(5000, 'z'));

    PathObject zip("C:\\zips\\sample.zip");
    PathObject target;
    target.SetDir("C:\\out");
    EXPECT_TRUE(ZipExtractFiles(zip, target));

    for (const Entry& e : Sample()) {
        CStdString path = "C:\\out\\" + e.name;
        // Archive names use '/', while image paths need backslashes.
        ToBackslashes(path);
        // Folder entries carry no bytes, so they are checked only to exist as folders.
        if (e.name.back() == '/') {
            EXPECT_TRUE(IsFolder(path)) << path;
            continue;
        }
        ExpectTimes(path, e.date);
        EXPECT_EQ(imagefiles::Get(path), e.bytes) << path;
    }
    // These folders come only from the file paths, since neither bin/ nor docs/guide/ is an entry
    // of its own.
    EXPECT_TRUE(IsFolder("C:\\out\\bin\\x64"));
    EXPECT_TRUE(IsFolder("C:\\out\\docs\\guide"));
    EXPECT_EQ(log.Lines(), Lines{});
}

TEST(ZipExtract, TimesAreSetOnBothFamilies) {
    // Two versions from each family named in the test, each on its own image object that lives
    // only for that pass.
    for (const char* os : {"98", "ME", "NT4", "VISTA64"}) {
        SCOPED_TRACE(os);
        testsupport::MachineImage image(os);
        LogCapture log;
        MakeZip("C:\\zips\\t.zip", {{"a/t.txt", "times", kOld}});
        EXPECT_TRUE(ZipListContents("C:\\zips\\t.zip", ZipModeExtract, "C:\\out", nullptr));
        ExpectTimes("C:\\out\\a\\t.txt", kOld);
        EXPECT_EQ(imagefiles::Get("C:\\out\\a\\t.txt"), "times");
        EXPECT_EQ(log.Lines(), Lines{});
    }
}

TEST(ZipExtract, ModesListExtractOrBoth) {
    struct Case {
        int mode;
        bool namesGiven;
        bool listed;
        bool extracted;
    };
    // Listing happens only in a listing mode and only when a names vector is passed; modes 0 and 4
    // neither list nor extract, yet the call still returns true.
    const Case cases[] = {
        {ZipModeList, true, true, false},          {ZipModeList, false, false, false},
        {ZipModeExtract, true, false, true},       {ZipModeExtract, false, false, true},
        {ZipModeExtractAndList, true, true, true}, {ZipModeExtractAndList, false, false, true},
        {0, true, false, false},                   {4, true, false, false},
    };
    // The listing holds every entry, folder entries too, with backslashes;
    // a name is read into 260 characters.
    const std::string longName = "deep/" + std::string(300, 'n');
    std::vector<Entry> entries = Sample();
    entries.push_back({longName, "long"});
    MakeZip("C:\\zips\\modes.zip", entries);
    // The long entry is "deep/" plus 300 characters, 305 in all, and is listed as "deep\" plus
    // 255, which is 260.
    const Names all = Listed({"readme.txt", "docs\\", "docs\\guide\\a b.txt", "bin\\x64\\driver.dll", "empty.dat",
                              "deep\\" + std::string(255, 'n')});
    const Names stale = Listed({"stale"});

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.namesGiven ? " with names" : " without names"));
        // Each case gets its own folder, so files from one case cannot satisfy another.
        std::string folder = "C:\\m" + std::to_string(n++);
        // Starting from "stale" shows that a call that should not list leaves the vector
        // untouched, and that listing replaces its contents.
        Names names = stale;
        EXPECT_TRUE(ZipListContents("C:\\zips\\modes.zip", c.mode, folder.c_str(), c.namesGiven ? &names : nullptr));
        EXPECT_EQ(names, c.listed ? all : stale);
        // A file that was not extracted is expected to read back as empty.
        EXPECT_EQ(imagefiles::Get(folder + "\\readme.txt"), c.extracted ? "Read me\r\n" : "");
        EXPECT_EQ(IsFolder(folder + "\\docs\\guide"), c.extracted);
    }

    Names names = stale;
    // ZipListFiles only lists; ZipExtractAndListFiles both extracts and lists.
    EXPECT_TRUE(ZipListFiles(PathObject("C:\\zips\\modes.zip"), names));
    EXPECT_EQ(names, all);
    names = stale;
    PathObject target;
    target.SetDir("C:\\both");
    EXPECT_TRUE(ZipExtractAndListFiles(PathObject("C:\\zips\\modes.zip"), target, names));
    EXPECT_EQ(names, all);
    EXPECT_EQ(imagefiles::Get("C:\\both\\docs\\guide\\a b.txt"), "guide text");
}

TEST(ZipExtract, WithoutTargetFolderEntriesLandInTheCurrentDirectory) {
    MakeZip("C:\\zips\\rel.zip", {{"sub/rel.txt", "relative", kNew}});
    InDirectory work("C:\\work");
    // Both an empty string and a null target put entries under the current directory.
    EXPECT_TRUE(ZipListContents("C:\\zips\\rel.zip", ZipModeExtract, "", nullptr));
    EXPECT_EQ(imagefiles::Get("C:\\work\\sub\\rel.txt"), "relative");
    // Emptied so that the run with a null target must write the file again, not find it left over.
    imagefiles::Put("C:\\work\\sub\\rel.txt", "");
    EXPECT_TRUE(ZipListContents("C:\\zips\\rel.zip", ZipModeExtract, nullptr, nullptr));
    ExpectTimes("C:\\work\\sub\\rel.txt", kNew);
    EXPECT_EQ(imagefiles::Get("C:\\work\\sub\\rel.txt"), "relative");
}

TEST(ZipExtract, ArchivesThatCannotBeOpenedFail) {
    LogCapture log;
    // One file begins with PK yet is no archive; the other has no bytes at all.
    imagefiles::Put("C:\\zips\\notzip.zip", "PK but not an archive at all");
    imagefiles::Put("C:\\zips\\zero.zip", "");
    Names names = Listed({"kept"});
    // Failing opens: a missing file, a missing folder, a non-archive, an empty file and a folder
    // given as the archive path.
    EXPECT_FALSE(ZipListContents("C:\\zips\\missing.zip", ZipModeExtractAndList, "C:\\unopened", &names));
    EXPECT_FALSE(ZipListContents("C:\\nofolder\\x.zip", ZipModeList, nullptr, &names));
    EXPECT_FALSE(ZipListContents("C:\\zips\\notzip.zip", ZipModeList, nullptr, &names));
    EXPECT_FALSE(ZipListContents("C:\\zips\\zero.zip", ZipModeExtract, "C:\\unopened", nullptr));
    EXPECT_FALSE(ZipListContents("C:\\zips", ZipModeList, nullptr, &names));
    // Neither a null nor an empty path reaches minizip or the log.
    EXPECT_FALSE(ZipListContents(nullptr, ZipModeList, nullptr, &names));
    EXPECT_FALSE(ZipListContents("", ZipModeExtract, "C:\\unopened", &names));
    EXPECT_FALSE(ZipExtractFiles(PathObject("C:\\zips\\missing.zip"), PathObject("C:\\unopened\\")));

    // No failed call touches the names, and none creates its target folder.
    EXPECT_EQ(names, Listed({"kept"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\unopened"));
    // One line for each failed open of a real path; the null and empty paths log nothing.
    EXPECT_EQ(log.Lines(), (Lines{
                               "ZipListContents: could not open zip file C:\\zips\\missing.zip",
                               "ZipListContents: could not open zip file C:\\nofolder\\x.zip",
                               "ZipListContents: could not open zip file C:\\zips\\notzip.zip",
                               "ZipListContents: could not open zip file C:\\zips\\zero.zip",
                               "ZipListContents: could not open zip file C:\\zips",
                               "ZipListContents: could not open zip file C:\\zips\\missing.zip",
                           }));
}

TEST(ZipExtract, EmptyArchiveListsNothing) {
    LogCapture log;
    MakeZip("C:\\zips\\empty.zip", {});
    // The same with a comment after its end record.
    imagefiles::Put("C:\\zips\\comment.zip", std::string("PK\5\6\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\3\0abc", 25));
    for (const char* zip : {"C:\\zips\\empty.zip", "C:\\zips\\comment.zip"}) {
        SCOPED_TRACE(zip);
        Names names = Listed({"a", "b"});
        // Listing clears the given names even when the archive has no entries, and no target
        // folder is made when nothing is extracted.
        EXPECT_TRUE(ZipListContents(zip, ZipModeExtractAndList, "C:\\emptyout", &names));
        EXPECT_TRUE(names.empty());
        names = Listed({"a"});
        EXPECT_TRUE(ZipListFiles(PathObject(zip), names));
        EXPECT_TRUE(names.empty());
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\emptyout"));
    EXPECT_EQ(log.Lines(), Lines{});
}

// Damaged entries: deflate data that turns bad after 40,000 good bytes, and
// stored bytes whose checksum is wrong.
struct Damage {
    const char* what;
    Entry entry;
    std::string good;  // the bytes before the damage
    bool whole;        // every good byte is written
};

std::vector<Damage> Damages() {
    // 40,000 fits the 16-bit length of one stored block.
    const std::string good = Pattern(40000, 7);
    // One stored deflate block that is not the last, then a block of the
    // reserved type 3.
    std::string deflate = std::string(1, '\0');
    // The length follows in two little-endian bytes, then its ones' complement, which a stored
    // block must carry.
    const uint16_t len = static_cast<uint16_t>(good.size());
    deflate += static_cast<char>(len & 0xFF);
    deflate += static_cast<char>(len >> 8);
    deflate += static_cast<char>(~len & 0xFF);
    deflate += static_cast<char>((~len >> 8) & 0xFF);
    deflate += good;
    // 0x07 sets the final bit and both type bits, the reserved type 3, so inflating fails right
    // after the 40,000 stored bytes.
    deflate += '\x07';
    Entry badData{"bad/data.bin", deflate};
    badData.raw = true;
    // The declared size exceeds the 40,000 bytes the data can give, and the checksum covers only
    // those good bytes.
    badData.rawSize = 60000;
    badData.rawCrc = Crc(good);
    Entry badCrc{"bad/crc.txt", "checksum does not match"};
    badCrc.raw = true;
    // Method 0 stores the bytes as they are, so reading succeeds and only the checksum check
    // fails.
    badCrc.method = 0;
    badCrc.rawSize = static_cast<uLong>(badCrc.bytes.size());
    // XOR with a nonzero constant always makes the declared checksum differ from the true one.
    badCrc.rawCrc = Crc(badCrc.bytes) ^ 0x5A5A5A5Au;
    // Inflation stops partway, so that entry is not whole; the stored entry has every byte written
    // before its checksum is found wrong.
    return {{"inflate fails", badData, good, false}, {"checksum fails", badCrc, badCrc.bytes, true}};
}

void ExpectPrefixOf(const std::string& written, const Damage& d) {
    if (d.whole) {
        EXPECT_EQ(written, d.good);
        return;
    }
    // Whole copy chunks inflated before the damage stay written.
    EXPECT_FALSE(written.empty());
    EXPECT_LT(written.size(), d.good.size());
    // A length that is a whole number of copy chunks shows that a partly filled chunk was not
    // written after the failure.
    EXPECT_EQ(written.size() % kZipCopyBufferSize, 0u);
    EXPECT_EQ(written, d.good.substr(0, written.size()));
}

TEST(ZipExtract, DamagedEntryFailsButKeepsItsBytes) {
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.what);
        MakeZip("C:\\zips\\damaged.zip", {d.entry});
        std::string host = imagefiles::HostPath("C:\\zips\\damaged.zip");
        // Opened with minizip directly, so zip_extract_file can be driven on the one entry with a
        // buffer of kZipCopyBufferSize supplied by the test.
        unzFile zip = unzOpen64(host.c_str());
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(unzGoToFirstFile(zip), UNZ_OK);
        unz_file_info64 info{};
        ASSERT_EQ(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
        std::vector<char> buffer(kZipCopyBufferSize);
        EXPECT_FALSE(zip_extract_file(zip, info.tmu_date, "C:\\direct\\out.bin", buffer.data()));
        unzClose(zip);
        // The entry's times are set even though the extraction failed.
        ExpectTimes("C:\\direct\\out.bin", d.entry.date);
        ExpectPrefixOf(imagefiles::Get("C:\\direct\\out.bin"), d);
    }
}

TEST(ZipExtract, DamagedEntryDoesNotStopTheWalk) {
    LogCapture log;
    std::vector<Damage> damages = Damages();
    std::vector<Entry> entries = {{"first.txt", "first"}};
    for (const Damage& d : damages) entries.push_back(d.entry);
    entries.push_back({"last.txt", "last"});
    MakeZip("C:\\zips\\walk.zip", entries);

    Names names;
    // Returns true despite two damaged entries; every name is listed in archive order, and the
    // entries after the damage are still extracted.
    EXPECT_TRUE(ZipListContents("C:\\zips\\walk.zip", ZipModeExtractAndList, "C:\\out", &names));
    EXPECT_EQ(names, Listed({"first.txt", "bad\\data.bin", "bad\\crc.txt", "last.txt"}));
    EXPECT_EQ(imagefiles::Get("C:\\out\\first.txt"), "first");
    EXPECT_EQ(imagefiles::Get("C:\\out\\last.txt"), "last");
    ExpectPrefixOf(imagefiles::Get("C:\\out\\bad\\data.bin"), damages[0]);
    ExpectPrefixOf(imagefiles::Get("C:\\out\\bad\\crc.txt"), damages[1]);
    EXPECT_EQ(log.Lines(), Lines{});
}

// One entry, and a zip64 end record that claims 2^40 of them: the list holds
// what is really there.
TEST(ZipExtract, EntryCountOfTheArchiveIsNotTrusted) {
    imagefiles::Put("C:\\zips\\claims.zip",
                    testsupport::FromHex(
                        "504b03041400000000006ba38e5dac2a93d8020000000200000005000000612e7478746869504b0102140314"
                        "00000000006ba38e5dac2a93d80200000002000000050000000000000000000000800100000000612e747874"
                        "504b06062c000000000000002d002d0000000000000000000000000000010000000000000001000033000000"
                        "000000002500000000000000504b06070000000058000000000000000100000050"
                        "4b0506000000000100010033000000250000000000"));
    Names names = Listed({"kept"});
    // Starting from "kept" shows the list is replaced; it ends holding the single real entry.
    EXPECT_TRUE(ZipListFiles(PathObject("C:\\zips\\claims.zip"), names));
    EXPECT_EQ(names, Listed({"a.txt"}));
    names.clear();
    // The target is given with a trailing backslash.
    EXPECT_TRUE(ZipExtractAndListFiles(PathObject("C:\\zips\\claims.zip"), PathObject("C:\\out\\"), names));
    EXPECT_EQ(names, Listed({"a.txt"}));
    EXPECT_EQ(imagefiles::Get("C:\\out\\a.txt"), "hi");
}

TEST(ZipExtract, EntryDateThatIsNoDateLeavesTheTimesAlone) {
    LogCapture log;
    // Hour 31 and month 0 fit the stored bit fields but are no time of day
    // or month.
    const uLong day = (static_cast<uLong>(2007 - 1980) << 9) | (5u << 5) | 14u;
    Entry hour{"hour.txt", "hour"};
    // The date goes in the high 16 bits and the time in the low; 31 sits in the hour bits, 11 to
    // 15.
    hour.dosDate = (day << 16) | (31u << 11);
    Entry month{"month.txt", "month"};
    // The month bits stay 0 while the year and day are valid.
    month.dosDate = (((static_cast<uLong>(2007 - 1980) << 9) | 14u) << 16);
    MakeZip("C:\\zips\\dates.zip", {hour, month, {"fine.txt", "fine", kOld}});

    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Rounded down to the second, so a write time kept with less precision still compares as not
    // earlier.
    now.wMilliseconds = 0;
    FILETIME before{};
    ASSERT_TRUE(SystemTimeToFileTime(&now, &before));
    EXPECT_TRUE(ZipListContents("C:\\zips\\dates.zip", ZipModeExtract, "C:\\out", nullptr));
    for (const char* name : {"C:\\out\\hour.txt", "C:\\out\\month.txt"}) {
        SCOPED_TRACE(name);
        Times t = TimesOf(name);
        // A write time at or after the start shows the bad date left the file with the time it got
        // when written.
        EXPECT_GE(CompareFileTime(&t.write, &before), 0);
    }
    EXPECT_EQ(imagefiles::Get("C:\\out\\hour.txt"), "hour");
    EXPECT_EQ(imagefiles::Get("C:\\out\\month.txt"), "month");
    // A good entry after the bad ones still gets its own date.
    ExpectTimes("C:\\out\\fine.txt", kOld);
    // Each bad date logs one line naming its target path; the fine entry logs nothing.
    EXPECT_EQ(log.Lines(), (Lines{
                               "zip_extract_file: unable to call SystemTimeToFileTime for C:\\out\\hour.txt(Error: 87)",
                               "zip_extract_file: unable to call SystemTimeToFileTime for C:\\out\\month.txt(Error: 87)",
                           }));
}

// An extraction stopped at any change (killed, in a process of its own)
// leaves each entry's name with the old file or none, or the whole entry,
// never a part of it, and beside it only what it announced before making it
// (the next run's fold takes that); the next extraction finishes it and
// leaves nothing beside the files.
TEST(ZipExtract, AnExtractionStoppedAnywhereLeavesTheOldFileOrNone) {
    // Large enough that writing it spans many counted changes, so some kill points fall inside it.
    const std::string big(300000, 'z');
    announcedtest::AnnouncedTemporaries announced;
    MakeZip("C:\\zips\\big.zip", {{"big.dat", big}, {"sub/small.txt", "small"}});
    const struct {
        const char* name;
        std::string whole;
    } entries[] = {{"C:\\bigout\\big.dat", big}, {"C:\\bigout\\sub\\small.txt", "small"}};
    // First into names with no files, then over files holding "old".
    for (const bool over : {false, true}) {
        // k is the change at which the child is killed; the loop ends at the first k the child
        // outlives.
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE(std::string(over ? "over old files" : "into new names") + ", stopped at change " +
                         std::to_string(k));
            for (const auto& entry : entries) {
                DeleteFileA(entry.name);
                if (over) imagefiles::Put(entry.name, "old");
            }
            // Resets the count so that k counts from this extraction's first change.
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            // The kill ends only the child; the parent then reads what it left in the image.
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
                // _exit skips atexit handlers and gtest's teardown in the child, and the result
                // reaches the parent only as the exit status.
                _exit(ZipListContents("C:\\zips\\big.zip", ZipModeExtract, "C:\\bigout", nullptr) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Killed by the fault means stopped; otherwise the run finished before change k came.
            const bool stopped = WIFSIGNALED(status);
            for (const auto& entry : entries) {
                const std::string left = imagefiles::Exists(entry.name) ? imagefiles::Get(entry.name) : "(none)";
                // A stopped run may leave the old file or none under each name, but never a part
                // of an entry; a run that finished must leave every entry whole.
                EXPECT_TRUE(left == entry.whole || (stopped && left == (over ? "old" : "(none)")))
                    << entry.name << ": " << left.size() << " bytes";
            }
            // Only files the stopped run announced may sit beside the targets.
            EXPECT_EQ(announced.UnannouncedIn("C:\\bigout"), std::vector<std::string>{});
            EXPECT_EQ(announced.UnannouncedIn("C:\\bigout\\sub"), std::vector<std::string>{});
            announced.TakeLeft();
            // The next extraction must succeed and leave every entry whole.
            ASSERT_TRUE(ZipListContents("C:\\zips\\big.zip", ZipModeExtract, "C:\\bigout", nullptr));
            for (const auto& entry : entries) EXPECT_EQ(imagefiles::Get(entry.name), entry.whole);
            // No file with ".tmp" in its name may remain in either folder after the finishing run.
            for (const char* folder : {"C:\\bigout\\*", "C:\\bigout\\sub\\*"}) {
                WIN32_FIND_DATAA data;
                HANDLE find = FindFirstFileA(folder, &data);
                ASSERT_NE(find, INVALID_HANDLE_VALUE);
                do EXPECT_EQ(std::string(data.cFileName).find(".tmp"), std::string::npos) << data.cFileName;
                while (FindNextFileA(find, &data));
                FindClose(find);
            }
            // Once a run is not stopped, k has passed the last change of the extraction.
            if (!stopped) break;
        }
    }
}

// One write failing at each change of an extraction, large entry and small,
// while the rest go on: the extraction says done only when every file is
// whole under its name.
TEST(ZipExtract, AnExtractionMeetingAFailingWriteSaysSo) {
    const std::string big(300000, 'z');
    MakeZip("C:\\zips\\fails.zip", {{"big.dat", big}, {"sub/small.txt", "small"}});
    const struct {
        const char* name;
        std::string whole;
    } entries[] = {{"C:\\failout\\big.dat", big}, {"C:\\failout\\sub\\small.txt", "small"}};
    // Counts the runs that left some file undone.
    size_t failing = 0;
    for (unsigned k = 1;; ++k) {
        SCOPED_TRACE("change " + std::to_string(k) + " failing");
        for (const auto& entry : entries) DeleteFileA(entry.name);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // "failonce" fails the one write at change k while the rest go on.
            setenv("WINSHIM_FAULT", ("failonce:" + std::to_string(k)).c_str(), 1);
            _exit(ZipListContents("C:\\zips\\fails.zip", ZipModeExtract, "C:\\failout", nullptr) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A failed write must end the child normally, not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        bool whole = true;
        for (const auto& entry : entries)
            whole = whole && imagefiles::Exists(entry.name) && imagefiles::Get(entry.name) == entry.whole;
        if (!whole) ++failing;
        EXPECT_TRUE(!whole || WEXITSTATUS(status) == 0) << "every file is whole, yet the extraction failed";
        EXPECT_TRUE(whole || WEXITSTATUS(status) != 0) << "said done, leaving a file missing or cut";
        bool reached = false;
        // The loop ends once no counted change had an outcome other than "made", meaning k has
        // passed every change.
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
            reached = reached || change.outcome != "made";
        if (!reached) break;
    }
    EXPECT_GT(failing, 0u) << "no failing write left a file undone";
}

TEST(ZipExtract, TargetThatCannotBeWrittenIsSkippedQuietly) {
    LogCapture log;
    // A folder entry "taken/" is followed by a file entry of the same name, and locked.txt is made
    // read-only beforehand.
    MakeZip("C:\\zips\\ro.zip", {{"locked.txt", "new"}, {"taken/", ""}, {"taken", "a file over a folder"},
                                 {"after.txt", "after"}});
    imagefiles::Put("C:\\out\\locked.txt", "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\out\\locked.txt", FILE_ATTRIBUTE_READONLY));
    // Returns true and logs nothing, although the read-only file keeps "old" and the file entry
    // cannot replace the folder.
    EXPECT_TRUE(ZipListContents("C:\\zips\\ro.zip", ZipModeExtract, "C:\\out", nullptr));
    EXPECT_EQ(imagefiles::Get("C:\\out\\locked.txt"), "old");
    EXPECT_TRUE(IsFolder("C:\\out\\taken"));
    EXPECT_EQ(imagefiles::Get("C:\\out\\after.txt"), "after");
    EXPECT_EQ(log.Lines(), Lines{});
}

TEST(ZipExtract, EntryNamesThatLeaveTheTargetAreRefused) {
    // Parent steps, rooted paths, drive letters, UNC names, dot and space forms of "..", a bare
    // ".." and a name with a colon.
    const char* const hostile[] = {
        "../evil1.txt",
        "..\\evil2.txt",
        "inside/../../evil3.txt",
        "a/b/../../../evil4.txt",
        "/evil5.txt",
        "\\evil6.txt",
        "C:/evil7.txt",
        "C:evil8.txt",
        "c:\\Windows\\evil9.txt",
        "//PRINTHOST/C$/evil10.txt",
        "\\\\PRINTHOST\\C$\\evil11.txt",
        ".../evil12.txt",
        ".. /evil13.txt",
        "a/.. ./../evil14.txt",
        "..",
        "evil15.txt:stream",
    };
    std::vector<Entry> entries = {{"ok/first.txt", "first"}};
    for (const char* name : hostile) entries.push_back({name, "evil"});
    // Names with dots that still stay inside: a "." step, and ".." inside or at the start of a
    // name.
    entries.push_back({"ok/./last..txt", "last"});
    entries.push_back({"..ok/x.txt", "dots start a name"});
    MakeZip("C:\\zips\\hostile.zip", entries);

    LogCapture log;
    Names names;
    // The target is three levels deep, so a name climbing out would still land in the image, where
    // FilesNamed finds it.
    EXPECT_TRUE(ZipListContents("C:\\zips\\hostile.zip", ZipModeExtractAndList, "C:\\t\\deep\\er", &names));

    Lines expected;
    ASSERT_EQ(names.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        CStdString name = entries[i].name;
        ToBackslashes(name);
        EXPECT_EQ(names[i], name);
        // Hostile entries are still listed, each with one refusal line; the entries before and
        // after them are not logged.
        if (i >= 1 && i <= std::size(hostile))
            expected.push_back("ZipListContents: refused entry outside the target folder: " + name);
    }
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(FilesNamed("evil"), std::vector<std::string>{});
    EXPECT_EQ(imagefiles::Get("C:\\t\\deep\\er\\ok\\first.txt"), "first");
    EXPECT_EQ(imagefiles::Get("C:\\t\\deep\\er\\ok\\last..txt"), "last");
    EXPECT_EQ(imagefiles::Get("C:\\t\\deep\\er\\..ok\\x.txt"), "dots start a name");

    // Without a target folder they are refused just as well.
    {
        // The scope closes before the checks, so the previous directory is back.
        InDirectory in("C:\\cwd\\in");
        EXPECT_TRUE(ZipListContents("C:\\zips\\hostile.zip", ZipModeExtract, nullptr, nullptr));
    }
    EXPECT_EQ(FilesNamed("evil"), std::vector<std::string>{});
    EXPECT_EQ(imagefiles::Get("C:\\cwd\\in\\ok\\first.txt"), "first");
}

TEST(ZipExtract, NamesThatStayInside) {
    struct Case {
        const char* name;
        bool inside;
    };
    const Case cases[] = {
        {"a.txt", true},          {"a\\b\\c.txt", true},  {"a\\.\\b.txt", true},   {".\\a.txt", true},
        {"..a", true},            {"a..", true},          {"a\\..b\\c", true},     {"", true},
        {"dir\\", true},          {"..", false},          {"..\\a", false},        {"a\\..", false},
        {"a\\..\\..\\b", false},  {"...", false},         {"a\\. .\\b", false},    {"\\a", false},
        {"\\\\srv\\s\\a", false}, {"C:a", false},         {"C:\\a", false},        {"a:b", false},
    };
    // "" and "dir\\" stay inside, while "...", ". ." and any colon are refused just like "..".
    for (const Case& c : cases) EXPECT_EQ(ZipEntryStaysInside(c.name), c.inside) << '"' << c.name << '"';
}

}  // namespace
