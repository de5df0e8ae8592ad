#include "fault_injection.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <iterator>
#include <utility>
#include <vector>

#include "shared_page.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace winshim::detail {

namespace {

const char kVariable[] = "WINSHIM_FAULT";
// In the image's run/ folder: the last number given (word 0), and a line per change.
const char kCounterName[] = "changes";
const char kListName[] = "changes.log";
// In the image's run/ folder under "powercut": a line per file data change
// not yet on the disk ("D <device> <inode> <length kept>"), per flush ("F
// <device> <inode>"), per rename not written through ("N", TAB, "<device>
// <inode>" of the file moved, TAB, from, TAB, to, TAB, the link that keeps
// what it replaced or "-"), per folder whose names were flushed ("W", TAB,
// folder) and per volume flushed ("V <device>"), in the order they were made.
const char kUnflushedName[] = "unflushed";
// Beside it: what renames not yet on the disk replaced, kept by hard links
// until the cut puts them back or the account starts again.
const char kReplacedName[] = "powercut-replaced";

enum class Mode { Off, Count, Kill, Full, IoError, RegistryFull, Hold, FailOnce, RegistryFailOnce, PowerCut };

// Word 1 of the counter's page: whether a process waits at the change that
// "hold:K" names, and the test's word that lets it go. Word 2: whether the
// one failure of "regfailonce:K" has been given, by whichever process of the
// run reached a registry write first. Word 3: the flushes asked of the host.
enum HoldState : uint64_t { kNotHeld = 0, kHeld = 1, kReleased = 2 };
// A held process goes on by itself after this, so that a test that never
// lets it go cannot keep it forever.
const auto kLongestHold = std::chrono::minutes(2);

struct Request {
    Mode mode = Mode::Off;
    uint64_t at = 0;
};

// "count", "kill:K", "full:K", "ioerror:K", "regfull:K", "hold:K", "failonce:K", "regfailonce:K",
// "powercut:K", "powercut"; anything else only counts, so that a misspelt
// request shows in the list as one that stopped nothing.
Request ParseRequest(const char* text) {
    if (!text || !*text) return {};
    const std::string value = text;
    if (value == "powercut") return {Mode::PowerCut, 0};
    const size_t colon = value.find(':');
    const std::string mode = value.substr(0, colon);
    uint64_t at = 0;
    if (colon != std::string::npos) {
        char* end = nullptr;
        at = std::strtoull(value.c_str() + colon + 1, &end, 10);
        if (!end || *end || colon + 1 == value.size()) at = 0;
    }
    if (at == 0) return {Mode::Count, 0};
    if (mode == "kill") return {Mode::Kill, at};
    if (mode == "full") return {Mode::Full, at};
    if (mode == "ioerror") return {Mode::IoError, at};
    if (mode == "regfull") return {Mode::RegistryFull, at};
    if (mode == "hold") return {Mode::Hold, at};
    if (mode == "failonce") return {Mode::FailOnce, at};
    if (mode == "regfailonce") return {Mode::RegistryFailOnce, at};
    if (mode == "powercut") return {Mode::PowerCut, at};
    return {Mode::Count, 0};
}

std::mutex g_mutex;
std::string g_root;
std::atomic<uint64_t>* g_counter = nullptr;

std::atomic<uint64_t>* Counter(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_counter && root == g_root) return g_counter;
    UnmapRunPage(g_counter);
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "the counter is shared between processes");
    g_counter = static_cast<std::atomic<uint64_t>*>(MapRunPage(root, kCounterName));
    g_root = root;
    return g_counter;
}

std::string ListPath(const std::string& root) { return root + "/run/" + kListName; }
std::string UnflushedPath(const std::string& root) { return root + "/run/" + kUnflushedName; }
std::string ReplacedFolder(const std::string& root) { return root + "/run/" + kReplacedName; }

// Starts the account of a power cut again.
void ForgetUnflushed(const std::string& root) {
    std::remove(UnflushedPath(root).c_str());
    std::error_code error;
    std::filesystem::remove_all(ReplacedFolder(root), error);
}

