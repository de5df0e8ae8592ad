// Processes of the image. A program is found in the image as Windows finds
// it and started with posix_spawn (never fork: the caller may run threads),
// without a shell. What the started program must learn of its start (its
// exact command line, the start-up record) travels in variables of its
// environment, read and removed before its main() runs; the image and the
// current directory travel the same way (WINSHIM_ROOT, WINSHIM_CWD), and so
// does a normal user's token (WINSHIM_TOKEN). The started program's file is
// in use while it runs (see sharing.cpp): the starter takes the hold and
// hands its descriptor down (WINSHIM_IMAGE_HOLD), so that the program holds
// it until it ends, however it ends.
#include "winshim/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files_internal.h"
#include "handles.h"
#include "inifile.h"
#include "modules_internal.h"
#include "winshim/kernel32/process_start.h"
#include "token_object.h"
#include "waitable.h"
#include "winshim/kernel32/files.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/kernel32/sync.h"

extern char** environ;

namespace winshim::detail {

namespace {

constexpr char kCommandLineVariable[] = "WINSHIM_CMDLINE";
constexpr char kStartupVariable[] = "WINSHIM_STARTUP";
constexpr char kCwdVariable[] = "WINSHIM_CWD";
constexpr char kRootVariable[] = "WINSHIM_ROOT";
constexpr char kToolVariable[] = "WINSHIM_TOOL";
constexpr char kImageHoldVariable[] = "WINSHIM_IMAGE_HOLD";
constexpr char kFaultVariable[] = "WINSHIM_FAULT";  // see winshim/testing.h

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

size_t FileNameStart(const std::string& path) {
    const size_t sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? 0 : sep + 1;
}

// ---- What this process was started with ------------------------------------

struct StartRecord {
    bool fromLayer = false;
    std::string commandLine;
    DWORD flags = 0, show = 0, x = 0, y = 0, xSize = 0, ySize = 0;
};

StartRecord& Start() {
    static StartRecord record;
    return record;
}

// The hold of this program's own file, kept open (never handed further)
// until the process ends: the one its starter handed down, else, for a
// program of the image started from outside the layer, one of its own.
void TakeImageHold() {
    if (const char* inherited = std::getenv(kImageHoldVariable)) {
        char* end = nullptr;
        const long fd = std::strtol(inherited, &end, 10);
        const bool valid = end != inherited && *end == '\0' && fd > 2 && fd < INT_MAX;
        unsetenv(kImageHoldVariable);
        if (valid && ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) == 0) return;
    }
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(ConfiguredImageRoot(), ec);
    if (ec) return;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return;
    const std::filesystem::path inside = exe.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return;
    // A program on another computer of the network is in use in that computer's image.
    std::filesystem::path imageRoot = root;
    auto part = inside.begin();
    if (*part == "network" && ++part != inside.end()) imageRoot /= std::filesystem::path("network") / *part;
    struct stat st {};
    if (::stat(exe.c_str(), &st) == 0) HoldImage(imageRoot.string(), st);
}

// Runs before main(), while the process has one thread, and before the
// program's own static objects (which may ask for their start): the
// variables are this process's alone and must not reach the programs it
// starts otherwise.
__attribute__((constructor(101))) void TakeStartRecord() {
    StartRecord& record = Start();
    if (const char* line = std::getenv(kCommandLineVariable)) {
        record.fromLayer = true;
        record.commandLine = line;
        unsetenv(kCommandLineVariable);
    }
    if (const char* startup = std::getenv(kStartupVariable)) {
        std::istringstream in(startup);
        in >> record.flags >> record.show >> record.x >> record.y >> record.xSize >> record.ySize;
        unsetenv(kStartupVariable);
    }
    TakeImageHold();
}

// An argument written so that SplitArguments gives it back.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

// A program started from outside the layer gets the line Windows would have
// made of its start: its path in quotes, then its arguments.
std::string CommandLineOfArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    std::string line = "\"" + ProgramWindowsPath() + "\"";
    for (size_t i = 1; i < args.size(); ++i) line += " " + QuoteArgument(args[i]);
    return line;
}

// ---- Finding the program ----------------------------------------------------

enum class ProgramKind { Program, Interpreter, Batch };

struct FoundProgram {
    std::string windowsPath;
    std::string host;
    ProgramKind kind = ProgramKind::Program;
};

std::string CurrentFolder() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string FolderOf(const std::string& path) {
    std::string folder = path.substr(0, FileNameStart(path));
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    return folder;
}

