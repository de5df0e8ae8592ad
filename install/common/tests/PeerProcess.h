// The helper program ipc_peer run as a second process, with its first line
// (its answer to the command) already read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

class PeerProcess : public testsupport::ChildProcess {
public:
    explicit PeerProcess(std::vector<std::string> args) : ChildProcess(WithProgram(std::move(args))) {
        reply_ = ReadLine();
    }
    const std::string& reply() const { return reply_; }

private:
    static std::vector<std::string> WithProgram(std::vector<std::string> args) {
        args.insert(args.begin(), IPC_PEER_PATH);
        return args;
    }
    std::string reply_;
};
