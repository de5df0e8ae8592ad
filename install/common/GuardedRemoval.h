// The one step through which every removal of the install and removal steps
// goes: a file, a folder, a whole tree, a link, the files that a pattern
// matches, now or at the next restart. Whatever the caller names and however
// it is spelt, each thing that would go is judged where it actually lies (its
// long full path and its final path, every link above it resolved, on
// whichever computer the path reaches) by the FolderGuard, entry by entry as
// a walk reaches it, so that no new kind of item or spelling can pass by.
// A link goes as itself: removing it needs nothing of what it leads to, and
// no walk goes through it.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "CStdString.h"
#include "FolderGuard.h"
#include "RestartList.h"

class KeptItems;

class GuardedRemoval {
public:
    // The refusal of a folder's removal where a file is: a file named as a
    // folder is judged as the file it is (one of Windows' is refused as
    // such) and is never taken as a folder, now or at the restart.
    static const char kFileNotFolder[];

    // Reads the folders of Windows the first time something is judged.
    GuardedRemoval();
    // Judges with a guard that the caller keeps.
    explicit GuardedRemoval(const FolderGuard& guard);

    // Each of these takes a path as Windows calls do (a relative one counts
    // from the current folder) and gives false when it removed nothing;
    // Refusal() then says why when the guard refused what the caller named
    // (for the caller to log), and is empty when there was simply nothing to
    // remove or the removal failed. What a walk meets inside and the guard
    // refuses is logged and stays, and the walk goes on.

    // A file, or a link (to a file or a folder) named itself. One that is in
    // use is deleted at the next restart (true); so is one that a rename of
    // the restart list brings under its name then (a copy that waits for
    // the restart), whether or not it is there now: its deletion follows
    // the rename.
    bool RemoveFile(const CStdString& path);
    // A file as RemoveFile judges it, deleted now or not at all (false): one
    // that a later run writes again under its name (the install record's
    // journal) must not wait for the restart, which would take that run's.
    bool RemoveFileNow(const CStdString& path);
    // A file item of an install record: a full path only (a relative one
    // is refused), judged also as the folder it may name, as FolderGuard::
    // Reason judges it, then removed as RemoveFile. Nothing beside it goes
    // with it: a file that looks like its temporary ("<name>.~1.tmp",
    // "<name>.~new") may be the user's; what a stopped write of the product
    // left there goes by the name its run announced (RemoveTemporary).
    bool RemoveFileItem(const CStdString& path);
    // A temporary that a stopped write of a run announced (the fold of the
    // record's journal names it: RecordJournal.h), a full path, judged as a
    // file, now; one that another program holds open (a reader, or one held
    // sharing everything as a writer at work holds its own:
    // FileReplacement::HeldByWriter) at the restart. One that is gone or a
    // folder stays: true. False when it could neither go nor wait for the
    // restart, or refused (then Refusal says why).
    // Only a path as a writer names its temporary is taken: one on a fixed
    // disk of this computer ("X:\..."), without "." or "..", and no link on
    // the way to it, nor the name itself a link (TemporaryPathReason, then
    // where it leads).
    bool RemoveTemporary(const CStdString& path);
    // Why a path as written is not one that a writer gives its temporary;
    // empty when it is.
    static CStdString TemporaryPathReason(const CStdString& path);
    // A file item as RemoveFileItem judges it, left to the next restart even
    // when it could go now: a file that a program still needs to run again
    // until then. One that already waits for the restart is not entered a
    // second time; one that is not there: false.
    bool RemoveFileItemAtRestart(const CStdString& path);
    // An empty folder, or a link to a folder; one that cannot be removed now
    // waits for the restart (true). A folder that is not there: true.
    bool RemoveFolder(const CStdString& path);
    // A folder with everything in it, sub-folders before the folders that
    // hold them; a link met inside, or named itself, goes alone. What is in
    // use waits for the restart. What kept names (another component's
    // items) stays, with every folder that holds it. True unless refused.
    bool RemoveTree(const CStdString& path, const KeptItems* kept = nullptr);
    // The folder when it holds nothing (with recurse: after its empty
    // sub-folders went); a link is never an empty folder, nor does a folder
    // that holds one count as empty, nor one that kept names. True when the
    // folder went.
    bool RemoveEmptyFolders(const CStdString& path, bool recurse, const KeptItems* kept = nullptr);
    // The files (no folders) that a pattern matches, judged as
    // FolderGuard::PatternReason says, each then removed as RemoveFile.
    // matched receives how many the search found; false when refused.
    bool RemoveMatches(const CStdString& pattern, int* matched = nullptr);
    // The files a pattern would remove, without removing them: their paths
    // in the folder where the pattern leads. found, when given, says whether
    // the search found anything at all (a folder's "." counts). False when
    // refused.
    bool Matches(const CStdString& pattern, std::vector<CStdString>& files, bool* found = nullptr);
    // A link item or a link-folder item of an install record: one link file
    // or one folder of links, never a pattern (a "*" or "?" is refused), a
    // link never a folder; a link folder goes as RemoveTree.
    bool RemoveLinkItem(const CStdString& path, bool linkFolder, const KeptItems* kept = nullptr);
    // Whether the path holds a wildcard ("*" or "?") beyond the "?" of a
    // literal prefix ("\\?\"), which names a path, not a pattern.
    static bool IsPattern(const CStdString& path);

