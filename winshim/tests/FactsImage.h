// A machine image that is only its machine.ini, made the image in use
// (WINSHIM_ROOT) for the life of the object: for tests of calls that read
// nothing but the machine's facts.
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "machine_profiles.h"
#include "winshim/image.h"

namespace winshim_tests {

// The facts that `winshim init` gives a Windows version.
inline winshim::MachineFacts FactsOf(const std::string& os) {
    winshim::detail::MachineProfile profile;
    std::string error;
    if (!winshim::detail::BuildMachineProfile(os, profile, error)) throw std::runtime_error(error);
    return profile.facts;
}

class FactsImage {
public:
    explicit FactsImage(const winshim::MachineFacts& facts) {
        if (!winshim::WriteMachineFacts(dir_.path(), facts)) throw std::runtime_error("cannot write machine.ini");
        Enter();
    }
    // An image whose machine.ini is the given text, for facts that
    // WriteMachineFacts cannot express (malformed values).
    explicit FactsImage(const std::string& machineIni) {
        std::FILE* f = std::fopen(dir_.file("machine.ini").c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write machine.ini");
        std::fwrite(machineIni.data(), 1, machineIni.size(), f);
        std::fclose(f);
        Enter();
    }
    ~FactsImage() {
        if (hadPrevious_)
            setenv("WINSHIM_ROOT", previous_.c_str(), 1);
        else
            unsetenv("WINSHIM_ROOT");
        winshim::ResetLayerState();
    }
    FactsImage(const FactsImage&) = delete;
    FactsImage& operator=(const FactsImage&) = delete;

private:
    void Enter() {
        if (const char* prev = std::getenv("WINSHIM_ROOT")) {
            hadPrevious_ = true;
            previous_ = prev;
        }
        setenv("WINSHIM_ROOT", dir_.path().c_str(), 1);
        winshim::ResetLayerState();
    }

    testsupport::TempDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace winshim_tests
