// A temporary Windows XP machine image made the image in use for the life of
// the object, so that benchmarks never touch the user's image.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "winshim/image.h"

class TempMachine {
public:
    explicit TempMachine(const char* tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        std::string error;
        if (!winshim::InitMachine(root_, "XP", error)) std::abort();
        setenv("WINSHIM_ROOT", root_.c_str(), 1);
        winshim::ResetLayerState();
    }
    ~TempMachine() {
        winshim::ResetLayerState();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::string& root() const { return root_; }

private:
    std::string root_;
};
