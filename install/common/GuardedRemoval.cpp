#include "GuardedRemoval.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "ItemPlace.h"
#include "RestartList.h"
#include "WindowsOwned.h"
#include "win32.h"

namespace {

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder of its own to go into: a link to a folder is not.
bool IsOwnFolder(DWORD attributes) { return IsFolder(attributes) && !IsLink(attributes); }

bool IsDots(const char* name) { return !strcmp(name, ".") || !strcmp(name, ".."); }

// Where a path lies: its long full path (no trailing separator but a
// root's) and the same with every link above its final name resolved.
struct Place {
    CStdString full, final;
};

bool Locate(const CStdString& path, Place& place) {
    place.full = FolderGuard::WithoutTrailingSeparator(FolderGuard::LongFullPath(path));
    if (place.full.empty()) return false;
    place.final = FolderGuard::FinalOfFull(place.full);
    return true;
}

// The entries of a folder but "." and "..", with their attributes; the
// search is closed before anything is removed.
std::vector<std::pair<CStdString, DWORD>> Entries(const CStdString& folder) {
    std::vector<std::pair<CStdString, DWORD>> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do
        if (!IsDots(data.cFileName)) entries.emplace_back(CStdString(data.cFileName), data.dwFileAttributes);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return entries;
}

// Whether the folder holds an entry that is not one of going (what waits for
// the restart to be deleted, comparable forms); the search ends at the first.
bool HoldsSomethingThatStays(const CStdString& folder, const std::set<CStdString>& going) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool holds = false;
    do
        holds = !IsDots(data.cFileName) &&
                (going.empty() || !going.count(FolderGuard::ComparableForm(folder + "\\" + data.cFileName)));
    while (!holds && FindNextFileA(find, &data));
    FindClose(find);
    return holds;
}

}  // namespace

std::set<CStdString> GuardedRemoval::DeletionsAtRestart() const {
    std::vector<RestartList::Pair> pairs = RestartList::ThisComputers();
    if (collected) pairs.insert(pairs.end(), collected->begin(), collected->end());
    return RestartList::Vacated(pairs);
}

// A run done again before the restart finds what an earlier run left to it
// waiting already: entered twice, the restart would find it gone the second
// time.
bool GuardedRemoval::WaitsForRestart(const CStdString& final) const {
    return DeletionsAtRestart().count(FolderGuard::ComparableForm(final)) != 0;
}

bool GuardedRemoval::LeaveToRestart(const CStdString& final) {
    if (!collected) return FileOp::replaceOnReboot(final.c_str(), nullptr);
    collected->emplace_back(final, CStdString());
    return true;
}

const char GuardedRemoval::kFileNotFolder[] = "a file, not a folder";

GuardedRemoval::GuardedRemoval() = default;

GuardedRemoval::GuardedRemoval(const FolderGuard& guard) : guard(&guard) {}

const FolderGuard& GuardedRemoval::Guard() {
    if (!guard) {
        owned.reset(new FolderGuard());
        guard = owned.get();
    }
    return *guard;
}

bool GuardedRemoval::Refuse(const CStdString& reason) {
    refusal = reason;
    return false;
}

bool GuardedRemoval::RemoveInside(const CStdString& full, const CStdString& final, Kind kind) {
    if (RemoveEntry(full, final, kind)) return true;
    if (refusal.empty()) return false;
    // The caller answers for what it named; what a walk meets inside it is
    // logged here.
    GetDebugLog() << "GuardedRemoval: not removing " << final << ":" << std::endl << "\t" << refusal << std::endl;
    refusal.clear();
    return false;
}

