#include "MachineImage.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "winshim/image.h"

namespace testsupport {

MachineImage::MachineImage(const std::string& os) {
    if (const char* prev = std::getenv("WINSHIM_ROOT")) {
        hadPreviousRoot_ = true;
        previousRoot_ = prev;
    }
    std::string error;
    if (!winshim::InitMachine(dir_.path(), os, error)) throw std::runtime_error("InitMachine: " + error);
    setenv("WINSHIM_ROOT", dir_.path().c_str(), 1);
    winshim::ResetLayerState();
}

MachineImage::~MachineImage() {
    winshim::ResetLayerState();
    if (hadPreviousRoot_)
        setenv("WINSHIM_ROOT", previousRoot_.c_str(), 1);
    else
        unsetenv("WINSHIM_ROOT");
}

std::string MachineImage::drive(char letter) const {
    return dir_.path() + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::string AddNetworkComputer(const std::string& imageRoot, const std::string& name, const std::string& os,
                               bool reachable) {
    std::string dir = imageRoot + "/network/" + name;
    std::string error;
    winshim::MachineFacts facts;
    if (!winshim::InitMachine(dir, os, error) || !winshim::ReadMachineFacts(dir, facts)) {
        ADD_FAILURE() << "cannot make the computer " << name << ": " << error;
        return "";
    }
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
    facts.networkUser = user;
    facts.networkPassword = password;
    if (!winshim::WriteMachineFacts(computerDir, facts)) ADD_FAILURE() << "cannot write the facts of " << computerDir;
}

}  // namespace testsupport
