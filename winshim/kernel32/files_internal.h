// Shared by the file functions: Windows paths resolved into the image, the
// per-image store of what Windows keeps about a file and the host file
// system does not, and host error translation (what the libraries above
// kernel32 use of it is in winshim/kernel32/image_files.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handles.h"
#include "windows_files.h"
#include "winshim/errors.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/types.h"

namespace winshim::detail {

// A host path that is the folder or lies below it.
bool Within(const std::string& path, const std::string& folder);

// False for a symbolic link that leads out of the image's drives.
bool LinkStaysInside(const std::string& imageRoot, const std::string& link);

// What Windows takes a host link of the image for (see winshim/kernel32/files.h):
// a junction for an absolute target that is a folder, else a symbolic link.
// toFolder: what it leads to is a folder, or is missing.
DWORD LinkTag(const std::string& link, bool toFolder);
// The attributes that a link reports of itself: the link's kind only.
DWORD LinkAttributes(bool toFolder);

// The host name in folder hostDir that a Windows name (ANSI) designates: the
// same name without regard to case, else an 8.3 alias given out by the store.
// False when nothing matches. When the name is there as written, exact (if
// given) gets its lstat.
bool FindHostName(const std::string& imageRoot, const std::string& hostDir, const std::string& windowsName,
                  std::string& hostName, struct stat* exact = nullptr);

// The Windows folder of a computer ("" for this one) as its registry gives
// it; empty when it has none.
std::string WindowsFolder(const std::string& computer);

// Where Windows keeps the folders a computer shares: one REG_MULTI_SZ value
// per share, named after it, with "Path=C:\dir" among its strings.
inline constexpr char kSharesKey[] = "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares";
// The folder that a computer ("" for this one) shares under a name, as its
// registry gives it; empty when it shares none by that name.
std::string SharedFolder(const std::string& computer, const std::string& share);

// Copies text with its terminator into a caller's buffer of size characters,
// as the path calls do: the length on success, else the size needed
// (terminator included) and nothing written.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size);

// 100 ns ticks since 1601 from a host time and back.
int64_t TicksFromTimespec(const struct timespec& ts);
struct timespec TimespecFromTicks(int64_t ticks);

namespace meta {

// The attributes stored for the file alone (the one column that closing a
// written file and GetFileAttributesA ask for); false when none are.
bool StoredAttributes(const std::string& imageRoot, const std::string& host, const struct stat& st,
                      DWORD& attributes);
// The same for a file open as fd: through the descriptor, stat asked only if need be.
bool StoredAttributesOfOpen(const std::string& imageRoot, const std::string& host, int fd, DWORD& attributes);
void SetAttributes(const std::string& imageRoot, const std::string& host, const struct stat& st, DWORD attributes);
void SetCreated(const std::string& imageRoot, const std::string& host, const struct stat& st, int64_t created);
void SetCreatedOfOpen(const std::string& imageRoot, const std::string& host, int fd, int64_t created);
// Copies the attributes (not the creation time or 8.3 name) to another file.
void CopyAttributes(const std::string& imageRoot, const std::string& from, const struct stat& fromSt,
                    const std::string& toRoot, const std::string& to, const struct stat& toSt);
// After a rename on the host: the row follows, and so do the rows of
// everything below a renamed folder. The 8.3 name stays only within the
// same folder.
void Rename(const std::string& imageRoot, const std::string& from, const std::string& to);
// The entry and (for a folder) everything below it.
void Remove(const std::string& imageRoot, const std::string& host);

// The 8.3 names of a folder's entries (host name -> short name; long names
// that are valid 8.3 names have none). Names are given out on first need, in
// the order of the folded long names, and kept.
std::vector<std::pair<std::string, std::string>> ShortNames(const std::string& imageRoot, const std::string& hostDir);
// The 8.3 name already given out to one entry of a folder (one that needs
// one), as ShortNames would give it; false when none is kept for it yet.
bool KnownShortName(const std::string& imageRoot, const std::string& hostDir, const std::string& hostName,
                    std::string& shortName);

}  // namespace meta

// Creation time: stored, else the host's birth time, else its last change.
int64_t CreationTicks(const std::string& imageRoot, const std::string& host, const struct stat& st);

// A file or folder made by the layer: its creation time is stored where the
// host keeps no birth times.
void RecordCreation(const std::string& imageRoot, const std::string& host);
// The same for a file just made and open as fd, of the given stat.
void RecordCreationOfOpen(const std::string& imageRoot, const std::string& host, int fd, const struct stat& st);

// Valid as an 8.3 name as it stands (case aside): no short name needed.
bool IsShortName(const std::string& name);

// Sharing between handles of every process of one image (ShareAccess bits:
// winshim/kernel32/image_files.h).
// An open that takes part in sharing; released when destroyed.
class ShareLock {
public:
    ~ShareLock();
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

    // Registers an open of the file st refers to with the given data access
    // (ShareAccess bits) and FILE_SHARE_* mode. ERROR_SHARING_VIOLATION when
    // another open forbids it.
    static DWORD Acquire(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                         ShareLock*& out);
    // The same for a file that this open has just made (nobody else is
    // likely to have it open): fewer lock calls when nobody has.
    static DWORD AcquireNew(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                            ShareLock*& out);

private:
    ShareLock(int fd, off_t base) : m_fd(fd), m_base(base) {}
    static DWORD Checked(int fd, off_t base, DWORD access, DWORD share, ShareLock*& out);
    int m_fd = -1;     // the description of the device's lock table
    off_t m_base = 0;  // the file's bytes in it
};

// Programs and modules in use, as Windows maps them (see sharing.cpp): the
// file st refers to stays in use for as long as the returned description of
// the lock table (close-on-exec) is open in any process; -1 when the image
// has no lock table.
int HoldImage(const std::string& imageRoot, const struct stat& st);
// The same for an existing file named by a Windows path; -1 when it names none.
int HoldImageAt(const std::string& windowsPath);

// A hold of this process's (a loaded module's), let go when destroyed.
class HeldImage {
public:
    explicit HeldImage(int fd) : m_fd(fd) {}
    ~HeldImage();
    HeldImage(const HeldImage&) = delete;
    HeldImage& operator=(const HeldImage&) = delete;

private:
    int m_fd;
};

// An open file or folder (CreateFileA).
class FileHandle : public HandleObject {
public:
    ~FileHandle() override;

    int fd = -1;
    std::string imageRoot;
    std::string host;
    DWORD data = 0;  // ShareAccess bits of the data access granted
    bool readAttributes = false;
    bool writeAttributes = false;
    bool isDir = false;
    // "\\.\C:": the volume of a drive (isDir too), whose flush brings every
    // file of the drive to the disk.
    bool isVolume = false;
    // A volume open for writing: while it is, the files of its device that
    // this process writes are left to its flush.
    bool heldVolume = false;
    dev_t volumeDevice = 0;
    bool deleteOnClose = false;
    bool written = false;
    std::unique_ptr<ShareLock> share;
    // A file of Windows that Windows File Protection puts back once the
    // handle that may have changed it closes.
    std::unique_ptr<WindowsFile> putBack;
};

// Asks the test hook (fault_injection.h) before a change of the file at a
// host path: the host error to fail the change with, 0 to make it.
int BeforeChange(const char* kind, const std::string& host);

// The open file behind a handle, or null with ERROR_INVALID_HANDLE set.
std::shared_ptr<FileHandle> FileOf(HANDLE h);

}  // namespace winshim::detail
