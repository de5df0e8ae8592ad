// What the tests that stop or fail runs at their changes share: an image in
// use, a whole copy of one, and the short account of what differs.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "Environment.h"
#include "winshim/image.h"

namespace killpoint {

// How the programs of these tests run, for the life of the object. They skip
// their sleeps (a spooler given two seconds to settle at every removal of a
// port monitor): only the changes they make count. Their flushes return
// without waiting for the host's disk: what a stop or a power cut leaves is
// the layer's own account of what each flush brought to the disk, kept as
// before (winshim/testing.h), and a flush that fails is one the layer fails;
// waiting for the host's disk adds nothing that these tests can see, and a
// flush of a volume waits for all the machine has unwritten, other tests'
// writes too.
class QuickRuns {
private:
    testsupport::ScopedEnvironmentVariable virtualClock_{"WINSHIM_CLOCK", "virtual"};
    testsupport::ScopedEnvironmentVariable noFlush_{"WINSHIM_NOFLUSH", "1"};
};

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
