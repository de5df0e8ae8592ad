// Files and folders of the image: attributes, handles, copies, moves,
// deletion and folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "files_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/journal.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/registry.h"

namespace winshim::detail {

DWORD ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EIO: return ERROR_IO_DEVICE;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV: return ERROR_NOT_SAME_DEVICE;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EROFS: return ERROR_WRITE_PROTECT;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        // A running program's file opened to be written.
        case ETXTBSY: return ERROR_SHARING_VIOLATION;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case EBADF: return ERROR_INVALID_HANDLE;
        default: return ERROR_GEN_FAILURE;
    }
}

int BeforeChange(const char* kind, const std::string& host) {
    if (!NumberingImageChanges()) return 0;
    std::string windows;
    if (!winshim::HostToWindowsPath(host, windows)) windows = host;
    return BeforeImageChange(kind, windows);
}

bool ResolveExisting(const char* path, ResolvedPath& out) {
    DWORD error = 0;
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!ResolveWindowsPath(path, out, error)) {
        SetLastError(error);
        return false;
    }
    if (!out.exists) {
        SetLastError(MissingError(out));
        return false;
    }
    return true;
}

bool KeptByWindows(const ResolvedPath& path, WindowsFile& file) {
    // A link in the final name is not the file it leads to.
    return path.exists && !path.reparseTag && !S_ISDIR(path.st.st_mode) &&
           FindWindowsFile(path.imageRoot, path.host, file) && file.keeping != FileKeeping::kNone;
}

void PutBackIfChanged(const std::string& imageRoot, const WindowsFile& file) {
    std::ifstream in(file.host, std::ios::binary);
    std::ostringstream now;
    if (in) now << in.rdbuf();
    if (in && now.str() == file.original) return;
    in.close();
    {
        std::ofstream out(file.host, std::ios::binary | std::ios::trunc);
        out << file.original;
    }
    (void)imageRoot;
    AppendJournal("Windows File Protection: File replacement was attempted on the protected system file " +
                  file.windowsPath +
                  ". This file was restored to the original version to maintain system stability.");
}

