// The file calls: paths, attributes, searches, handles and sharing, copies,
// moves, folders, times, 8.3 names, temporary files, drives and version
// information. Every case works in a folder of its own below the temporary
// folder, removed afterwards.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#include "test_files_pe.h"
#include "test_files_support.h"

#ifndef _WIN32
#include <unistd.h>

#include "winshim/kernel32/paths.h"
#endif

namespace {

using namespace conformance;
using files_support::File;
using files_support::Open;

// Removes a folder with everything in it; read-only entries are cleared first.
void RemoveTree(const std::string& dir) {
    // Recursion follows FILE_ATTRIBUTE_DIRECTORY from the search data. Each entry's attributes are
    // reset to FILE_ATTRIBUTE_NORMAL first, because DeleteFileA refuses a read-only file with
    // ERROR_ACCESS_DENIED. Every result is ignored, so a missing folder does nothing.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // The search also returns "." and "..", which would lead the recursion into the folder
            // itself and into its parent.
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    // The folder's own read-only bit is cleared too, before the folder is removed.
    SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(dir.c_str());
}

// A text returned through a buffer: "<error>" when the call failed.
template <typename Call>
std::string Text(Call call) {
    // Returns the first n bytes when the call succeeded. An n of 0 means failure, and an n at or
    // above the buffer size means the call asked for a bigger buffer; both give the last error in
    // angle brackets, e.g. "<2>" for ERROR_FILE_NOT_FOUND. The error is preset, so a call that
    // sets none shows kUntouchedError.
    char buf[MAX_PATH];
    SetLastError(kUntouchedError);
    DWORD n = call(buf, static_cast<DWORD>(sizeof buf));
    if (n == 0 || n >= sizeof buf) return "<" + std::to_string(GetLastError()) + ">";
    return std::string(buf, n);
}

// Compares byte by byte with std::toupper. The cast to unsigned char keeps bytes above 127 valid
// arguments.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Each case gets its own folder named after the test, so one case's leftovers never meet another
// case's files.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(temp) + "WinshimConformance." + info->name();
        RemoveTree(dir_);  // left over from an interrupted run
        ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr)) << dir_;
    }
    void TearDown() override {
        SetCurrentDirectoryA("C:\\");
        RemoveTree(dir_);
        EXPECT_EQ(GetFileAttributesA(dir_.c_str()), INVALID_FILE_ATTRIBUTES);
    }

    std::string Path(const std::string& rel) const { return dir_ + "\\" + rel; }

    void Write(const std::string& rel, const std::string& bytes) const {
        ASSERT_TRUE(files_support::WriteWhole(Path(rel), bytes)) << rel;
    }
    // Unlike in the Decompress fixture, a missing file here reads as an empty string.
    std::string Read(const std::string& rel) const {
        std::string out;
        files_support::ReadWhole(Path(rel), out);
        return out;
    }
    void Folder(const std::string& rel) const { ASSERT_TRUE(CreateDirectoryA(Path(rel).c_str(), nullptr)) << rel; }

    // The names a search yields, sorted; "<error>" when nothing was found.
    static std::vector<std::string> Search(const std::string& pattern) {
        // A search that yields no names gives its error as the only entry, e.g. "<3>" for a
        // missing folder. Otherwise the search must have ended with ERROR_NO_MORE_FILES rather
        // than stopping early.
        files_support::Found found = files_support::Search(pattern);
        if (found.names.empty()) return {"<" + std::to_string(found.error) + ">"};
        EXPECT_EQ(found.error, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << pattern;
        // Sorted ignoring case, so "LongName.html" comes before "README.TXT". A shorter prefix
        // sorts first, so "ab" precedes "abc", and "a.b.c" precedes "ab" because '.' sorts below
        // 'B'.
        std::sort(found.names.begin(), found.names.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
            });
        });
        return found.names;
    }

    std::string dir_;
};

// What a call gave: its result and the last error right after it.
struct Outcome {
    BOOL done;
    DWORD error;
};

// The last error is read after a success too, so a call that sets no error leaves kUntouchedError
// in error.
template <typename Call>
Outcome Try(Call call) {
    SetLastError(kUntouchedError);
    BOOL done = call();
    return {done, GetLastError()};
}

// One expected failure: outcome holds the call already made through Try, and error holds the error
// expected from it.
struct ErrorCase {
    const char* what;
    Outcome outcome;
    DWORD error;
};

// Both the result and the error are checked for every entry.
void ExpectFailures(const ErrorCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_FALSE(cases[i].outcome.done) << cases[i].what;
        EXPECT_EQ(cases[i].outcome.error, cases[i].error) << cases[i].what;
    }
}

// Deduces the count from a braced list. The Try calls in that list run left to right while the
// list is built, before any check, so each call sees what the earlier ones did.
template <size_t N>
void ExpectFailures(const ErrorCase (&cases)[N]) {
    ExpectFailures(cases, N);
}

