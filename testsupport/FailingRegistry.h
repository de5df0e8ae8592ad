// The registry store of the image failing from now on, as a full disk or a
// failing one makes it fail: every change of a key or value is refused (the
// layer reports ERROR_CANTWRITE, 1013, as for a damaged hive) in every process
// of the image, until the object goes. Reads keep working.
#pragma once

#include <string>

namespace testsupport {

class FailingRegistryWrites {
public:
    // imageRoot: the image folder; empty for the image in use (WINSHIM_ROOT).
    explicit FailingRegistryWrites(const std::string& imageRoot = "");
    ~FailingRegistryWrites();
    FailingRegistryWrites(const FailingRegistryWrites&) = delete;
    FailingRegistryWrites& operator=(const FailingRegistryWrites&) = delete;

    // False when the store could not be made to fail.
    bool active() const { return active_; }

private:
    std::string store_;
    bool active_ = false;
};

}  // namespace testsupport
