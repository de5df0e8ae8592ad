// A fresh machine image per test, with helpers that lay out files behind the
// layer's back (as a user or an installer of the image would) and read them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileUtil.h"
#include "MachineImage.h"

namespace winshim_tests {

class FilesImage : public ::testing::Test {
protected:
    // Host path of a path below drive C ("dir/file").
    std::string Host(const std::string& rel) const { return image_.drive('c') + "/" + rel; }
    std::string Root() const { return image_.root(); }

    void MakeDir(const std::string& rel) const { std::filesystem::create_directories(Host(rel)); }
    void MakeFile(const std::string& rel, const std::string& bytes = "") const {
        std::filesystem::create_directories(std::filesystem::path(Host(rel)).parent_path());
        std::ofstream(Host(rel), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& rel) const { return testsupport::ReadFileBytes(Host(rel)); }
    bool Exists(const std::string& rel) const { return testsupport::FileExists(Host(rel)); }

    testsupport::MachineImage image_;
};

}  // namespace winshim_tests
