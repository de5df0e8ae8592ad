#include "fault_injection.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "shared_page.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace winshim::detail {

namespace {

const char kVariable[] = "WINSHIM_FAULT";
// In the image's run/ folder: the last number given (word 0), and a line per change.
const char kCounterName[] = "changes";
const char kListName[] = "changes.log";

enum class Mode { Off, Count, Kill, Full, IoError, RegistryFull, Hold, FailOnce, RegistryFailOnce };

// Word 1 of the counter's page: whether a process waits at the change that
// "hold:K" names, and the test's word that lets it go. Word 2: whether the
// one failure of "regfailonce:K" has been given, by whichever process of the
// run reached a registry write first.
enum HoldState : uint64_t { kNotHeld = 0, kHeld = 1, kReleased = 2 };
// A held process goes on by itself after this, so that a test that never
// lets it go cannot keep it forever.
const auto kLongestHold = std::chrono::minutes(2);

struct Request {
    Mode mode = Mode::Off;
    uint64_t at = 0;
};

// "count", "kill:K", "full:K", "ioerror:K", "regfull:K", "hold:K", "failonce:K", "regfailonce:K";
// anything else only counts, so
// that a misspelt request shows in the list as one that stopped nothing.
Request ParseRequest(const char* text) {
    if (!text || !*text) return {};
    const std::string value = text;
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

// One write of a whole line, so that lines of several processes never mix.
void Note(const std::string& root, uint64_t number, const char* kind, const std::string& what,
          const char* outcome) {
    std::string field = what;
    std::replace_if(field.begin(), field.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
    const std::string line = std::to_string(number) + "\t" + std::to_string(getpid()) + "\t" + kind + "\t" +
                             field + "\t" + outcome + "\n";
    const int fd = open(ListPath(root).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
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
    if (reached && request.mode == Mode::Kill) {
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

}  // namespace winshim::detail

namespace winshim::testing {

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
    detail::UnmapRunPage(page);
    const int fd = open(detail::ListPath(imageRoot).c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

}  // namespace winshim::testing
