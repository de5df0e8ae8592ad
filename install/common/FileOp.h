// File operations of the install and removal steps: copying with a version or
// time test, removing files and folders, creating folder paths, temporary
// names, and moving or deleting at the next restart what is in use now.
#pragma once

#include <vector>

#include "CStdString.h"
#include "CStdStringList.h"
#include "PathObject.h"

// Set whenever something waits for the next restart of Windows; the
// application restarts at exit when it is set.
extern bool RebootRequired;

// Delayed renames that the system could not take ("short destination=short
// source", "NUL" for a deletion), kept for the Windows 9x family, which has
// no delayed move.
extern CStdStringList PendingRenameList;

class FileOp {
public:
    // Bits of the copy flags.
    enum {
        CopyIfVersionDiffers = 0x01,
        CopyIfTimeDiffers = 0x02,
        SharingViolationIsInUse = 0x04,  // a lock violation always is
        RetestInUse = 0x08               // test versions and times again before replacing an in-use file
    };

    // True when dst now holds src, when no copy was needed, or when the
    // replacement waits for the restart.
    static bool Copy(const PathObject& src, const PathObject& dst, int flags);
    // CopyFileA(from, to, FALSE) that writes the copy whole: into a
    // temporary beside the target, flushed, then renamed over it, so that a
    // copy stopped anywhere, even by a power loss, leaves the old file or
    // none under the target's name. Fails as CopyFileA would (the error
    // left), before anything is written: a target that is read-only, hidden
    // or a folder is refused, one in use gives the error of its open (a
    // sharing violation).
    static bool CopyWhole(const CStdString& from, const CStdString& to);
    // Whether a copy may make or replace the target: false, with the error
    // that a copy onto it would meet, as CopyWhole refuses it.
    static bool CanReplace(const CStdString& to);
    // Parks src beside dst and schedules the replacement; false when the
    // parking copy failed or the list of renames at restart could not take
    // it (the parked copy gone again: nothing would ever take it).
    static bool CopyOnReboot(const PathObject& src, const PathObject& dst, int flags);
    static bool ShouldCopy(const PathObject& src, const PathObject& dst, int flags);
    // 1 when src has the higher version, -1 when dst has, else 0.
    static int CompareVersions(const PathObject& src, const PathObject& dst);
    // "1.2.3.4"; empty when the file has no version text.
    static CStdString GetFileVersion(const PathObject& file);
    // CompareFileTime of the last-write times; 0 when either cannot be read.
    static int IsNewerTime(const PathObject& src, const PathObject& dst);

    static bool FileExists(const PathObject& path);
    // Brings a file's data to the disk through a handle of its own; true for
    // a file that is not there (nothing to bring), false (the error left)
    // when it cannot.
    static bool FlushToDisk(const CStdString& path);
    // With create, the folders are made first.
    static bool DirectoryExists(const PathObject& path, bool create);
    // Creates every missing folder of the directory part. Changes the
    // process's current directory while it runs.
    static bool MakePath(const PathObject& path);
    // The folders of the directory part that are not there, each level that
    // making it would make, the deepest first, up to the first that is there
    // (a drive's or a share's root is never one of them).
    static std::vector<CStdString> MissingFolders(const PathObject& path);

    // A file with a name, else the directory. Every removal here goes
    // through GuardedRemoval: what would take a root, a folder of Windows or
    // what is Windows' own is refused (false, logged).
    static bool Remove(const PathObject& path);
    // False for a missing file; a file in use is deleted at the restart.
    static bool deleteFile(const PathObject& path);
    // A null to deletes from at the restart. False only for an empty from.
    static bool replaceOnReboot(const char* from, const char* to);
};

// Removes the directory, or schedules it for the restart when it cannot be
// removed now. True unless the guard refused it.
bool deleteDir(const PathObject& path);
// True when the directory was found empty (after removing its empty
// sub-directories, with recurse) and removed. A link to a folder is never
// gone through: it makes the folder that holds it not empty, and one passed
// itself is left (false).
bool RemoveEmptyDir(const PathObject& directory, bool recurse);
// Removes everything in the directory and the directory itself; what is in
// use waits for the restart. A link to a folder, met inside or passed
// itself, is removed alone: what it leads to stays. True unless the guard
// refused the folder.
bool WipeOutDirectory(const PathObject& directory);
// Adds the directory to the restart batch file, which Windows runs once at
// the next start-up.
void addToRebootBatFile(const char* directory);
// A new empty file with a unique "tmp" name in the folder's directory; an
// empty object when none could be made.
PathObject get_temp_name(const PathObject& folder);
PathObject get_temp_name_in_temp_dir();
