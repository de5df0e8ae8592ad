// What the tests that stop or fail runs at their changes share: an image in
// use, a whole copy of one, and the short account of what differs.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Environment.h"
#include "winshim/image.h"

namespace killpoint {

// The image at root in use for the life of the object: programs started
// meanwhile work on it too.
class ImageInUse {
public:
    explicit ImageInUse(const std::string& root) : root_("WINSHIM_ROOT", root.c_str()) {
        winshim::ResetLayerState();
    }
    ~ImageInUse() { winshim::ResetLayerState(); }

private:
    testsupport::ScopedEnvironmentVariable root_;
};

// A copy of a whole image, with what the layer keeps on each file (its
// extended attributes) and the registry's files as they are. Nothing may
// run on the image meanwhile.
inline bool CopyImage(const std::string& from, const std::string& to) {
    winshim::ResetLayerState();
    return std::system(("cp -a '" + from + "' '" + to + "'").c_str()) == 0;
}

// At most three differences and how many more.
inline std::string Briefly(const std::vector<std::string>& differences) {
    std::string text;
    for (size_t i = 0; i < differences.size() && i < 3; ++i) text += (i ? "; " : "") + differences[i];
    if (differences.size() > 3) text += "; and " + std::to_string(differences.size() - 3) + " more";
    return text;
}

}  // namespace killpoint