namespace {

// The host devices of the volumes that this process holds open for writing,
// each with the number of its handles; the count of all, asked without the
// lock when no volume is held (as a rule). Never destroyed: handles may
// close while the process ends.
struct HeldVolumes {
    std::mutex mutex;
    std::map<dev_t, unsigned> devices;
    std::atomic<unsigned> count{0};
};

HeldVolumes& Held() {
    static HeldVolumes* held = new HeldVolumes;
    return *held;
}

bool VolumeHeldForFlush(int fd) {
    HeldVolumes& held = Held();
    if (held.count.load() == 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.devices.count(st.st_dev) > 0;
}

// Counts a handle that holds the volume of a host device open for writing
// (on), or lets one go.
void HoldVolume(dev_t device, bool on) {
    HeldVolumes& held = Held();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (on) {
        ++held.devices[device];
        ++held.count;
        return;
    }
    const auto known = held.devices.find(device);
    if (known == held.devices.end()) return;
    if (--known->second == 0) held.devices.erase(known);
    --held.count;
}

}  // namespace

// A file's written data goes to the disk's write-back queue as soon as the
// file is closed, as the system's lazy writer takes it soon after: a flush
// of many files written before it then waits for little. Nothing waits here.
// A process that holds the file's volume open for writing flushes the volume
// as a whole: the disk takes the data of all its files in one pass then,
// which costs far less than starting each file's on its own.
void StartWriteBack(int fd) {
    if (!FlushesSkipped() && !VolumeHeldForFlush(fd)) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Every file of fd's volume to the disk, data and names; false (the error
// left) when that fails.
bool FlushVolumeOf(int fd) {
    int error = FlushFault();
    if (!error) error = HostFlush(fd, true);
    if (error) {
        SetLastError(ErrorFromErrno(error));
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0) NoteVolumeFlushed(static_cast<unsigned long long>(st.st_dev));
    return true;
}

FileHandle::~FileHandle() {
    if (heldVolume) HoldVolume(volumeDevice, false);
    if (fd >= 0 && written) {
        StartWriteBack(fd);
        // Written files are marked for the next backup.
        DWORD attributes = 0;
        struct stat st {};
        if (meta::StoredAttributesOfOpen(imageRoot, host, fd, attributes) &&
            !(attributes & FILE_ATTRIBUTE_ARCHIVE) && fstat(fd, &st) == 0)
            meta::SetAttributes(imageRoot, host, st, attributes | FILE_ATTRIBUTE_ARCHIVE);
    }
    if (deleteOnClose && BeforeChange("delete", host) == 0 && unlink(host.c_str()) == 0) meta::Remove(imageRoot, host);
    if (putBack) PutBackIfChanged(imageRoot, *putBack);
    // The share lock goes once nobody may open the file before it is gone,
    // and before the descriptor: closing the last descriptor of a deleted
    // file frees its number, which the host may give to a file made the
    // next moment, and that file must not meet this handle's sharing.
    share.reset();
    if (fd >= 0) close(fd);
}

bool PutStagedInPlace(const std::string& staged, const std::string& target) {
    return PutStagedInPlace(std::vector<std::pair<std::string, std::string>>{{staged, target}});
}

bool PutStagedInPlace(const std::vector<std::pair<std::string, std::string>>& files) {
    // What goes wrong leaves its error, and nothing staged that is not in place.
    size_t placed = 0;
    auto fail = [&]() {
        const DWORD error = GetLastError();
        for (size_t i = placed; i < files.size(); ++i) {
            SetFileAttributesA(files[i].first.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(files[i].first.c_str());
        }
        SetLastError(error);
        return false;
    };
    // All on the disk before any takes its name. A process that holds the
    // volume open to flush it has the data of several files brought there by
    // one flush of the volume, and their names by its own later flush.
    std::vector<DWORD> attributes;
    bool held = false;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& staged = files[i].first;
        attributes.push_back(GetFileAttributesA(staged.c_str()));
        if (attributes.back() != INVALID_FILE_ATTRIBUTES && (attributes.back() & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(staged.c_str(), attributes.back() & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        HANDLE data = CreateFileA(staged.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (data == INVALID_HANDLE_VALUE) return fail();
        const std::shared_ptr<FileHandle> file = FileOf(data);
        if (i == 0) held = file && VolumeHeldForFlush(file->fd);
        BOOL flushed = TRUE;
        if (!held || files.size() == 1)
            flushed = FlushFileBuffers(data);
        else if (i + 1 == files.size())
            flushed = file && FlushVolumeOf(file->fd);
        const DWORD error = GetLastError();
        CloseHandle(data);
        SetLastError(error);
        if (!flushed) return fail();
    }
    // Then the names, the last rename into each folder written through: it
    // brings the folder's names to the disk with its own.
    auto folderOf = [](const std::string& target) {
        std::string folder = target.substr(0, target.find_last_of('\\'));
        for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return folder;
    };
    std::map<std::string, size_t> lastInFolder;
    for (size_t i = 0; i < files.size(); ++i) lastInFolder[folderOf(files[i].second)] = i;
    for (; placed < files.size(); ++placed) {
        const std::string& target = files[placed].second;
        const bool last = lastInFolder[folderOf(target)] == placed;
        const DWORD flags = MOVEFILE_REPLACE_EXISTING | (last && !held ? MOVEFILE_WRITE_THROUGH : 0);
        if (!MoveFileExA(files[placed].first.c_str(), target.c_str(), flags)) return fail();
        const DWORD kept = attributes[placed];
        if (kept != INVALID_FILE_ATTRIBUTES && (kept & FILE_ATTRIBUTE_READONLY) &&
            !SetFileAttributesA(target.c_str(), kept)) {
            ++placed;
            return fail();
        }
    }
    return true;
}

std::shared_ptr<FileHandle> FileOf(HANDLE h) {
    std::shared_ptr<FileHandle> file = HandleAs<FileHandle>(h);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace winshim::detail

using namespace winshim::detail;

namespace {

// What SetFileAttributesA may change; the rest describes the file.
const DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | 0x1000 /* OFFLINE */ |
                                  0x2000 /* NOT_CONTENT_INDEXED */;

const DWORD kFileReadAttributes = FILE_READ_ATTRIBUTES;
const DWORD kFileWriteAttributes = FILE_WRITE_ATTRIBUTES;
const DWORD kFileExecute = 0x0020;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD DataAccess(DWORD desired) {
    DWORD access = 0;
    if (desired & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | kFileExecute)) access |= kShareRead;
    if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) access |= kShareWrite;
    if (desired & (DELETE | GENERIC_ALL)) access |= kShareDelete;
    return access;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// A link of the image that leads to nothing: not there for anything but
// its own attributes and its removal. The error of the failed resolution
// is cleared.
bool IsDanglingLink(const ResolvedPath& p) {
    if (p.exists || !p.reparseTag) return false;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// A link reports itself, not what it leads to.
DWORD Attributes(const ResolvedPath& p) {
    return p.reparseTag ? LinkAttributes(!p.exists || S_ISDIR(p.st.st_mode)) : AttributesOf(p.imageRoot, p.host, p.st);
}

std::string Parent(const std::string& host) { return host.substr(0, host.rfind('/')); }

// The host path for the final name as the caller wrote it (for a new name, or
// a change of case).
std::string HostAsWritten(const ResolvedPath& p) {
    if (!p.exists) return p.host;
    std::string full = p.full;
    if (full.size() > 1 && full.back() == '\\') full.pop_back();
    return Parent(p.host) + "/" + HostName(full.substr(full.rfind('\\') + 1));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where an open descriptor's file is now, as the host names it; empty when
// it cannot say (the file is gone, or the host keeps no such name).
std::string OpenPath(int fd) {
    if (fd < 0) return std::string();
    char buffer[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(self.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') return std::string();
    const std::string path(buffer, static_cast<size_t>(length));
    static const char kGone[] = " (deleted)";
    const size_t gone = sizeof kGone - 1;
    if (path.size() > gone && path.compare(path.size() - gone, gone, kGone) == 0) return std::string();
    return path;
}

// Writes all of data; an errno value, 0 when done.
int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// The contents of one open file into another, then the source's last write
// time; an errno value.
int CopyContents(int from, int to) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = read(from, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        if (int err = WriteAll(to, buf.data(), static_cast<size_t>(n))) return err;
    }
    struct stat st {};
    if (fstat(from, &st) != 0) return errno;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(to, times) == 0 ? 0 : errno;
}

// Copies an existing file over or beside dst, as CopyFileA does once the
// checks are made: the source may be read by others meanwhile, the target
// is held by nobody else.
DWORD CopyChecked(const ResolvedPath& src, const ResolvedPath& dst) {
    ShareLock* srcLockRaw = nullptr;
    DWORD rc = ShareLock::Acquire(src.imageRoot, src.st, kShareRead, FILE_SHARE_READ | FILE_SHARE_DELETE, srcLockRaw);
    std::unique_ptr<ShareLock> srcLock(srcLockRaw);
    if (rc != ERROR_SUCCESS) return rc;
    std::unique_ptr<ShareLock> dstLock;
    if (dst.exists) {
        ShareLock* raw = nullptr;
        rc = ShareLock::Acquire(dst.imageRoot, dst.st, kShareWrite | kShareDelete, 0, raw);
        dstLock.reset(raw);
        if (rc != ERROR_SUCCESS) return rc;
    }
    int in = open(src.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ErrorFromErrno(errno);
    const std::string target = dst.exists ? dst.host : HostAsWritten(dst);
    if (int fault = BeforeImageChange(dst.exists ? "truncate" : "create", dst.full)) {
        close(in);
        return ErrorFromErrno(fault);
    }
    int out = open(target.c_str(), O_WRONLY | O_CLOEXEC | (dst.exists ? O_TRUNC : O_CREAT | O_EXCL), 0666);
    if (out < 0) {
        int err = errno;
        close(in);
        return err == EEXIST ? static_cast<DWORD>(ERROR_FILE_EXISTS) : ErrorFromErrno(err);
    }
    NoteUnflushedData(out, 0);
    int err = BeforeImageChange("write", dst.full);
    if (!err) err = CopyContents(in, out);
    close(in);
    struct stat outSt {};
    fstat(out, &outSt);
    // A copied program still runs, as on Windows: the host's execute bits go along.
    if (!err && (src.st.st_mode & 0111) && fchmod(out, outSt.st_mode | (src.st.st_mode & 0111)) == 0)
        fstat(out, &outSt);
    if (!err) StartWriteBack(out);
    close(out);
    if (err) {
        // As Windows does, a copy that fails takes away what it wrote: no
        // part of the source is left under the target's name.
        if (unlink(target.c_str()) == 0) meta::Remove(dst.imageRoot, target);
        return ErrorFromErrno(err);
    }
    if (!dst.exists) RecordCreation(dst.imageRoot, target);
    meta::CopyAttributes(src.imageRoot, src.host, src.st, dst.imageRoot, target, outSt);
    return ERROR_SUCCESS;
}

// The open file for a read or a write of size bytes at buffer; null with the
// error set when the handle, its access or the buffer do not allow it.
std::shared_ptr<FileHandle> DataHandle(HANDLE h, DWORD access, const void* buffer, DWORD size, LPDWORD done) {
    if (done) *done = 0;
    std::shared_ptr<FileHandle> file = FileOf(h);
    DWORD error = !file                     ? static_cast<DWORD>(ERROR_INVALID_HANDLE)
                  : file->isDir             ? static_cast<DWORD>(ERROR_INVALID_FUNCTION)
                  : !(file->data & access)  ? static_cast<DWORD>(ERROR_ACCESS_DENIED)
                  : (!buffer && size)       ? static_cast<DWORD>(ERROR_NOACCESS)
                                            : static_cast<DWORD>(ERROR_SUCCESS);
    if (error == ERROR_SUCCESS) return file;
    SetLastError(error);
    return nullptr;
}

// The low part of a position or size. One that looks like the failure value
// is told apart by the last error, NO_ERROR.
DWORD LowPart(uint64_t value) {
    const DWORD low = static_cast<DWORD>(value & 0xFFFFFFFFu);
    if (low == 0xFFFFFFFFu) SetLastError(NO_ERROR);
    return low;
}

// Appends one pending operation to the list that Windows carries out at its
// next start, in the form it writes itself.
bool RecordPendingRename(const std::string& from, const std::string* to, bool replace) {
    if (!winshim::Machine().administrator) return Fail(ERROR_ACCESS_DENIED);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return Fail(static_cast<DWORD>(rc));
    const char kValue[] = "PendingFileRenameOperations";
    std::string list;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ &&
        size > 0) {
        list.assign(size, '\0');
        if (RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&list[0]), &size) != ERROR_SUCCESS)
            size = 0;
        list.resize(size);
        // Drop the list's final terminator; every string keeps its own.
        if (list.size() >= 2 && list[list.size() - 1] == '\0' && list[list.size() - 2] == '\0') list.pop_back();
        if (!list.empty() && list.back() != '\0') list.push_back('\0');
    }
    list += "\\??\\" + from;
    list.push_back('\0');
    if (to) list += std::string(replace ? "!" : "") + "\\??\\" + *to;
    list.push_back('\0');
    list.push_back('\0');
    rc = RegSetValueExA(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                        static_cast<DWORD>(list.size()));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? true : Fail(static_cast<DWORD>(rc));
}

// MOVEFILE_WRITE_THROUGH: the call returns once the move is on the disk:
// the names in the folders that it changed, and the data of a move made as a
// copy.
DWORD WriteThrough(const std::string& fromHost, const std::string& toHost, bool copied) {
    std::vector<std::string> syncs = {Parent(toHost)};
    if (Parent(fromHost) != syncs[0]) syncs.push_back(Parent(fromHost));
    if (copied) syncs.insert(syncs.begin(), toHost);
    for (size_t i = 0; i < syncs.size(); ++i) {
        const bool data = copied && i == 0;
        const int fd = open(syncs[i].c_str(), (data ? O_RDONLY : O_RDONLY | O_DIRECTORY) | O_CLOEXEC);
        if (fd < 0) return ErrorFromErrno(errno);
        int synced = FlushFault();
        if (!synced) synced = HostFlush(fd, false);
        if (!synced) {
            if (data)
                NoteFlushedData(fd);
            else
                NoteFolderFlushed(syncs[i]);
        }
        close(fd);
        if (synced) return ErrorFromErrno(synced);
    }
    return ERROR_SUCCESS;
}

bool DelayedMove(LPCSTR from, LPCSTR to, DWORD flags) {
    if (flags & MOVEFILE_COPY_ALLOWED) return Fail(ERROR_INVALID_PARAMETER);
    std::string fullFrom, fullTo;
    DWORD error = 0;
    if (!winshim::FullWindowsPath(from, fullFrom, error)) return Fail(error);
    if (to && !winshim::FullWindowsPath(to, fullTo, error)) return Fail(error);
    return RecordPendingRename(fullFrom, to ? &fullTo : nullptr, (flags & MOVEFILE_REPLACE_EXISTING) != 0);
}

}  // namespace

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    ResolvedPath path;
    if (!ResolveExisting(lpFileName, path) && !IsDanglingLink(path)) return INVALID_FILE_ATTRIBUTES;
    return Attributes(path);
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    ResolvedPath path;
    if (!ResolveExisting(lpFileName, path)) return FALSE;
    // The image keeps no attributes of a link's own, and those of what it
    // leads to are not the link's to change.
    if (path.reparseTag) return TRUE;
    if (int fault = BeforeImageChange("attributes", path.full)) return Fail(ErrorFromErrno(fault));
    meta::SetAttributes(path.imageRoot, path.host, path.st, dwFileAttributes & kSettableAttributes);
    return TRUE;
}

namespace {

// The drive letter of a volume's device name ("\\.\C:"); 0 for any other name.
char VolumeLetter(LPCSTR name) {
    const std::string text = name;
    if (text.size() != 6 || text.compare(0, 4, "\\\\.\\") != 0 || text[5] != ':' ||
        !std::isalpha(static_cast<unsigned char>(text[4])))
        return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
}

// The volume of a drive of the image. What a program does with it here is
// flush it: every file of the drive, data and names, reaches the disk. Its
// write access is an administrator's; the system holds every volume open, so
// that an open must share reading and writing.
HANDLE OpenVolume(char letter, DWORD access, DWORD share, DWORD disposition) {
    const winshim::MachineFacts& machine = winshim::Machine();
    auto file = std::make_shared<FileHandle>();
    file->imageRoot = winshim::ImageRoot();
    file->host = file->imageRoot + "/drive_" + letter;
    file->data = DataAccess(access);
    struct stat st {};
    DWORD error = ERROR_SUCCESS;
    if (!machine.nt)
        error = ERROR_INVALID_NAME;
    else if (stat(file->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        error = ERROR_FILE_NOT_FOUND;
    else if (disposition != OPEN_EXISTING)
        error = ERROR_ACCESS_DENIED;
    else if ((file->data & kShareWrite) && !machine.administrator)
        error = ERROR_ACCESS_DENIED;
    else if ((share & (FILE_SHARE_READ | FILE_SHARE_WRITE)) != (FILE_SHARE_READ | FILE_SHARE_WRITE))
        error = ERROR_SHARING_VIOLATION;
    else if ((file->fd = open(file->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        error = ErrorFromErrno(errno);
    if (error != ERROR_SUCCESS) {
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    file->isDir = file->isVolume = true;
    if (file->data & kShareWrite) {
        file->volumeDevice = st.st_dev;
        file->heldVolume = true;
        HoldVolume(st.st_dev, true);
    }
    SetLastError(ERROR_SUCCESS);
    return AddHandle(file);
}

BOOL FlushVolume(const FileHandle& volume) {
    if (!(volume.data & kShareWrite)) return Fail(ERROR_ACCESS_DENIED);
    return FlushVolumeOf(volume.fd);
}

}  // namespace

extern "C" HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                     HANDLE) {
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!lpFileName) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (const char letter = VolumeLetter(lpFileName))
        return OpenVolume(letter, dwDesiredAccess, dwShareMode, dwCreationDisposition);
    ResolvedPath path;
    DWORD error = 0;
    if (!ResolveWindowsPath(lpFileName, path, error)) {
        Fail(error);
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileHandle>();
    file->imageRoot = path.imageRoot;
    file->data = DataAccess(dwDesiredAccess);
    const bool deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    if (deleteOnClose) file->data |= kShareDelete;
    // CreateFile always asks for the right to read attributes and times,
    // whatever access the caller wants.
    file->readAttributes = true;
    file->writeAttributes = (dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | kFileWriteAttributes)) != 0;
    const bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !(file->data & kShareWrite)) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD lastError = ERROR_SUCCESS;
    bool created = false;
    const DWORD newAttributes = (dwFlagsAndAttributes & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (path.exists) {
        file->isDir = S_ISDIR(path.st.st_mode);
        if (dwCreationDisposition == CREATE_NEW) {
            Fail(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if (file->isDir && (truncates || !(dwFlagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))) {
            Fail(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // A folder opened is neither written nor overwritten: its attributes
        // refuse nothing.
        const DWORD attributes = file->isDir ? 0 : Attributes(path);
        // Read-only refuses writing; overwriting a hidden or system file
        // must say so.
        const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (((attributes & FILE_ATTRIBUTE_READONLY) && !file->isDir &&
             ((file->data & kShareWrite) || truncates || deleteOnClose)) ||
            (dwCreationDisposition == CREATE_ALWAYS && (kept & ~dwFlagsAndAttributes))) {
            Fail(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        // Windows keeps its own files against a write, now or once closed.
        WindowsFile windowsFile;
        if (((file->data & kShareWrite) || truncates || deleteOnClose) && KeptByWindows(path, windowsFile)) {
            if (windowsFile.keeping == FileKeeping::kRefused) {
                Fail(ERROR_ACCESS_DENIED);
                return INVALID_HANDLE_VALUE;
            }
            file->putBack = std::make_unique<WindowsFile>(std::move(windowsFile));
        }
        const int mode = file->isDir ? O_RDONLY | O_DIRECTORY
                         : (file->data & kShareWrite) ? ((file->data & kShareRead) ? O_RDWR : O_WRONLY)
                                                      : O_RDONLY;
        file->host = path.host;
        if (truncates) {
            if (int fault = BeforeImageChange("truncate", path.full)) {
                Fail(ErrorFromErrno(fault));
                return INVALID_HANDLE_VALUE;
            }
        }
        file->fd = open(path.host.c_str(), mode | O_CLOEXEC);
        if (dwCreationDisposition == OPEN_ALWAYS || dwCreationDisposition == CREATE_ALWAYS)
            lastError = ERROR_ALREADY_EXISTS;
    } else {
        if (!path.parentExists || path.trailingSeparator) {
            Fail(path.parentExists ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
            Fail(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        file->host = HostAsWritten(path);
        if (int fault = BeforeImageChange("create", path.full)) {
            Fail(ErrorFromErrno(fault));
            return INVALID_HANDLE_VALUE;
        }
        const int mode = (file->data & kShareRead) ? O_RDWR : O_WRONLY;
        file->fd = open(file->host.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = true;
    }
    if (file->fd < 0) {
        Fail(errno == EEXIST ? static_cast<DWORD>(ERROR_FILE_EXISTS) : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // What the open file is matters to its sharing and to what a new or
    // overwritten file records; an open without data access of a file that
    // stays as it is needs none of it.
    struct stat st {};
    if (file->data || created || dwCreationDisposition == CREATE_ALWAYS) fstat(file->fd, &st);
    if (file->data) {
        ShareLock* lock = nullptr;
        // A file that goes on close asks as a deletion does.
        const DWORD access = file->data | (deleteOnClose ? static_cast<DWORD>(kShareUnlink) : 0u);
        DWORD rc = (created ? ShareLock::AcquireNew : ShareLock::Acquire)(file->imageRoot, st, access, dwShareMode,
                                                                           lock);
        file->share.reset(lock);
        if (rc != ERROR_SUCCESS) {
            if (created) unlink(file->host.c_str());
            Fail(rc);
            return INVALID_HANDLE_VALUE;
        }
    }
    if (truncates && !created && ftruncate(file->fd, 0) != 0) {
        Fail(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (truncates && !created) NoteUnflushedData(file->fd, 0);
    if (created) RecordCreationOfOpen(file->imageRoot, file->host, file->fd, st);
    // A new or overwritten file takes the attributes given; ARCHIVE alone is
    // what a file without a stored row reports.
    if ((created || dwCreationDisposition == CREATE_ALWAYS) &&
        (newAttributes != FILE_ATTRIBUTE_ARCHIVE || !created))
        meta::SetAttributes(file->imageRoot, file->host, st, newAttributes);
    file->deleteOnClose = deleteOnClose;
    SetLastError(lastError);
    return AddHandle(file);
}

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPVOID) {
    std::shared_ptr<FileHandle> file = DataHandle(hFile, kShareRead, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead);
    if (!file) return FALSE;
    DWORD total = 0;
    char* out = static_cast<char*>(lpBuffer);
    while (total < nNumberOfBytesToRead) {
        ssize_t n = read(file->fd, out + total, nNumberOfBytesToRead - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(ErrorFromErrno(errno));
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPVOID) {
    std::shared_ptr<FileHandle> file =
        DataHandle(hFile, kShareWrite, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten);
    if (!file) return FALSE;
    if (nNumberOfBytesToWrite > 0) {
        if (int fault = BeforeChange("write", file->host)) return Fail(ErrorFromErrno(fault));
        NoteUnflushedData(file->fd);
    }
    if (int err = WriteAll(file->fd, static_cast<const char*>(lpBuffer), nNumberOfBytesToWrite))
        return Fail(ErrorFromErrno(err));
    file->written = true;
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = nNumberOfBytesToWrite;
    return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                       DWORD dwMoveMethod) {
    std::shared_ptr<FileHandle> file = FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    if (dwMoveMethod > FILE_END || file->isDir) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t distance = lpDistanceToMoveHigh
                           ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh))
                                                   << 32) |
                                                  static_cast<uint32_t>(lDistanceToMove))
                           : static_cast<int64_t>(lDistanceToMove);
    int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st {};
        fstat(file->fd, &st);
        base = st.st_size;
    }
    const int64_t target = base + distance;
    if (target < 0) {
        Fail(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        Fail(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    return LowPart(static_cast<uint64_t>(target));
}

extern "C" BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    std::shared_ptr<FileHandle> file = DataHandle(hFile, kShareWrite, nullptr, 0, nullptr);
    if (!file) return FALSE;
    if (int fault = BeforeChange("write", file->host)) return Fail(ErrorFromErrno(fault));
    off_t at = lseek(file->fd, 0, SEEK_CUR);
    if (at >= 0) NoteUnflushedData(file->fd, at);
    if (at < 0 || ftruncate(file->fd, at) != 0) return Fail(ErrorFromErrno(errno));
    file->written = true;
    return TRUE;
}

extern "C" DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    std::shared_ptr<FileHandle> file = FileOf(hFile);
    if (!file) return INVALID_FILE_SIZE;
    struct stat st {};
    if (fstat(file->fd, &st) != 0) {
        Fail(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = file->isDir ? 0 : static_cast<uint64_t>(st.st_size);
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
    return LowPart(size);
}

extern "C" BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    std::shared_ptr<FileHandle> volume = FileOf(hFile);
    if (volume && volume->isVolume) return FlushVolume(*volume);
    std::shared_ptr<FileHandle> file = DataHandle(hFile, kShareWrite, nullptr, 0, nullptr);
    if (!file) return FALSE;
    if (int fault = FlushFault()) return Fail(ErrorFromErrno(fault));
    if (int error = HostFlush(file->fd, false)) return Fail(ErrorFromErrno(error));
    NoteFlushedData(file->fd);
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    ResolvedPath path;
    if (!ResolveExisting(lpFileName, path)) return FALSE;
    if (S_ISDIR(path.st.st_mode) || (Attributes(path) & FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
    WindowsFile windowsFile;
    const bool kept = KeptByWindows(path, windowsFile);
    if (kept && windowsFile.keeping == FileKeeping::kRefused) return Fail(ERROR_ACCESS_DENIED);
    auto unlinkIt = [&]() -> DWORD {
        if (int fault = BeforeImageChange("delete", path.full)) return ErrorFromErrno(fault);
        return unlink(path.host.c_str()) == 0 ? static_cast<DWORD>(ERROR_SUCCESS) : ErrorFromErrno(errno);
    };
    // A link is a file of its own: opens of what it leads to do not hold it.
    const DWORD removal = kShareDelete | kShareUnlink;
    DWORD rc = path.reparseTag ? unlinkIt() : WithShareCheck(path.imageRoot, path.st, removal, kShareAll, unlinkIt);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    meta::Remove(path.imageRoot, path.host);
    if (kept) PutBackIfChanged(path.imageRoot, windowsFile);
    return TRUE;
}

extern "C" BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    ResolvedPath src, dst;
    DWORD error = 0;
    if (!ResolveExisting(lpExistingFileName, src)) return FALSE;
    if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
    if (!ResolveWindowsPath(lpNewFileName, dst, error)) return Fail(error);
    if (S_ISDIR(src.st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (!dst.exists) {
        if (!dst.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
        if (dst.trailingSeparator) return Fail(ERROR_INVALID_NAME);
    } else {
        if (bFailIfExists) return Fail(ERROR_FILE_EXISTS);
        // The source is open for reading while the target is opened to be written.
        if (SameFile(src.st, dst.st)) return Fail(ERROR_SHARING_VIOLATION);
        if (S_ISDIR(dst.st.st_mode) || (Attributes(dst) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))
            return Fail(ERROR_ACCESS_DENIED);
    }
    WindowsFile windowsFile;
    const bool kept = KeptByWindows(dst, windowsFile);
    if (kept && windowsFile.keeping == FileKeeping::kRefused) return Fail(ERROR_ACCESS_DENIED);
    DWORD rc = CopyChecked(src, dst);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    if (kept) PutBackIfChanged(dst.imageRoot, windowsFile);
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    if (!lpExistingFileName) return Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) return DelayedMove(lpExistingFileName, lpNewFileName, dwFlags);
    ResolvedPath src, dst;
    DWORD error = 0;
    if (!ResolveExisting(lpExistingFileName, src)) return FALSE;
    if (!lpNewFileName) return Fail(ERROR_INVALID_PARAMETER);
    if (!ResolveWindowsPath(lpNewFileName, dst, error)) return Fail(error);
    if (!dst.exists && !dst.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    if (src.isRoot || dst.isRoot) return Fail(ERROR_ACCESS_DENIED);
    const bool dir = S_ISDIR(src.st.st_mode);
    const bool sameEntry = dst.exists && SameFile(src.st, dst.st);
    if (dst.exists && !sameEntry) {
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
        if (dir || S_ISDIR(dst.st.st_mode) || (Attributes(dst) & FILE_ATTRIBUTE_READONLY))
            return Fail(ERROR_ACCESS_DENIED);
    }
    // Windows keeps its own files where they are and as they are: a file of
    // Windows moved away or replaced.
    WindowsFile movedAway, replaced;
    const bool srcKept = KeptByWindows(src, movedAway);
    const bool dstKept = !sameEntry && KeptByWindows(dst, replaced);
    if ((srcKept && movedAway.keeping == FileKeeping::kRefused) ||
        (dstKept && replaced.keeping == FileKeeping::kRefused))
        return Fail(ERROR_ACCESS_DENIED);
    auto putBack = [&] {
        // A new case of the same name leaves the file where it was.
        if (srcKept && !sameEntry) PutBackIfChanged(src.imageRoot, movedAway);
        if (dstKept) PutBackIfChanged(dst.imageRoot, replaced);
        return TRUE;
    };
    if (src.volumeId != dst.volumeId) {
        if (dir || !(dwFlags & MOVEFILE_COPY_ALLOWED)) return Fail(ERROR_NOT_SAME_DEVICE);
        DWORD rc = CopyChecked(src, dst);
        if (rc != ERROR_SUCCESS) return Fail(rc);
        rc = WithShareCheck(src.imageRoot, src.st, kShareDelete | kShareUnlink, kShareAll, [&]() -> DWORD {
            if (int fault = BeforeImageChange("delete", src.full)) return ErrorFromErrno(fault);
            return unlink(src.host.c_str()) == 0 ? static_cast<DWORD>(ERROR_SUCCESS) : ErrorFromErrno(errno);
        });
        if (rc != ERROR_SUCCESS) return Fail(rc);
        meta::Remove(src.imageRoot, src.host);
        if (dwFlags & MOVEFILE_WRITE_THROUGH) {
            rc = WriteThrough(src.host, dst.exists ? dst.host : HostAsWritten(dst), true);
            if (rc != ERROR_SUCCESS) return Fail(rc);
        }
        return putBack();
    }
    // The target takes the name as written: a move may change only the case.
    const std::string target = HostAsWritten(dst);
    // A power cut may yet undo a rename that is not written through.
    std::string unsynced;
    auto rename = [&]() -> DWORD {
        if (int fault = BeforeImageChange("rename", src.full + " -> " + dst.full)) return ErrorFromErrno(fault);
        if (sameEntry && target != dst.host && std::rename(src.host.c_str(), target.c_str()) != 0)
            return ErrorFromErrno(errno);
        if (sameEntry) return ERROR_SUCCESS;
        if (!(dwFlags & MOVEFILE_WRITE_THROUGH)) unsynced = BeforeUnsyncedRename(src.host, dst.exists ? dst.host : target);
        // A replaced target goes away under the new name's case.
        if (dst.exists && dst.host != target && unlink(dst.host.c_str()) != 0) return ErrorFromErrno(errno);
        const DWORD renamed = std::rename(src.host.c_str(), target.c_str()) == 0 ? static_cast<DWORD>(ERROR_SUCCESS)
                                                                                  : ErrorFromErrno(errno);
        NoteRenamed(unsynced, src.host, target, renamed == ERROR_SUCCESS);
        return renamed;
    };
    DWORD rc = WithShareCheck(src.imageRoot, src.st, kShareDelete, kShareAll, [&]() -> DWORD {
        if (!dst.exists || sameEntry) return rename();
        // An open file cannot be replaced: Windows refuses the rename itself.
        DWORD replaced = WithShareCheck(dst.imageRoot, dst.st, kShareDelete | kShareUnlink, kShareAll, rename);
        return replaced == ERROR_SHARING_VIOLATION ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : replaced;
    });
    if (rc == ERROR_INVALID_PARAMETER) rc = ERROR_SHARING_VIOLATION;  // a folder into itself
    if (rc != ERROR_SUCCESS) return Fail(rc);
    if (dst.exists && !sameEntry && dst.host != target) meta::Remove(dst.imageRoot, dst.host);
    meta::Rename(src.imageRoot, src.host, target);
    if (dwFlags & MOVEFILE_WRITE_THROUGH) {
        rc = WriteThrough(src.host, target, false);
        if (rc != ERROR_SUCCESS) return Fail(rc);
    }
    return putBack();
}

extern "C" BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileExA(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName) return Fail(ERROR_INVALID_PARAMETER);
    ResolvedPath path;
    DWORD error = 0;
    if (!ResolveWindowsPath(lpPathName, path, error)) return Fail(error);
    if (path.exists || path.isRoot) return Fail(ERROR_ALREADY_EXISTS);
    if (!path.parentExists) return Fail(ERROR_PATH_NOT_FOUND);
    const std::string host = HostAsWritten(path);
    if (int fault = BeforeImageChange("mkdir", path.full)) return Fail(ErrorFromErrno(fault));
    if (mkdir(host.c_str(), 0777) != 0) return Fail(ErrorFromErrno(errno));
    RecordCreation(path.imageRoot, host);
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    ResolvedPath path;
    if (!ResolveExisting(lpPathName, path) && !IsDanglingLink(path)) return FALSE;
    if (path.exists && !S_ISDIR(path.st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (path.isRoot || (Attributes(path) & FILE_ATTRIBUTE_READONLY)) return Fail(ERROR_ACCESS_DENIED);
    if (path.reparseTag) {
        // The link goes, whatever the folder it leads to holds, and nothing
        // of that folder: neither its being in use nor its contents matter.
        if (int fault = BeforeImageChange("rmdir", path.full)) return Fail(ErrorFromErrno(fault));
        if (unlink(path.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
        meta::Remove(path.imageRoot, path.host);
        return TRUE;
    }
    // The process holds its current directory open.
    char cwd[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof cwd, cwd);
    ResolvedPath current;
    DWORD error = 0;
    if (length > 0 && length < sizeof cwd && ResolveWindowsPath(cwd, current, error) && current.exists &&
        SameFile(current.st, path.st))
        return Fail(ERROR_SHARING_VIOLATION);
    DWORD rc = WithShareCheck(path.imageRoot, path.st, kShareDelete, kShareAll, [&]() -> DWORD {
        if (int fault = BeforeImageChange("rmdir", path.full)) return ErrorFromErrno(fault);
        if (rmdir(path.host.c_str()) == 0) return ERROR_SUCCESS;
        return errno == EEXIST ? static_cast<DWORD>(ERROR_DIR_NOT_EMPTY) : ErrorFromErrno(errno);
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    meta::Remove(path.imageRoot, path.host);
    return TRUE;
}

extern "C" DWORD WINAPI GetFinalPathNameByHandleA(HANDLE hFile, LPSTR lpszFilePath, DWORD cchFilePath, DWORD dwFlags) {
    std::shared_ptr<FileHandle> file = FileOf(hFile);
    if (!file) return 0;
    const DWORD volume = dwFlags & ~static_cast<DWORD>(FILE_NAME_OPENED);
    if (volume != VOLUME_NAME_DOS && volume != VOLUME_NAME_NONE) {
        // Volume GUID paths and device names: this image has none.
        Fail(volume == VOLUME_NAME_GUID || volume == VOLUME_NAME_NT ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Where the open file is now, every link resolved; the image holds it,
    // since no path leads out of it. The descriptor knows where it is (one
    // call); one whose file has gone is asked by the path it was opened by.
    std::string real = OpenPath(file->fd);
    if (real.empty()) {
        char* resolved = realpath(file->host.c_str(), nullptr);
        if (!resolved) {
            Fail(ErrorFromErrno(errno));
            return 0;
        }
        real = resolved;
        std::free(resolved);
    }
    std::string windows;
    if (!winshim::HostToWindowsPath(real, windows)) {
        Fail(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string out;
    if (volume == VOLUME_NAME_NONE) {
        const size_t root = windows.compare(0, 2, "\\\\") == 0 ? windows.find('\\', windows.find('\\', 2) + 1)
                                                                 : windows.find('\\');
        out = root == std::string::npos ? std::string("\\") : windows.substr(root);
    } else {
        out = windows.compare(0, 2, "\\\\") == 0 ? "\\\\?\\UNC" + windows.substr(1) : "\\\\?\\" + windows;
    }
    return CopyOut(out, lpszFilePath, cchFilePath);
}
