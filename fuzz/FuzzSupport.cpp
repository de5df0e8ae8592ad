#include "FuzzSupport.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "MachineImage.h"
#include "win32.h"

extern "C" ssize_t __real_readlink(const char* path, char* buffer, size_t size);

namespace fuzzsupport {
namespace {

std::atomic<bool> g_armed{false};
std::string g_root;  // canonical, without a trailing slash

// "." and ".." taken out, repeated slashes joined.
std::string Lexical(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

bool Within(const std::string& path, const std::string& folder) {
    return path == folder || (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Read-only places that the C library and the layer read for the process
// itself, never for a Windows path.
bool IsOwnProcessFile(const std::string& path) {
    return Within(path, "/proc/self") || path == "/dev/null" || path == "/dev/urandom";
}

// Where the fuzzing engine itself writes while an input runs (a crash, a
// time-out): the folders named on its command line, and its artifacts in the
// current folder when no prefix is given.
std::vector<std::string> g_engineFolders;
std::string g_startFolder;

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return Lexical(path);
    char cwd[PATH_MAX];
    return Lexical(std::string(getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + path);
}

bool IsEngineFile(const std::string& path) {
    for (const std::string& folder : g_engineFolders)
        if (Within(path, folder)) return true;
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (path.substr(0, slash) != g_startFolder) return false;
    for (const char* artifact : {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"})
        if (name.compare(0, std::strlen(artifact), artifact) == 0) return true;
    return false;
}

}  // namespace

const std::string& ImageRoot() {
    static std::unique_ptr<testsupport::MachineImage> image;
    if (!image) {
        image = std::make_unique<testsupport::MachineImage>("XP");
        std::error_code ec;
        g_root = std::filesystem::canonical(image->root(), ec).string();
        if (ec) g_root = image->root();
        // Programs started by the interpreter are looked for beside the
        // layer's tool; there is none here.
        setenv("WINSHIM_TOOL", "/nonexistent-winshim-tool", 1);
    }
    return g_root;
}

InsideImage::InsideImage() {
    ImageRoot();
    g_armed = true;
}

InsideImage::~InsideImage() { g_armed = false; }

bool PutFile(const std::string& windowsPath, const uint8_t* data, size_t size) {
    HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

bool PutFile(const std::string& windowsPath, const std::string& bytes) {
    return PutFile(windowsPath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const char kPartSeparator[] = "\n----8<----\n";

std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::string separator = kPartSeparator;
    std::vector<std::string> parts;
    size_t at = 0;
    while (parts.size() + 1 < count) {
        const size_t end = all.find(separator, at);
        if (end == std::string::npos) break;
        parts.push_back(all.substr(at, end - at));
        at = end + separator.size();
    }
    parts.push_back(all.substr(std::min(at, all.size())));
    parts.resize(count);
    return parts;
}

void FreshFolder(const std::string& name) {
    const std::string folder = ImageRoot() + "/drive_c/" + name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

// Called by the wrapped path calls: aborts on a path outside the image while
// an input runs. dirfd is AT_FDCWD or the folder a relative path starts in.
void CheckPath(const char* path, int dirfd, const char* call) {
    if (!g_armed || !path) return;
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        std::string base;
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            if (getcwd(cwd, sizeof cwd)) base = cwd;
        } else {
            char link[64], target[PATH_MAX];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = __real_readlink(link, target, sizeof target - 1);
            if (n > 0) base.assign(target, static_cast<size_t>(n));
        }
        full = base + "/" + full;
    }
    full = Lexical(full);
    if (Within(full, g_root) || IsOwnProcessFile(full) || IsEngineFile(full)) return;
    std::fprintf(stderr, "fuzz: %s outside the machine image: %s\n", call, full.c_str());
    std::abort();
}

}  // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using fuzzsupport::Absolute;
    fuzzsupport::g_startFolder = Absolute(".");
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        for (const char* option : {"-artifact_prefix=", "-exact_artifact_path="}) {
            const size_t n = std::strlen(option);
            if (arg.compare(0, n, option) != 0) continue;
            // A prefix ending in "/" is a folder; any other names files beside it.
            const std::string value = Absolute(arg.substr(n) + (arg.back() == '/' ? "x" : ""));
            fuzzsupport::g_engineFolders.push_back(value.substr(0, value.rfind('/')));
        }
        if (!arg.empty() && arg[0] != '-') fuzzsupport::g_engineFolders.push_back(Absolute(arg));
    }
    return 0;
}
