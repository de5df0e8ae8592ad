// Stands in for the install record's journal in tests of the writers of
// whole files: while one lives, FileReplacement's announcer appends each
// name it is given to a file on the host (kept across a fork, so that what a
// killed child announced stays), marking a name whose file was there already
// when it was announced.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "CStdString.h"
#include "FileReplacement.h"
#include "GuardedRemoval.h"
#include "win32.h"
#include "winshim/image.h"

namespace announcedtest {

inline std::string& ListPath() {
    static std::string path;
    return path;
}

// Names announced while a file of that name was there get this mark.
const char kThereBefore[] = "there before: ";

inline bool Announce(const std::vector<CStdString>& names) {
    std::ofstream out(ListPath(), std::ios::app);
    for (const CStdString& name : names)
        out << (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES ? kThereBefore : "") << name.c_str()
            << "\n";
    out.flush();
    return out.good();
}

class AnnouncedTemporaries {
public:
    AnnouncedTemporaries() {
        ListPath() = winshim::ImageRoot() + "/announced.txt";
        Clear();
        FileReplacement::SetAnnouncer(Announce);
    }
    ~AnnouncedTemporaries() {
        FileReplacement::SetAnnouncer(nullptr);
        FileReplacement::TakeUnannounced();
    }
    // The names announced since the last Clear, in order.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        std::ifstream in(ListPath());
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }
    void Clear() { std::remove(ListPath().c_str()); }
    // The files of a folder ("C:\\dir") whose names have a temporary's form
    // and that were not announced (or were there when announced).
    std::vector<std::string> UnannouncedIn(const std::string& folder) const {
        const std::vector<std::string> names = Names();
        std::vector<std::string> unannounced;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return unannounced;
        do {
            const std::string path = folder + "\\" + data.cFileName;
            if (FileReplacement::IsTemporaryName(path.c_str()) &&
                std::find(names.begin(), names.end(), path) == names.end())
                unannounced.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        FindClose(find);
        return unannounced;
    }
    // Deletes each announced temporary still there, as the fold of a stopped
    // run's journal does, and starts the list again.
    void TakeLeft() {
        GuardedRemoval removal;
        for (const std::string& name : Names()) removal.RemoveTemporary(name.c_str());
        Clear();
    }
};

}  // namespace announcedtest