std::string Join(const std::string& folder, const std::string& file) {
    if (folder.empty()) return file;
    return folder.back() == '\\' ? folder + file : folder + "\\" + file;
}

bool IsInterpreterPath(const std::string& full) {
    return EqualsNoCaseAscii(full, Join(SystemFolder(), "cmd.exe")) ||
           EqualsNoCaseAscii(full, Join(WindowsFolder(), "command.com"));
}

// Looks for one name; false when nothing is there. A folder of that name is
// noted and passed over.
bool Locate(const std::string& given, bool search, bool addExtension, FoundProgram& out, bool& sawFolder) {
    std::string name = given;
    if (addExtension && name.find('.', FileNameStart(name)) == std::string::npos) name += ".exe";
    std::vector<std::string> candidates;
    if (search && name.find_first_of("\\/:") == std::string::npos) {
        candidates = {FolderOf(ProgramWindowsPath()), CurrentFolder(), SystemFolder(), WindowsFolder()};
        for (const std::string& folder : PathFolders()) candidates.push_back(folder);
        for (std::string& folder : candidates) folder = folder.empty() ? "" : Join(folder, name);
    } else {
        candidates = {name};
    }
    for (const std::string& candidate : candidates) {
        std::string full, host;
        DWORD error = 0;
        if (candidate.empty() || !FullWindowsPath(candidate, full, error)) continue;
        if (IsInterpreterPath(full)) {
            out = FoundProgram{full, "", ProgramKind::Interpreter};
            return true;
        }
        if (!MapWindowsPath(full, host, error)) continue;
        struct stat st {};
        const bool exists = ::stat(host.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            sawFolder = true;
            continue;
        }
        if (!exists) {
            // The running program, when it lies outside the image, answers
            // to the path GetModuleFileNameA gives it.
            if (!EqualsNoCaseAscii(full, ProgramWindowsPath())) continue;
            std::error_code ec;
            host = std::filesystem::read_symlink("/proc/self/exe", ec).string();
            if (ec) continue;
        }
        const bool batch = EndsWithNoCase(full, ".bat") || EndsWithNoCase(full, ".cmd");
        out = FoundProgram{full, host, batch ? ProgramKind::Batch : ProgramKind::Program};
        return true;
    }
    return false;
}

// Only Linux executables run; anything else is no program to Windows either.
DWORD CheckExecutable(const std::string& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : ErrorFromErrno(errno);
    char magic[4] = {};
    const ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    if (n != 4 || std::memcmp(magic, "\x7f" "ELF", 4) != 0) return ERROR_BAD_EXE_FORMAT;
    return ERROR_SUCCESS;
}

// The name of the system program that a file of the image stands for, which
// the winshim tool carries out; empty for any other file.
// The mark line opens the file, or, in a program image as a fresh image
// writes them, opens its DOS program right after the DOS header.
std::string SystemProgramName(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    char head[128] = {};
    in.read(head, sizeof head);
    const std::string start(head, static_cast<size_t>(in.gcount()));
    const size_t at = start.compare(0, 2, "MZ") == 0 ? 64 : 0;
    if (start.size() <= at) return std::string();
    const size_t end = start.find_first_of(std::string("\n\0", 2), at);
    const std::string line = start.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string mark = kSystemProgramMark;
    return line.compare(0, mark.size(), mark) == 0 ? line.substr(mark.size()) : std::string();
}

// ---- The started process ----------------------------------------------------

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// A process status carries only the low byte of an exit code: a program of
// the image that ends with a larger code leaves the whole code here for the
// process that reaps it.
std::string ExitCodeFile(pid_t pid) { return ImageRoot() + "/exitcodes/" + std::to_string(pid); }

// The whole code when the program left one that agrees with its status.
DWORD FullExitCode(pid_t pid, DWORD statusCode) {
    const std::string file = ExitCodeFile(pid);
    std::ifstream in(file);
    unsigned long code = 0;
    const bool found = static_cast<bool>(in >> code);
    in.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return found && (code & 0xFFu) == statusCode ? static_cast<DWORD>(code) : statusCode;
}

DWORD ExitCodeOfStatus(int status, bool terminated, DWORD terminateCode) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (terminated) return terminateCode;
    switch (WIFSIGNALED(status) ? WTERMSIG(status) : 0) {
        case SIGSEGV:
        case SIGBUS: return 0xC0000005;  // access violation
        case SIGILL: return 0xC000001D;  // illegal instruction
        case SIGFPE: return 0xC0000094;  // integer division by zero
        case SIGABRT: return 3;          // what abort() ends a program with
        default: return 1;               // ended from outside, as a forced end reports
    }
}

