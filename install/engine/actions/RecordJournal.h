// The journal of the install record: "TavFiles.ulj" beside the record
// "TavFiles.ulf" in the System folder. The record on disk is written whole
// once an install has ended; the journal lets it know each change in
// between at the cost of one line, and an item that the install makes ahead
// of the change that makes it, so that an install stopped anywhere inside a
// part leaves nothing made that no line lists.
//
// Who writes it: UninstallLog, for an object whose journal is on
// (UninstallLog::SetJournal; the install turns it on), one line per change of
// the record, appended before the change's call returns; the items of an
// action (UninstallLog::Announce) in one write for the action, brought to
// the disk (FlushFileBuffers) before the action makes any of them (for
// copies that wait in a ReplacementBatch, by the batch's first flush), and
// what became of them (UninstallLog::Settle) in one write after. Who reads it:
// UninstallLog::Open, which folds it into the record file (written whole)
// and deletes it before reading the record, or, when that save fails, reads
// the record and the journal both. Before it deletes the journal, the fold
// deletes each temporary that a T line names and that is still there (one
// that another program holds open, reading it or sharing all as a writer at
// work does, waits for the restart, entered before the journal goes; one
// that can do neither keeps the journal): a write of a run stopped before
// its rename left it. A T line alone is no reason to take a file: only a
// temporary beside a file that the record or the journal names (an item,
// the file of an INI or text line, in any line, also one taken out again;
// the record and the journal themselves; the uninstaller's input script
// "uninstall.isf" in the temporary folder), on a path as a writer names it
// ("X:\..." on a fixed disk of this computer, no "." or "..", no link on the
// way nor the name a link: GuardedRemoval::RemoveTemporary), and made by the
// run that wrote the journal, goes; the rest stays, logged. The run made its
// temporaries after their T lines and before it stopped: a file made (its
// creation time) no later than the journal's last write is the run's, and
// one made after it only when the journal's last T lines (LastTemporaries)
// name it; any other was made after the run (the user's) and stays, the fold
// done. One whose creation time cannot be read stays and keeps the journal.
// So that the last T lines name every temporary that a run may make after
// the journal's last write, a write that holds a change of the record
// carries after its lines the names that writers of the process picked and
// have not made yet (FileReplacement::PickedNames), again where an earlier
// write announced them. Nothing else beside a file is ever taken by its name's
// form. A save of the record by an object that holds the journal's changes
// (it wrote them or read them, or announced temporaries in it) deletes it.
// Every writer of the record or its journal holds the installer's mutex
// (Mutex.h): the installer, the uninstaller also with "/M".
// The temporaries are announced by the process's writers of whole files
// (FileReplacement.h) through the record that Open opened last
// (UninstallLog::AnnounceTemporaries, of the record that the process opened
// last, else the process's record): their names ride the next write
// of the journal that comes before the temporary is made (an action's
// announcement, a batch's lines before its first flush, a removal's
// write-through), else they are appended alone just before; either way
// they are on the disk (flushed) before the temporary is made.
//
// The form: bytes in the ANSI code page, one change per line, each line
// ended by CR LF. A line's fields are separated by a TAB; in a field a
// backslash begins an escape: "\\" a backslash, "\t" a TAB, "\r" a CR, "\n"
// a LF (no other). The first field is the kind of change:
//   S <section> <key> <value>   the key of the section (made when missing)
//                               takes the value, a key already there keeping
//                               its case; written ahead of an item that was
//                               not there (a removal of what was never made
//                               costs nothing), after one made over what
//                               was there (it confirms the P line before);
//   P <section> <key> <value>   an item is about to be made over what was
//                               there before (a file copied over an older
//                               one, a value written again): nothing is
//                               entered until a later S line of the same
//                               section and key confirms it, so that a run
//                               stopped before that line leaves no entry
//                               that would let a removal take what was
//                               there and may not have been touched (the
//                               next install, making it again, lists it);
//   R <section> <key>           the key leaves the section (a section left
//                               without keys stays, empty); also withdraws
//                               an S line written ahead of an item that was
//                               then not made;
//   X <section>                 every section of that name goes;
//   T <path>                    a temporary is about to be made under that
//                               full path ("<name>.~<n>.tmp" of a
//                               FileReplacement, or "<name>.~new" of a
//                               program of the system that the product asked
//                               to write a file), a name that was free: no
//                               entry; what is still there at the fold is
//                               left from a write that was stopped (a
//                               completed write renamed it or deleted it).
// Sections and keys are found without regard to case, as in the record.
// Journals of earlier releases hold S, R and X lines only, read as before;
// their readers refuse P and T lines with a log line and go on.
// The last line of a journal may be cut (a run stopped while it appended):
// text after the last CR LF is no change, and the next writer cuts it off
// before it appends. A line of another kind, with another number of fields,
// with a bad escape, or naming what the record's file would not read back
// as itself (an empty section name or one with blanks at either end or a
// line break; for S and P an entry as EntryReadsBack judges it, or a key
// beginning with "["; for R an empty key), or a T line whose path is no full
// path of a temporary's form (FileReplacement::IsTemporaryName), is refused
// with a log line; the lines after it still count.
// The changes are applied in order. Each sets or removes outright, so that
// folding a journal again into a record that holds it already changes
// nothing: a fold stopped after the record was saved and before the journal
// went is done again by the next.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

class IniFile;

class RecordJournal {
public:
    enum Kind { SetValue, RemoveValue, RemoveSection, PendingValue, TemporaryFile };
    struct Change {
        Kind kind;
        CStdString section;  // not for TemporaryFile
        CStdString key;      // not for RemoveSection; TemporaryFile: the temporary's full path
        CStdString value;    // SetValue and PendingValue only
    };

    // "TavFiles.ulj" beside the record file.
    static PathObject PathBeside(const PathObject& record);

    // The changes of the journal's text, in order; refused lines are logged
    // and left out. The number of whole lines (refused ones included).
    static size_t Parse(const std::string& bytes, std::vector<Change>& changes);
    // The journal's text at path, and when asked its last write's time;
    // false when there is no such file or it cannot be read (logged unless
    // missing).
    static bool ReadBytes(const PathObject& path, std::string& bytes, FILETIME* lastWrite = nullptr);
    // Applies the changes to the record's text in memory, in order.
    static void Apply(const std::vector<Change>& changes, IniFile& record);
    // The line written for a change, CR LF included.
    static std::string Line(const Change& change);
    // The P lines that no later line settles, in order: items announced
    // over what was there whose change may or may not have been made.
    static std::vector<Change> Unconfirmed(const std::vector<Change>& changes);
    // The paths (lower case) of the T lines after the last change of the
    // record: the temporaries that a run may have made after the journal's
    // last write.
    static std::set<CStdString> LastTemporaries(const std::vector<Change>& changes);

    explicit RecordJournal(const PathObject& path);
    // Appends the change's line in one write, cutting off a cut last line
    // first when this object has not written the file's end itself. False
    // (logged) when it was not written whole.
    bool Append(const Change& change);
    // Appends the changes' lines in one write; with flush they are on the
    // disk before it returns (FlushFileBuffers). True for none.
    bool Append(const std::vector<Change>& changes, bool flush);
    // Brings the journal's lines to the disk; true when there is no journal.
    // False (logged) when it cannot be flushed.
    bool Flush();
    // Deletes the journal; true when it is gone (or was never there).
    bool Remove();
    const PathObject& GetPath() const { return path; }

private:
    // Cuts the file after its last CR LF.
    bool cutTail(void* file);

    PathObject path;
    // The file ends with a whole line that this object wrote, or is gone.
    bool endKnown;
};
