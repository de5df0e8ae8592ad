// File attributes, folder searches and the C runtime's open, on files laid
// out in the image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FilesImage.h"
#include "test_files_support.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

using winshim_tests::FilesImage;

class Files : public FilesImage {};

// Lookups ignore case, a folder accepts a trailing backslash, and a file's trailing dot is
// dropped, while a file used as a folder gives ERROR_PATH_NOT_FOUND; a fresh file reports
// FILE_ATTRIBUTE_ARCHIVE.
TEST_F(Files, AttributesOfFilesAndFolders) {
    MakeFile("dir/file.txt", "abc");
    struct Case {
        const char* path;
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {"C:\\dir\\file.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"c:\\DIR\\FILE.TXT", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"C:\\dir", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\dir\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\dir\\file.txt.", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"C:\\dir\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"C:\\missing\\file.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"C:\\dir\\file.txt\\", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"C:\\dir\\file.txt\\x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"C:\\dir\\a<b", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Cleared so that each case's error is its own; cases with error 0 check only the
        // attributes.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(c.path), c.attributes) << c.path;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        }
    }
    // A null path must fail; its error code is not checked.
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
}

// The cases run in order on the same file, each replacing what the last one set. DIRECTORY cannot
// be set on a file and is dropped, 0 reads back as NORMAL, and a folder keeps DIRECTORY whatever
// is set.
TEST_F(Files, SetAttributesAreKeptAndNormalClearsThem) {
    MakeFile("a.txt");
    MakeDir("folder");
    struct Case {
        const char* path;
        DWORD set;
        DWORD reported;
    } cases[] = {
        {"C:\\a.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"C:\\a.txt", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {"C:\\a.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_SYSTEM},
        {"C:\\a.txt", 0, FILE_ATTRIBUTE_NORMAL},
        {"C:\\FOLDER", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY},
        {"C:\\folder", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFileAttributesA(c.path, c.set)) << c.path;
        EXPECT_EQ(GetFileAttributesA(c.path), c.reported) << c.path << " set " << c.set;
    }
    SetLastError(0);
    EXPECT_FALSE(SetFileAttributesA("C:\\nothing.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Attributes kept for a name must not carry over once the host file under that name is replaced
// outside the shim: the renamed newcomer reads as a fresh file.
TEST_F(Files, AttributesOfAFileReplacedBehindTheLayerStartOver) {
    MakeFile("kept.txt");
    ASSERT_TRUE(SetFileAttributesA("C:\\kept.txt", FILE_ATTRIBUTE_READONLY));
    std::filesystem::remove(Host("kept.txt"));
    MakeFile("other.txt");
    std::filesystem::rename(Host("other.txt"), Host("kept.txt"));
    EXPECT_EQ(GetFileAttributesA("C:\\kept.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

// CopyFileA refuses to overwrite a hidden target even with bFailIfExists FALSE, and the old
// content stays.
TEST_F(Files, HiddenFilesAreNotOverwrittenByCopies) {
    MakeFile("src.txt", "new");
    MakeFile("hidden.txt", "old");
    ASSERT_TRUE(SetFileAttributesA("C:\\hidden.txt", FILE_ATTRIBUTE_HIDDEN));
    SetLastError(0);
    EXPECT_FALSE(CopyFileA("C:\\src.txt", "C:\\hidden.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Read("hidden.txt"), "old");
}

// The UNC path \\near\c$ reaches the second image's drive_c; server and share match in any case,
// and attributes set there stay apart from the local file at the same relative path.
TEST_F(Files, AnotherComputerKeepsTheAttributesOfItsFiles) {
    std::string error;
    ASSERT_TRUE(winshim::InitMachine(Root() + "/network/NEAR", "XP", error)) << error;
    std::filesystem::create_directories(Root() + "/network/NEAR/drive_c/share");
    std::ofstream(Root() + "/network/NEAR/drive_c/share/file.txt") << "x";
    MakeFile("share/file.txt", "x");
    ASSERT_TRUE(SetFileAttributesA("\\\\near\\c$\\SHARE\\file.txt", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA("\\\\NEAR\\C$\\share\\file.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA("C:\\share\\file.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

// The names a search yields, in order, and the error it ended with.
std::vector<std::string> Search(const std::string& pattern, DWORD* error = nullptr) {
    // Passes the search's final error on only when the caller asks for it.
    files_support::Found found = files_support::Search(pattern);
    if (error) *error = found.error;
    return found.names;
}

using Names = std::vector<std::string>;

// The conformance cases hold the patterns on which Wine and Windows agree;
// here the order of the entries, and the question marks of the old file
// system, which match nothing before a dot or at the end of a name.
TEST_F(Files, SearchPatternsMatchAsOnWindows) {
    // Sub is made as a file despite its name; the patterns match against these eight names plus
    // "." and "..".
    for (const char* name : {"abc", "a.b.c", "README.TXT", "x.htm", "LongName.html", "ab", "abc.defg", "Sub"})
        MakeFile(std::string("dir/") + name);
    struct Case {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*", {".", "..", "a.b.c", "ab", "abc", "abc.defg", "LongName.html", "README.TXT", "Sub", "x.htm"}},
        {"a??", {"ab", "abc"}},
        {"abc?", {"abc"}},
        {"abc.???", {"abc"}},
        {"x.htm?", {"x.htm"}},
        {"*.?", {"..", "a.b.c", "ab", "abc", "Sub"}},
        {"SUB", {"Sub"}},
        {"nomatch*", {}},
    };
    // The expected lists are in case-insensitive order (LongName.html, README.TXT, Sub), and the
    // search must yield them in that order.
    for (const auto& c : cases) {
        DWORD error = 0;
        Names got = Search("C:\\dir\\" + std::string(c.pattern), &error);
        EXPECT_EQ(got, c.names) << c.pattern;
        // An empty result must end with ERROR_FILE_NOT_FOUND, and a non-empty one with
        // ERROR_NO_MORE_FILES after the last name.
        EXPECT_EQ(error, static_cast<DWORD>(c.names.empty() ? ERROR_FILE_NOT_FOUND : ERROR_NO_MORE_FILES))
            << c.pattern;
    }
}

// A search of every name ("*", "*.*") gives its first entry before the rest
// is listed; it lists the same entries, in the same order and with the same
// 8.3 names, as any other search that matches them all, also when the first
// name's 8.3 name is given out by it.
TEST_F(Files, SearchesOfEveryNameListAsTheOthers) {
    // Two names differ only in case, so both host files exist and each needs its own 8.3 name; Zed
    // Folder is a folder holding x.
    for (const char* name : {"Zed Folder/x", "b.txt", "c", "A Long Name.txt", "a long name.txt", "B Long.txt"})
        MakeFile(std::string("dir/") + name);
    // Each entry is joined as long name|8.3 name|attributes, so the comparisons cover all three.
    auto listing = [](const std::string& pattern) {
        std::vector<std::string> entries;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return entries;
        do
            entries.push_back(std::string(data.cFileName) + "|" + data.cAlternateFileName + "|" +
                              std::to_string(data.dwFileAttributes));
        while (FindNextFileA(h, &data));
        FindClose(h);
        return entries;
    };
    const std::vector<std::string> first = listing("C:\\dir\\*");
    // Six entries in dir plus "." and ".." make 8.
    ASSERT_EQ(first.size(), 8u);
    // The capitalised name must come before its lower-case twin, which fixes the order of names
    // that differ only in case.
    EXPECT_EQ(first[2].substr(0, first[2].find('|')), "A Long Name.txt");
    EXPECT_EQ(first[3].substr(0, first[3].find('|')), "a long name.txt");
    EXPECT_EQ(listing("C:\\dir\\?*"), first);
    EXPECT_EQ(listing("C:\\dir\\*.*"), first);
    // A second "*" search must hand out the same 8.3 names as the first.
    EXPECT_EQ(listing("C:\\dir\\*"), first);
    // Only the first entry asked for, then the search closed: nothing lost.
    WIN32_FIND_DATAA data;
    // The folder is named in lower case here; the lookup must still find Zed Folder.
    HANDLE h = FindFirstFileA("C:\\dir\\zed folder\\*.*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    FindClose(h);
    // A full search right after still yields every entry.
    EXPECT_EQ(Search("C:\\dir\\zed folder\\*"), (Names{".", "..", "x"}));
}

// A pattern ending in a backslash, including a bare root, matches nothing; a missing folder or
// drive gives ERROR_PATH_NOT_FOUND, and '|' gives ERROR_INVALID_NAME.
TEST_F(Files, SearchErrorsAsOnWindows) {
    MakeFile("dir/file.txt");
    struct Case {
        const char* pattern;
        DWORD error;
    } cases[] = {
        {"C:\\dir\\", ERROR_FILE_NOT_FOUND},
        {"C:\\", ERROR_FILE_NOT_FOUND},
        {"C:\\nodir\\*", ERROR_PATH_NOT_FOUND},
        {"C:\\dir\\file.txt\\", ERROR_FILE_NOT_FOUND},
        {"C:\\dir\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\dir\\a|b*", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
        {"Q:\\*", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        DWORD error = 0;
        EXPECT_TRUE(Search(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
    WIN32_FIND_DATAA data;
    // Both INVALID_HANDLE_VALUE for FindNextFileA and null for FindClose must give
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, SearchReportsEntries) {
    MakeFile("dir/Program Files.txt", "12345");
    MakeDir("dir/inner");
    ASSERT_TRUE(SetFileAttributesA("C:\\dir\\Program Files.txt", FILE_ATTRIBUTE_HIDDEN));
    WIN32_FIND_DATAA data;
    // An all-upper-case pattern finds the file and reports its name as stored.
    HANDLE h = FindFirstFileA("C:\\DIR\\PROGRAM FILES.TXT", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "Program Files.txt");
    // An 8.3 name is given because the long name has a space and more than eight characters;
    // "inner" already fits 8.3, so its alternate name is empty.
    EXPECT_STREQ(data.cAlternateFileName, "PROGRA~1.TXT");
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // A non-zero high word shows that a real write time was filled in.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    // An exact name matches one entry, so the next call ends the search.
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    h = FindFirstFileA("C:\\dir\\in*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "inner");
    EXPECT_STREQ(data.cAlternateFileName, "");
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(h);
    // Drive roots have no "." and "..".
    Names root = Search("C:\\*");
    EXPECT_TRUE(std::find(root.begin(), root.end(), "dir") != root.end());
    EXPECT_TRUE(std::find(root.begin(), root.end(), ".") == root.end());
}

// shim_fopen maps Windows paths, with either slash and in any case, to the file in the image; "ab"
// appends to the same file.
TEST_F(Files, CRuntimeOpensWindowsPaths) {
    MakeDir("logs");
    FILE* f = shim_fopen("c:\\LOGS\\New.log", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
    EXPECT_EQ(Read("logs/New.log"), "line\n");
    f = shim_fopen("C:/logs/new.LOG", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("more", f);
    std::fclose(f);
    EXPECT_EQ(Read("logs/New.log"), "line\nmore");
    f = shim_fopen("C:\\logs\\new.log", "rt");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // 9 = the 5 bytes of "line\n" plus the 4 of "more".
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 9u);
    std::fclose(f);
    struct Case {
        const char* path;
        const char* mode;
        int err;
    } cases[] = {
        {"C:\\logs\\missing.log", "r", ENOENT},
        {"C:\\nofolder\\x.log", "w", ENOENT},
        {"C:\\logs\\a|b.log", "w", EINVAL},
        {"C:\\logs", "r", EACCES},
        {"C:\\logs\\new.log", "", EINVAL},
        {"", "r", EINVAL},
    };
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(shim_fopen(c.path, c.mode), nullptr) << c.path;
        EXPECT_EQ(errno, c.err) << c.path;
    }
    {
        // Held open without sharing: the C runtime is refused like any other opener.
        files_support::File held(files_support::Open("C:\\logs\\new.log", GENERIC_READ, 0, OPEN_EXISTING));
        ASSERT_TRUE(held.ok());
        errno = 0;
        EXPECT_EQ(shim_fopen("C:\\logs\\new.log", "r"), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
    // A read-only file refuses appending with EACCES but still opens for reading.
    ASSERT_TRUE(SetFileAttributesA("C:\\logs\\new.log", FILE_ATTRIBUTE_READONLY));
    errno = 0;
    EXPECT_EQ(shim_fopen("C:\\logs\\new.log", "a"), nullptr);
    EXPECT_EQ(errno, EACCES);
    f = shim_fopen("C:\\logs\\new.log", "r");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
}

// shim_setlocale answers "C" for any locale name and leaves the process in the classic locale; the
// invalid category -1 gives null.
TEST(CRuntime, TheLocaleStaysClassic) {
    const char* answer = shim_setlocale(LC_ALL, "");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "C");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_STREQ(shim_setlocale(LC_CTYPE, "de_DE.UTF-8"), "C");
    EXPECT_EQ(shim_setlocale(-1, ""), nullptr);
}

TEST_F(Files, WhatTheHostCannotKeepOnAFileGoesIntoTheImage) {
    // A named pipe of the host takes no extended attributes: its attributes
    // and times are kept in the image's table instead.
    MakeDir("pipes");
    ASSERT_EQ(mkfifo(Host("pipes/fifo").c_str(), 0600), 0);
    MakeFile("pipes/plain.txt");
    ASSERT_TRUE(SetFileAttributesA("C:\\pipes\\fifo", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesA("C:\\pipes\\plain.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA("C:\\pipes\\fifo"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(GetFileAttributesA("C:\\pipes\\plain.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // The table file exists under run/ once the fifo's attributes have been stored.
    EXPECT_TRUE(testsupport::FileExists(Root() + "/run/filemeta.rows"));
    // The row goes with the file, and a file made later under its name starts over.
    ASSERT_TRUE(DeleteFileA("C:\\pipes\\fifo"));
    ASSERT_EQ(mkfifo(Host("pipes/fifo").c_str(), 0600), 0);
    EXPECT_EQ(GetFileAttributesA("C:\\pipes\\fifo"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(Files, AFileOfDefaultsAsksNothingOfTheImage) {
    // Files made, written, timed and closed as an extraction does: what they
    // carry is kept on the host files, and the image's table stays unasked.
    SYSTEMTIME when{2007, 6, 4, 14, 9, 30, 0, 0};
    FILETIME time{};
    ASSERT_TRUE(SystemTimeToFileTime(&when, &time));
    ASSERT_TRUE(CreateDirectoryA("C:\\out", nullptr));
    // Mixed-case names; B.TXT is later looked up in lower case.
    for (const char* path : {"C:\\out\\a.txt", "C:\\out\\B.TXT"}) {
        HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, "data", 4, &written, nullptr));
        // Creation, access and write times are all set to the same moment, so the search's
        // creation and write times can both be compared against it.
        ASSERT_TRUE(SetFileTime(h, &time, &time, &time));
        CloseHandle(h);
    }
    // The times as a search reports them.
    auto times = [](const char* path, FILETIME& created, FILETIME& written) {
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA(path, &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        created = found.ftCreationTime;
        written = found.ftLastWriteTime;
        return true;
    };
    FILETIME created{}, written{};
    ASSERT_TRUE(times("C:\\out\\b.txt", created, written));
    EXPECT_EQ(CompareFileTime(&created, &time), 0);
    EXPECT_EQ(CompareFileTime(&written, &time), 0);
    // FILE_ATTRIBUTE_NORMAL given at creation reads back as ARCHIVE, since the write leaves the
    // file changed.
    EXPECT_EQ(GetFileAttributesA("C:\\out\\b.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(testsupport::FileExists(Root() + "/run/filemeta.rows"));
    // A move keeps the creation time with the file.
    ASSERT_TRUE(MoveFileA("C:\\out\\a.txt", "C:\\moved.txt"));
    ASSERT_TRUE(times("C:\\moved.txt", created, written));
    EXPECT_EQ(CompareFileTime(&created, &time), 0);
}

}  // namespace