class ProcessState {
public:
    ProcessState(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // A process that nobody waits for any more is reaped when it ends, so
    // that it never stays a zombie.
    ~ProcessState() {
        if (Ended()) {
            if (pidfd_ >= 0) ::close(pidfd_);
            return;
        }
        const pid_t pid = pid_;
        const int pidfd = pidfd_;
        try {
            std::thread([pid, pidfd] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                if (pidfd >= 0) ::close(pidfd);
            }).detach();
        } catch (...) {
            // Without a thread the zombie stays until this process ends.
        }
    }

    pid_t pid() const { return pid_; }

    // Reaps the process when it has ended; never waits.
    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (reaped_) return true;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return false;
        // ECHILD: reaped elsewhere (SIGCHLD ignored); its code is lost.
        exitCode_ = r == pid_ ? ExitCodeOfStatus(status, terminated_, terminateCode_) : 0;
        if (r == pid_ && WIFEXITED(status)) exitCode_ = FullExitCode(pid_, exitCode_);
        // The descriptor stays open while the state lives: a waiter may be
        // polling it right now.
        reaped_ = true;
        return true;
    }

    DWORD Wait(DWORD milliseconds) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            if (Ended()) return WAIT_OBJECT_0;
            int timeout = -1;
            if (milliseconds != INFINITE) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return WAIT_TIMEOUT;
                timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
            }
            if (pidfd_ >= 0) {
                pollfd p{pidfd_, POLLIN, 0};
                ::poll(&p, 1, timeout);
            } else {
                // No process descriptors on this kernel: look again shortly.
                std::this_thread::sleep_for(std::chrono::milliseconds(timeout < 0 ? 10 : std::min(timeout, 10)));
            }
        }
    }

    bool ExitCode(DWORD& code) {
        const bool ended = Ended();
        std::lock_guard<std::mutex> lock(mutex_);
        code = ended ? exitCode_ : STILL_ACTIVE;
        return true;
    }

    // False when the process has already ended.
    bool Terminate(DWORD code) {
        if (Ended()) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (reaped_) return false;
        terminated_ = true;
        terminateCode_ = code;
        ::kill(pid_, SIGKILL);
        return true;
    }

private:
    std::mutex mutex_;
    const pid_t pid_;
    const int pidfd_;
    bool reaped_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
    bool terminated_ = false;
    DWORD terminateCode_ = 0;
};

// The handle of a started process or of its (only) thread; both are
// signaled when the process ends.
class ProcessObject : public Waitable {
public:
    ProcessObject(std::shared_ptr<ProcessState> state, bool thread) : state(std::move(state)), thread(thread) {}
    DWORD Wait(DWORD milliseconds) override { return state->Wait(milliseconds); }

    const std::shared_ptr<ProcessState> state;
    const bool thread;
};

std::shared_ptr<ProcessState> ProcessOf(HANDLE h) {
    auto object = HandleAs<ProcessObject>(h);
    return object && !object->thread ? object->state : nullptr;
}

// ---- Starting -----------------------------------------------------------------

// NAME=value entries of an environment block ("A=1\0B=2\0\0"), or of ours.
std::vector<std::string> EnvironmentEntries(const char* block) {
    std::vector<std::string> entries;
    if (block) {
        for (const char* p = block; *p; p += std::strlen(p) + 1) entries.emplace_back(p);
    } else {
        for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    }
    return entries;
}

void SetEntry(std::vector<std::string>& entries, const std::string& name, const std::string* value) {
    const std::string prefix = name + "=";
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; }),
                  entries.end());
    if (value) entries.push_back(prefix + *value);
}

DWORD ErrorOfSpawn(int err) {
    switch (err) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        default: return ErrorFromErrno(err);
    }
}

struct Launch {
    const char* applicationName = nullptr;
    const char* commandLine = nullptr;
    DWORD flags = 0;
    const char* environment = nullptr;
    const char* currentDirectory = nullptr;
    const STARTUPINFOA* startup = nullptr;
    bool normalUser = false;
};

