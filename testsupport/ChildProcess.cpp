/*
 * Starts a helper program with posix_spawn, its standard input and output bound to pipes whose
 * other ends stay in stdin_ and stdout_, for ReadLine, Write and Read to use. Stop closes the
 * input and reaps the program, and Kill sends SIGKILL first. pid_ becomes -1 at the first wait, so
 * later waits return -1. RunKilledAtChange instead forks this process and reports whether the
 * child died by a signal.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "winshim/image.h"
#include "winshim/testing.h"

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(std::vector<std::string> args) {
    // Close-on-exec: a helper started later must not hold this one's input
    // open, or closing it would never tell this one to end.
    int in[2], out[2];
    // With no arguments nothing starts: pid_ and both descriptors stay -1, so later calls read
    // nothing, fail or return -1.
    if (args.empty() || pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made on 0 and 1 lose close-on-exec, so the program keeps them while the pipes'
    // own descriptors close at its exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    // These are pointers into args' own strings. argv[0] must be a path, as posix_spawn does not
    // search PATH.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here lets ReadLine and Read see end of file once the program ends.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
}

ChildProcess::~ChildProcess() {
    Stop();
    if (stdout_ >= 0) close(stdout_);
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char c = 0;
    while (stdout_ >= 0 && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

namespace {

// Moves all `size` bytes through the descriptor, however the pipe splits them.
bool Transfer(int fd, char* p, size_t size, bool reading) {
    while (size > 0 && fd >= 0) {
        const ssize_t n = reading ? read(fd, p, size) : write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

}  // namespace

bool ChildProcess::Write(const void* data, size_t size) {
    return Transfer(stdin_, const_cast<char*>(static_cast<const char*>(data)), size, false);
}

bool ChildProcess::Read(void* data, size_t size) { return Transfer(stdout_, static_cast<char*>(data), size, true); }

HelperProcess::HelperProcess(const std::string& program, std::vector<std::string> args)
    : ChildProcess(WithProgram(program, std::move(args))), reply_(ReadLine()) {}

std::vector<std::string> HelperProcess::WithProgram(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    return args;
}

int ChildProcess::Stop() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
    return Wait();
}

void ChildProcess::Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Stop();
}

int ChildProcess::Wait() {
    int status = 0;
    bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunKilledAtChange(unsigned k, const std::function<void()>& work) {
    if (!winshim::testing::ClearCountedChanges(winshim::ImageRoot())) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // This is set in the child only, after fork, so this process's environment stays unarmed.
        setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
        work();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    winshim::ResetLayerState();
    return WIFSIGNALED(status) ? 1 : 0;
}

}  // namespace testsupport
