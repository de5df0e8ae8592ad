// File times and the clock, and version information of files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "MachineImage.h"
#include "test_files_pe.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using winshim_tests::FilesImage;

// Splits a count of 100-nanosecond ticks into the two FILETIME halves, e.g. 0x100000000 gives low
// 0 and high 1; TicksOf below joins them back.
FILETIME Ft(uint64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

uint64_t TicksOf(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

struct TimeCase {
    uint64_t ticks;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
};

TEST(Times, ConversionsBetweenFileAndSystemTimes) {
    // Four anchors: tick 0 is 1601-01-01 (a Monday, day of week 1); 116444736000000000 is
    // 1970-01-01 (Thursday, 4); 2000-01-01 plus 59 days plus 452967890000 ticks (45296.789 s) is
    // 2000-02-29 12:34:56.789, a Tuesday; the largest signed 64-bit count is the last time that
    // converts.
    const TimeCase cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {125911584000000000ull + 59 * 864000000000ull + 452967890000ull, {2000, 2, 2, 29, 12, 34, 56, 789}},
        {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const TimeCase& c : cases) {
        SYSTEMTIME st{};
        FILETIME ft = Ft(c.ticks);
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.ticks;
        EXPECT_EQ(std::memcmp(&st, &c.st, sizeof st), 0)
            << c.ticks << " -> " << st.wYear << "-" << st.wMonth << "-" << st.wDay << " " << st.wHour << ":"
            << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds << " dow " << st.wDayOfWeek;
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &back));
        // SYSTEMTIME keeps only milliseconds (10000 ticks), so the trip back drops the rest, e.g.
        // the largest count comes back with its last four decimal digits of ticks cleared.
        EXPECT_EQ(TicksOf(back), c.ticks - c.ticks % 10000);
    }
    // The first count with the top bit set is beyond the range that converts and fails with
    // ERROR_INVALID_PARAMETER.
    FILETIME beyond = Ft(0x8000000000000000ull);
    SYSTEMTIME st;
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &st));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Each is out of range in one field: 29 February of the non-leap 2001, 30 February of 2000, a
    // year before 1601, months 0 and 13, day 0, hour 24, minute 60, second 60, millisecond 1000,
    // and the day after the last convertible one.
    const SYSTEMTIME invalid[] = {
        {2001, 2, 0, 29, 0, 0, 0, 0},  {2000, 2, 0, 30, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
        {2001, 0, 0, 1, 0, 0, 0, 0},   {2001, 13, 0, 1, 0, 0, 0, 0}, {2001, 1, 0, 0, 0, 0, 0, 0},
        {2001, 1, 0, 1, 24, 0, 0, 0},  {2001, 1, 0, 1, 0, 60, 0, 0}, {2001, 1, 0, 1, 0, 0, 60, 0},
        {2001, 1, 0, 1, 0, 0, 0, 1000}, {30828, 9, 0, 15, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& s : invalid) {
        FILETIME ft;
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&s, &ft)) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The day of the week given is not looked at.
    SYSTEMTIME anyDay = {1970, 1, 6, 1, 0, 0, 0, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&anyDay, &ft));
    // The day of week 6 given here is ignored; the ticks are those of 1970-01-01 all the same.
    EXPECT_EQ(TicksOf(ft), 116444736000000000ull);
    // The whole 64-bit values are compared, so a (low word 5) is earlier than b (low word 0, high
    // word 1) although its low word is larger.
    FILETIME a = Ft(5), b = Ft(0x100000000ull);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(Times, LocalTimesUseTheCurrentBias) {
    // The host's TZ is saved so the end of the test can restore it; EST5 is five hours behind UTC
    // with no daylight saving, so local ticks are five hours fewer.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "EST5", 1);
    tzset();
    FILETIME utc = Ft(116444736000000000ull), local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(TicksOf(utc) - TicksOf(local), 5ull * 3600 * 10000000);
    SYSTEMTIME sys, loc;
    GetSystemTime(&sys);
    GetLocalTime(&loc);
    FILETIME fs, fl;
    SystemTimeToFileTime(&sys, &fs);
    SystemTimeToFileTime(&loc, &fl);
    // The system and local clocks are read by separate calls, so their difference is allowed to
    // stray by 2 seconds (2e7 ticks).
    EXPECT_NEAR(static_cast<double>(TicksOf(fs) - TicksOf(fl)), 5.0 * 3600 * 10000000, 2.0 * 10000000);
    // And the clock is the host's.
    EXPECT_NEAR(static_cast<double>((TicksOf(fs) - 116444736000000000ull) / 10000000), static_cast<double>(time(nullptr)),
                2.0);
    // Restored and reread so later tests see the host's own zone again.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

class FileTimes : public FilesImage {};

TEST_F(FileTimes, TimesAreSetReadAndKept) {
    // CREATE_NEW with read and write access gives a handle that may set times.
    HANDLE h = CreateFileA("C:\\times.txt", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME created = Ft(125911584000000000ull), accessed = Ft(126000000000000000ull),
             written = Ft(126100000000000000ull);
    ASSERT_TRUE(SetFileTime(h, &created, &accessed, &written));
    FILETIME unchanged = Ft(0);
    // A zero FILETIME, like a null pointer, leaves that time as it was: the reads below still see
    // the first three values.
    ASSERT_TRUE(SetFileTime(h, &unchanged, nullptr, &unchanged));
    FILETIME c, a, w;
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    EXPECT_EQ(TicksOf(c), TicksOf(created));
    EXPECT_EQ(TicksOf(a), TicksOf(accessed));
    EXPECT_EQ(TicksOf(w), TicksOf(written));
    CloseHandle(h);
    // Kept by a move; a copy is created anew and keeps the last write time.
    ASSERT_TRUE(MoveFileA("C:\\times.txt", "C:\\moved.txt"));
    ASSERT_TRUE(CopyFileA("C:\\moved.txt", "C:\\copy.txt", TRUE));
    WIN32_FIND_DATAA moved, copy;
    FindClose(FindFirstFileA("C:\\moved.txt", &moved));
    FindClose(FindFirstFileA("C:\\copy.txt", &copy));
    EXPECT_EQ(TicksOf(moved.ftCreationTime), TicksOf(created));
    EXPECT_EQ(TicksOf(moved.ftLastWriteTime), TicksOf(written));
    EXPECT_EQ(TicksOf(copy.ftLastWriteTime), TicksOf(written));
    // The copy's creation time is the time of copying, later than the last write time set above.
    EXPECT_GT(TicksOf(copy.ftCreationTime), TicksOf(written));
    // Times need the attribute rights of the handle.
    h = CreateFileA("C:\\moved.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    SetLastError(0);
    // A read-only handle lacks the attribute rights, so setting a time fails with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(SetFileTime(h, &created, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(h);
    // Reading them needs no right of its own: every handle may.
    for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(0)}) {
        h = CreateFileA("C:\\moved.txt", access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        FILETIME w{};
        EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &w)) << access;
        EXPECT_EQ(TicksOf(w), TicksOf(written)) << access;
        CloseHandle(h);
    }
    // A bad handle fails with ERROR_INVALID_HANDLE whichever times are asked for.
    EXPECT_FALSE(GetFileTime(INVALID_HANDLE_VALUE, &c, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

class Versions : public FilesImage {
protected:
    void WriteHostFile(const std::string& rel, const std::string& bytes) { MakeFile(rel, bytes); }

    // The whole block of a file, as a caller sizes and reads it.
    std::string Block(const char* path) {
        // Preset to 7 so the check below proves the size call clears it.
        DWORD handle = 7;
        DWORD size = GetFileVersionInfoSizeA(path, &handle);
        EXPECT_EQ(handle, 0u);
        // Zero size means the file has no version information; the caller gets an empty block.
        if (!size) return "";
        std::string block(size, '\0');
        EXPECT_TRUE(GetFileVersionInfoA(path, 0, size, &block[0]));
        return block;
    }
};

// Takes the block by non-const reference because VerQueryValueA writes the ANSI text into it; a
// failed query comes back as "<error>", e.g. "<1813>" for ERROR_RESOURCE_TYPE_NOT_FOUND, so
// failures compare as text, and the length reported counts the terminator.
std::string Text(std::string& block, const char* sub) {
    void* p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(block.data(), sub, &p, &len)) return "<" + std::to_string(GetLastError()) + ">";
    std::string s(static_cast<const char*>(p));
    EXPECT_EQ(len, s.size() + 1) << sub;
    return s;
}

TEST_F(Versions, StringsOfAPeImageInTheAnsiCodePage) {
    const std::string resource = pe_fixture::VersionResource(
        {10, 5, 300, 2}, {10, 5, 0, 0}, {{"FileVersion", "10.5.300.2"}, {"ProductName", "Drucker Caf\xE9"}, {"Empty", ""}});
    WriteHostFile("app/driver.dll", pe_fixture::LibraryWithVersion(resource));
    // The conformance cases read the fixed part and the translations; here
    // text outside ASCII, and a block without the room asked for.
    std::string block = Block("C:\\APP\\DRIVER.DLL");
    // The size call asks for twice the resource plus 4 bytes for the mark.
    ASSERT_EQ(block.size(), resource.size() * 2 + 4);
    UINT len = 0;
    struct Case {
        const char* sub;
        const char* text;
    } cases[] = {
        {"\\StringFileInfo\\040904b0\\FileVersion", "10.5.300.2"},
        {"\\stringfileinfo\\040904B0\\productname", "Drucker Caf\xE9"},
        {"StringFileInfo\\040904b0\\Empty", ""},
        {"\\StringFileInfo\\040904b0\\Missing", "<1813>"},
        {"\\StringFileInfo\\041104b0\\FileVersion", "<1813>"},
    };
    // The cases show that names match without regard to case, that the leading backslash is
    // optional, that an empty string comes back empty, and that a missing key or a translation not
    // in the block fails with 1813.
    for (const auto& c : cases) EXPECT_EQ(Text(block, c.sub), c.text) << c.sub;
    // A node without a value of its own.
    void* p = nullptr;
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo", &p, &len));
    // The call succeeds, but with length 0, because the node holds only children.
    EXPECT_EQ(len, 0u);
    // Without the room asked for, no string can be handed out (the block is
    // read a little beyond the tree, as on Windows).
    std::string exact(resource.size() + 4, '\0');
    ASSERT_TRUE(GetFileVersionInfoA("C:\\app\\driver.dll", 0, static_cast<DWORD>(exact.size()), &exact[0]));
    // This buffer is smaller than the size call asked for, so no mark is written and text queries
    // fail, while the binary fixed part at the root still reads.
    EXPECT_FALSE(VerQueryValueA(exact.data(), "\\StringFileInfo\\040904b0\\FileVersion", &p, &len));
    EXPECT_TRUE(VerQueryValueA(exact.data(), "\\", &p, &len));
}

TEST_F(Versions, FilesWithoutVersionInformation) {
    WriteHostFile("nores.dll", pe_fixture::LibraryWithVersion(""));
    WriteHostFile("text.txt", "just some text, longer than a DOS header would need to be to be read at all........");
    const std::string resource = pe_fixture::VersionResource({1, 0, 0, 0}, {1, 0, 0, 0}, {});
    const std::string pe = pe_fixture::LibraryWithVersion(resource);
    // Damaged images: cut short anywhere, or pointing outside themselves.
    WriteHostFile("cut.dll", pe.substr(0, 0x230));
    std::string wild = pe;
    // Raising bytes 0x3C and 0x3F, the low and high bytes of the PE header offset, points that
    // offset far beyond the end of the file.
    wild[0x3C] = '\x7F';
    wild[0x3F] = '\x7F';
    WriteHostFile("wild.dll", wild);
    struct Case {
        const char* path;
        DWORD error;
    } cases[] = {
        {"C:\\nores.dll", ERROR_RESOURCE_DATA_NOT_FOUND}, {"C:\\text.txt", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"C:\\wild.dll", ERROR_RESOURCE_DATA_NOT_FOUND},  {"C:\\missing.dll", ERROR_FILE_NOT_FOUND},
        {"C:\\none\\x.dll", ERROR_PATH_NOT_FOUND},        {"C:\\WINDOWS", ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        DWORD handle = 7;
        SetLastError(0);
        // The directory C:\WINDOWS and a plain text file report ERROR_RESOURCE_DATA_NOT_FOUND like
        // a library without resources, while a missing file or folder gives the usual file errors;
        // the handle is cleared in every case.
        EXPECT_EQ(GetFileVersionInfoSizeA(c.path, &handle), 0u) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
        EXPECT_EQ(handle, 0u);
    }
    // Anything cut before the end of the resource (after the headers, the
    // resource directory of 88 bytes) leaves no version.
    for (size_t cut = 0; cut < 0x200 + 88 + resource.size(); cut += 7) {
        WriteHostFile("cut.dll", pe.substr(0, cut));
        DWORD handle = 0;
        // Every seventh length is tried, from an empty file up to one byte short of the whole
        // resource.
        EXPECT_EQ(GetFileVersionInfoSizeA("C:\\cut.dll", &handle), 0u) << cut;
    }
    std::string junk(64, '\0');
    // A root length of 8 with zero bytes after it reads as a node with an empty key, not
    // VS_VERSION_INFO, so the query fails.
    junk[0] = 8;
    void* p = nullptr;
    UINT len = 0;
    EXPECT_FALSE(VerQueryValueA(junk.data(), "\\", &p, &len));
    // A null block is rejected before it is read.
    EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &p, &len));
}

TEST_F(Versions, TheImageGivesAVersionToAnyFile) {
    WriteHostFile("Drivers/readme.txt", "text");
    WriteHostFile("Drivers/real.dll",
                  pe_fixture::LibraryWithVersion(pe_fixture::VersionResource({1, 0, 0, 0}, {1, 0, 0, 0}, {})));
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\drivers\\README.TXT", "4.3.2.1"));
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\drivers\\real.dll", "2.0.0.7"));
    // The hook fails for a file that does not exist.
    EXPECT_FALSE(winshim::testing::SetFileVersion("C:\\drivers\\none.txt", "1.0"));
    struct Case {
        const char* path;
        DWORD ms, ls;
        const char* text;
    } cases[] = {
        {"C:\\Drivers\\readme.txt", (4u << 16) | 3, (2u << 16) | 1, "4.3.2.1"},
        {"C:\\Drivers\\real.dll", 2u << 16, 7, "2.0.0.7"},
    };
    for (const auto& c : cases) {
        std::string block = Block(c.path);
        ASSERT_FALSE(block.empty()) << c.path;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
        EXPECT_EQ(fixed->dwFileVersionMS, c.ms);
        EXPECT_EQ(fixed->dwFileVersionLS, c.ls);
        EXPECT_EQ(fixed->dwProductVersionMS, c.ms);
        EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\FileVersion"), c.text);
        EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\ProductVersion"), c.text);
    }
    // Setting an empty version clears it, so the text file has none again; a null handle pointer
    // is accepted by the size call.
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\drivers\\README.TXT", ""));
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\Drivers\\readme.txt", nullptr), 0u);
}

}  // namespace

