// Open files: creation dispositions, reading and writing, sharing between
// handles of one process and of two, read-only files, copies, moves,
// deletion, folders and renames delayed until the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FilesImage.h"
#include "files_internal.h"
#include "test_files_support.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

using files_support::File;
using files_support::Open;
using winshim_tests::FilesImage;

class OpenFiles : public FilesImage {};

// Reads from the handle's current pointer until a read fails or returns 0 bytes, which happens at
// end of file. Anything already read is kept either way.
std::string ReadAll(HANDLE h) {
    std::string out;
    char buf[7];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return out;
}

// The conformance cases hold the table of dispositions; here what refuses a
// disposition before anything is touched.
TEST_F(OpenFiles, DispositionsRefusedBeforeAnythingIsTouched) {
    // The existing file is checked at the end to show that no refused open truncated it.
    MakeFile("old.txt", "old");
    struct Case {
        const char* path;
        DWORD access;
        DWORD disposition;
        DWORD error;
    } cases[] = {
        {"C:\\old.txt", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"C:\\old.txt", GENERIC_WRITE, 6, ERROR_INVALID_PARAMETER},
        {"C:\\new.txt", GENERIC_WRITE, 0, ERROR_INVALID_PARAMETER},
        {"C:\\nofolder\\new.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\new.txt\\", GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
    };
    // Last error is cleared before each open, so an expected code cannot be left over from the row
    // before.
    for (const Case& c : cases) {
        SetLastError(0);
        File f(Open(c.path, c.access, 0, c.disposition));
        EXPECT_FALSE(f.ok()) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    EXPECT_EQ(Read("old.txt"), "old");
    EXPECT_FALSE(Exists("new.txt"));
}

TEST_F(OpenFiles, NewFilesTakeTheNameAsWrittenAndTheAttributesGiven) {
    MakeDir("Data");
    // The folder exists as "Data" but is named "DATA" here, so lookup ignores case. The new leaf
    // keeps the spelling given, "New File.TXT", as the host check on the next line shows.
    File f(Open("c:\\DATA\\New File.TXT", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(Exists("Data/New File.TXT"));
    // A newly made file gets the archive mark on top of the attributes it was created with.
    EXPECT_EQ(GetFileAttributesA("C:\\data\\new file.txt"),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Overwriting a hidden file must say it is hidden.
    SetLastError(0);
    File g(Open("C:\\Data\\New File.txt", GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(g.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Reading, writing and the pointer are conformance cases; here what they
// refuse, and the archive mark that writing sets again.
TEST_F(OpenFiles, ReadWriteSeekRefusalsAndTheArchiveMark) {
    MakeFile("data.bin", "hello");
    ASSERT_TRUE(SetFileAttributesA("C:\\data.bin", FILE_ATTRIBUTE_HIDDEN));
    {
        // On "hello" (5 bytes), -1 from the end gives 4 and a further -1 from there gives 3.
        // Reading from 3 then yields "lo".
        File f(Open("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(SetFilePointer(f.get(), -1, nullptr, FILE_END), 4u);
        EXPECT_EQ(SetFilePointer(f.get(), -1, nullptr, FILE_CURRENT), 3u);
        EXPECT_EQ(ReadAll(f.get()), "lo");
        SetLastError(0);
        // Move method 3 is outside FILE_BEGIN, FILE_CURRENT and FILE_END, so the call is refused.
        EXPECT_EQ(SetFilePointer(f.get(), 0, nullptr, 3), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // The count starts at 7 so that the next check proves a failed read resets it to 0.
        DWORD done = 7;
        EXPECT_FALSE(ReadFile(f.get(), nullptr, 4, &done, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
        EXPECT_EQ(done, 0u);
        // A write of zero bytes succeeds but writes nothing.
        EXPECT_TRUE(WriteFile(f.get(), nullptr, 0, &done, nullptr));
        // Not written yet: the mark comes with the first byte.
        EXPECT_EQ(GetFileAttributesA("C:\\data.bin"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(WriteFile(f.get(), "!", 1, &done, nullptr));
    }
    // The pointer was at end of file after the read, so "!" is appended.
    EXPECT_EQ(Read("data.bin"), "hello!");
    // Once a byte has been written, the archive mark is set again next to the hidden one.
    EXPECT_EQ(GetFileAttributesA("C:\\data.bin"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    MakeDir("folder");
    // The folder opens for reading and writing only because backup semantics are asked for. Reads
    // on it still fail, and its size reads as 0.
    File dir(Open("C:\\folder", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS));
    ASSERT_TRUE(dir.ok());
    char buf[4];
    DWORD done = 0;
    EXPECT_FALSE(ReadFile(dir.get(), buf, sizeof buf, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(GetFileSize(dir.get(), nullptr), 0u);
}

TEST_F(OpenFiles, AccessGrantedIsEnforcedAndBadHandlesRefused) {
    MakeFile("r.txt", "abc");
    File reader(Open("C:\\r.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    ASSERT_TRUE(reader.ok());
    DWORD done = 0;
    // The handle holds only read access, so both writing and truncating are refused even though
    // the file shares everything.
    EXPECT_FALSE(WriteFile(reader.get(), "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reader.get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The writer's success is not checked. The read that follows is expected to fail with access
    // denied because the handle lacks read access.
    File writer(Open("C:\\r.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    char buf[4];
    EXPECT_FALSE(ReadFile(writer.get(), buf, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A made-up handle value. ReadFile, GetFileSize and CloseHandle must each refuse it without
    // crashing.
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7654));
    EXPECT_FALSE(ReadFile(bogus, buf, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetFileSize(bogus, nullptr), INVALID_FILE_SIZE);
    EXPECT_FALSE(CloseHandle(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Folders open only with backup semantics.
    MakeDir("folder");
    SetLastError(0);
    // Without FILE_FLAG_BACKUP_SEMANTICS, opening a folder fails with access denied, not with a
    // not-found error.
    File dir(Open("C:\\folder", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(dir.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    File dir2(Open("C:\\folder", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    EXPECT_TRUE(dir2.ok());
}

// One row of the same-process sharing table: what the first handle holds and shares, what the
// second asks for, and whether it should open.
struct ShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

TEST_F(OpenFiles, SharingBetweenHandlesOfOneProcess) {
    MakeFile("s.txt", "x");
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                SD = FILE_SHARE_DELETE;
    // A second open succeeds only when two things hold. Its access must be allowed by the first
    // handle's share, and its own share must allow what the first handle already holds. For
    // example, in row 6 the second handle shares only read while the first holds write, so it is
    // refused. Handles asking only FILE_READ_ATTRIBUTES pass in either order, even with sharing 0.
    const ShareCase cases[] = {
        {R, 0, R, SR, false},
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},
        {R, SR | SW, W, SR | SW, true},
        {R, SR | SW, R, SR, true},  // denying what nobody holds
        {R | W, SR | SW, R, SR, false},
        {W, SR, R, SR, false},
        {W, SR, R, SR | SW, true},
        {R, SR, DELETE, SR, false},
        {R, SR | SD, DELETE, SR, true},
        {FILE_READ_ATTRIBUTES, 0, R | W, 0, true},
        {R | W, 0, FILE_READ_ATTRIBUTES, 0, true},
    };
    // Both handles close at the end of each iteration, so each row starts with the file free.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const ShareCase& c = cases[i];
        File first(Open("C:\\s.txt", c.firstAccess, c.firstShare, OPEN_EXISTING));
        ASSERT_TRUE(first.ok()) << i;
        SetLastError(0);
        // The upper-case name reaches the same file, so sharing is matched per file and not per
        // spelling.
        File second(Open("C:\\S.TXT", c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.ok(), c.secondOpens) << i;
        if (!c.secondOpens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << i;
        }
    }
}

TEST_F(OpenFiles, AFileHeldWithoutSharingCannotBeDeletedMovedOrOverwritten) {
    MakeFile("held.txt", "held");
    MakeFile("other.txt", "other");
    {
        // The handle shares only read. Deleting, renaming and copying over the file all need
        // access it does not share.
        File held(Open("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        ASSERT_TRUE(held.ok());
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA("C:\\held.txt"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileA("C:\\held.txt", "C:\\moved.txt"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(CopyFileA("C:\\other.txt", "C:\\held.txt", FALSE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Replaced by a rename: refused as such.
        EXPECT_FALSE(MoveFileExA("C:\\other.txt", "C:\\held.txt", MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Reading it is shared.
        EXPECT_TRUE(CopyFileA("C:\\held.txt", "C:\\copy.txt", TRUE));
    }
    EXPECT_EQ(Read("held.txt"), "held");
    // After the handle closes, the same move that was refused now succeeds.
    EXPECT_TRUE(MoveFileA("C:\\held.txt", "C:\\moved.txt"));
    EXPECT_TRUE(DeleteFileA("C:\\moved.txt"));
    // A handle that allows deletion does not stop it.
    File open(Open("C:\\other.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING));
    EXPECT_TRUE(DeleteFileA("C:\\other.txt"));
    EXPECT_FALSE(Exists("other.txt"));
}

TEST_F(OpenFiles, DeleteOnCloseRemovesTheFile) {
    // A raw handle is used here so that the test can close it explicitly and check the close.
    HANDLE h = Open("C:\\scratch.tmp", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Exists("scratch.tmp"));
    EXPECT_TRUE(CloseHandle(h));
    // The file is removed by the close itself, not later.
    EXPECT_FALSE(Exists("scratch.tmp"));
    // A second close of the same value is refused: the first close released the handle.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The helper program holding a file open; its one line says whether it could.
class Holder : public testsupport::ChildProcess {
public:
    Holder(const std::string& path, const char* access, const char* share)
        : ChildProcess({FILE_HOLDER_PATH, path, access, share}) {
        // The newline is added back so replies compare directly with literals such as "open\n".
        reply_ = ReadLine() + "\n";
    }
    const std::string& reply() const { return reply_; }

private:
    std::string reply_;
};

TEST_F(OpenFiles, SharingViolationBetweenTwoProcesses) {
    MakeFile("shared.txt", "data");
    // The helper holds the file with "-" as its share string. The test expects that to refuse both
    // a read open and a delete from this process.
    Holder holder("C:\\SHARED.TXT", "r", "-");
    ASSERT_EQ(holder.reply(), "open\n");
    SetLastError(0);
    File f(Open("C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileA("C:\\shared.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // And the other way round: a file held here refuses the helper.
    MakeFile("mine.txt");
    File mine(Open("C:\\mine.txt", GENERIC_WRITE, 0, OPEN_EXISTING));
    ASSERT_TRUE(mine.ok());
    // The helper shares everything ("rwd"), but this process holds write while sharing nothing, so
    // the helper's own open is refused. Its reply is checked as "error 32".
    Holder refused("C:\\mine.txt", "r", "rwd");
    EXPECT_EQ(refused.reply(), "error 32\n");
    // Stopping the helper releases its hold, so the open refused above succeeds afterwards.
    holder.Stop();
    File again(Open("C:\\shared.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(again.ok());
}

TEST_F(OpenFiles, ANewFileIsSharedAsAskedFromItsCreation) {
    struct Case {
        DWORD disposition;
        DWORD share;
        const char* otherShare;
        const char* reply;
    } cases[] = {
        {CREATE_NEW, 0, "rwd", "error 32\n"},
        {CREATE_ALWAYS, FILE_SHARE_WRITE, "rwd", "error 32\n"},
        {OPEN_ALWAYS, FILE_SHARE_READ, "r", "error 32\n"},
        {CREATE_NEW, FILE_SHARE_READ, "rw", "open\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row gets its own file, new1.txt to new4.txt, so no row finds a file left by an
        // earlier one.
        const std::string path = "C:\\new" + std::to_string(++n) + ".txt";
        File made(Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, c.share, c.disposition));
        ASSERT_TRUE(made.ok()) << path;
        Holder other(path, "r", c.otherShare);
        EXPECT_EQ(other.reply(), c.reply) << path;
        // And the file is held against this process's own opens.
        File second(Open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        // The second open asks for read, so it succeeds exactly when the creator's share includes
        // read.
        EXPECT_EQ(second.ok(), (c.share & FILE_SHARE_READ) != 0) << path;
    }
    // The name stays taken: a second creation of it is refused.
    File again(Open("C:\\NEW1.TXT", GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

// The share table as the layer keeps it: one file per host device, eight
// bytes per file from its inode number on (guard, then access held and
// access denied: read, write, delete).
class ShareTable {
public:
    // Opens the table of the file's host device without O_CREAT, so ok() is false until some open
    // has created that table. Each file's record starts at its inode times 8: inode 100 uses bytes
    // 800 to 807.
    ShareTable(const std::string& imageRoot, const struct stat& st)
        : fd_(open((imageRoot + "/run/locks/" + std::to_string(static_cast<unsigned long long>(st.st_dev))).c_str(),
                   O_RDWR | O_CLOEXEC)),
          base_(static_cast<off_t>(st.st_ino) * 8) {}
    ~ShareTable() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Whether an open somewhere waits for a lock of the table.
    bool Waited() const {
        struct stat st {};
        if (fstat(fd_, &st) != 0) return false;
        const std::string inode = ":" + std::to_string(static_cast<unsigned long long>(st.st_ino)) + " ";
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
        return false;
    }
    // byte: 0 guard, 1-3 access, 4-6 denied.
    bool Take(int byte, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = base_ + byte;
        fl.l_len = 1;
        return fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }

private:
    int fd_;
    off_t base_;
};

TEST_F(OpenFiles, AFileJustMadeIsRecordedAsAnyOpenWhenOthersHoldIt) {
    using winshim::detail::ShareLock;
    MakeFile("made.txt", "x");
    MakeFile("busy.txt", "x");
    // The open of another file on the same device creates the table file that ShareTable expects
    // to find.
    File first(Open("C:\\busy.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));  // makes the table
    ASSERT_TRUE(first.ok());
    struct stat st {};
    // The stat is taken on the host path, because AcquireNew and ShareTable both locate the record
    // by device and inode.
    ASSERT_EQ(stat(Host("made.txt").c_str(), &st), 0);
    const DWORD write = winshim::detail::kShareWrite;
    {
        // Another process holds the file: the open is checked against it.
        Holder exclusive("C:\\made.txt", "r", "-");
        ASSERT_EQ(exclusive.reply(), "open\n");
        ShareLock* lock = nullptr;
        // The helper shares nothing, so recording a new write open fails with a sharing violation
        // and leaves no lock behind.
        EXPECT_EQ(ShareLock::AcquireNew(Root(), st, write, FILE_SHARE_READ | FILE_SHARE_WRITE, lock),
                  static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(lock, nullptr);
        // This helper is refused only because the exclusive holder is still running inside this
        // block.
        Holder sharing("C:\\made.txt", "r", "rw");
        ASSERT_EQ(sharing.reply(), "error 32\n");
    }
    {
        Holder sharing("C:\\made.txt", "r", "rw");
        ASSERT_EQ(sharing.reply(), "open\n");
        ShareLock* lock = nullptr;
        // With only a sharing reader present, the record succeeds. It then denies the file to a
        // helper that shares read but not write.
        ASSERT_EQ(ShareLock::AcquireNew(Root(), st, write, FILE_SHARE_READ | FILE_SHARE_WRITE, lock),
                  static_cast<DWORD>(ERROR_SUCCESS));
        std::unique_ptr<ShareLock> held(lock);
        ASSERT_NE(lock, nullptr);
        Holder refused("C:\\made.txt", "r", "r");
        EXPECT_EQ(refused.reply(), "error 32\n");
    }
    // An open being checked elsewhere (its guard held) is waited for, and
    // what it records counts.
    ShareTable table(Root(), st);
    ASSERT_TRUE(table.ok());
    // Holding the guard byte makes AcquireNew on the other thread block, just like an open that is
    // being checked in another process.
    ASSERT_TRUE(table.Take(0, F_WRLCK));
    DWORD result = 0;
    std::atomic<bool> done{false};
    // The result is written before done is set, and join() orders that write before the check
    // below.
    std::thread opener([&] {
        ShareLock* lock = nullptr;
        result = ShareLock::AcquireNew(Root(), st, write, FILE_SHARE_READ | FILE_SHARE_WRITE, lock);
        delete lock;
        done = true;
    });
    while (!done && !table.Waited()) std::this_thread::yield();
    // Offset 5 is the write-denied byte. It is recorded while the opener waits, and releasing the
    // guard then lets the opener see it and fail.
    ASSERT_TRUE(table.Take(5, F_RDLCK));  // write denied to others
    ASSERT_TRUE(table.Take(0, F_UNLCK));
    opener.join();
    EXPECT_EQ(result, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// A handle that deleted its file on close lets go of its sharing before the
// file's number is free: the host may give the number to a file made the
// next moment (elsewhere, by another thread or process), whose creation must
// not meet a sharing violation of a file that is gone.
TEST_F(OpenFiles, AFileMadeWhileAnotherIsDeletedOnCloseMeetsNoSharing) {
    std::atomic<bool> stop{false};
    std::atomic<unsigned> deleted{0};
    std::thread deleter([&] {
        // Cycles eight names, each made and deleted on close. A failed creation is skipped without
        // counting.
        for (unsigned i = 0; !stop; ++i) {
            const std::string path = "C:\\gone" + std::to_string(i % 8) + ".tmp";
            HANDLE h = Open(path.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
            if (h == INVALID_HANDLE_VALUE) continue;
            CloseHandle(h);
            ++deleted;
        }
    });
    unsigned refused = 0;
    DWORD error = 0;
    // Each name is deleted after use, so CREATE_NEW does not meet ERROR_FILE_EXISTS when the name
    // comes round again. The last error is kept to explain any failure.
    for (unsigned i = 0; i < 3000; ++i) {
        const std::string path = "C:\\made" + std::to_string(i % 8) + ".tmp";
        HANDLE h = Open(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW);
        if (h == INVALID_HANDLE_VALUE) {
            ++refused;
            error = GetLastError();
            continue;
        }
        CloseHandle(h);
        DeleteFileA(path.c_str());
    }
    stop = true;
    deleter.join();
    // Checks that the deleter actually ran alongside, so a zero refusal count means something.
    EXPECT_GT(deleted.load(), 0u);
    EXPECT_EQ(refused, 0u) << "error " << error;
}

TEST_F(OpenFiles, AProcessThatDiesLeavesNothingLocked) {
    MakeFile("crash.txt", "data");
    // The helper holds read and write and shares nothing, so the delete in this process is refused
    // while it lives.
    Holder holder("C:\\crash.txt", "rw", "-");
    ASSERT_EQ(holder.reply(), "open\n");
    EXPECT_FALSE(DeleteFileA("C:\\crash.txt"));
    // The helper is killed without a clean exit. The host releases its locks when its descriptors
    // go, so the delete then succeeds.
    holder.Kill();
    EXPECT_TRUE(DeleteFileA("C:\\crash.txt"));
}

TEST_F(OpenFiles, ReadOnlyBlocksChangesUntilCleared) {
    MakeFile("ro.txt", "keep");
    MakeFile("src.txt", "new");
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
    struct Attempt {
        const char* what;
        bool done;
    };
    // All five changes are tried in one place; the two File handles close when the lambda returns.
    // Since each attempt is expected to fail, none of them disturbs the others.
    auto attempts = [&]() -> std::vector<Attempt> {
        File w(Open("C:\\ro.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
        File always(Open("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS));
        return {{"open for writing", w.ok()},
                {"create always", always.ok()},
                {"copy over", CopyFileA("C:\\src.txt", "C:\\ro.txt", FALSE) != 0},
                {"move over", MoveFileExA("C:\\src.txt", "C:\\ro.txt", MOVEFILE_REPLACE_EXISTING) != 0},
                {"delete", DeleteFileA("C:\\ro.txt") != 0}};
    };
    for (const Attempt& a : attempts()) {
        EXPECT_FALSE(a.done) << a.what;
    }
    EXPECT_EQ(Read("ro.txt"), "keep");
    // Reading a read-only file is still allowed.
    File reader(Open("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(reader.ok());
    CloseHandle(reader.get());
    SetLastError(0);
    // Even with no handle open, deleting is refused with access denied until the read-only mark is
    // cleared.
    EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\ro.txt"));
}

TEST_F(OpenFiles, CopyKeepsAttributesAndLastWriteTime) {
    MakeFile("a/src.txt", "content");
    MakeDir("b");
    ASSERT_TRUE(SetFileAttributesA("C:\\a\\src.txt", FILE_ATTRIBUTE_HIDDEN));
    // The source's write time is set 48 hours back, so a copy that took the current time would
    // fail the comparison below.
    std::filesystem::last_write_time(Host("a/src.txt"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    // The destination folder "B" is spelled differently from "b" on the host. The copy's name
    // keeps the case given, "Copy.txt".
    ASSERT_TRUE(CopyFileA("C:\\a\\src.txt", "C:\\B\\Copy.txt", TRUE));
    EXPECT_EQ(Read("b/Copy.txt"), "content");
    // A copy keeps the hidden mark and also gains the archive mark.
    EXPECT_EQ(GetFileAttributesA("C:\\b\\copy.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(std::filesystem::last_write_time(Host("b/Copy.txt")),
              std::filesystem::last_write_time(Host("a/src.txt")));
    struct Case {
        const char* from;
        const char* to;
        BOOL failIfExists;
        DWORD error;
    } cases[] = {
        {"C:\\a\\src.txt", "C:\\b\\copy.txt", TRUE, ERROR_FILE_EXISTS},
        {"C:\\a\\none.txt", "C:\\b\\x.txt", FALSE, ERROR_FILE_NOT_FOUND},
        {"C:\\none\\none.txt", "C:\\b\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\a\\src.txt", "C:\\none\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
        {"C:\\a", "C:\\b\\x", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\a\\src.txt", "C:\\b", FALSE, ERROR_ACCESS_DENIED},
        {"C:\\a\\src.txt", "C:\\A\\SRC.TXT", FALSE, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileA(c.from, c.to, c.failIfExists)) << c.from << " -> " << c.to;
        EXPECT_EQ(GetLastError(), c.error) << c.from << " -> " << c.to;
    }
}

TEST_F(OpenFiles, MovesKeepWhatTheImageKnowsOfTheFiles) {
    MakeFile("tree/sub/deep.txt", "deep");
    MakeFile("one.txt", "1");
    MakeFile("two.txt", "2");
    ASSERT_TRUE(SetFileAttributesA("C:\\tree\\sub\\deep.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA("C:\\one.txt", FILE_ATTRIBUTE_SYSTEM));
    // A folder with what is below it.
    ASSERT_TRUE(MoveFileA("C:\\tree", "C:\\Forest"));
    EXPECT_EQ(GetFileAttributesA("C:\\forest\\sub\\deep.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    // Only the case changes.
    ASSERT_TRUE(MoveFileA("C:\\forest", "C:\\FOREST"));
    EXPECT_TRUE(Exists("FOREST/sub/deep.txt"));
    SetLastError(0);
    // Without MOVEFILE_REPLACE_EXISTING, an existing destination is refused with
    // ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(MoveFileA("C:\\one.txt", "C:\\two.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The replacing file brings its attributes, system only, and its spelling, "TWO.txt". The
    // host's old "two.txt" no longer exists.
    ASSERT_TRUE(MoveFileExA("C:\\one.txt", "C:\\TWO.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Read("TWO.txt"), "1");
    EXPECT_FALSE(Exists("two.txt"));
    EXPECT_EQ(GetFileAttributesA("C:\\two.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM));
    // To another drive: a copy, allowed by MoveFileA only.
    SetLastError(0);
    // A move to another drive is a copy, which MoveFileExA accepts only with
    // MOVEFILE_COPY_ALLOWED. MoveFileA allows it, and the copy gains the archive mark.
    EXPECT_FALSE(MoveFileExA("C:\\TWO.txt", "D:\\two.txt", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    ASSERT_TRUE(MoveFileA("C:\\TWO.txt", "D:\\two.txt"));
    EXPECT_FALSE(Exists("TWO.txt"));
    EXPECT_EQ(GetFileAttributesA("D:\\two.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    // A folder cannot cross drives, even through MoveFileA.
    EXPECT_FALSE(MoveFileA("C:\\FOREST", "D:\\forest"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_FALSE(MoveFileA("C:\\nothing", "C:\\x"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(OpenFiles, FoldersAsOnWindows) {
    MakeFile("full/file.txt");
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer, so each row carries its own
        // call.
        BOOL (*call)();
        DWORD error;
    } cases[] = {
        {"create existing", [] { return CreateDirectoryA("C:\\FULL", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create under missing", [] { return CreateDirectoryA("C:\\none\\x", nullptr); }, ERROR_PATH_NOT_FOUND},
        {"create over file", [] { return CreateDirectoryA("C:\\full\\file.txt", nullptr); }, ERROR_ALREADY_EXISTS},
        {"create root", [] { return CreateDirectoryA("C:\\", nullptr); }, ERROR_ALREADY_EXISTS},
        {"remove not empty", [] { return RemoveDirectoryA("C:\\full"); }, ERROR_DIR_NOT_EMPTY},
        {"remove file", [] { return RemoveDirectoryA("C:\\full\\file.txt"); }, ERROR_DIRECTORY},
        {"remove missing", [] { return RemoveDirectoryA("C:\\none"); }, ERROR_FILE_NOT_FOUND},
        {"remove root", [] { return RemoveDirectoryA("C:\\"); }, ERROR_ACCESS_DENIED},
        {"delete folder", [] { return DeleteFileA("C:\\full"); }, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A trailing backslash is accepted when creating a folder, and the host folder keeps the case
    // given.
    ASSERT_TRUE(CreateDirectoryA("C:\\full\\New Folder\\", nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(Host("full/New Folder")));
    // A read-only folder cannot be removed until its attributes are cleared to 0.
    ASSERT_TRUE(SetFileAttributesA("C:\\full\\new folder", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\full\\new folder"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(SetFileAttributesA("C:\\full\\new folder", 0));
    EXPECT_TRUE(RemoveDirectoryA("C:\\full\\new folder"));
    ASSERT_TRUE(DeleteFileA("C:\\full\\file.txt"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\full"));
    EXPECT_FALSE(Exists("full"));
}

// The value as its raw bytes through the ANSI call.
std::string PendingRenames() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return "<no key>";
    char buf[1024];
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return "<none>";
    // The size returned includes the terminating NULs, so the string keeps every separator.
    return type == REG_MULTI_SZ ? std::string(buf, size) : "<type>";
}

TEST_F(OpenFiles, DelayedMovesAreRecordedAsWindowsWritesThem) {
    MakeFile("old.dll", "1");
    MakeDir("work");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\work"));
    ASSERT_TRUE(MoveFileExA("C:\\old.dll", "C:\\Windows\\new.dll",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    // A null destination records deletion as an empty string. The relative source is resolved
    // against the current folder, so "..\gone.tmp" from C:\work becomes C:\gone.tmp.
    ASSERT_TRUE(MoveFileExA("..\\gone.tmp", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileExA("a", "b", MOVEFILE_DELAY_UNTIL_REBOOT));
    // The lengths count the NULs: 15 + 24 = 39, 16 + 1 = 17, and 14 + 14 + 1 = 29. The last extra
    // NUL ends the list. None of the named files needs to exist when registered.
    const std::string expected = std::string("\\??\\C:\\old.dll\0!\\??\\C:\\Windows\\new.dll\0", 39) +
                                 std::string("\\??\\C:\\gone.tmp\0\0", 17) +
                                 std::string("\\??\\C:\\work\\a\0\\??\\C:\\work\\b\0\0", 29);
    EXPECT_EQ(PendingRenames(), expected);
    // Nothing moved yet.
    EXPECT_TRUE(Exists("old.dll"));
    SetLastError(0);
    // Delaying a move and allowing a copy cannot be combined, so the call is refused as an invalid
    // parameter.
    EXPECT_FALSE(MoveFileExA("C:\\a", "C:\\b", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(OpenFiles, DelayedMovesNeedAnAdministrator) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(Root(), facts));
    // The machine facts are rewritten with administrator off before the layer state is reset. The
    // move below is then judged as a non-administrator.
    facts.administrator = false;
    ASSERT_TRUE(winshim::WriteMachineFacts(Root(), facts));
    winshim::ResetLayerState();
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA("C:\\a", "C:\\b", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The refused move leaves no value behind at all.
    EXPECT_EQ(PendingRenames(), "<none>");
}

TEST_F(OpenFiles, OpensShareOneLockTableAndLeaveNoFileBehind) {
    MakeFile("a.txt", "a");
    MakeFile("b.txt", "b");
    MakeFile("sub/c.txt", "c");
    const std::string locks = Root() + "/run/locks";
    // Collects the names in the lock folder. The error_code overload keeps a missing folder from
    // throwing; it then gives an empty list.
    auto entries = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(locks, ec)) names.push_back(e.path().filename());
        return names;
    };
    {
        File a(Open("C:\\a.txt", GENERIC_READ, 0, OPEN_EXISTING));
        File b(Open("C:\\b.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
        File c(Open("C:\\sub\\c.txt", GENERIC_WRITE, 0, OPEN_EXISTING));
        // All three handles are held here, in the same folder and in a subfolder.
        ASSERT_TRUE(a.ok() && b.ok() && c.ok());
        // One table for the drive's device, whatever the number of open files.
        EXPECT_EQ(entries().size(), 1u);
        // Files of one table still refuse each other's sharing, and only their own.
        SetLastError(0);
        // The temporary File closes its handle at the end of each full expression, so these probes
        // hold nothing afterwards.
        EXPECT_FALSE(File(Open("C:\\A.TXT", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)).ok());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // b is held for read and write with read shared. Another reader that shares both is
        // allowed, but a writer is refused.
        EXPECT_TRUE(File(Open("C:\\b.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)).ok());
        EXPECT_FALSE(File(Open("C:\\b.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)).ok());
        EXPECT_FALSE(DeleteFileA("C:\\sub\\c.txt"));
    }
    // Closed: every file opens again as anything, and the table is all that is left.
    for (const char* path : {"C:\\a.txt", "C:\\b.txt", "C:\\sub\\c.txt"})
        EXPECT_TRUE(File(Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING)).ok()) << path;
    // The table file stays after every handle has closed, but no other file is left in the lock
    // folder.
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_TRUE(DeleteFileA("C:\\sub\\c.txt"));
}

}  // namespace