// One write of a whole line to a list of run/, shared by the processes of the run.
void AppendLine(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

bool CuttingPower() { return ParseRequest(std::getenv(kVariable)).mode == Mode::PowerCut; }

std::string InodeText(const struct stat& st) {
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// One write of a whole line, so that lines of several processes never mix.
void Note(const std::string& root, uint64_t number, const char* kind, const std::string& what,
          const char* outcome) {
    std::string field = what;
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
    AppendLine(ListPath(root), std::to_string(number) + "\t" + std::to_string(getpid()) + "\t" + kind + "\t" +
                                   field + "\t" + outcome + "\n");
}

}  // namespace

bool NumberingImageChanges() {
    const char* value = std::getenv(kVariable);
    return value && *value;
}

int BeforeImageChange(const char* kind, const std::string& what) {
    const Request request = ParseRequest(std::getenv(kVariable));
    if (request.mode == Mode::Off) return 0;
    const std::string root = ImageRoot();
    std::atomic<uint64_t>* counter = Counter(root);
    if (!counter) return 0;
    const uint64_t number = counter[0].fetch_add(1) + 1;
    const bool reached = request.at != 0 && number >= request.at;
    if (reached && (request.mode == Mode::Kill || request.mode == Mode::PowerCut)) {
        Note(root, number, kind, what, "stop");
        // As a power cut or a kill leaves it: no handler, no flush, no cleanup.
        raise(SIGKILL);
    }
    if (number == request.at && request.mode == Mode::Hold) {
        counter[1].store(kHeld);
        const auto until = std::chrono::steady_clock::now() + kLongestHold;
        while (counter[1].load() != kReleased && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        counter[1].store(kNotHeld);
    }
    // A registry store that is full fails its own writes only: the disk
    // goes on taking files.
    const bool registry = std::string(kind) == "registry";
    bool fails = false;
    switch (request.mode) {
        case Mode::Full:
        case Mode::IoError: fails = reached; break;
        case Mode::RegistryFull: fails = reached && registry; break;
        // One failing write in a run that goes on: what a caller does after
        // it is seen, not hidden behind every later change failing too.
        case Mode::FailOnce: fails = number == request.at; break;
        case Mode::RegistryFailOnce: {
            uint64_t notGiven = 0;
            fails = reached && registry && counter[2].compare_exchange_strong(notGiven, 1);
            break;
        }
        default: break;
    }
    const int error = !fails ? 0 : request.mode == Mode::IoError ? EIO : ENOSPC;
    Note(root, number, kind, what, error ? "fail" : "made");
    return error;
}

void NoteUnflushedData(int fd, long long keptAtMost) {
    if (!CuttingPower()) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    long long kept = static_cast<long long>(st.st_size);
    if (keptAtMost >= 0 && keptAtMost < kept) kept = keptAtMost;
    AppendLine(UnflushedPath(ImageRoot()), "D " + InodeText(st) + " " + std::to_string(kept) + "\n");
}

void NoteFlushedData(int fd) {
    if (!CuttingPower()) return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    AppendLine(UnflushedPath(ImageRoot()), "F " + InodeText(st) + "\n");
}

std::string BeforeUnsyncedRename(const std::string& from, const std::string& to) {
    (void)from;
    if (!CuttingPower()) return std::string();
    struct stat st {};
    if (lstat(to.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return "-";
    // A link keeps the replaced file's data and inode alive for the cut.
    static std::atomic<unsigned> kept{0};
    const std::string folder = ReplacedFolder(ImageRoot());
    mkdir(folder.c_str(), 0700);
    const std::string link = folder + "/" + std::to_string(getpid()) + "." + std::to_string(++kept);
    return ::link(to.c_str(), link.c_str()) == 0 ? link : "-";
}

void NoteRenamed(const std::string& token, const std::string& from, const std::string& to, bool made) {
    if (token.empty()) return;
    struct stat st {};
    if (!made || lstat(to.c_str(), &st) != 0) {
        if (token != "-") unlink(token.c_str());
        return;
    }
    AppendLine(UnflushedPath(ImageRoot()), "N\t" + InodeText(st) + "\t" + from + "\t" + to + "\t" + token + "\n");
}

void NoteFolderFlushed(const std::string& folder) {
    if (!CuttingPower()) return;
    AppendLine(UnflushedPath(ImageRoot()), "W\t" + folder + "\n");
}

void NoteVolumeFlushed(unsigned long long device) {
    if (!CuttingPower()) return;
    AppendLine(UnflushedPath(ImageRoot()), "V " + std::to_string(device) + "\n");
}

namespace {
std::mutex g_flushMutex;
unsigned g_flushesBeforeFailing = 0;
unsigned g_failingFlushes = 0;
int g_flushError = EIO;
}  // namespace

int FlushFault() {
    std::lock_guard<std::mutex> lock(g_flushMutex);
    if (g_failingFlushes == 0) return 0;
    if (g_flushesBeforeFailing > 0) {
        --g_flushesBeforeFailing;
        return 0;
    }
    --g_failingFlushes;
    return g_flushError;
}

int HostFlush(int fd, bool wholeVolume) {
    if (NumberingImageChanges())
        if (std::atomic<uint64_t>* counter = Counter(ImageRoot())) counter[3].fetch_add(1);
    if (FlushesSkipped()) return 0;
    return (wholeVolume ? syncfs(fd) : fsync(fd)) == 0 ? 0 : errno;
}

bool FlushesSkipped() {
    const char* value = std::getenv("WINSHIM_NOFLUSH");
    return value && *value;
}

}  // namespace winshim::detail

namespace winshim::testing {

namespace {

// A rename that the disk may not have yet.
struct UnsyncedRename {
    unsigned long long device = 0, inode = 0;  // of the file moved
    std::string from, to, replaced;           // replaced: "-" for nothing
    bool onDisk = false;
};

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> TabFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

}  // namespace

int CutPower(const std::string& imageRoot) {
    // What the disk keeps of each file whose data changed since its last
    // flush: the least length it had on the disk meanwhile.
    std::map<std::pair<unsigned long long, unsigned long long>, unsigned long long> kept;
    std::vector<UnsyncedRename> renames;
    {
        std::ifstream in(detail::UnflushedPath(imageRoot), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("N\t", 0) == 0) {
                const std::vector<std::string> fields = TabFields(line);
                UnsyncedRename rename;
                if (fields.size() != 5 ||
                    std::sscanf(fields[1].c_str(), "%llu %llu", &rename.device, &rename.inode) != 2)
                    continue;
                rename.from = fields[2];
                rename.to = fields[3];
                rename.replaced = fields[4];
                renames.push_back(rename);
                continue;
            }
            if (line.rfind("W\t", 0) == 0) {
                // The rename is one change of the disk's journal: its
                // either folder's flush brings it there.
                const std::string folder = line.substr(2);
                for (UnsyncedRename& rename : renames)
                    if (ParentOf(rename.from) == folder || ParentOf(rename.to) == folder)
                        rename.onDisk = true;
                continue;
            }
            std::istringstream fields(line);
            std::string what;
            unsigned long long device = 0, inode = 0, length = 0;
            if (!(fields >> what >> device)) continue;
            if (what == "V") {
                for (auto at = kept.begin(); at != kept.end();)
                    at = at->first.first == device ? kept.erase(at) : std::next(at);
                for (UnsyncedRename& rename : renames)
                    if (rename.device == device) rename.onDisk = true;
                continue;
            }
            if (!(fields >> inode)) continue;
            const auto key = std::make_pair(device, inode);
            if (what == "F") {
                kept.erase(key);
            } else if (what == "D" && fields >> length) {
                const auto known = kept.find(key);
                if (known == kept.end() || length < known->second) kept[key] = length;
            }
        }
    }
    int cut = 0;
    // The renames that never reached the disk are undone, the last first:
    // each file goes back under its old name, and what it replaced comes
    // back. One whose file has moved on since, or whose old name is taken,
    // stays as it is.
    for (auto rename = renames.rbegin(); rename != renames.rend(); ++rename) {
        if (rename->onDisk) continue;
        struct stat st {};
        if (lstat(rename->to.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_dev) != rename->device ||
            static_cast<unsigned long long>(st.st_ino) != rename->inode || lstat(rename->from.c_str(), &st) == 0)
            continue;
        if (std::rename(rename->to.c_str(), rename->from.c_str()) != 0) return -1;
        if (rename->replaced != "-" && link(rename->replaced.c_str(), rename->to.c_str()) != 0) return -1;
        ++cut;
    }
    std::error_code error;
    for (const auto& drive : std::filesystem::directory_iterator(imageRoot, error)) {
        if (drive.path().filename().string().rfind("drive_", 0) != 0) continue;
        for (auto it = std::filesystem::recursive_directory_iterator(drive.path(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (error) break;
            struct stat st {};
            if (lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            const auto known = kept.find({static_cast<unsigned long long>(st.st_dev),
                                          static_cast<unsigned long long>(st.st_ino)});
            if (known == kept.end() || static_cast<unsigned long long>(st.st_size) <= known->second) continue;
            if (truncate(it->path().c_str(), static_cast<off_t>(known->second)) != 0) return -1;
            ++cut;
        }
    }
    detail::ForgetUnflushed(imageRoot);
    return cut;
}

std::vector<ImageChange> CountedChanges(const std::string& imageRoot) {
    std::vector<ImageChange> changes;
    std::ifstream in(detail::ListPath(imageRoot), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ImageChange change;
        std::string number, pid;
        if (std::getline(fields, number, '\t') && std::getline(fields, pid, '\t') &&
            std::getline(fields, change.kind, '\t') && std::getline(fields, change.what, '\t') &&
            std::getline(fields, change.outcome)) {
            change.number = std::strtoull(number.c_str(), nullptr, 10);
            change.pid = std::strtol(pid.c_str(), nullptr, 10);
            changes.push_back(change);
        }
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ImageChange& a, const ImageChange& b) { return a.number < b.number; });
    return changes;
}

void FailFlushes(unsigned count, unsigned long error, unsigned after) {
    std::lock_guard<std::mutex> lock(detail::g_flushMutex);
    // Told as Windows tells it, kept as the host error that the flush meets.
    detail::g_flushError = error == ERROR_DISK_FULL ? ENOSPC : EIO;
    detail::g_flushesBeforeFailing = after;
    detail::g_failingFlushes = count;
}

unsigned long long CountedFlushes(const std::string& imageRoot) {
    void* page = detail::MapRunPage(imageRoot, detail::kCounterName);
    if (!page) return 0;
    const uint64_t flushes = static_cast<std::atomic<uint64_t>*>(page)[3].load();
    detail::UnmapRunPage(page);
    return flushes;
}

bool WaitForHeldChange(const std::string& imageRoot, unsigned milliseconds) {
    void* page = detail::MapRunPage(imageRoot, detail::kCounterName);
    if (!page) return false;
    auto* words = static_cast<std::atomic<uint64_t>*>(page);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool held = false;
    while (!(held = words[1].load() == detail::kHeld) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    detail::UnmapRunPage(page);
    return held;
}

bool ReleaseHeldChange(const std::string& imageRoot) {
    void* page = detail::MapRunPage(imageRoot, detail::kCounterName);
    if (!page) return false;
    auto* words = static_cast<std::atomic<uint64_t>*>(page);
    uint64_t held = detail::kHeld;
    const bool released = words[1].compare_exchange_strong(held, detail::kReleased);
    detail::UnmapRunPage(page);
    return released;
}

bool ClearCountedChanges(const std::string& imageRoot) {
    void* page = detail::MapRunPage(imageRoot, detail::kCounterName);
    if (!page) return false;
    static_cast<std::atomic<uint64_t>*>(page)[0].store(0);
    static_cast<std::atomic<uint64_t>*>(page)[1].store(detail::kNotHeld);
    static_cast<std::atomic<uint64_t>*>(page)[2].store(0);
    static_cast<std::atomic<uint64_t>*>(page)[3].store(0);
    detail::UnmapRunPage(page);
    detail::ForgetUnflushed(imageRoot);
    const int fd = open(detail::ListPath(imageRoot).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace winshim::testing
