// A temporary Windows XP machine image made the image in use for the life of
// the object, so that benchmarks never touch the user's image.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "winshim/image.h"

class TempMachine {
public:
    explicit TempMachine(const char* tag) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern;
        std::string error;
        if (!winshim::InitMachine(root_, "XP", error)) {
            RemoveFolder(root_);
            std::abort();
        }
        setenv("WINSHIM_ROOT", root_.c_str(), 1);
        winshim::ResetLayerState();
    }
    ~TempMachine() {
        winshim::ResetLayerState();
        RemoveFolder(root_);
    }
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::string& root() const { return root_; }

    // For a machine that is never destroyed because the layer must stay
    // usable to the very end (the layer's own state goes at exit in an order
    // of its own, some of it before a static machine would): its folder is
    // removed when the program ends, whether its benchmarks ran, were
    // skipped or failed. Nothing of the layer is touched then.
    void RemoveFolderAtExit() {
        // Never destroyed, so that it is still there when the handler runs.
        static std::vector<std::string>* folders = [] {
            std::atexit([] {
                for (const std::string& folder : *folders) RemoveFolder(folder);
            });
            return new std::vector<std::string>;
        }();
        folders->push_back(root_);
    }

    // A machine for the life of the program, its folder removed at exit
    // (RemoveFolderAtExit).
    static TempMachine& Lasting(const char* tag) {
        auto* made = new TempMachine(tag);
        made->RemoveFolderAtExit();
        return *made;
    }

private:
    static void RemoveFolder(const std::string& folder) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::string root_;
};