bool GuardedRemoval::RemoveEntry(const CStdString& full, const CStdString& final, Kind kind, bool now) {
    const DWORD attributes = GetFileAttributesA(final.c_str());
    // Judged as what is there: a folder named as a file is still a folder,
    // and a file named as a folder still a file; what is not there, as named.
    const bool folder = attributes == INVALID_FILE_ATTRIBUTES ? kind == Kind::Folder : IsFolder(attributes);
    const CStdString reason = Guard().EntryReason(full, final, folder);
    if (!reason.empty()) return Refuse(reason);
    // Every file that any removal would take passes here, whichever walk,
    // pattern or record item reached it: a file of Windows stays, as a fresh
    // image of the system holds it, judged where it lies.
    if (!folder) {
        const CStdString own = WindowsOwned::FileReason(final);
        if (!own.empty()) return Refuse(own);
    }

    // What is not there, or cannot be reached, needs no restart: only what
    // is there but cannot go now (in use, not yet empty) waits for it.
    // A file is no folder: a folder's removal neither takes it nor leaves it
    // to the restart, which would take it then.
    if (kind == Kind::Folder && !folder) return Refuse(kFileNotFolder);
    // Left to the restart by another step already: it goes then.
    const bool waiting = leaveWaiting && later != Later::Never && attributes != INVALID_FILE_ATTRIBUTES &&
                         (RestartList::DeletionEnteredHere(final) ||
                          (folder && RestartList::DeletionEnteredHere(final + "\\"))) &&
                         WaitsForRestart(final);
    if (kind == Kind::Folder) {
        if (waiting || RemoveDirectoryA(final.c_str())) return true;
        if (attributes == INVALID_FILE_ATTRIBUTES || WaitsForRestart(final)) return true;
        if (LeaveToRestart(final + "\\")) return true;
        ++leftBehind;
        return false;
    }
    if (IsLink(attributes) && IsFolder(attributes)) {
        if (RemoveDirectoryA(final.c_str())) return true;
        ++leftBehind;
        return false;
    }
    // A folder is no file: a file's removal neither takes it nor leaves it
    // to the restart, which would take it then.
    if (folder) return false;
    if (attributes != INVALID_FILE_ATTRIBUTES && !IsLink(attributes) && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(final.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // A copy that waits for the restart to come under this name (a
    // DELAYEDCOPY's) would bring the file back then, there now or not: its
    // deletion follows that rename in the list, and the file is taken only
    // once it is entered.
    const bool arrives = followArrivals && later == Later::Any && Arrives(final);
    const bool deleted = !waiting && now && DeleteFileA(final.c_str());
    // Held open by another program that shares no deletion: in use.
    const bool inUse = !deleted && now && GetLastError() == ERROR_SHARING_VIOLATION;
    const bool mayWait = later == Later::Any || (later == Later::InUse && inUse);
    const bool taken = arrives ? LeaveToRestart(final)
                               : deleted || waiting ||
                                     (attributes != INVALID_FILE_ATTRIBUTES && mayWait &&
                                      (WaitsForRestart(final) || LeaveToRestart(final)));
    if (taken && noted) noted->push_back({full, final});
    if (!taken && (arrives || attributes != INVALID_FILE_ATTRIBUTES)) ++leftBehind;
    if (taken && arrives) arrivals->erase(FolderGuard::ComparableForm(final));
    return taken;
}

bool GuardedRemoval::Arrives(const CStdString& final) {
    // Read once: what this removal enters only takes arrivals away.
    if (!arrivals) arrivals.reset(new std::set<CStdString>(RestartList::Arrivals()));
    if (arrivals->empty()) return false;
    const CStdString form = FolderGuard::ComparableForm(final);
    if (!arrivals->count(form)) return false;
    if (collected)
        for (const RestartList::Pair& pair : *collected)
            if (pair.second.empty() && FolderGuard::ComparableForm(pair.first) == form) return false;
    return true;
}

bool GuardedRemoval::RemoveFile(const CStdString& path) {
    refusal.clear();
    Place place;
    if (!Locate(path, place)) return Refuse("not a full path");
    return RemoveEntry(place.full, place.final, Kind::File);
}

bool GuardedRemoval::RemoveFileNow(const CStdString& path) {
    later = Later::Never;
    const bool removed = RemoveFile(path);
    later = Later::Any;
    return removed;
}

bool GuardedRemoval::RemoveFileItem(const CStdString& path) { return FileItem(path, true); }

bool GuardedRemoval::RemoveFileItemAtRestart(const CStdString& path) { return FileItem(path, false); }

bool GuardedRemoval::FileItem(const CStdString& path, bool now) {
    refusal.clear();
    Place place;
    if (!FolderGuard::IsFullPath(path) || !Locate(path, place)) return Refuse("not a full path");
    // Located once for both judgements: what the item names, and the entry
    // that is there.
    const CStdString reason = Guard().EntryReason(place.full, place.final, true);
    if (!reason.empty()) return Refuse(reason);
    return RemoveEntry(place.full, place.final, Kind::File, now);
}

CStdString GuardedRemoval::TemporaryPathReason(const CStdString& path) {
    // A writer names its temporary by the full path of its target on this
    // computer's disks: "X:\" and names, never a share (also not this
    // computer's own through "\\localhost\C$"), a device or a literal
    // path, nor a step up or a name of the current folder.
    const bool drive = path.size() > 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       path[2] == '\\';
    if (!drive) return "not a full path on a drive of this computer";
    if (path.find('/') != CStdString::npos) return "a path with a forward slash";
    for (size_t begin = 3; begin <= path.size();) {
        size_t end = path.find('\\', begin);
        if (end == CStdString::npos) end = path.size();
        const CStdString name = path.substr(begin, end - begin);
        if (name.empty() || name == "." || name == "..") return "a path that steps up, or names a folder twice";
        begin = end + 1;
    }
    const char root[] = {path[0], ':', '\\', '\0'};
    if (GetDriveTypeA(root) != DRIVE_FIXED) return "not on a fixed disk of this computer";
    return CStdString();
}

bool GuardedRemoval::RemoveTemporary(const CStdString& path) {
    refusal.clear();
    Place place;
    const CStdString reason = TemporaryPathReason(path);
    if (!reason.empty()) return Refuse(reason);
    if (!Locate(path, place)) return Refuse("not a full path");
    const DWORD attributes = GetFileAttributesA(place.final.c_str());
    // Gone (its write ended), or a folder (no temporary).
    if (attributes == INVALID_FILE_ATTRIBUTES || IsFolder(attributes)) return true;
    // A writer makes its temporary in its target's folder itself: a link
    // on the way (or the name a link) leads elsewhere than it wrote.
    if (IsLink(attributes) || !place.final.EqualsNoCase(place.full.c_str())) return Refuse("a path through a link");
    const size_t leftBefore = leftBehind;
    // Nothing needs it until the restart: it goes now, but for one that
    // another program holds open (reads it): in use, it waits for the
    // restart as any file in use does. So does one held open sharing
    // everything, as a writer at work holds its own, or a reader that
    // shares its deletion (an indexer): deleted under a writer it would
    // fail the write, and the name that names it goes with the journal.
    const bool held = FileReplacement::HeldByWriter(place.final);
    const Later wasLater = later;
    later = held ? Later::Any : Later::InUse;
    const bool removed = RemoveEntry(place.full, place.final, Kind::File, !held);
    later = wasLater;
    return removed && leftBehind == leftBefore;
}

bool GuardedRemoval::RemoveFolder(const CStdString& path) {
    refusal.clear();
    Place place;
    if (!Locate(path, place)) return Refuse("not a full path");
    return RemoveEntry(place.full, place.final, Kind::Folder);
}

bool GuardedRemoval::RemoveTree(const CStdString& path, const KeptItems* kept) {
    refusal.clear();
    Place top;
    if (!Locate(path, top)) return Refuse("not a full path");
    const CStdString reason = Guard().EntryReason(top.full, top.final, true);
    if (!reason.empty()) return Refuse(reason);
    // A link named itself goes alone; so does what is no folder.
    if (!IsOwnFolder(GetFileAttributesA(top.final.c_str()))) return RemoveEntry(top.full, top.final, Kind::Folder);
    // Folders are listed on the way down and removed on the way back up,
    // without a call per level: a tree may be as deep as its maker wished.
    // A folder that holds something kept stays, and so do those above it.
    struct Pending {
        Place place;
        size_t parent;
        bool listed;
        bool holds;
    };
    const size_t none = static_cast<size_t>(-1);
    std::vector<Pending> pending{{top, none, false, false}};
    // What this removal collected for the restart goes then, and its folder
    // waits for it.
    std::set<CStdString> collectedHere;
    if (collected)
        for (const RestartList::Pair& pair : *collected) collectedHere.insert(FolderGuard::ComparableForm(pair.first));
    while (!pending.empty()) {
        if (pending.back().listed) {
            const Pending done = pending.back();
            pending.pop_back();
            if (!done.holds)
                RemoveInside(done.place.full, done.place.final, Kind::Folder);
            else if (done.parent != none)
                pending[done.parent].holds = true;
            continue;
        }
        pending.back().listed = true;
        const Place at = pending.back().place;
        const size_t index = pending.size() - 1;
        for (const auto& entry : Entries(at.final)) {
            const Place inside{at.full + "\\" + entry.first, at.final + "\\" + entry.first};
            if (!collectedHere.empty() && collectedHere.count(FolderGuard::ComparableForm(inside.final))) continue;
            const KeptItems::Answer answer = kept ? kept->AtPath(inside.full) : KeptItems::Goes;
            if (answer == KeptItems::Stays || (answer == KeptItems::Holds && !IsOwnFolder(entry.second)))
                pending[index].holds = true;
            else if (IsOwnFolder(entry.second))
                pending.push_back({inside, index, false, false});
            else
                RemoveInside(inside.full, inside.final, IsFolder(entry.second) ? Kind::Folder : Kind::File);
        }
    }
    return true;
}

bool GuardedRemoval::RemoveEmptyFolders(const CStdString& path, bool recurse, const KeptItems* kept) {
    refusal.clear();
    Place top;
    if (!Locate(path, top)) return Refuse("not a full path");
    // A link is no empty folder, whatever it leads to.
    if (IsLink(GetFileAttributesA(top.final.c_str()))) return false;
    const CStdString reason = Guard().EntryReason(top.full, top.final, true);
    if (!reason.empty()) return Refuse(reason);
    struct Pending {
        Place place;
        size_t parent;
        bool listed;
        bool holds;  // something that stays
    };
    const size_t none = static_cast<size_t>(-1);
    std::vector<Pending> pending{{top, none, false, false}};
    // What already waits for the restart to be deleted holds nothing: the
    // folder then waits for it too, and goes after what it holds.
    const std::set<CStdString> goingAtRestart = DeletionsAtRestart();
    for (;;) {
        Pending& at = pending.back();
        if (!at.listed) {
            at.listed = true;
            const Place place = at.place;
            const size_t index = pending.size() - 1;
            if (!recurse) {
                // Only whether anything stays in it: the first entry that
                // does not wait for the restart answers, however many the
                // folder holds (a climb asks this of every folder above).
                pending[index].holds = HoldsSomethingThatStays(place.final, goingAtRestart);
                continue;
            }
            for (const auto& entry : Entries(place.final)) {
                const Place inside{place.full + "\\" + entry.first, place.final + "\\" + entry.first};
                if (!goingAtRestart.empty() && goingAtRestart.count(FolderGuard::ComparableForm(inside.final)))
                    continue;
                if (recurse && IsOwnFolder(entry.second) && !(kept && kept->AtPath(inside.full) == KeptItems::Stays))
                    pending.push_back({inside, index, false, false});
                else
                    pending[index].holds = true;
            }
            continue;
        }
        const Pending done = at;
        pending.pop_back();
        if (done.parent == none) return !done.holds && RemoveEntry(done.place.full, done.place.final, Kind::Folder);
        const bool removed = !done.holds && RemoveInside(done.place.full, done.place.final, Kind::Folder);
        if (!removed) pending[done.parent].holds = true;
    }
}

bool GuardedRemoval::Matches(const CStdString& pattern, std::vector<CStdString>& files, bool* found) {
    refusal.clear();
    if (found) *found = false;
    CStdString searched;
    const CStdString reason = Guard().PatternReason(pattern, searched);
    if (!reason.empty()) return Refuse(reason);
    const CStdString folder = searched.Left(searched.ReverseFind("\\"));
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(searched.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    if (found) *found = true;
    do
        if (!IsDots(data.cFileName) && !IsFolder(data.dwFileAttributes)) files.push_back(folder + "\\" + data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

bool GuardedRemoval::RemoveMatches(const CStdString& pattern, int* matched) {
    std::vector<CStdString> files;
    const bool allowed = Matches(pattern, files);
    if (matched) *matched = static_cast<int>(files.size());
    for (const CStdString& file : files) RemoveFile(file);
    return allowed;
}

bool GuardedRemoval::IsPattern(const CStdString& path) {
    const size_t start = path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
                                 path[2] == '?' && (path[3] == '\\' || path[3] == '/')
                             ? 4
                             : 0;
    return path.find_first_of("*?", start) != CStdString::npos;
}

bool GuardedRemoval::RemoveLinkItem(const CStdString& path, bool linkFolder, const KeptItems* kept) {
    refusal.clear();
    // An item names one link or one folder of links, never what a pattern
    // would match.
    if (IsPattern(path)) return Refuse("a pattern, not one link");
    if (linkFolder) return RemoveTree(path, kept);
    Place place;
    if (!Locate(path, place)) return Refuse("not a full path");
    if (IsOwnFolder(GetFileAttributesA(place.final.c_str())))
        return Refuse("a folder, not a link");
    return RemoveEntry(place.full, place.final, Kind::File);
}
