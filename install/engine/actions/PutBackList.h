// What one run of an action puts into the image: every file, link and
// folder that it makes, rewrites, or finds in place and keeps. An earlier
// removal may have left the same paths to the restart (a program or a link
// that another program held open then): the restart would take the new
// install with them. Each action notes what it puts back; Action::Run, the
// one way actions are run, collects the notes of the action (and of the
// actions it runs inside itself) and takes them off the restart list's
// deletions once the action has run (RestartList::KeepPutBack).
#pragma once

#include <vector>

#include "CStdString.h"

class PutBackList {
public:
    // Collects what this thread notes while it lives; the innermost list
    // collects.
    PutBackList();
    ~PutBackList();
    PutBackList(const PutBackList&) = delete;
    PutBackList& operator=(const PutBackList&) = delete;

    // Notes a Windows path put back, for the innermost list collecting on
    // this thread; nothing when none collects (an action performed on its
    // own, as a test may).
    static void Note(const CStdString& path);
    // The paths noted so far, in their order.
    const std::vector<CStdString>& Paths() const { return paths; }
    // Takes the paths off the restart list's deletions (with the folders
    // above them) and forgets them. True when nothing had to go or the list
    // was written; false (logged) when it could not be written.
    bool Keep();

private:
    std::vector<CStdString> paths;
    PutBackList* outer;
};
