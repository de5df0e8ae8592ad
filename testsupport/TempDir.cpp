/*
 * Makes a uniquely named folder under the system's temporary folder with mkdtemp and removes it
 * recursively when the object is destroyed. A failed removal is reported as a test failure rather
 * than thrown.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "companion-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the name of the folder it
    // created.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    // Left behind, it would stay in the temporary folder for good.
    if (ec) ADD_FAILURE() << "the temporary folder " << path_ << " could not be removed: " << ec.message();
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace testsupport
