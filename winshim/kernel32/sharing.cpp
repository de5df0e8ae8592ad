// Sharing between the open handles of every process of one image.
//
// Each file that is open somewhere has a lock file run/locks/<device>.<inode>
// in the image that holds it. Every open handle holds its own open file
// description of it and shared locks (open file description locks, so that
// handles of one process conflict like those of two) on one byte per access
// it has and one byte per access it denies to others:
//   byte 0      guard: held exclusively while an open is checked and recorded
//   bytes 1-3   read, write, delete access held
//   bytes 4-6   read, write, delete denied (not in the share mode)
// A process that dies releases its locks with its descriptors, so nothing
// stays locked. A lock file is removed by the last handle that leaves it;
// whoever opened it meanwhile notices (the name leads elsewhere) and retries.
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
const int kBits = 3;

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

std::string LockPath(const std::string& imageRoot, const struct stat& st) {
    return imageRoot + "/run/locks/" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "." +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Opens the file's lock file and takes its guard; -1 when it cannot.
int OpenGuarded(const std::string& imageRoot, const std::string& path) {
    const std::string run = imageRoot + "/run";
    mkdir(run.c_str(), 0700);
    mkdir((run + "/locks").c_str(), 0700);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        if (!Lock(fd, F_WRLCK, kGuard, 1, true)) {
            close(fd);
            return -1;
        }
        struct stat mine {}, named {};
        if (fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev)
            return fd;
        // Removed by its last user while we waited: start again.
        close(fd);
    }
    return -1;
}

DWORD Bits(DWORD share) {
    DWORD bits = 0;
    if (share & FILE_SHARE_READ) bits |= kShareRead;
    if (share & FILE_SHARE_WRITE) bits |= kShareWrite;
    if (share & FILE_SHARE_DELETE) bits |= kShareDelete;
    return bits;
}

bool Conflicts(int fd, DWORD access, DWORD share) {
    const DWORD allowed = Bits(share);
    for (int bit = 0; bit < kBits; ++bit) {
        if ((access & (1u << bit)) && HeldByOthers(fd, kDenyBase + bit, 1)) return true;
        if (!(allowed & (1u << bit)) && HeldByOthers(fd, kAccessBase + bit, 1)) return true;
    }
    return false;
}

// Gives up the guard; removes the lock file when nobody else uses it.
void Leave(int fd, const std::string& path, bool holdsNothing) {
    if (holdsNothing && !HeldByOthers(fd, kAccessBase, 2 * kBits)) unlink(path.c_str());
    close(fd);
}

}  // namespace

DWORD ShareLock::Acquire(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                         ShareLock*& out) {
    out = nullptr;
    const std::string path = LockPath(imageRoot, st);
    int fd = OpenGuarded(imageRoot, path);
    if (fd < 0) return ERROR_SUCCESS;  // no lock table: nothing to share with
    if (Conflicts(fd, access, share)) {
        Leave(fd, path, true);
        return ERROR_SHARING_VIOLATION;
    }
    const DWORD denied = ~Bits(share);
    for (int bit = 0; bit < kBits; ++bit) {
        if (access & (1u << bit)) Lock(fd, F_RDLCK, kAccessBase + bit, 1, false);
        if (denied & (1u << bit)) Lock(fd, F_RDLCK, kDenyBase + bit, 1, false);
    }
    Lock(fd, F_UNLCK, kGuard, 1, false);
    out = new ShareLock();
    out->m_fd = fd;
    out->m_path = path;
    return ERROR_SUCCESS;
}

ShareLock::~ShareLock() {
    if (m_fd < 0) return;
    Lock(m_fd, F_WRLCK, kGuard, 1, true);
    Lock(m_fd, F_UNLCK, kAccessBase, 2 * kBits, false);
    Leave(m_fd, m_path, true);
}

DWORD ShareCheck(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share, DWORD (*op)(void*),
                 void* context) {
    const std::string path = LockPath(imageRoot, st);
    int fd = OpenGuarded(imageRoot, path);
    if (fd < 0) return op(context);
    DWORD rc = Conflicts(fd, access, share) ? static_cast<DWORD>(ERROR_SHARING_VIOLATION) : op(context);
    Leave(fd, path, true);
    return rc;
}

}  // namespace winshim::detail
