// The list of renames and deletions that Windows carries out at its next
// start: the value "PendingFileRenameOperations" of
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, REG_MULTI_SZ. Every
// program adds to it (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT); Windows
// reads it as pairs of strings, a source ("\??\C:\dir\new.dll") and a
// target ("!\??\C:\dir\old.dll" to replace it, empty to delete the source),
// each ended by a NUL, the list ended by an empty source. A value of any
// other type is ignored and removed by the restart, with every pair in it.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "CStdString.h"
#include "win32.h"

class RestartList {
public:
    typedef std::pair<CStdString, CStdString> Pair;

    // The pairs of the list's bytes. False when they are not whole pairs:
    // a source without its target, or a last string without its NUL. An
    // empty source ends the list; only NULs may follow it.
    static bool Parse(const BYTE* data, size_t size, std::vector<Pair>& pairs);
    // The pairs of the list in valueName of an open key, as far as its form
    // holds (a last string without its NUL counts as ended); none when the
    // value is missing or no multi-string.
    static std::vector<Pair> Read(HKEY key, const char* valueName);
    // The pairs of this computer's list (Read); none when it cannot be read.
    static std::vector<Pair> ThisComputers();
    // The bytes of the pairs, with the list's end.
    static std::vector<BYTE> Bytes(const std::vector<Pair>& pairs);
    // What this computer's list deletes (a pair without a target), each
    // path in its comparable form (FolderGuard::ComparableForm).
    static std::set<CStdString> Deletions();
    // What this computer's list brings under a name at the restart: the
    // target of each rename (a copy parked for the restart: FileOp::
    // CopyOnReboot) that no deletion of that path follows, in comparable
    // forms. A file taken now under such a name comes back then.
    static std::set<CStdString> Arrivals();
    // Where the pairs, carried out in order as the restart does, leave no
    // file: each path that a pair deletes and no later rename brings a file
    // to again, and the source of each rename whose target a later pair
    // deletes (a copy parked for the restart whose file a removal took),
    // in comparable forms. A path without its "\??\" reads the same.
    static std::set<CStdString> Vacated(const std::vector<Pair>& pairs);
    // Whether this process entered a deletion of the path (its comparable
    // form) in the list (FileOp::replaceOnReboot, Add): what a step of this
    // run left to the restart, which a later step of it leaves there.
    static bool DeletionEnteredHere(const CStdString& path);
    static void NoteDeletionEntered(const CStdString& path);
    // Appends the pairs to this computer's list in one write, after the
    // pairs there already, as MoveFileEx enters one pair: either all of
    // them wait for the restart or none does (a write that fails, the error
    // in GetLastError). Paths are Windows paths; each gets its "\??\".
    // A pair is a source and a target, empty to delete the source.
    static bool Add(const std::vector<Pair>& pairs);
    // Whether valueName of root\subKey is the list (judged where the key
    // leads, as Windows' resource protection names it), on this computer.
    static bool Names(const char* root, const char* subKey, const char* valueName);

    // The path that an entry of a pair names: without the "!" of a target
    // to replace and without the NT prefix "\??\".
    static CStdString PathOf(const CStdString& entry);
    // Takes off this computer's list the deletions of what an install has
    // just put back (copied, or found in place and kept): of each of paths
    // and of every folder above one, compared by where they lead
    // (ItemPlace), so that the restart does not take the new install with
    // what an earlier removal left to it. Renames, and deletions of
    // anything else, stay as they are, in their order. True when nothing
    // had to go or the list was written without them; false (logged) when
    // it could not be written.
    static bool KeepPutBack(const std::vector<CStdString>& paths);
};