namespace {

// The version text of a file as an installer reads it: the translation's
// FileVersion; empty when it has none.
std::string FileVersionOf(const std::string& path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return "";
    std::vector<char> block(size + 1);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return "";
    void* translation = nullptr;
    UINT length = 0;
    // The first translation is a DWORD with the language in its low word and the code page in its
    // high word, printed as eight hex digits, e.g. 0409 and 04b0 give "040904b0".
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4) return "";
    DWORD pair = 0;
    std::memcpy(&pair, translation, 4);
    char sub[64];
    snprintf(sub, sizeof sub, "\\StringFileInfo\\%04x%04x\\FileVersion", pair & 0xFFFF, pair >> 16);
    void* text = nullptr;
    if (!VerQueryValueA(block.data(), sub, &text, &length)) return "";
    return static_cast<const char*>(text);
}

// Windows' programs carry the version of the Windows they came with, so that
// an installer's version test never copies a file without one over them;
// its fonts and INF files carry none, as on Windows.
TEST(FreshImageVersions, TheProgramsOfWindowsCarryTheirWindowsVersion) {
    // Each Windows release keeps its system folder at its own path and carries its own version
    // text.
    const struct {
        const char* os;
        const char* system;
        const char* version;
    } cases[] = {
        {"98", "C:\\WINDOWS\\SYSTEM", "4.10.1998.0"},
        {"2000", "C:\\WINNT\\system32", "5.0.2195.0"},
        {"XP", "C:\\WINDOWS\\system32", "5.1.2600.0"},
        {"VISTA64", "C:\\Windows\\system32", "6.0.6000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        testsupport::MachineImage image(c.os);
        for (const char* program : {"\\expand.exe", "\\MSIEXEC.EXE"})
            EXPECT_EQ(FileVersionOf(std::string(c.system) + program), c.version) << program;
        // The Windows folder is the system folder minus its last part, e.g. C:\WINNT\system32
        // gives C:\WINNT.
        const std::string windows = std::string(c.system).substr(0, std::string(c.system).rfind('\\'));
        EXPECT_EQ(FileVersionOf(windows + "\\Fonts\\tahoma.ttf"), "");
        // The program still runs as the program it stands for.
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string line = std::string(c.system) + "\\msiexec.exe /x nothing";
        // msiexec asked to remove "nothing" must run and exit with 1639,
        // ERROR_INVALID_COMMAND_LINE; the wait gives it up to 30 seconds.
        ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        WaitForSingleObject(pi.hProcess, 30000);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 1639u);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

}  // namespace
