// A file rewritten whole goes through a temporary file beside it, which
// replaces it only once complete: a failed or stopped write never leaves the
// file cut short. Each writer has a temporary of its own, so that two
// programs may write the same file at once, named after the target:
// "<name>.~<n>.tmp" in the target's folder, n the first number that no file
// there and no other writer of the process has (Pick). The writer holds its
// temporary open (sharing everything) until it has replaced the target or
// gone.
// A temporary is taken away only where a run of the product made it: its
// name is written down before it is made (announced in the install record's
// journal: RecordJournal.h, a T line), and it is made with CREATE_NEW, so
// that the name never was another's file; a name taken meanwhile gives a
// new name, announced again. A picked name waits on its thread
// (TakeUnannounced) for the next write of the journal, which carries it; one
// still waiting when the temporary is to be made is announced then
// (AnnounceNow, through the announcer that the install record sets); an
// announcement that fails makes no temporary (but MayGoUnannounced). The
// next run folds the journal and deletes the announced names still there
// that the stopped run made, as their creation times tell (one that a
// program holds open waits for the restart); a file that merely
// looks like a temporary (the user's "x.~1.tmp", another program's "x.~new")
// is never taken by its name. A name is on the disk before the temporary is
// made: it rides a flush of the journal that comes before, else the journal
// is flushed for it (AnnounceNow), so that a power loss never leaves a
// temporary that no line names. In a
// program without the record (no announcer), or with no product on the
// machine (no record, no journal), a temporary is made unannounced, and what
// a stopped write of it leaves stays.
// The temporary is on the disk before it takes the target's name (flushed,
// then renamed with the rename written through), so that a power loss leaves
// the old file or the whole new one, never a name over data that the disk
// never got. Commit does both for one file; a ReplacementBatch does them for
// many at once (Flush, then PutInPlace).
#pragma once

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

    // Picks the temporary's name without making it (once: the same name
    // again until it is made or given up) and leaves it waiting to be
    // announced on this thread; empty when no number is free.
    const CStdString& Pick();
    // Makes an empty temporary of this writer's own under the picked name
    // (picked now when none is), announcing it first when it still waits;
    // false (the error left) when none can be made or the announcement
    // fails. With writable, the hold may be written through (Data). Without
    // mayAnnounce (a thread that may not write the journal), a name taken
    // meanwhile fails with ERROR_FILE_EXISTS, for the caller's thread to try
    // again.
    bool Begin(bool writable = false, bool mayAnnounce = true);
    // From then on a temporary whose announcement fails is made all the
    // same (stopped, its write would leave it for good): for the record's
    // own save, which is what a journal that fails falls back on.
    void MayGoUnannounced() { mayGoUnannounced = true; }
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

    // Writes the names (full paths) down where a later run finds them
    // before they are made; false when it could not. Set once per process
    // by the install record; null: none.
    using Announcer = bool (*)(const std::vector<CStdString>& names);
    static void SetAnnouncer(Announcer announcer);
    // The names waiting on this thread to be announced, taken off: a writer
    // of the journal carries them in the write it makes anyway.
    static std::vector<CStdString> TakeUnannounced();
    // Names taken so whose write failed: they wait again.
    static void StillUnannounced(const std::vector<CStdString>& names);
    // Announces the names waiting on this thread now and brings every name
    // announced so far to the disk, before a temporary is made; true when
    // there is nothing to announce or bring there, no announcer is set, or
    // it was done (false: nothing announced may be made). With flushFollows
    // the caller brings the announcement to the disk itself before it makes
    // anything (a batch's FlushFirstNow), so the names are only written.
    static bool AnnounceNow(bool flushFollows = false);
    // Whether the AnnounceNow that calls the announcer leaves the flush to
    // its caller (for the announcer).
    static bool FlushFollows();
    // The names that writers of this process picked and have not made (nor
    // given up) yet, on any thread: each may still be made after the
    // journal's next write, which carries them again (RecordJournal.h).
    static std::vector<CStdString> PickedNames();
    // Set by the announcer when names went into a write that no flush
    // followed yet, cleared when one did (ReplacementBatch::FlushFirstNow
    // too): then AnnounceNow calls the announcer without names, to bring
    // them to the disk before a temporary is made.
    static void SetAnnouncedUnflushed(bool unflushed);
    static bool AnnouncedUnflushed();
    // "<target>.~new", under which a program of the system (an expansion,
    // SetupAPI, a link's save) writes a file that the product asks for
    // before it takes the target's name: left waiting to be announced, as a
    // picked name is, unless a file of that name is there already (then it
    // is not the product's: never announced, never taken).
    static void NoteStaged(const CStdString& target);
    // Whether the name has the form of a temporary: "<name>.~<n>.tmp" or
    // "<name>.~new" (any case). Only such a name is ever announced.
    static bool IsTemporaryName(const CStdString& path);
    // The file that a temporary of that name is for: the path without its
    // ".~<n>.tmp" or ".~new"; empty for a name of no temporary's form.
    static CStdString TargetOf(const CStdString& path);
    // Whether a writer at work holds the file (a temporary): each holds its
    // own sharing everything. One that only another program holds open
    // (reading it, without sharing its deletion) is not held by a writer.
    static bool HeldByWriter(const CStdString& path);
    // The folder part of a path with its separator ("C:\dir\", "C:\"); ""
    // for a bare name.
    static CStdString FolderOf(const CStdString& path);

private:
    bool Hold(bool writable);
    // Deletes the temporary made, keeping the picked name.
    void Drop();
    // Gives the picked name up.
    void Unpick();

    CStdString target;
    CStdString temporary;
    CStdString picked;  // named, not yet made
    bool mayGoUnannounced = false;
    HANDLE held = INVALID_HANDLE_VALUE;
    bool writableHold = false;
    // The attributes a copied read-only file gets back once it is in place:
    // a read-only temporary could not be opened to be flushed.
    DWORD restoredAttributes = 0;
};
