// The per-process index of folder names.
//
// A folder is watched (inotify) before it is read, so that every change made
// after the read, by any process, is reported; the reports are read before
// each path is resolved and applied to the names in order, which leaves the
// names as the folder holds them. A change completed before a resolution
// starts is therefore always seen by it. Whatever the reports cannot follow
// (a folder moved or removed, with everything below it; lost reports) drops
// the folders concerned, which are read again on next need. Only folders
// reached from a drive's folder through indexed folders are indexed, so that
// a move of any folder above an indexed one is reported too.
//
// A process that resolves only a few paths never starts the index: the
// notifications are a resource shared by all processes of the host user.
#include "folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "files_internal.h"
#include "text.h"

namespace winshim::detail {

namespace {

// Folders read by the host lookup before the process keeps an index.
const unsigned kReadsBeforeIndexing = 16;
// Beyond this many folders the index starts over.
const size_t kMostFolders = 4096;

const uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                          IN_ONLYDIR | IN_EXCL_UNLINK;

struct Folder {
    int wd = -1;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    std::unordered_map<std::string, bool> names;                 // host name -> a folder (not a link)
    std::unordered_map<std::string, std::set<std::string>> folds;  // folded name -> host names, byte order

    void Add(const std::string& name, bool dir) {
        auto it = names.find(name);
        if (it != names.end()) {
            it->second = dir;
            return;
        }
        names.emplace(name, dir);
        folds[FoldName(name)].insert(name);
    }

