// A handler of SetupIterateCabinetA for the cabinet cases, shared by the
// conformance cases and the layer's own tests: Win32 calls only.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win32.h"

namespace cabinet_walk {

// What the handler saw and how it answers: the files named in extract go
// into the folder under their stored name, the one named in abort ends the
// walk (its Win32Error set to 1234), and each extraction is answered with
// failAfterExtraction.
struct Walk {
    std::string folder;
    std::vector<std::string> extract;
    std::string abort;
    UINT failAfterExtraction = NO_ERROR;
    std::vector<std::string> seen;       // "name size" of each file offered
    std::vector<std::string> extracted;  // "target error" of each extraction
    std::string cabinet;                 // as the notices give it
};

inline UINT CALLBACK OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
    Walk* walk = static_cast<Walk*>(context);
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        FILE_IN_CABINET_INFO_A* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
        walk->cabinet = reinterpret_cast<PCSTR>(param2);
        walk->seen.push_back(std::string(info->NameInCabinet) + " " + std::to_string(info->FileSize));
        if (info->NameInCabinet == walk->abort) {
            info->Win32Error = 1234;
            return FILEOP_ABORT;
        }
        for (const std::string& name : walk->extract)
            if (name == info->NameInCabinet) {
                const std::string target = walk->folder + "\\" + name;
                if (target.size() >= MAX_PATH) return FILEOP_SKIP;
                std::memcpy(info->FullTargetName, target.c_str(), target.size() + 1);
                return FILEOP_DOIT;
            }
        return FILEOP_SKIP;
    }
    if (notification == SPFILENOTIFY_FILEEXTRACTED) {
        FILEPATHS_A* paths = reinterpret_cast<FILEPATHS_A*>(param1);
        walk->extracted.push_back(std::string(paths->Target) + " " + std::to_string(paths->Win32Error));
        return walk->failAfterExtraction;
    }
    return NO_ERROR;
}

}  // namespace cabinet_walk
