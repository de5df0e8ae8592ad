// Sharing between the open handles of every process of one image.
//
// One lock table per host device holds the share modes of every file of that
// device that is open somewhere: the file run/locks/<device> in the image,
// in which a file owns the eight bytes at its inode number times eight. The
// table only carries locks; it stays empty and is never removed. Every open
// handle holds its own open file description of the table and shared locks
// (open file description locks, so that handles of one process conflict like
// those of two) on one byte per access it has and one byte per access it
// denies to others:
//   byte 0      guard: held exclusively while an open is checked and recorded
//   bytes 1-3   read, write, delete access held
//   bytes 4-6   read, write, delete denied (not in the share mode)
//   byte 7      in use as a running program's image or a loaded module
// A process that dies releases its locks with its descriptors, so nothing
// stays locked. An open that nobody else shares costs a descriptor of the
// table and a few lock calls: no file is made or removed for it. The open
// that makes a file, which nobody else has open as a rule, takes its bytes
// first and asks once whether anybody else holds any of the file's bytes.
//
// A program image or module in use is what Windows maps as an image section:
// it may be read and renamed, but not written (a sharing violation) nor
// deleted (access denied). Its byte is held by a description that lives as
// long as the use: the loaded module's, or the running process's own, which
// the process that starts it hands down, so that the use ends when the
// process does, however it ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files_internal.h"
#include "winshim/kernel32/files.h"

