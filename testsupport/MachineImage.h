#pragma once

#include <chrono>
#include <string>

#include "TempDir.h"

namespace testsupport {

// A fresh machine image of the given Windows version in a temporary folder,
// made the image in use (WINSHIM_ROOT) for the life of the object. The
// layer's cached state is reset on entry and on exit, so tests never see each
// other's image or the user's. Before the folder goes, the programs that this
// process started on the image and did not wait for are waited for (a test
// failure, and they are killed, when one still runs after half a minute):
// otherwise one still writing would keep the folder from being removed.
class MachineImage {
public:
    explicit MachineImage(const std::string& os = "XP");
    ~MachineImage();
    MachineImage(const MachineImage&) = delete;
    MachineImage& operator=(const MachineImage&) = delete;

    // The image folder.
    const std::string& root() const { return dir_.path(); }
    // Host path of a drive folder, e.g. drive('c') -> root/drive_c.
    std::string drive(char letter) const;

private:
    TempDir dir_;
    std::string previousRoot_;
    bool hadPreviousRoot_ = false;
};

// Waits until no process that this one started (from any of its threads) is
// still running on the image at `root`, as the image its environment names.
// Those still running after `limit` are killed, and the list of them ("pid
// command line" each, separated by "; ") is returned; empty when all ended
// by themselves.
std::string WaitForProgramsOfImage(const std::string& root, std::chrono::milliseconds limit);

// Starts a program of the image in use by its Windows command line
// (CreateProcessA, with this process's environment) and waits for it; its
// exit code, -1 when it could not start.
int RunImageProgram(const std::string& commandLine);

// Another computer of the network: a machine image of its own under the
// image's network/NAME folder, with that computer name. Returns its folder,
// empty (and a test failure) when it could not be made.
std::string AddNetworkComputer(const std::string& imageRoot, const std::string& name, const std::string& os = "2000",
                               bool reachable = true);

// Gives a computer made by AddNetworkComputer the account that others must
// connect with (see winshim/network.h). A test failure when it cannot.
void SetNetworkLogon(const std::string& computerDir, const std::string& user, const std::string& password);

}  // namespace testsupport