DWORD StartProcess(const Launch& launch, PROCESS_INFORMATION& info) {
    const bool hasName = launch.applicationName && *launch.applicationName;
    if (!launch.startup || (!hasName && !launch.commandLine)) return ERROR_INVALID_PARAMETER;
    if (launch.flags & CREATE_SUSPENDED) return ERROR_NOT_SUPPORTED;
    const std::string line = launch.commandLine ? launch.commandLine : launch.applicationName;

    // The line's first field names the program (with an application name,
    // it merely stands for it); what follows are its arguments.
    std::vector<std::string> names;
    const bool hasField = ProgramCandidates(line, names);
    if (!hasField && !hasName) return ERROR_FILE_NOT_FOUND;
    const size_t skip = line.find_first_not_of(" \t");
    const size_t quotes = hasField && line[skip] == '"' ? 2 : 0;
    FoundProgram program;
    bool sawFolder = false;
    std::string arguments;
    if (hasName) {
        if (!Locate(launch.applicationName, false, false, program, sawFolder))
            return sawFolder ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        if (hasField) arguments = line.substr(skip + names[0].size() + quotes);
    } else {
        auto name = std::find_if(names.begin(), names.end(), [&](const std::string& candidate) {
            return Locate(candidate, true, true, program, sawFolder);
        });
        if (name == names.end()) return sawFolder ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        arguments = line.substr(skip + name->size() + quotes);
    }
    const size_t argStart = arguments.find_first_not_of(" \t");
    arguments = argStart == std::string::npos ? "" : arguments.substr(argStart);

    std::string directory = CurrentFolder();
    if (launch.currentDirectory) {
        DWORD error = 0;
        const DWORD attributes = GetFileAttributesA(launch.currentDirectory);
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !FullWindowsPath(launch.currentDirectory, directory, error))
            return ERROR_DIRECTORY;
    }

    std::string executable;
    std::vector<std::string> argv;
    const std::string systemProgram =
        program.kind == ProgramKind::Program ? SystemProgramName(program.host) : std::string();
    if (!systemProgram.empty()) {
        executable = InterpreterTool();
        argv = {executable, "sysprog", systemProgram, arguments};
    } else if (program.kind == ProgramKind::Program) {
        if (const DWORD error = CheckExecutable(program.host)) return error;
        executable = program.host;
        argv = SplitArguments(line);
    } else {
        // The image's command interpreter is the winshim tool; a batch file
        // runs through it as "cmd /C" of the whole line.
        executable = InterpreterTool();
        argv = {executable, "cmd",
                program.kind == ProgramKind::Interpreter ? arguments : "/C \"" + line + "\""};
    }

    std::vector<std::string> env = EnvironmentEntries(launch.environment);
    std::error_code ec;
    const std::string root = std::filesystem::absolute(ImageRoot(), ec).string();
    const STARTUPINFOA& si = *launch.startup;
    const std::string startup = std::to_string(si.dwFlags) + " " + std::to_string(si.wShowWindow) + " " +
                                std::to_string(si.dwX) + " " + std::to_string(si.dwY) + " " +
                                std::to_string(si.dwXSize) + " " + std::to_string(si.dwYSize);
    SetEntry(env, kRootVariable, &root);
    SetEntry(env, kCwdVariable, &directory);
    SetEntry(env, kCommandLineVariable, &line);
    SetEntry(env, kStartupVariable, &startup);
    const std::string normalUser = kNormalUserValue;
    SetEntry(env, kNormalUserVariable, launch.normalUser || ProcessIsNormalUser() ? &normalUser : nullptr);
    if (const char* tool = std::getenv(kToolVariable)) {
        const std::string value = tool;
        SetEntry(env, kToolVariable, &value);
    }
    // The test hook's numbering of changes covers every process of a run.
    if (const char* fault = std::getenv(kFaultVariable)) {
        const std::string value = fault;
        SetEntry(env, kFaultVariable, &value);
    }

    // Only a program's file is held: the interpreter reads a batch file line
    // by line, and Windows lets it go meanwhile.
    const int hold = program.kind == ProgramKind::Program ? HoldImageAt(program.windowsPath) : -1;
    const std::string holdFd = std::to_string(hold);
    SetEntry(env, kImageHoldVariable, hold >= 0 ? &holdFd : nullptr);

    std::vector<char*> argp, envp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The program starts with default signal handling and nothing blocked,
    // whatever the caller's threads did with theirs.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The hold alone crosses into the program (a descriptor duplicated onto
    // itself loses close-on-exec); every other descriptor of the layer's stays behind.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (hold >= 0) posix_spawn_file_actions_adddup2(&actions, hold, hold);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, executable.c_str(), &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The program holds its file now; the starter's copy goes.
    if (hold >= 0) ::close(hold);
    if (rc != 0) return ErrorOfSpawn(rc);

    auto state = std::make_shared<ProcessState>(pid, PidfdOpen(pid));
    info.hProcess = AddHandle(std::make_shared<ProcessObject>(state, false));
    info.hThread = AddHandle(std::make_shared<ProcessObject>(state, true));
    // The main thread of a Linux process has the process's id.
    info.dwProcessId = static_cast<DWORD>(pid);
    info.dwThreadId = static_cast<DWORD>(pid);
    return ERROR_SUCCESS;
}

