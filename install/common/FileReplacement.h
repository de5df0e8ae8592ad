// A file rewritten whole goes through a temporary file beside it, which
// replaces it only once complete: a failed or stopped write never leaves the
// file cut short. Each writer has a temporary of its own, so that two
// programs may write the same file at once, named after the target:
// "<name>.~<n>.tmp" in the target's folder, n from 1 on. The writer holds
// its temporary open (sharing everything) until it has replaced the target
// or gone; a temporary that nobody holds was left by a writer that was
// stopped, and the next write of the same file removes it.
// The temporary is on the disk before it takes the target's name (flushed,
// then renamed with the rename written through), so that a power loss leaves
// the old file or the whole new one, never a name over data that the disk
// never got. Commit does both for one file; a ReplacementBatch does them for
// many at once (Flush, then PutInPlace).
#pragma once

#include <map>
#include <vector>

#include "CStdString.h"
#include "win32.h"

class FileReplacement {
public:
    explicit FileReplacement(const CStdString& target);
    // A temporary not yet committed goes.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Removes what stopped writes of the target left, then makes an empty
    // temporary of this writer's own; false (the error left) when none can
    // be made. With writable, the hold may be written through (Data).
    bool Begin(bool writable = false);
    // The same for a writer that has read the target's folder already: the
    // temporaries found there for this target (their names) are removed
    // unless held, without a search of the folder.
    bool Begin(const std::vector<CStdString>& found, bool writable);
    // The temporary's full path; empty before Begin.
    const CStdString& Temporary() const { return temporary; }
    const CStdString& Target() const { return target; }
    // The open temporary, after Begin(writable): written by the caller.
    HANDLE Data() const { return held; }
    // Fills the temporary with a copy of source (CopyFileA: its data, times
    // and attributes); false (the error left) when the copy fails.
    bool CopyFrom(const CStdString& source);
    // Flushes the written temporary to the disk and replaces the target with
    // it; false (the error left, the temporary gone, the target untouched)
    // when it cannot.
    bool Commit();
    // Brings the temporary's data to the disk; false (the error left, the
    // temporary kept for Abandon) when it cannot.
    bool Flush();
    // Gives the temporary the target's name, with the rename written through
    // or not (then the name reaches the disk with a later rename written
    // through in its folder, or a flush of its volume). False (the error
    // left) when it cannot: the temporary is gone, and the target untouched
    // unless renamed says that the rename was made and only its writing
    // through failed.
    bool PutInPlace(bool writeThrough, bool* renamed = nullptr);
    // Deletes the temporary, keeping the error of the failure that led here.
    void Abandon();
    // Lets go of the temporary before it is put in place, for a writer that
    // would otherwise hold more files open than it may (Flush opens it
    // again).
    void Release();

    // The pattern that this target's temporaries match, in its folder.
    static CStdString TemporaryPattern(const CStdString& target);
    // What writes of the target that were stopped before their rename left
    // beside it, by name: this class's "<name>.~<n>.tmp" (n from 1 up to the
    // first number not there, as writers take them) and the "<name>.~new"
    // under which the system's own programs (an expansion, the spooler,
    // SetupAPI) write a file before it takes its name. Their names in the
    // target's folder; one that a writer at work still holds is not among
    // them, one that only another program holds open (reading it, without
    // sharing its deletion) is.
    static std::vector<CStdString> LeftBeside(const CStdString& target);
    // The folder part of a path with its separator ("C:\dir\", "C:\"); ""
    // for a bare name.
    static CStdString FolderOf(const CStdString& path);
    // Every temporary of the folder ("C:\dir\"), by the target's name in
    // lower case: a writer of many files of one folder reads it once.
    static std::map<CStdString, std::vector<CStdString>> TemporariesIn(const CStdString& folder);

private:
    bool Hold(bool writable);

    CStdString target;
    CStdString temporary;
    HANDLE held = INVALID_HANDLE_VALUE;
    bool writableHold = false;
    // The attributes a copied read-only file gets back once it is in place:
    // a read-only temporary could not be opened to be flushed.
    DWORD restoredAttributes = 0;
};
