// What a machine image holds, taken at one moment, and the differences
// between two such moments: for tests that check that a run left the image
// as it found it, or changed exactly what it should.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct SnapshotFile {
    bool folder = false;
    uint64_t size = 0;
    unsigned long attributes = 0;  // as GetFileAttributesA reports them
    std::string hash;              // of the content; empty for a folder
    bool operator==(const SnapshotFile& other) const;
};

struct ImageSnapshot {
    // Registry keys of HKEY_LOCAL_MACHINE and HKEY_USERS by their path in
    // upper case (keys are case-insensitive), each with its value lines as
    // a .reg export writes them, sorted. The layer's own key
    // HKLM\SYSTEM\WinShim is left out.
    std::map<std::string, std::vector<std::string>> keys;
    // Every file and folder of every drive, by Windows path in upper case.
    std::map<std::string, SnapshotFile> files;
    // The paths as they are written, for the messages of a difference.
    std::map<std::string, std::string> spelling;
};

// Takes the snapshot of the image in use. A failure to export the registry
// is a test failure.
ImageSnapshot TakeSnapshot();

// One line per difference, in path order: "+ key PATH", "- key PATH",
// "~ key PATH: - LINE" / "+ LINE" for its values, "+ file PATH",
// "- file PATH", "~ file PATH (size|attributes|content)", the same with
// "folder". Empty when the two are alike.
std::vector<std::string> DiffSnapshots(const ImageSnapshot& before, const ImageSnapshot& after);

}  // namespace testsupport
