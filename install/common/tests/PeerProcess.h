// The helper program ipc_peer run as a second process, with its first line
// (its answer to the command) already read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

class PeerProcess : public testsupport::HelperProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) : HelperProcess(IPC_PEER_PATH, std::move(args)) {}
};