    const CStdString& Refusal() const { return refusal; }
    // How many entries that the removals of this object were to take are
    // still there, neither removed nor entered for the restart (a write
    // refused, the disk or the registry full), since it was made: what was
    // not there, what the guard refused and what a caller kept do not
    // count. A caller compares it before and after a removal.
    size_t LeftBehind() const { return leftBehind; }
    const FolderGuard& Guard();

    // A file (or a link named as one) that a removal took, now or at the
    // restart: where it lay, as its long full path and its final path.
    struct Taken {
        CStdString full, final;
    };
    // From then on every file that any of the removals above takes is
    // appended to taken (null: none is noted), so that a caller learns what
    // a tree's removal took inside it.
    void NoteTaken(std::vector<Taken>* taken) { noted = taken; }

    // From then on what the removals above leave to the restart is appended
    // to pending (its Windows path, an empty target) instead of being
    // entered in the list of renames at restart one by one, and counts as
    // waiting for the restart for the removals that follow (a folder's walk
    // leaves it, and its folder waits for it): the caller enters it in one
    // write (RestartList::Add), so that a run stopped on the way leaves none
    // of it to the restart. Null: entered one by one.
    void CollectForRestart(std::vector<RestartList::Pair>* pending) { collected = pending; }
    // With on, what another step of this run left to the restart to delete
    // (a line of the package whose deletion failed: RestartList::
    // DeletionEnteredHere) is taken as taken and goes then, not now: deleted
    // now, the restart would meet its entry with nothing to take. Off (as
    // made): deleted now, for a caller that takes such entries off the list
    // itself.
    void LeaveWaitingToRestart(bool on) { leaveWaiting = on; }
    // Off: a file that a rename of the restart list brings back is taken
    // as any other, for a caller that takes such renames off the list
    // itself (a record that lists the list's value). On, as made.
    void FollowArrivals(bool on) { followArrivals = on; }

private:
    enum class Kind { File, Folder };
    // The one place where something is taken away: the entry at final (long
    // full path full) is judged, then deleted now or, when it is in use (or
    // when now is false), scheduled for the restart.
    bool RemoveEntry(const CStdString& full, const CStdString& final, Kind kind, bool now = true);
    // RemoveFileItem, the file deleted now or left to the restart.
    bool FileItem(const CStdString& path, bool now);
    // Leaves the entry (a folder with its trailing separator) to the
    // restart: entered now, or collected.
    bool LeaveToRestart(const CStdString& final);
    // Whether a rename of the restart list brings a file to the entry then
    // (RestartList::Arrivals) that no deletion entered or collected follows.
    bool Arrives(const CStdString& final);
    std::unique_ptr<std::set<CStdString>> arrivals;
    // Whether the entry waits for the restart already, entered or collected.
    bool WaitsForRestart(const CStdString& final) const;
    // What waits for the restart to be deleted, entered or collected, in
    // comparable forms (RestartList::Vacated: with a parked copy whose
    // target goes after its rename).
    std::set<CStdString> DeletionsAtRestart() const;
    // Keeps the reason; false. The caller logs what it named.
    bool Refuse(const CStdString& reason);
    // RemoveEntry for what a walk meets inside the folder it was given: a
    // refusal is logged there and does not end the walk.
    bool RemoveInside(const CStdString& full, const CStdString& final, Kind kind);

    const FolderGuard* guard = nullptr;
    std::unique_ptr<FolderGuard> owned;
    CStdString refusal;
    std::vector<Taken>* noted = nullptr;
    size_t leftBehind = 0;
    std::vector<RestartList::Pair>* collected = nullptr;
    bool leaveWaiting = false;
    bool followArrivals = true;
    // What of a file that cannot go now waits for the restart: anything,
    // only what is in use (a temporary that a stopped write left), or
    // nothing (RemoveFileNow).
    enum class Later { Any, InUse, Never };
    Later later = Later::Any;
};
