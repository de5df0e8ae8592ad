/*
 * Sets up a fresh machine image for a test and tears it down. MachineImage makes the image in
 * dir_, points WINSHIM_ROOT at it and resets the layer's in-process state. Its destructor waits
 * for the programs of that image, kills any left over and restores the previous WINSHIM_ROOT.
 * Programs are found among this process's children, read from /proc, by an exact WINSHIM_ROOT
 * entry in their environment. The remaining helpers run a program through the layer's
 * CreateProcessA and add or edit the facts of network computers kept below the image.
 */
#include "MachineImage.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FileUtil.h"
#include "win32.h"
#include "winshim/image.h"

namespace testsupport {

namespace {

std::string ProcFile(pid_t pid, const char* name) {
    return ReadFileBytes("/proc/" + std::to_string(pid) + "/" + name);
}

// Still running: neither gone nor ended and waiting to be reaped.
bool Running(pid_t pid) {
    const std::string stat = ProcFile(pid, "stat");
    // The command name sits in parentheses and may itself hold ')', so the last one ends it, and
    // the state letter follows after one space. A gone process leaves an empty file and counts as
    // not running.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

enum class Works { No, Yes, NotYetKnown };

// Whether the process works on the image whose WINSHIM_ROOT entries are
// given. One caught in the middle of its exec shows no environment yet.
Works WorksOn(pid_t pid, const std::vector<std::string>& entries) {
    const std::string environment = ProcFile(pid, "environ");
    if (environment.empty()) return Works::NotYetKnown;
    for (size_t at = 0; at < environment.size();) {
        size_t end = environment.find('\0', at);
        if (end == std::string::npos) end = environment.size();
        for (const std::string& entry : entries)
            if (environment.compare(at, end - at, entry) == 0) return Works::Yes;
        at = end + 1;
    }
    return Works::No;
}

// The running processes that this one started on that image, and those not
// known yet.
void ProgramsOn(const std::vector<std::string>& entries, std::vector<pid_t>& on, std::vector<pid_t>& unknown) {
    on.clear();
    unknown.clear();
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::istringstream children(ReadFileBytes((task.path() / "children").string()));
        // Each thread lists the children it started, as pids separated by spaces; grandchildren
        // are not listed.
        for (pid_t pid = 0; children >> pid;) {
            if (!Running(pid)) continue;
            const Works works = WorksOn(pid, entries);
            if (works == Works::Yes) on.push_back(pid);
            if (works == Works::NotYetKnown) unknown.push_back(pid);
        }
    }
}

}  // namespace

std::string WaitForProgramsOfImage(const std::string& root, std::chrono::milliseconds limit) {
    // The layer hands its programs the image's absolute path.
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(root, ec).string();
    // Either spelling of the root counts as this image.
    const std::vector<std::string> entries = {"WINSHIM_ROOT=" + root, "WINSHIM_ROOT=" + absolute};
    const auto start = std::chrono::steady_clock::now();
    // An exec takes far less, also on a machine loaded with other work
    // (seen to take over a second there): a process that shows no
    // environment for longer is no program of the layer.
    const auto unknownUntil = start + std::max<std::chrono::milliseconds>(limit, std::chrono::seconds(5));
    std::vector<pid_t> running, unknown;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        ProgramsOn(entries, running, unknown);
        // Stops once nothing runs on the image or the limit has passed, and nothing is unknown or
        // the unknown grace has passed. It polls every 5 ms.
        if ((running.empty() || now >= start + limit) && (unknown.empty() || now >= unknownUntil)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string killed;
    for (pid_t pid : running) {
        // cmdline separates arguments with NULs, which are turned to spaces here, so "prog\0-x\0"
        // reads "prog -x ".
        std::string line = ProcFile(pid, "cmdline");
        for (char& c : line)
            if (c == '\0') c = ' ';
        killed += (killed.empty() ? "" : "; ") + std::to_string(pid) + " " + line;
        kill(pid, SIGKILL);
    }
    // Killed ones write nothing more once they have ended.
    for (pid_t pid : running)
        for (int i = 0; i < 1000 && Running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Empty when no program was left running.
    return killed;
}

MachineImage::MachineImage(const std::string& os) {
    if (const char* prev = std::getenv("WINSHIM_ROOT")) {
        hadPreviousRoot_ = true;
        previousRoot_ = prev;
    }
    std::string error;
    // This throws before WINSHIM_ROOT is changed, so a failed setup leaves the environment as it
    // was.
    if (!winshim::InitMachine(dir_.path(), os, error)) throw std::runtime_error("InitMachine: " + error);
    setenv("WINSHIM_ROOT", dir_.path().c_str(), 1);
    winshim::ResetLayerState();
}

MachineImage::~MachineImage() {
    const std::string killed = WaitForProgramsOfImage(dir_.path(), std::chrono::seconds(30));
    if (!killed.empty())
        ADD_FAILURE() << "programs still running on the image " << dir_.path() << " were killed: " << killed;
    winshim::ResetLayerState();
    if (hadPreviousRoot_)
        setenv("WINSHIM_ROOT", previousRoot_.c_str(), 1);
    else
        unsetenv("WINSHIM_ROOT");
}

std::string MachineImage::drive(char letter) const {
    // The letter is lower-cased: 'C' gives "<image>/drive_c", the folder that TakeSnapshot reads
    // as drive C.
    return dir_.path() + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

int RunImageProgram(const std::string& commandLine) {
    // A copy is needed because CreateProcessA may write into the command-line buffer.
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // Returns -1 when the program cannot start; otherwise it blocks until the program ends and
    // returns its exit code.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<int>(code);
}

std::string AddNetworkComputer(const std::string& imageRoot, const std::string& name, const std::string& os,
                               bool reachable) {
    // Each computer is a machine image of its own below the image's network folder.
    std::string dir = imageRoot + "/network/" + name;
    std::string error;
    winshim::MachineFacts facts;
    if (!winshim::InitMachine(dir, os, error) || !winshim::ReadMachineFacts(dir, facts)) {
        ADD_FAILURE() << "cannot make the computer " << name << ": " << error;
        return "";
    }
    // Only the name and reachability change; the other facts stay as InitMachine wrote them.
    facts.computerName = name;
    facts.reachable = reachable;
    if (!winshim::WriteMachineFacts(dir, facts)) {
        ADD_FAILURE() << "cannot write the facts of " << name;
        return "";
    }
    return dir;
}

void SetNetworkLogon(const std::string& computerDir, const std::string& user, const std::string& password) {
    winshim::MachineFacts facts;
    if (!winshim::ReadMachineFacts(computerDir, facts)) {
        ADD_FAILURE() << "no computer at " << computerDir;
        return;
    }
    // The facts are read, changed and written back, so the computer's other facts are kept.
    facts.networkUser = user;
    facts.networkPassword = password;
    if (!winshim::WriteMachineFacts(computerDir, facts)) ADD_FAILURE() << "cannot write the facts of " << computerDir;
}

}  // namespace testsupport
