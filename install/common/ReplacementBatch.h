// Files written whole together. Each goes into a temporary beside its name
// (FileReplacement: "<name>.~<n>.tmp"); when the batch commits, their data is
// brought to the disk at once, then each temporary is renamed over its
// target, then the names are brought to the disk: a batch stopped anywhere
// leaves each name with its old file or none, and once it has committed,
// every file it made is whole on the disk, at the cost of a few flushes
// rather than two for each file.
//
// A file comes in one of three ways: a copy (AddCopy), made when the batch
// commits (its folder too, where the caller leaves that to it), so that what
// has to be on the disk before anything is made (FlushFirst: the record's
// journal that announces the copies and their folders) costs one flush for
// all of them; a file written now (AddWrite) into a temporary
// that the caller fills; or a file whose bytes the caller has at hand
// (AddFilled), written by the batch's own threads while the caller goes on.
// Each tells its callback, once the batch has committed (or gone without
// committing), what became of it.
// The names of the temporaries (FileReplacement.h) are announced ahead of
// what the batch brings to the disk first, so that the same flush brings
// them there: a copy's at the commit (all of them in one write), a file
// written or filled as it is added, on the caller's thread; the batch's
// threads announce nothing (a name another took meanwhile is tried again
// on the caller's thread at the commit). An announcement that fails makes
// nothing of the files it was for.
//
// While a batch lives it is the current one of its thread (Current), the
// innermost when batches nest: code that announces what a batch will make
// leaves the flush of its announcement to it (FlushFirst), and code that
// makes a change at once while copies wait in it brings those announcements
// to the disk first (FlushFirstNow).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "CStdString.h"
#include "FileReplacement.h"
#include "win32.h"

class ReplacementBatch {
public:
    enum Outcome {
        NotMade,    // nothing changed under the target's name
        Made,       // in place and on the disk (its name, while a VolumeFlush holds its volume, with that flush)
        MadeUnsure  // in place, but its name may not be on the disk yet (the commit fails)
    };
    // The outcome, and the error of the step that failed (0 when made).
    using Done = std::function<void(Outcome, DWORD)>;

    ReplacementBatch();
    // Whatever was not committed goes (temporaries deleted, callbacks told
    // NotMade).
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    // The innermost batch alive on this thread; null when none.
    static ReplacementBatch* Current();

    // A copy of from (its data, times and attributes, as CopyFileA makes it)
    // to the full path to, made when the batch commits. The caller has
    // judged the target replaceable (FileOp::CanReplace). When no temporary
    // can be made for want of its folder, remake (when given) is run at the
    // commit, once what has to be on the disk first is there, then the copy
    // made: a caller that announces the folders it makes leaves their making
    // to the batch, so that its announcement shares the batch's one flush.
    void AddCopy(const CStdString& from, const CStdString& to, Done done, std::function<bool()> remake = nullptr);
    // A temporary beside the full path to, open for writing: the caller
    // writes it through the handle, which stays the batch's and is good until
    // the next call on the batch (the batch lets go of a written file then:
    // it holds open only the one being written). What has to be on the disk
    // first is brought there before the temporary is made.
    // INVALID_HANDLE_VALUE (the error left, done not kept) when no temporary
    // can be made.
    HANDLE AddWrite(const CStdString& to, Done done);
    // The last file added by AddWrite could not be written whole: it goes,
    // its callback told NotMade with the error.
    void DropLastWrite(DWORD error);
    // Writes through the handle of the temporary beside the full path to the
    // whole file; false (the error left) when it cannot.
    using Fill = std::function<bool(HANDLE)>;
    // A file filled by fill on one of the batch's threads while the caller
    // goes on, so that writing many small files overlaps with making their
    // bytes. fill runs once, before the batch commits, on any thread: it
    // owns what it writes and touches nothing else of the caller's. When no
    // temporary can be made for want of its folder, remake (when given) is
    // run on the caller's thread at the commit, then the file is written
    // there. to is a full path, never one relative to the current folder
    // (which the caller's thread may change meanwhile). What became of the
    // file is told as for AddWrite; one that could not be written whole is
    // NotMade.
    void AddFilled(const CStdString& to, Fill fill, Done done, std::function<bool()> remake = nullptr);
    // A file that has to be on the disk before anything of the batch is
    // made (a journal that announces it).
    void FlushFirst(const CStdString& path);
    // Brings those files to the disk now; false (the error left) when one
    // cannot be: then nothing announced by it may be made.
    bool FlushFirstNow();
    // Whether a file of the batch, not yet made, goes to that full path or
    // is copied from it (any case).
    bool Touches(const CStdString& path) const;
    // Whether a file of the batch not yet made goes anywhere inside the
    // folder (its full path): a walk of the folder would miss it, or the
    // folders it makes.
    bool TouchesInside(const CStdString& folder) const;
    // How many files wait in the batch.
    size_t Size() const { return entries.size(); }

    // Makes the waiting copies, brings every file's data to the disk, renames
    // each over its target and brings the names to the disk; tells every
    // callback. True when every file was made and is on the disk. The batch
    // is empty afterwards and takes more files.
    bool Commit();

    // From this many files on, the data is brought to the disk by flushing
    // each file's volume once (FlushFileBuffers of "\\.\C:") rather than each
    // file; where that is not allowed, file by file (several at once). The
    // volume is held open from then on, so that the files written meanwhile
    // are left to its flush. A volume's flush waits for whatever else the
    // machine has unwritten: below this, the files' own flushes cost less.
    static const size_t kVolumeFlushFrom = 256;

private:
    class Fillers;
    struct Filling;
    struct Entry {
        std::unique_ptr<FileReplacement> file;
        CStdString source;  // a copy's; empty for a file written now
        std::function<bool()> remake;  // a copy's: makes its missing folder
        std::shared_ptr<Filling> filling;  // a file that the batch's threads fill
        Done done;
        Outcome outcome = NotMade;
        DWORD error = 0;
        bool failed = false;
    };
    // Picks the names of the entries' temporaries and announces them (with
    // whatever else waits on this thread) ahead of FlushFirstNow, which
    // brings them to the disk with what announces the files; false when
    // the announcement failed: nothing of them may be made.
    bool AnnounceTemporaries(const std::vector<Entry*>& named);
    bool Begin(Entry& entry, bool writable);
    // Every file added by AddFilled is written, or has failed.
    void WaitForFillers();
    // Opens the volume of the target to be flushed, once per batch (kept
    // INVALID_HANDLE_VALUE where that is refused).
    void HoldVolumeOf(const CStdString& target);
    void Fail(Entry& entry, DWORD error);
    void Finish();

    std::vector<Entry> entries;
    std::vector<CStdString> flushFirst;
    std::set<CStdString> touched;  // lower-case targets and sources of entries
    std::set<CStdString> targets;  // lower-case targets alone
    std::map<CStdString, HANDLE> heldVolumes;  // by device name ("\\.\C:")
    static const size_t kNoEntry = static_cast<size_t>(-1);
    size_t writing = kNoEntry;  // the entry of the file that the caller writes (AddWrite)
    std::unique_ptr<Fillers> fillers;
    ReplacementBatch* outer;
};