    void Remove(const std::string& name) {
        if (names.erase(name) == 0) return;
        auto it = folds.find(FoldName(name));
        if (it == folds.end()) return;
        it->second.erase(name);
        if (it->second.empty()) folds.erase(it);
    }
};

// Whether the folder's file system reports every change made to it: a local
// one does; a network file system does not report the changes that other
// computers make.
bool ReportsAllChanges(int dirFd) {
    struct statfs fs {};
    if (fstatfs(dirFd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x01021994:  // tmpfs
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x794C7630:  // overlay
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
            return true;
        default: return false;
    }
}

class Index {
public:
    std::mutex mutex;
    std::atomic<unsigned> reads{0};

    // True when the index is running for this process (started on first use).
    bool Ready() {
        if (m_fd >= 0) return true;
        if (m_failed) return false;
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_failed = m_fd < 0;
        return !m_failed;
    }

    // A child after fork shares the parent's notifications and would take
    // its reports: the child starts without an index.
    void ForgetInChild() {
        if (m_fd >= 0) close(m_fd);
        Reset();
    }

    // Applies every report queued so far.
    void Drain() {
        alignas(struct inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // nothing more (EAGAIN)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                if (!Apply(*event)) return;  // started over: the rest is of the old watches
                at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
            // A read that left room for the largest report took all there was.
            if (static_cast<size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buffer) return;
        }
    }

    Folder* At(const std::string& path) {
        auto it = m_byPath.find(path);
        return it == m_byPath.end() ? nullptr : it->second;
    }

    // Reads and watches a folder; expected, when given, is the identity its
    // folder must have. Null when it cannot be indexed.
    Folder* Read(const std::string& path, const struct stat* expected) {
        if (m_byPath.size() >= kMostFolders) StartOver();
        if (!Ready()) return nullptr;
        const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0) return nullptr;
        struct stat st {};
        if (!ReportsAllChanges(dirFd) || fstat(dirFd, &st) != 0 ||
            (expected && (st.st_dev != expected->st_dev || st.st_ino != expected->st_ino))) {
            close(dirFd);
            return nullptr;
        }
        // Watched through the open folder itself, so that the watch and the
        // names read are of the same folder whatever moves meanwhile.
        const std::string self = "/proc/self/fd/" + std::to_string(dirFd);
        const int wd = inotify_add_watch(m_fd, self.c_str(), kWatched);
        if (wd < 0 || m_byWd.count(wd)) {
            // Not watchable, or indexed under another path too (moved there
            // since the last reports, or a bind mount): neither is kept.
            if (wd >= 0) Drop(m_byWd[wd]->path);
            close(dirFd);
            return nullptr;
        }
        auto folder = std::make_unique<Folder>();
        folder->wd = wd;
        folder->path = path;
        folder->dev = st.st_dev;
        folder->ino = st.st_ino;
        DIR* dir = fdopendir(dirFd);
        if (!dir) {
            close(dirFd);
            inotify_rm_watch(m_fd, wd);
            return nullptr;
        }
        bool readable = true;
        errno = 0;
        while (dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // A type the host does not give is asked for when needed.
            folder->Add(name, entry->d_type == DT_DIR);
        }
        if (errno != 0) readable = false;
        closedir(dir);
        if (!readable) {
            inotify_rm_watch(m_fd, wd);
            return nullptr;
        }
        Folder* raw = folder.get();
        m_byWd[wd] = std::move(folder);
        m_byPath[path] = raw;
        return raw;
    }

    // Forgets the folder at path and everything below it.
    void Drop(const std::string& path) {
        for (auto it = m_byPath.begin(); it != m_byPath.end();) {
            if (Within(it->first, path)) {
                const int wd = it->second->wd;
                inotify_rm_watch(m_fd, wd);
                m_byWd.erase(wd);
                it = m_byPath.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // False when the index started over.
    bool Apply(const struct inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            StartOver();
            return false;
        }
        auto it = m_byWd.find(event.wd);
        if (it == m_byWd.end()) return true;
        Folder& folder = *it->second;
        if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
            const std::string path = folder.path;
            Drop(path);
            return true;
        }
        if (event.len == 0) return true;
        const std::string name(event.name);
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            folder.Add(name, (event.mask & IN_ISDIR) != 0);
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            folder.Remove(name);
            if (event.mask & IN_ISDIR) Drop(folder.path + "/" + name);
        }
        return true;
    }

    void Reset() {
        m_fd = -1;
        m_failed = false;
        m_byWd.clear();
        m_byPath.clear();
    }

    // Closing the notifications drops every watch and every report at once.
    void StartOver() {
        if (m_fd >= 0) close(m_fd);
        Reset();
        Ready();
    }

    int m_fd = -1;
    bool m_failed = false;
    std::unordered_map<int, std::unique_ptr<Folder>> m_byWd;
    std::map<std::string, Folder*> m_byPath;
};

Index& TheIndex() {
    // Never destroyed: used until the process ends. Held across fork so that
    // the child's copy is whole.
    static Index* index = [] {
        Index* made = new Index();
        pthread_atfork([] { TheIndex().mutex.lock(); }, [] { TheIndex().mutex.unlock(); },
                       [] {
                           Index& child = TheIndex();
                           child.ForgetInChild();
                           child.mutex.unlock();
                       });
        return made;
    }();
    return *index;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

void NoteFolderRead() { TheIndex().reads.fetch_add(1, std::memory_order_relaxed); }

IndexedWalk::IndexedWalk(const std::string& volume, const struct stat& volumeSt)
    : m_volume(volume), m_volumeSt(volumeSt) {
    Index& index = TheIndex();
    m_active = index.reads.load(std::memory_order_relaxed) >= kReadsBeforeIndexing;
    if (!m_active) return;
    std::lock_guard<std::mutex> lock(index.mutex);
    if (!index.Ready()) {
        m_active = false;
        return;
    }
    index.Drain();
}

IndexedWalk::~IndexedWalk() = default;

IndexedName IndexedWalk::Find(const std::string& dir, const std::string& name, std::string& hostName, bool& isDir) {
    if (!m_active) return IndexedName::kUnknown;
    Index& index = TheIndex();
    std::lock_guard<std::mutex> lock(index.mutex);
    Folder* folder = index.At(dir);
    if (folder && dir == m_volume && (folder->dev != m_volumeSt.st_dev || folder->ino != m_volumeSt.st_ino)) {
        // The drive's folder was replaced (a new image at the same place).
        index.Drop(dir);
        folder = nullptr;
    }
    if (!folder) {
        if (dir == m_volume) {
            folder = index.Read(dir, &m_volumeSt);
        } else {
            // Only below an indexed folder: its move would not be reported otherwise.
            if (index.At(ParentOf(dir))) folder = index.Read(dir, nullptr);
        }
    }
    if (!folder) {
        m_active = false;
        return IndexedName::kUnknown;
    }
    auto exact = folder->names.find(name);
    if (exact != folder->names.end()) {
        hostName = name;
        isDir = exact->second;
        return IndexedName::kFound;
    }
    auto alike = folder->folds.find(FoldName(name));
    if (alike == folder->folds.end()) return IndexedName::kAbsent;
    hostName = *alike->second.begin();
    isDir = folder->names.at(hostName);
    return IndexedName::kFound;
}

}  // namespace winshim::detail