BOOL CreateProcessWith(const Launch& launch, LPPROCESS_INFORMATION info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PROCESS_INFORMATION result{};
    const DWORD error = StartProcess(launch, result);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    *info = result;
    return TRUE;
}

}  // namespace

std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> args;
    const size_t n = line.size();
    size_t i = 0;
    std::string program;
    bool quoted = false;
    for (; i < n && (quoted || !IsBlank(line[i])); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else program += line[i];
    }
    args.push_back(program);
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        std::string arg;
        quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == '\\') {
                size_t backslashes = 0;
                for (; i < n && line[i] == '\\'; ++i) ++backslashes;
                if (i < n && line[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
            } else if (line[i] == '"') {
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

bool ProgramCandidates(const std::string& line, std::vector<std::string>& names) {
    names.clear();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    if (line[start] == '"') {
        const size_t close = line.find('"', start + 1);
        if (close == std::string::npos || close == start + 1) return false;
        names.push_back(line.substr(start + 1, close - start - 1));
        return true;
    }
    for (size_t at = start;;) {
        const size_t blank = line.find_first_of(" \t", at);
        if (blank == std::string::npos) {
            names.push_back(line.substr(start));
            return true;
        }
        if (blank > at) names.push_back(line.substr(start, blank - start));
        at = blank + 1;
    }
}

std::string InterpreterTool() {
    if (const char* tool = std::getenv(kToolVariable); tool && *tool) return tool;
    return WINSHIM_BUILT_TOOL;
}

std::string CommandInterpreterPath() {
    return Machine().nt ? Join(SystemFolder(), "cmd.exe") : Join(WindowsFolder(), "command.com");
}

bool RunProgramAndWait(const std::string& commandLine, DWORD& exitCode, DWORD& error) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        error = GetLastError();
        return false;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    error = ERROR_SUCCESS;
    return true;
}

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                      LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                      LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                      LPPROCESS_INFORMATION lpProcessInformation) {
    return CreateProcessWith(
        Launch{lpApplicationName, lpCommandLine, dwCreationFlags, static_cast<const char*>(lpEnvironment),
               lpCurrentDirectory, lpStartupInfo, false},
        lpProcessInformation);
}

extern "C" BOOL WINAPI CreateProcessAsUserA(HANDLE hToken, LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                            LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                            DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                                            LPSTARTUPINFOA lpStartupInfo,
                                            LPPROCESS_INFORMATION lpProcessInformation) {
    auto token = HandleAs<Token>(hToken);
    if (!token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CreateProcessWith(
        Launch{lpApplicationName, lpCommandLine, dwCreationFlags, static_cast<const char*>(lpEnvironment),
               lpCurrentDirectory, lpStartupInfo, token->normalUser},
        lpProcessInformation);
}

extern "C" BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (hProcess == GetCurrentProcess() && lpExitCode) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto state = ProcessOf(hProcess);
    if (!state || !lpExitCode) {
        SetLastError(state ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return state->ExitCode(*lpExitCode) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    if (hProcess == GetCurrentProcess()) ExitProcess(uExitCode);
    auto state = ProcessOf(hProcess);
    if (!state) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!state->Terminate(uExitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

extern "C" VOID WINAPI ExitProcess(UINT uExitCode) {
    std::fflush(nullptr);
    if (uExitCode > 0xFFu) {
        std::error_code ec;
        const std::string file = ExitCodeFile(::getpid());
        std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
        std::ofstream(file) << uExitCode;
    }
    ::_exit(static_cast<int>(uExitCode));
}

extern "C" LPSTR WINAPI GetCommandLineA(void) {
    static std::once_flag once;
    static std::string line;
    std::call_once(once, [] { line = Start().fromLayer ? Start().commandLine : CommandLineOfArguments(); });
    return line.data();
}

extern "C" VOID WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo) {
    if (!lpStartupInfo) return;
    const StartRecord& record = Start();
    *lpStartupInfo = STARTUPINFOA{};
    lpStartupInfo->cb = sizeof(STARTUPINFOA);
    lpStartupInfo->dwFlags = record.flags;
    lpStartupInfo->wShowWindow = static_cast<WORD>(record.show);
    lpStartupInfo->dwX = record.x;
    lpStartupInfo->dwY = record.y;
    lpStartupInfo->dwXSize = record.xSize;
    lpStartupInfo->dwYSize = record.ySize;
}