// Each case runs one call on one path and must fail with exactly that error. The checks after the
// loop show that CreateDirectoryA accepts a trailing backslash and that a later lookup ignores
// case.
TEST_F(Files, FoldersAndTheirErrors) {
    Write("file.txt", "x");
    Folder("full");
    Write("full\\inner.txt", "y");
    struct Case {
        const char* what;
        std::string path;
        BOOL (*call)(const char*);
        DWORD error;
    } cases[] = {
        {"create existing", Path("full"), [](const char* p) { return CreateDirectoryA(p, nullptr); },
         ERROR_ALREADY_EXISTS},
        {"create over a file", Path("file.txt"), [](const char* p) { return CreateDirectoryA(p, nullptr); },
         ERROR_ALREADY_EXISTS},
        {"create below a missing folder", Path("none\\x"), [](const char* p) { return CreateDirectoryA(p, nullptr); },
         ERROR_PATH_NOT_FOUND},
        {"remove not empty", Path("full"), [](const char* p) { return RemoveDirectoryA(p); }, ERROR_DIR_NOT_EMPTY},
        {"remove missing", Path("none"), [](const char* p) { return RemoveDirectoryA(p); }, ERROR_FILE_NOT_FOUND},
        {"delete a folder", Path("full"), [](const char* p) { return DeleteFileA(p); }, ERROR_ACCESS_DENIED},
        {"delete missing", Path("none.txt"), [](const char* p) { return DeleteFileA(p); }, ERROR_FILE_NOT_FOUND},
        {"delete below a missing folder", Path("none\\x.txt"), [](const char* p) { return DeleteFileA(p); },
         ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(kUntouchedError);
        EXPECT_FALSE(c.call(c.path.c_str())) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    ASSERT_TRUE(CreateDirectoryA(Path("new\\").c_str(), nullptr));
    // A new folder reports FILE_ATTRIBUTE_DIRECTORY and nothing else.
    EXPECT_EQ(GetFileAttributesA(Path("NEW").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryA(Path("new").c_str()));
    // The current directory is held open.
    ASSERT_TRUE(SetCurrentDirectoryA(Path("full").c_str()));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(RemoveDirectoryA(Path("full").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// The success cases expect kUntouchedError, so GetFileAttributesA must leave the last error alone
// when it succeeds. A trailing dot is dropped from the name. A trailing backslash, or anything
// below a file, is a missing path. '<', '|' and '*' make an invalid name, and an empty path is a
// missing path.
TEST_F(Files, AttributesAndTheirErrors) {
    Write("file.txt", "abc");
    struct Case {
        std::string path;
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {Path("file.txt"), FILE_ATTRIBUTE_ARCHIVE, kUntouchedError},
        {Path("FILE.TXT"), FILE_ATTRIBUTE_ARCHIVE, kUntouchedError},
        {Path("file.txt."), FILE_ATTRIBUTE_ARCHIVE, kUntouchedError},
        {dir_, FILE_ATTRIBUTE_DIRECTORY, kUntouchedError},
        {dir_ + "\\", FILE_ATTRIBUTE_DIRECTORY, kUntouchedError},
        {Path("missing.txt"), INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {Path("missing\\x.txt"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {Path("file.txt\\"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {Path("file.txt\\x"), INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {Path("a<b"), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {Path("a|b"), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {Path("a*b"), INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
        {"", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(kUntouchedError);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

// Each row holds what is set and what reads back; setting 0 reads back as FILE_ATTRIBUTE_NORMAL.
TEST_F(Files, AttributesSetAreReported) {
    SKIP_ON_WINE("Wine reports the archive attribute on every file, whatever was set");
    Write("file.txt", "abc");
    const DWORD settings[][2] = {
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
        {0, FILE_ATTRIBUTE_NORMAL},
    };
    for (const auto& s : settings) {
        ASSERT_TRUE(SetFileAttributesA(Path("file.txt").c_str(), s[0]));
        EXPECT_EQ(GetFileAttributesA(Path("file.txt").c_str()), s[1]) << s[0];
    }
}

// The delete fails with ERROR_ACCESS_DENIED and the content stays until the attribute is cleared;
// after that, the delete succeeds.
TEST_F(Files, ReadOnlyFilesCannotBeDeletedUntilCleared) {
    Write("ro.txt", "keep");
    ASSERT_TRUE(SetFileAttributesA(Path("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(DeleteFileA(Path("ro.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Read("ro.txt"), "keep");
    ASSERT_TRUE(SetFileAttributesA(Path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA(Path("ro.txt").c_str()));
}

// While the attribute is set, opening for writing, copying over and replacing by rename all fail
// with ERROR_ACCESS_DENIED. Once it is cleared, CopyFileA overwrites the file.
TEST_F(Files, ReadOnlyFilesCannotBeWrittenUntilCleared) {
    SKIP_ON_WINE("Wine run as root opens read-only files for writing: the host grants root every access");
    Write("ro.txt", "keep");
    Write("src.txt", "new");
    ASSERT_TRUE(SetFileAttributesA(Path("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    {
        File writer(Open(Path("ro.txt"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
        EXPECT_FALSE(writer.ok());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    const std::string ro = Path("ro.txt"), src = Path("src.txt");
    ExpectFailures({
        {"copy over", Try([&] { return CopyFileA(src.c_str(), ro.c_str(), FALSE); }), ERROR_ACCESS_DENIED},
        {"replace", Try([&] { return MoveFileExA(src.c_str(), ro.c_str(), MOVEFILE_REPLACE_EXISTING); }),
         ERROR_ACCESS_DENIED},
    });
    EXPECT_EQ(Read("ro.txt"), "keep");
    ASSERT_TRUE(SetFileAttributesA(Path("ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(CopyFileA(Path("src.txt").c_str(), Path("ro.txt").c_str(), FALSE));
    EXPECT_EQ(Read("ro.txt"), "new");
}

// Each row names its own file. existing means "old" is written first. A null contentAfter means
// the file must not exist afterwards, and "" means it is new or was truncated. Even successes
// overwrite the preset error: CREATE_ALWAYS and OPEN_ALWAYS on an existing file leave
// ERROR_ALREADY_EXISTS, and the others leave ERROR_SUCCESS.
TEST_F(Files, CreationDispositions) {
    struct Case {
        const char* name;
        bool existing;
        DWORD disposition;
        bool opens;
        DWORD error;
        const char* contentAfter;
    } cases[] = {
        {"new1", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"new2", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"always1", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"always2", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"open1", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open2", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"openalways1", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"openalways2", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"trunc1", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"trunc2", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"bad", false, 0, false, ERROR_INVALID_PARAMETER, nullptr},
    };
    for (const auto& c : cases) {
        if (c.existing) Write(c.name, "old");
        SetLastError(kUntouchedError);
        {
            // Opened with share mode 0. The inner block closes the handle before the file is
            // inspected, since a handle held without sharing would make Read fail.
            File f(Open(Path(c.name), GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
            EXPECT_EQ(f.ok(), c.opens) << c.name;
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
        // The file exists afterwards exactly when the row expects some content.
        EXPECT_EQ(GetFileAttributesA(Path(c.name).c_str()) != INVALID_FILE_ATTRIBUTES, c.contentAfter != nullptr)
            << c.name;
        if (c.contentAfter) {
            EXPECT_EQ(Read(c.name), c.contentAfter) << c.name;
        }
    }
    SetLastError(kUntouchedError);
    // Creating below a missing folder, creating a name that ends in a backslash, and opening a
    // folder without FILE_FLAG_BACKUP_SEMANTICS each fail with their own error. With the flag, the
    // folder opens.
    File below(Open(Path("none\\x"), GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_FALSE(below.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(kUntouchedError);
    File named(Open(Path("newname\\"), GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_FALSE(named.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    SetLastError(kUntouchedError);
    File folder(Open(dir_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    File backup(Open(dir_, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_TRUE(backup.ok());
}

// Traces the pointer. 11 bytes are written, and 5 back from the end puts the pointer at 6, so a
// 16-byte read returns the 5 bytes of "world". A further read at the end succeeds with 0 bytes.
TEST_F(Files, ReadingWritingAndThePointer) {
    File f(Open(Path("data.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW));
    ASSERT_TRUE(f.ok());
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(f.get(), "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    DWORD high = 7;
    // GetFileSize puts the high half of the size in its second argument, which is 0 for an 11-byte
    // file.
    EXPECT_EQ(GetFileSize(f.get(), &high), 11u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(f.get(), -5, nullptr, FILE_END), 6u);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(f.get(), buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(std::string(buf, done), "world");
    ASSERT_TRUE(ReadFile(f.get(), buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // Truncating at 5 leaves "hello".
    EXPECT_EQ(SetFilePointer(f.get(), 5, nullptr, FILE_BEGIN), 5u);
    ASSERT_TRUE(SetEndOfFile(f.get()));
    EXPECT_EQ(GetFileSize(f.get(), nullptr), 5u);
    SetLastError(kUntouchedError);
    // From 5, moving back 6 would reach -1, so the pointer stays put and INVALID_SET_FILE_POINTER
    // is returned with ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(f.get(), -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LONG hi = 1;
    // With hi = 1, the offset is 0x100000002: the low half, 2, is returned and hi stays 1.
    EXPECT_EQ(SetFilePointer(f.get(), 2, &hi, FILE_BEGIN), 2u);
    EXPECT_EQ(hi, 1);
    EXPECT_TRUE(FlushFileBuffers(f.get()));
    // A second handle, opened for reading only; this is allowed because f shares reading and
    // writing. It can neither write nor flush, and both fail with ERROR_ACCESS_DENIED.
    File reader(Open(Path("data.bin"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(reader.ok());
    SetLastError(kUntouchedError);
    EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(FlushFileBuffers(reader.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Each row opens s.txt, then S.TXT, which is the same file since names ignore case. The second
// open succeeds only when each handle's access is allowed by the other's share mode: in {R|W,
// SR|SW, R, SR}, the second shares only reading while the first already writes, so it fails. A
// handle with only FILE_READ_ATTRIBUTES conflicts with nothing, even with share mode 0.
TEST_F(Files, SharingViolations) {
    Write("s.txt", "x");
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                SD = FILE_SHARE_DELETE;
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    } cases[] = {
        {R, 0, R, SR, false},          {R, SR, R, SR, true},          {R, SR, W, SR | SW, false},
        {R, SR | SW, W, SR | SW, true}, {R, SR | SW, R, SR, true},     {R | W, SR | SW, R, SR, false},
        {W, SR, R, SR, false},         {W, SR, R, SR | SW, true},     {R, SR, DELETE, SR, false},
        {R, SR | SD, DELETE, SR, true}, {FILE_READ_ATTRIBUTES, 0, R | W, 0, true},
    };
    // The row index is streamed into every message.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        // Both handles close at the end of each pass, before the next row opens the file again.
        File first(Open(Path("s.txt"), c.firstAccess, c.firstShare, OPEN_EXISTING));
        ASSERT_TRUE(first.ok()) << i;
        SetLastError(kUntouchedError);
        File second(Open(Path("S.TXT"), c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.ok(), c.secondOpens) << i;
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << i;
        }
    }
    Write("other.txt", "other");
    // While the file is held for reading with read sharing only, delete, move and copy-over fail
    // with ERROR_SHARING_VIOLATION, and replacing by rename fails with ERROR_ACCESS_DENIED.
    File held(Open(Path("s.txt"), R, SR, OPEN_EXISTING));
    ASSERT_TRUE(held.ok());
    struct Blocked {
        const char* what;
        BOOL (*call)(const std::string& held, const std::string& other);
        DWORD error;
    } blocked[] = {
        {"delete", [](const std::string& h, const std::string&) { return DeleteFileA(h.c_str()); },
         ERROR_SHARING_VIOLATION},
        {"move", [](const std::string& h, const std::string& o) { return MoveFileA(h.c_str(), (o + ".moved").c_str()); },
         ERROR_SHARING_VIOLATION},
        {"copy over", [](const std::string& h, const std::string& o) { return CopyFileA(o.c_str(), h.c_str(), FALSE); },
         ERROR_SHARING_VIOLATION},
        // An open file cannot be replaced by a rename.
        {"replace",
         [](const std::string& h, const std::string& o) {
             return MoveFileExA(o.c_str(), h.c_str(), MOVEFILE_REPLACE_EXISTING);
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Blocked& b : blocked) {
        SetLastError(kUntouchedError);
        EXPECT_FALSE(b.call(Path("s.txt"), Path("other.txt"))) << b.what;
        EXPECT_EQ(GetLastError(), b.error) << b.what;
    }
    // Reading is shared with it.
    EXPECT_TRUE(CopyFileA(Path("s.txt").c_str(), Path("copy.txt").c_str(), TRUE));
}

// src.txt gets a fixed write time and FILE_ATTRIBUTE_SYSTEM; its copy keeps both and gains
// FILE_ATTRIBUTE_ARCHIVE. The SYSTEMTIME fields run year, month, day of week, day, hour, minute,
// second, millisecond, so this is 2001-05-17 10:20:30; the conversion ignores the day of week.
TEST_F(Files, CopiesAndMoves) {
    Write("src.txt", "content");
    Folder("sub");
    FILETIME old;
    SYSTEMTIME st = {2001, 5, 0, 17, 10, 20, 30, 0};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &old));
    {
        // Opened for writing with share mode 0; the handle closes before the attribute is set and
        // the copy is made.
        File f(Open(Path("src.txt"), GENERIC_WRITE, 0, OPEN_EXISTING));
        ASSERT_TRUE(SetFileTime(f.get(), nullptr, nullptr, &old));
    }
    ASSERT_TRUE(SetFileAttributesA(Path("src.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(CopyFileA(Path("src.txt").c_str(), Path("sub\\copy.txt").c_str(), TRUE));
    EXPECT_EQ(Read("sub\\copy.txt"), "content");
    EXPECT_EQ(GetFileAttributesA(Path("sub\\copy.txt").c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    WIN32_FIND_DATAA data;
    // A search reads the copy's write time without opening the file, and its handle is closed at
    // once.
    FindClose(FindFirstFileA(Path("sub\\copy.txt").c_str(), &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old), 0);
    const std::string src = Path("src.txt"), copy = Path("sub\\copy.txt"), none = Path("none.txt"),
                      x = Path("x.txt"), nowhere = Path("none\\x.txt");
    // None of these calls changes anything, so the steps below still find src.txt and the copy as
    // they were.
    ExpectFailures({
        {"copy over, failing if there", Try([&] { return CopyFileA(src.c_str(), copy.c_str(), TRUE); }),
         ERROR_FILE_EXISTS},
        {"copy of nothing", Try([&] { return CopyFileA(none.c_str(), x.c_str(), FALSE); }), ERROR_FILE_NOT_FOUND},
        {"copy into nowhere", Try([&] { return CopyFileA(src.c_str(), nowhere.c_str(), FALSE); }),
         ERROR_PATH_NOT_FOUND},
        {"move onto a file", Try([&] { return MoveFileA(src.c_str(), copy.c_str()); }), ERROR_ALREADY_EXISTS},
        {"move of nothing", Try([&] { return MoveFileA(none.c_str(), x.c_str()); }), ERROR_FILE_NOT_FOUND},
        {"move into nowhere", Try([&] { return MoveFileA(src.c_str(), nowhere.c_str()); }), ERROR_PATH_NOT_FOUND},
    });
    // With MOVEFILE_REPLACE_EXISTING, the same move succeeds: src.txt is gone and its content
    // replaces the copy.
    ASSERT_TRUE(MoveFileExA(Path("src.txt").c_str(), Path("sub\\copy.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesA(Path("src.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read("sub\\copy.txt"), "content");
    // A folder moves with what is in it.
    ASSERT_TRUE(MoveFileA(Path("sub").c_str(), Path("Moved").c_str()));
    // The folder was renamed "Moved", and reading it as "moved" shows that lookups ignore case.
    EXPECT_EQ(Read("moved\\copy.txt"), "content");
}

// Replace-by-rename as a durable write does it: the new file flushed, then
// renamed over the old one with the rename written through.
TEST_F(Files, FlushedAndWrittenThroughReplacement) {
    // The temporary file must be new (CREATE_NEW). It is written and flushed, then closed at the
    // end of the block, before the rename.
    Write("target.txt", "old");
    Folder("sub");
    {
        File f(Open(Path("target.txt.tmp"), GENERIC_WRITE, 0, CREATE_NEW));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f.get(), "new", 3, &written, nullptr));
        EXPECT_TRUE(FlushFileBuffers(f.get()));
    }
    {
        // Flushing asks for the right to write.
        File f(Open(Path("target.txt.tmp"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        // The error is cleared to 0, so the check below shows that the flush itself set
        // ERROR_ACCESS_DENIED.
        SetLastError(0);
        EXPECT_FALSE(FlushFileBuffers(f.get()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // The two flags combine: the replace happens, and the temporary name is gone afterwards.
    ASSERT_TRUE(MoveFileExA(Path("target.txt.tmp").c_str(), Path("target.txt").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetFileAttributesA(Path("target.txt.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read("target.txt"), "new");
    // Into another folder, and refused as a plain move is.
    ASSERT_TRUE(MoveFileExA(Path("target.txt").c_str(), Path("sub\\moved.txt").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Read("sub\\moved.txt"), "new");
    Write("other.txt", "other");
    const std::string other = Path("other.txt"), moved = Path("sub\\moved.txt");
    ExpectFailures({
        {"written through onto a file", Try([&] { return MoveFileExA(other.c_str(), moved.c_str(), MOVEFILE_WRITE_THROUGH); }),
         ERROR_ALREADY_EXISTS},
    });
}

// A volume's handle flushed brings every file of the volume to the disk: a
// program that wrote many files flushes them so at once. Its flush asks for
// the right to write, as a file's does.
TEST_F(Files, AVolumeIsFlushedThroughItsHandle) {
    Write("written.txt", "data");
    // The volume path is "\\.\" followed by the drive letter and colon, the first two characters
    // of the file's full path, e.g. "\\.\C:".
    const std::string volume = "\\\\.\\" + Path("written.txt").substr(0, 2);
    {
        // The skip sits after the open, so opening the volume is still checked under Wine.
        File f(Open(volume, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(f.ok()) << GetLastError();
        SKIP_ON_WINE("Wine opens a volume but fails its flush with ERROR_INVALID_FUNCTION");
        EXPECT_TRUE(FlushFileBuffers(f.get())) << GetLastError();
    }
    {
        // A volume handle opened for reading only may not flush, and the flush fails with
        // ERROR_ACCESS_DENIED.
        File f(Open(volume, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(f.ok()) << GetLastError();
        SetLastError(0);
        EXPECT_FALSE(FlushFileBuffers(f.get()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // Flushing the volume leaves the file's content as written.
    EXPECT_EQ(Read("written.txt"), "data");
}

// Returns the raw REG_MULTI_SZ bytes of PendingFileRenameOperations. A first query with no buffer
// gets the size. present is true only when the second query succeeds and the type is REG_MULTI_SZ.
// When the key cannot be opened or the value is absent, it returns "" with present false.
std::string PendingRenames(bool* present) {
    HKEY key = nullptr;
    *present = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return "";
    DWORD size = 0, type = 0;
    std::string value;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        value.assign(size, '\0');
        *present = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                                    reinterpret_cast<BYTE*>(&value[0]), &size) == ERROR_SUCCESS &&
                   type == REG_MULTI_SZ;
        // Trims the string to the size the second query reported.
        value.resize(size);
    }
    RegCloseKey(key);
    return value;
}

// Puts the saved state back: it writes the saved bytes when present is true and deletes the value
// otherwise. The key must open for KEY_SET_VALUE, or the case fails.
void RestorePendingRenames(bool present, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    if (present)
        RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size()));
    else
        RegDeleteValueA(key, "PendingFileRenameOperations");
    RegCloseKey(key);
}

TEST_F(Files, RenamesDelayedUntilTheNextStartAreRecordedAsWindowsWritesThem) {
    bool present = false;
    const std::string before = PendingRenames(&present);
    RestorePendingRenames(false, "");
    Write("old.dll", "1");
    Write("gone.tmp", "2");
    ASSERT_TRUE(MoveFileExA(Path("old.dll").c_str(), Path("new.dll").c_str(),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(MoveFileExA(Path("gone.tmp").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA(Path("old.dll").c_str(), Path("plain.dll").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
    bool now = false;
    const std::string value = PendingRenames(&now);
    RestorePendingRenames(present, before);
    const std::string nul(1, '\0');
    const std::string expected = "\\??\\" + Path("old.dll") + nul + "!\\??\\" + Path("new.dll") + nul + "\\??\\" +
                                 Path("gone.tmp") + nul + nul + "\\??\\" + Path("old.dll") + nul + "\\??\\" +
                                 Path("plain.dll") + nul + nul;
    EXPECT_TRUE(now);
    EXPECT_EQ(value, expected);
    // Nothing has moved yet.
    EXPECT_EQ(Read("old.dll"), "1");
}

// The combination is refused with ERROR_INVALID_PARAMETER, and the stored value matches the one
// read before, so no entry was added and nothing needs restoring.
TEST_F(Files, RenamesDelayedUntilTheNextStartCannotBeCopies) {
    SKIP_ON_WINE("Wine accepts MOVEFILE_COPY_ALLOWED with MOVEFILE_DELAY_UNTIL_REBOOT");
    bool present = false;
    const std::string before = PendingRenames(&present);
    Write("old.dll", "1");
    SetLastError(kUntouchedError);
    EXPECT_FALSE(MoveFileExA(Path("old.dll").c_str(), Path("x.dll").c_str(),
                             MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    bool now = false;
    EXPECT_EQ(PendingRenames(&now), before);
}

TEST_F(Files, SearchPatterns) {
    Folder("dir");
    for (const char* name : {"abc", "a.b.c", "README.TXT", "x.htm", "LongName.html", "ab", "abc.defg"})
        Write(std::string("dir\\") + name, "");
    using Names = std::vector<std::string>;
    struct Case {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*", {".", "..", "a.b.c", "ab", "abc", "abc.defg", "LongName.html", "README.TXT", "x.htm"}},
        {"*.*", {".", "..", "a.b.c", "ab", "abc", "abc.defg", "LongName.html", "README.TXT", "x.htm"}},
        {"?", {"."}},
        {"??", {"..", "ab"}},
        {"a?", {"ab"}},
        {"*.txt", {"README.TXT"}},
        {"r*.t*", {"README.TXT"}},
        {"a.*", {"a.b.c"}},
        {"abc.*", {"abc", "abc.defg"}},
        {"*c", {"a.b.c", "abc"}},
        {"?.htm", {"x.htm"}},
        {"x?htm", {"x.htm"}},
        // Its 8.3 name ends in .HTM.
        {"*.htm", {"LongName.html", "x.htm"}},
        {"ABC", {"abc"}},
        {"nomatch*", {"<2>"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Search(Path("dir\\") + c.pattern), c.names) << c.pattern;
    // A pattern ending in a backslash, a name below a file and a missing name each give "<2>". A
    // missing folder and an empty pattern give "<3>", ERROR_PATH_NOT_FOUND.
    struct Error {
        std::string pattern;
        const char* result;
    } errors[] = {
        {Path("dir\\"), "<2>"},
        {Path("nodir\\*"), "<3>"},
        {Path("dir\\abc\\"), "<2>"},
        {Path("dir\\missing.txt"), "<2>"},
        {"", "<3>"},
    };
    for (const Error& e : errors) EXPECT_EQ(Search(e.pattern), Names{e.result}) << e.pattern;
    WIN32_FIND_DATAA data;
    // An exact name in other case finds a single entry, reported with its stored case and a
    // non-empty 8.3 name; the next call ends with ERROR_NO_MORE_FILES.
    HANDLE h = FindFirstFileA(Path("dir\\LONGNAME.HTML").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "LongName.html");
    EXPECT_NE(data.cAlternateFileName[0], '\0');
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
}

// Runs of wildcards against a long name: every way of splitting the name
// among the stars need not be tried, so these end at once.
TEST_F(Files, LongWildcardRuns) {
    // The long name has 50 characters. Each pattern either matches it or ends in '&', which no
    // name here contains.
    Folder("dir");
    const std::string longName = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghij.txt";
    Write("dir\\" + longName, "");
    Write("dir\\a.b.c", "");
    using Names = std::vector<std::string>;
    std::string starsAndOne;
    // 30 pairs of "*?" need at least 30 characters before the final '&'.
    for (int i = 0; i < 30; ++i) starsAndOne += "*?";
    const struct Case {
        std::string pattern;
        Names names;
    } cases[] = {
        {std::string(40, '*') + "&", {"<2>"}},
        {std::string(40, '*') + "j.txt", {longName}},
        {"a" + std::string(40, '*') + "c", {"a.b.c"}},
        {starsAndOne + "&", {"<2>"}},
        {"*a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r*s*t*u*v*w*x*y*z*&", {"<2>"}},
        {"*a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r*s*t*u*v*w*x*y*z*", {longName}},
    };
    for (const Case& c : cases) EXPECT_EQ(Search(Path("dir\\") + c.pattern), c.names) << c.pattern;
}

// A short path can be longer than the long one ("+" is no 8.3 name, and its
// short name is longer). One that outgrows MAX_PATH is refused, although the
// path given fits.
TEST_F(Files, ShortPathLongerThanMaxPath) {
    // Each level adds "\+", 2 characters. The loop stops once one more level would reach MAX_PATH
    // - 8, so the long path fits with room to spare, while each short name is longer than "+".
    std::string relative = "+";
    Folder(relative);
    while (Path(relative).size() + 2 < MAX_PATH - 8) {
        relative += "\\+";
        Folder(relative);
    }
    const std::string longPath = Path(relative);
    char buffer[MAX_PATH];
    SetLastError(kUntouchedError);
    // The call fails with 0 and ERROR_FILENAME_EXCED_RANGE rather than returning the size needed.
    EXPECT_EQ(GetShortPathNameA(longPath.c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    // Its first folders still have their short form.
    const std::string shallow = Path("+\\+");
    // Two levels down, the short path still fits, and none of its names is "+".
    const std::string shortPath = Text([&](LPSTR b, DWORD n) { return GetShortPathNameA(shallow.c_str(), b, n); });
    ASSERT_NE(shortPath[0], '<') << shortPath;
    EXPECT_EQ(shortPath.find('+'), std::string::npos) << shortPath;
}

// The short path is shorter, ends in ".TXT" and opens the same file. Asking with no buffer, or
// with a 4-byte one, returns the length plus the NUL, while a success returns the length alone,
// which is how Text uses it. GetLongPathNameA turns it back into the long path, case aside.
TEST_F(Files, ShortNamesRoundTrip) {
    Folder("Long Folder Name");
    Write("Long Folder Name\\Some Long File.txt", "the file");
    const std::string longPath = Path("Long Folder Name\\Some Long File.txt");
    const std::string shortPath =
        Text([&](LPSTR b, DWORD n) { return GetShortPathNameA(longPath.c_str(), b, n); });
    ASSERT_NE(shortPath[0], '<') << shortPath;
    EXPECT_LT(shortPath.size(), longPath.size());
    // Each name of the short path is an 8.3 name.
    const std::string tail = shortPath.substr(shortPath.size() - 4);
    EXPECT_TRUE(SameNoCase(tail, ".TXT")) << shortPath;
    EXPECT_EQ(GetShortPathNameA(longPath.c_str(), nullptr, 0), shortPath.size() + 1);
    char small[4];
    EXPECT_EQ(GetShortPathNameA(longPath.c_str(), small, sizeof small), shortPath.size() + 1);
    const std::string back = Text([&](LPSTR b, DWORD n) { return GetLongPathNameA(shortPath.c_str(), b, n); });
    EXPECT_TRUE(SameNoCase(back, longPath)) << back;
    EXPECT_EQ(GetLongPathNameA(shortPath.c_str(), nullptr, 0), longPath.size() + 1);
    File f(Open(shortPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    ASSERT_TRUE(f.ok());
    char buf[16] = {};
    DWORD got = 0;
    ReadFile(f.get(), buf, sizeof buf, &got, nullptr);
    EXPECT_EQ(std::string(buf, got), "the file");
    // Relative paths stay relative.
    ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
    const std::string relative =
        Text([](LPSTR b, DWORD n) { return GetShortPathNameA("long folder name\\some long file.txt", b, n); });
    const std::string shortDir = Text([&](LPSTR b, DWORD n) { return GetShortPathNameA(dir_.c_str(), b, n); });
    ASSERT_LT(shortDir.size(), shortPath.size());
    EXPECT_EQ(relative, shortPath.substr(shortDir.size() + 1));
    // A missing last name or a missing folder makes both calls fail with ERROR_FILE_NOT_FOUND,
    // shown as "<2>".
    const std::string missing[] = {Path("Long Folder Name\\missing file.txt"), Path("missing\\Some Long File.txt")};
    for (const std::string& m : missing) {
        EXPECT_EQ(Text([&](LPSTR b, DWORD n) { return GetShortPathNameA(m.c_str(), b, n); }), "<2>") << m;
        EXPECT_EQ(Text([&](LPSTR b, DWORD n) { return GetLongPathNameA(m.c_str(), b, n); }), "<2>") << m;
    }
}

// Other spellings of one folder: full paths drop ".", "..", trailing dots
// and doubled backslashes; a literal-path prefix stays; the long form of a
// short name.
TEST_F(Files, FullAndLongFormsOfOtherSpellings) {
    Folder("Long Folder Name");
    const std::string longPath = Path("Long Folder Name");
    struct Case {
        std::string path, full;
    } cases[] = {
        {Path("Other\\.."), dir_},
        {Path("Other\\..\\Long Folder Name\\."), longPath},
        {Path("Long Folder Name."), longPath},
        {dir_ + "\\\\Long Folder Name", longPath},
        {Path("Long Folder Name\\..\\.\\Long Folder Name\\.."), dir_},
        {"\\\\?\\" + longPath, "\\\\?\\" + longPath},
        {"\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC\\srv\\sh\\x"},
        // Behind the prefix ".", "..", doubled separators and trailing dots
        // and blanks of the last name are resolved as without it; a name
        // inside that ends in a blank keeps its dots and blanks.
        {"\\\\?\\" + dir_ + "\\Other\\..\\Long Folder Name\\.", "\\\\?\\" + longPath},
        {"\\\\?\\" + longPath + ".", "\\\\?\\" + longPath},
        {"\\\\?\\" + longPath + " ", "\\\\?\\" + longPath},
        {"\\\\?\\" + longPath + ". \\", "\\\\?\\" + longPath + ". \\"},
        {"\\\\?\\C:\\.\\x\\", "\\\\?\\C:\\x\\"},
        {"\\\\?\\C:\\a\\\\b", "\\\\?\\C:\\a\\b"},
        {"\\\\?\\UNC\\srv\\sh\\.\\x", "\\\\?\\UNC\\srv\\sh\\x"},
        // This computer's shares stay shares, whatever name reaches it; ".."
        // never climbs out of a share; a missing server name stays missing.
        {"\\\\localhost\\C$\\windows\\..\\..\\x", "\\\\localhost\\C$\\x"},
        {"\\\\127.0.0.1\\ADMIN$\\.\\system32", "\\\\127.0.0.1\\ADMIN$\\system32"},
        {"//localhost/C$/windows./", "\\\\localhost\\C$\\windows\\"},
        {"\\\\localhost\\C$", "\\\\localhost\\C$"},
        {"\\\\\\C$\\windows", "\\\\\\C$\\windows"},
    };
    // GetFullPathNameA takes the length before the buffer, so the lambda swaps the two for Text.
    for (const Case& c : cases)
        EXPECT_EQ(Text([&](LPSTR b, DWORD n) { return GetFullPathNameA(c.path.c_str(), n, b, nullptr); }), c.full)
            << c.path;
    // The folder's short name must differ from its long one, and GetLongPathNameA must lead back
    // from it.
    const std::string shortPath = Text([&](LPSTR b, DWORD n) { return GetShortPathNameA(longPath.c_str(), b, n); });
    ASSERT_NE(shortPath[0], '<') << shortPath;
    ASSERT_FALSE(SameNoCase(shortPath, longPath));
    EXPECT_TRUE(SameNoCase(Text([&](LPSTR b, DWORD n) { return GetLongPathNameA(shortPath.c_str(), b, n); }),
                           longPath));
}

// The current directory is set with a trailing backslash but reads back without it, and the size
// query returns its length plus the NUL. Relative names resolve against work, and a rooted "\x"
// takes the current drive, C:. ".." never climbs above a drive root or a "\\srv\sh" share. A
// trailing dot or blank is dropped, blanks inside a name stay, and the drive letter keeps its
// case.
TEST_F(Files, FullPathsAndTheCurrentDirectory) {
    Folder("work");
    Write("file.txt", "");
    ASSERT_TRUE(SetCurrentDirectoryA(Path("work\\").c_str()));
    const std::string work = Path("work");
    EXPECT_EQ(Text([](LPSTR b, DWORD n) { return GetCurrentDirectoryA(n, b); }), work);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), work.size() + 1);
    struct Case {
        const char* path;
        std::string full;
    } cases[] = {
        {"a", work + "\\a"},
        {"a\\b\\..\\c", work + "\\a\\c"},
        {"..", dir_},
        {".\\x. ", work + "\\x"},
        {"a.\\b", work + "\\a\\b"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:/a//b", "C:\\a\\b"},
        {"C:\\a\\", "C:\\a\\"},
        {"C:\\a\\ b \\c", "C:\\a\\ b \\c"},
        {"c:\\x", "c:\\x"},
        {"\\x", "C:\\x"},
        {"\\\\srv\\sh\\..\\..\\x", "\\\\srv\\sh\\x"},
        {"\\\\srv\\sh", "\\\\srv\\sh"},
        {"\\\\srv\\sh\\", "\\\\srv\\sh\\"},
        {"\\\\\\?gram Files\\", "\\\\\\?gram Files\\"},
        {"C:\\\\\\?gram Files\\", "C:\\?gram Files\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text([&](LPSTR b, DWORD n) { return GetFullPathNameA(c.path, n, b, nullptr); }), c.full) << c.path;
    char buf[MAX_PATH];
    LPSTR part = nullptr;
    const std::string full = work + "\\name.txt";
    // A buffer that is too small (3) returns the size including the NUL. A buffer that fits
    // returns the length without it and points part at the last name.
    EXPECT_EQ(GetFullPathNameA("name.txt", 3, buf, &part), full.size() + 1);
    ASSERT_EQ(GetFullPathNameA("name.txt", sizeof buf, buf, &part), full.size());
    EXPECT_STREQ(part, "name.txt");
    // A path ending in a backslash has no last name, so part is null; "C:\dir\" gives a length of
    // 7.
    ASSERT_EQ(GetFullPathNameA("C:\\dir\\", sizeof buf, buf, &part), 7u);
    EXPECT_EQ(part, nullptr);
    const std::string none = Path("none"), file = Path("file.txt");
    // Both calls fail, and the current directory stays at work.
    ExpectFailures({
        {"missing folder", Try([&] { return SetCurrentDirectoryA(none.c_str()); }), ERROR_FILE_NOT_FOUND},
        {"a file", Try([&] { return SetCurrentDirectoryA(file.c_str()); }), ERROR_DIRECTORY},
    });
    EXPECT_EQ(Text([](LPSTR b, DWORD n) { return GetCurrentDirectoryA(n, b); }), work);
}

// The creation time is not set here, so only the access and write times, indices 1 and 2, are
// compared.
TEST_F(Files, FileTimes) {
    File f(Open(Path("t.txt"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW));
    ASSERT_TRUE(f.ok());
    SYSTEMTIME times[3] = {{1999, 12, 0, 31, 23, 59, 59, 0}, {2003, 7, 0, 4, 12, 0, 0, 0}, {2005, 1, 0, 2, 3, 4, 5, 0}};
    FILETIME set[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(SystemTimeToFileTime(&times[i], &set[i]));
    ASSERT_TRUE(SetFileTime(f.get(), nullptr, &set[1], &set[2]));
    FILETIME got[3];
    ASSERT_TRUE(GetFileTime(f.get(), &got[0], &got[1], &got[2]));
    for (int i = 1; i < 3; ++i) EXPECT_EQ(CompareFileTime(&got[i], &set[i]), 0) << i;
    // Any handle may read the times, even one opened for writing only or for no access at all.
    for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(0)}) {
        File other(Open(Path("t.txt"), access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(other.ok()) << access;
        FILETIME written{};
        EXPECT_TRUE(GetFileTime(other.get(), nullptr, nullptr, &written)) << access;
        EXPECT_EQ(CompareFileTime(&written, &set[2]), 0) << access;
    }
    // CompareFileTime returns exactly -1, 0 or 1.
    EXPECT_EQ(CompareFileTime(&set[0], &set[1]), -1);
    EXPECT_EQ(CompareFileTime(&set[2], &set[1]), 1);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&got[2], &back));
    EXPECT_EQ(back.wYear, 2005);
    EXPECT_EQ(back.wDay, 2);
    EXPECT_EQ(back.wDayOfWeek, 0);  // a Sunday
    EXPECT_EQ(back.wSecond, 5);
    // A FILETIME of 0 is 1601-01-01, a Monday (wDayOfWeek 1).
    FILETIME zero = {0, 0};
    ASSERT_TRUE(FileTimeToSystemTime(&zero, &back));
    EXPECT_EQ(back.wYear, 1601);
    EXPECT_EQ(back.wDayOfWeek, 1);
    // The largest positive 64-bit count, 0x7FFFFFFFFFFFFFFF, is the last time the conversion
    // takes: in September 30828, 477 milliseconds into its second.
    FILETIME last = {0xFFFFFFFFu, 0x7FFFFFFFu};
    ASSERT_TRUE(FileTimeToSystemTime(&last, &back));
    EXPECT_EQ(back.wYear, 30828);
    EXPECT_EQ(back.wMonth, 9);
    EXPECT_EQ(back.wMilliseconds, 477);
    // With the top bit set, the value is negative as a signed 64-bit count and is refused.
    FILETIME beyond = {0, 0x80000000u};
    SetLastError(kUntouchedError);
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &back));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Rejected in turn: February 30, the year 1600 (before 1601), month 13, hour 24 and 1000
    // milliseconds.
    const SYSTEMTIME invalid[] = {{2000, 2, 0, 30, 0, 0, 0, 0}, {1600, 1, 0, 1, 0, 0, 0, 0},
                                  {2001, 13, 0, 1, 0, 0, 0, 0}, {2001, 1, 0, 1, 24, 0, 0, 0},
                                  {2001, 1, 0, 1, 0, 0, 0, 1000}};
    for (const SYSTEMTIME& s : invalid) {
        FILETIME ft;
        SetLastError(kUntouchedError);
        EXPECT_FALSE(SystemTimeToFileTime(&s, &ft)) << s.wYear << "-" << s.wMonth << "-" << s.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

// A creation time set through a read-write handle reads back equal. A handle opened for reading
// only cannot set it. February 29 of 2001, which is not a leap year, is refused.
TEST_F(Files, CreationTimesAndTheRightsTheyNeed) {
    SKIP_ON_WINE("Wine keeps no creation time, lets a handle without FILE_WRITE_ATTRIBUTES set times and takes "
                 "February 29 of any year");
    File f(Open(Path("t.txt"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW));
    ASSERT_TRUE(f.ok());
    SYSTEMTIME when = {1999, 12, 0, 31, 23, 59, 59, 0};
    FILETIME created, got;
    ASSERT_TRUE(SystemTimeToFileTime(&when, &created));
    ASSERT_TRUE(SetFileTime(f.get(), &created, nullptr, nullptr));
    ASSERT_TRUE(GetFileTime(f.get(), &got, nullptr, nullptr));
    EXPECT_EQ(CompareFileTime(&got, &created), 0);
    File reader(Open(Path("t.txt"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SetFileTime(reader.get(), &created, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SYSTEMTIME notLeap = {2001, 2, 0, 29, 0, 0, 0, 0};
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SystemTimeToFileTime(&notLeap, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A non-zero unique number is used as given. The name is the folder, the prefix cut to three
// characters and the number in hex, so "abcdef" with 0x1a2b gives abc1a2b.tmp, and no file is
// created. A folder path ending in a backslash gets no second separator.
TEST_F(Files, TemporaryFileNames) {
    char name[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "abcdef", 0x1a2b, name), 0x1a2bu);
    EXPECT_EQ(std::string(name), Path("abc1a2b.tmp"));
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetTempFileNameA((dir_ + "\\").c_str(), "x", 5, name), 5u);
    EXPECT_EQ(std::string(name), Path("x5.tmp"));
    // With 0, the call picks the number itself, creates the empty file and returns the number,
    // which the name holds in lower-case hex.
    UINT n = GetTempFileNameA(dir_.c_str(), "wsh", 0, name);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(GetFileAttributesA(name), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", n);
    EXPECT_EQ(std::string(name), Path(std::string("wsh") + hex + ".tmp"));
    SetLastError(kUntouchedError);
    // A missing folder makes the call fail with ERROR_DIRECTORY.
    EXPECT_EQ(GetTempFileNameA(Path("none").c_str(), "x", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// These calls return the length without the NUL when the buffer fits, and the length plus one when
// it does not. A buffer of exactly w bytes leaves no room for the NUL, so the call returns w + 1.
TEST_F(Files, WindowsFoldersDrivesAndSpace) {
    char windows[MAX_PATH], system[MAX_PATH], temp[MAX_PATH];
    const UINT w = GetWindowsDirectoryA(windows, sizeof windows);
    ASSERT_GT(w, 3u);
    EXPECT_EQ(GetWindowsDirectoryA(nullptr, 0), w + 1);
    EXPECT_EQ(GetWindowsDirectoryA(windows, w), w + 1);
    const UINT s = GetSystemDirectoryA(system, sizeof system);
    ASSERT_GT(s, w);
    // The system folder is the Windows folder followed by "\system32", ignoring case.
    EXPECT_EQ(std::string(system, w), std::string(windows, w));
    EXPECT_TRUE(SameNoCase(system + w, "\\system32"));
    EXPECT_EQ(GetSystemDirectoryA(system, s), s + 1);
    const DWORD t = GetTempPathA(sizeof temp, temp);
    ASSERT_GT(t, 3u);
    EXPECT_EQ(temp[t - 1], '\\');
    EXPECT_EQ(GetTempPathA(0, nullptr), t + 1);
    EXPECT_EQ(GetFileAttributesA(system), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));

    // Bit 0 of the drive mask is A:, so bit 2 is C:.
    EXPECT_NE(GetLogicalDrives() & (1u << 2), 0u);
    EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
    EXPECT_EQ(GetDriveTypeA("C:"), static_cast<UINT>(DRIVE_FIXED));
    // C: is fixed with or without its backslash, and an empty root gives DRIVE_NO_ROOT_DIR.
    EXPECT_EQ(GetDriveTypeA(""), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    ULARGE_INTEGER avail, total, free;
    ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &avail, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    // Only the first output may be asked for, and any folder is accepted, not just a root.
    EXPECT_TRUE(GetDiskFreeSpaceExA(dir_.c_str(), &avail, nullptr, nullptr));
    Write("file.txt", "");
    const std::string none = Path("none\\"), file = Path("file.txt");
    // A missing folder fails with ERROR_FILE_NOT_FOUND, and a file fails with ERROR_DIRECTORY.
    ExpectFailures({
        {"a missing folder", Try([&] { return GetDiskFreeSpaceExA(none.c_str(), &avail, nullptr, nullptr); }),
         ERROR_FILE_NOT_FOUND},
        {"a file", Try([&] { return GetDiskFreeSpaceExA(file.c_str(), &avail, nullptr, nullptr); }), ERROR_DIRECTORY},
    });
}

// Reads one value of a version block as a C string; on failure it returns the last error in angle
// brackets. length is zeroed first, so a failed query reports 0.
std::string QueryText(const std::string& block, const char* sub, UINT* length) {
    void* p = nullptr;
    *length = 0;
    SetLastError(kUntouchedError);
    if (!VerQueryValueA(block.data(), sub, &p, length)) return "<" + std::to_string(GetLastError()) + ">";
    return static_cast<const char*>(p);
}

TEST_F(Files, VersionInformation) {
    const std::string resource = pe_fixture::VersionResource(
        {10, 5, 300, 2}, {10, 5, 0, 0}, {{"FileVersion", "10.5.300.2"}, {"ProductName", "Printer Kit"}, {"Empty", ""}});
    Write("driver.dll", pe_fixture::LibraryWithVersion(resource));
    Write("nores.dll", pe_fixture::LibraryWithVersion(""));
    Write("text.txt", "not an image at all, just text that is long enough to hold a header");
    DWORD handle = 7;
    // The upper-case name still finds the file. The size is twice the resource plus 4 bytes, and
    // the handle argument, preset to 7, comes back as 0.
    const DWORD size = GetFileVersionInfoSizeA(Path("DRIVER.DLL").c_str(), &handle);
    EXPECT_EQ(size, resource.size() * 2 + 4);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(Path("driver.dll").c_str(), 0, size, &block[0]));
    // The block starts with the resource, byte for byte.
    EXPECT_EQ(block.compare(0, resource.size(), resource), 0);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwFileVersionMS, (10u << 16) | 5);
    EXPECT_EQ(fixed->dwFileVersionLS, (300u << 16) | 2);
    DWORD* translation = nullptr;
    // The translation is one DWORD holding the language in its low word and the code page in its
    // high word, which matches the "040904b0" key of the strings below.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(*translation, 0x04B00409u);
    struct Case {
        const char* sub;
        const char* text;
        UINT length;
    } cases[] = {
        {"\\StringFileInfo\\040904b0\\FileVersion", "10.5.300.2", 11},
        {"\\stringfileinfo\\040904B0\\productname", "Printer Kit", 12},
        {"StringFileInfo\\040904b0\\Empty", "", 1},
        {"\\StringFileInfo\\040904b0\\Missing", "<1813>", 0},
        {"\\Nothing", "<1813>", 0},
    };
    for (const auto& c : cases) {
        UINT got = 0;
        EXPECT_EQ(QueryText(block, c.sub, &got), c.text) << c.sub;
        EXPECT_EQ(got, c.length) << c.sub;
    }
    void* p = nullptr;
    // A block with children but no value of its own succeeds with a length of 0.
    EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo", &p, &length));
    EXPECT_EQ(length, 0u);
    // An image without a version resource and a file that is no image at all both give
    // ERROR_RESOURCE_DATA_NOT_FOUND; a missing file or folder gives the usual not-found error.
    struct Missing {
        std::string path;
        DWORD error;
    } missing[] = {{Path("nores.dll"), ERROR_RESOURCE_DATA_NOT_FOUND},
                   {Path("text.txt"), ERROR_RESOURCE_DATA_NOT_FOUND},
                   {Path("none.dll"), ERROR_FILE_NOT_FOUND},
                   {Path("none\\x.dll"), ERROR_PATH_NOT_FOUND}};
    for (const Missing& m : missing) {
        SetLastError(kUntouchedError);
        EXPECT_EQ(GetFileVersionInfoSizeA(m.path.c_str(), &handle), 0u) << m.path;
        EXPECT_EQ(GetLastError(), m.error) << m.path;
    }
}

// Windows' own programs carry their version, so that an installer's version
// test never copies a file without one over them.
TEST_F(Files, TheSystemsProgramsCarryAVersion) {
    SKIP_ON_WINE("Wine's own programs carry no version resource: its expand.exe has none");
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, sizeof system);
    // A length at or above the buffer size would be the size needed rather than a path.
    ASSERT_TRUE(length > 0 && length < sizeof system);
    const std::string program = std::string(system) + "\\expand.exe";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, &block[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedLength));
    // 0xFEEF04BD is the signature every VS_FIXEDFILEINFO carries.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_NE(fixed->dwFileVersionMS, 0u);
}

// A symbolic link to a folder beside it. Windows makes it with
// CreateSymbolicLinkA (a full target: Wine 8 cannot follow a relative one);
// the layer's image holds it as a host link with a relative target, which
// is what the layer takes for a symbolic link. False when it cannot be made.
bool MakeFolderLink(const std::string& link, const std::string& target) {
#ifdef _WIN32
    // A non-zero result means the link was made.
    return CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
#else
    // The link's Windows path is mapped to a host path, and a host symlink is made there whose
    // target is only the folder's last name, e.g. "...\target" gives "target", relative to the
    // link's own folder.
    std::string host;
    DWORD error = 0;
    const std::string name = target.substr(target.rfind('\\') + 1);
    return winshim::MapWindowsPath(link, host, error) && symlink(name.c_str(), host.c_str()) == 0;
#endif
}

// The link reports itself as a link to a folder; its target does not.
TEST_F(Files, FolderLinkReportsItself) {
    // Masked with both bits, the link must show both, and the target only
    // FILE_ATTRIBUTE_DIRECTORY.
    Folder("target");
    if (!MakeFolderLink(Path("link"), Path("target")))
        GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
    const DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    EXPECT_EQ(GetFileAttributesA(Path("link").c_str()) & kLink, kLink);
    EXPECT_EQ(GetFileAttributesA(Path("target").c_str()) & kLink, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// A search shows the link with its tag, opening it opens the folder it
// leads to, and it goes alone.
TEST_F(Files, FolderLinkIsResolvedAndRemovedAlone) {
    SKIP_ON_WINE("a symbolic link made by CreateSymbolicLinkA leads nowhere in Wine 8: a search for it, what "
                 "lies behind it and its removal fail with ERROR_FILE_NOT_FOUND, and a file behind it reports "
                 "FILE_ATTRIBUTE_REPARSE_POINT");
    Folder("target");
    Write("target\\inside.txt", "i");
    if (!MakeFolderLink(Path("link"), Path("target")))
        GTEST_SKIP() << "no symbolic link can be made here (error " << GetLastError() << ")";
    const DWORD kLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // A file reached through the link carries no reparse bit.
    EXPECT_EQ(GetFileAttributesA(Path("link\\inside.txt").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    // Both the exact name and a wildcard search report the link itself, with both bits set and the
    // symbolic-link tag in dwReserved0.
    for (const char* pattern : {"link", "li*"}) {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(Path(pattern).c_str(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE) << pattern;
        FindClose(search);
        EXPECT_EQ(data.dwFileAttributes & kLink, kLink) << pattern;
        EXPECT_EQ(data.dwReserved0, static_cast<DWORD>(IO_REPARSE_TAG_SYMLINK)) << pattern;
    }

    // Opens the path with no access, full sharing and FILE_FLAG_BACKUP_SEMANTICS, which a folder
    // needs in order to be opened, then asks for the normalized DOS path. A failed open returns 0,
    // so Text gives an error text.
    auto finalPath = [](const std::string& path) {
        return Text([&](char* buf, DWORD size) {
            HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (h == INVALID_HANDLE_VALUE) return DWORD(0);
            const DWORD n = GetFinalPathNameByHandleA(h, buf, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            CloseHandle(h);
            return n;
        });
    };
    const std::string target = finalPath(Path("target"));
    // The final path begins with "\\?\".
    EXPECT_EQ(target.rfind("\\\\?\\", 0), 0u) << target;
    // Through the link, the same path as the target's comes back, so the link is followed.
    EXPECT_TRUE(SameNoCase(finalPath(Path("link")), target)) << finalPath(Path("link"));
    EXPECT_TRUE(SameNoCase(finalPath(Path("link\\inside.txt")), target + "\\inside.txt"));

    // DeleteFileA refuses a link to a folder with ERROR_ACCESS_DENIED. RemoveDirectoryA removes
    // the link alone, and the file behind it stays.
    const Outcome asFile = Try([&] { return DeleteFileA(Path("link").c_str()); });
    EXPECT_FALSE(asFile.done);
    EXPECT_EQ(asFile.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(RemoveDirectoryA(Path("link").c_str()));
    EXPECT_EQ(GetFileAttributesA(Path("link").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read("target\\inside.txt"), "i");
}

}  // namespace
