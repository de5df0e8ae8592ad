// Shell links (".LNK" files): making one, deleting a link or a link folder,
// and removing the link folders that a deletion left empty.
#pragma once

#include <functional>

#include "CStdString.h"
#include "PathObject.h"

class FolderGuard;
class GuardedRemoval;

// One shell link, filled by its caller and written once. COM must be
// initialised on the calling thread.
class Shortcut {
public:
    Shortcut();

    // The link goes into folder's directory as name + ".LNK"; the folder is
    // also the one whose view is refreshed afterwards.
    void SetLinkLocation(const PathObject& folder, const CStdString& name);
    // Makes the folder and writes the link. Every property that cannot be set
    // is logged; the link is written only when all could be. True when none
    // failed.
    bool CreateLink();

    PathObject m_refreshFolder;
    PathObject m_target;
    PathObject m_linkFile;
    CStdString m_arguments;
    CStdString m_comment;  // the link's description
    PathObject m_iconFile;
    int m_iconIndex;
    // The caller noted the name that the save writes first
    // (FileReplacement::NoteStaged) with what announces the link, so that
    // it rides that write of the journal: CreateLink does not note it again.
    bool m_stagedNoted = false;
};

// Deletes a link file, or a link folder with its contents, without asking,
// through GuardedRemoval: a pattern, a root or a folder of Windows is refused.
// The desktop and Programs-menu folders themselves (of the user and of all
// users) are refused: false, nothing logged.
bool RemoveLink(const PathObject& path);
// The same with the folders of Windows already read.
bool RemoveLink(const PathObject& path, GuardedRemoval& removal);

// Removes the folder (directory only) when it is empty, then its parent when
// that became empty, and so on (a folder that holds only what waits for the
// restart to be deleted is left to the restart after it, and the climb
// ends there); stops at the first folder that holds anything else, that cannot be removed, that is the desktop, the Start menu (or
// its Programs or Startup folder) or SendTo of any profile or of all users,
// or that is a drive root or another folder of Windows.
void RemoveEmptyLinkFolders(const PathObject& folder);
// The same with the folders of Windows already read, for a caller that
// removes many links; the climb also stops at a folder for which stays
// (given its long full path) answers true.
void RemoveEmptyLinkFolders(const PathObject& folder, const FolderGuard& guard,
                            const std::function<bool(const CStdString&)>& stays = nullptr);