namespace winshim::detail {

namespace {

const off_t kGuard = 0;
const off_t kAccessBase = 1;
const off_t kDenyBase = 4;
const off_t kImage = 7;
const int kBits = 3;
const off_t kSlotBytes = 8;

bool Lock(int fd, short type, off_t start, off_t length, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// True when another open file description holds a lock on the range.
bool HeldByOthers(int fd, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

std::string TablePath(const std::string& imageRoot, const struct stat& st) {
    return imageRoot + "/run/locks/" + std::to_string(static_cast<unsigned long long>(st.st_dev));
}

// Where the file's bytes lie in its device's table. Inode numbers beyond 2^59
// (none that the file systems in use give out) share a place with a smaller
// one: at worst two such files would refuse each other's sharing.
off_t SlotOf(const struct stat& st) {
    const unsigned long long kSlots = 1ull << 59;
    return static_cast<off_t>((static_cast<unsigned long long>(st.st_ino) % kSlots) * 8);
}

// An open description of the file's table with the file's guard taken.
struct Guarded {
    int fd = -1;
    off_t base = 0;
};

// An open description of the file's table; false when there is none.
bool OpenTable(const std::string& imageRoot, const struct stat& st, Guarded& out) {
    const std::string path = TablePath(imageRoot, st);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        // The first lock of the image: its folders are made.
        const std::string run = imageRoot + "/run";
        mkdir(run.c_str(), 0700);
        mkdir((run + "/locks").c_str(), 0700);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0) return false;
    out.fd = fd;
    out.base = SlotOf(st);
    return true;
}

// Takes the file's guard; the description is closed when it cannot.
bool TakeGuard(Guarded& g) {
    if (Lock(g.fd, F_WRLCK, g.base + kGuard, 1, true)) return true;
    close(g.fd);
    return false;
}

bool OpenGuarded(const std::string& imageRoot, const struct stat& st, Guarded& out) {
    return OpenTable(imageRoot, st, out) && TakeGuard(out);
}

DWORD Bits(DWORD share) {
    DWORD bits = 0;
    if (share & FILE_SHARE_READ) bits |= kShareRead;
    if (share & FILE_SHARE_WRITE) bits |= kShareWrite;
    if (share & FILE_SHARE_DELETE) bits |= kShareDelete;
    return bits;
}

// The error that an open or removal with the given access meets, else
// ERROR_SUCCESS.
DWORD Conflict(const Guarded& g, DWORD access, DWORD share) {
    // Mostly nobody else has the file open: one question answers for all bytes.
    if (!HeldByOthers(g.fd, g.base + kAccessBase, kSlotBytes - kAccessBase)) return ERROR_SUCCESS;
    if ((access & (kShareWrite | kShareUnlink)) && HeldByOthers(g.fd, g.base + kImage, 1))
        return (access & kShareUnlink) ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION;
    const DWORD allowed = Bits(share);
    for (int bit = 0; bit < kBits; ++bit) {
        if ((access & (1u << bit)) && HeldByOthers(g.fd, g.base + kDenyBase + bit, 1)) return ERROR_SHARING_VIOLATION;
        if (!(allowed & (1u << bit)) && HeldByOthers(g.fd, g.base + kAccessBase + bit, 1))
            return ERROR_SHARING_VIOLATION;
    }
    return ERROR_SUCCESS;
}

// Takes the bytes of an open with the given access and share mode. Only
// shared locks: taking them never fails.
void Record(const Guarded& g, DWORD access, DWORD share) {
    const DWORD denied = ~Bits(share);
    for (int bit = 0; bit < kBits; ++bit) {
        if (access & (1u << bit)) Lock(g.fd, F_RDLCK, g.base + kAccessBase + bit, 1, false);
        if (denied & (1u << bit)) Lock(g.fd, F_RDLCK, g.base + kDenyBase + bit, 1, false);
    }
}

}  // namespace

// With the guard taken: the open is checked, then recorded.
DWORD ShareLock::Checked(int fd, off_t base, DWORD access, DWORD share, ShareLock*& out) {
    const Guarded g{fd, base};
    if (const DWORD error = Conflict(g, access, share)) {
        close(g.fd);
        return error;
    }
    Record(g, access, share);
    Lock(g.fd, F_UNLCK, g.base + kGuard, 1, false);
    out = new ShareLock(g.fd, g.base);
    return ERROR_SUCCESS;
}

DWORD ShareLock::Acquire(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                         ShareLock*& out) {
    out = nullptr;
    Guarded g;
    if (!OpenGuarded(imageRoot, st, g)) return ERROR_SUCCESS;  // no lock table: nothing to share with
    return Checked(g.fd, g.base, access, share, out);
}

// The open's bytes are taken first, then all the file's bytes asked about at
// once. When no other description holds any, no other open of the file is
// there and none is being checked (it would hold the guard): every open
// checked from now on sees this one, so it stands. Else its bytes are let go
// and it is checked as any other.
DWORD ShareLock::AcquireNew(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                            ShareLock*& out) {
    out = nullptr;
    Guarded g;
    if (!OpenTable(imageRoot, st, g)) return ERROR_SUCCESS;
    Record(g, access, share);
    if (HeldByOthers(g.fd, g.base + kGuard, kSlotBytes)) {
        Lock(g.fd, F_UNLCK, g.base + kAccessBase, 2 * kBits, false);
        if (!TakeGuard(g)) return ERROR_SUCCESS;
        return Checked(g.fd, g.base, access, share, out);
    }
    out = new ShareLock(g.fd, g.base);
    return ERROR_SUCCESS;
}

// Closing the description lets go of all its locks at once.
ShareLock::~ShareLock() {
    if (m_fd >= 0) close(m_fd);
}

DWORD ShareCheck(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share, DWORD (*op)(void*),
                 void* context) {
    Guarded g;
    if (!OpenGuarded(imageRoot, st, g)) return op(context);
    const DWORD conflict = Conflict(g, access, share);
    const DWORD rc = conflict != ERROR_SUCCESS ? conflict : op(context);
    close(g.fd);
    return rc;
}

// The guard keeps a check that has just passed from seeing the file free
// while its removal or write goes on.
int HoldImage(const std::string& imageRoot, const struct stat& st) {
    Guarded g;
    if (!OpenGuarded(imageRoot, st, g)) return -1;
    Lock(g.fd, F_RDLCK, g.base + kImage, 1, false);
    Lock(g.fd, F_UNLCK, g.base + kGuard, 1, false);
    return g.fd;
}

int HoldImageAt(const std::string& windowsPath) {
    ResolvedPath path;
    DWORD error = 0;
    if (!ResolveWindowsPath(windowsPath, path, error) || !path.exists || !S_ISREG(path.st.st_mode)) return -1;
    return HoldImage(path.imageRoot, path.st);
}

HeldImage::~HeldImage() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace winshim::detail
