// The journal of the install record: "TavFiles.ulj" beside the record
// "TavFiles.ulf" in the System folder. The record on disk is written whole,
// once per part of an install; the journal lets it know each change made in
// between as it is made, at the cost of one line, so that an install stopped
// inside a part leaves every item it made listed for the next run.
//
// Who writes it: UninstallLog, for an object whose journal is on
// (UninstallLog::SetJournal; the install turns it on), one line per change of
// the record, appended before the change's call returns. Who reads it:
// UninstallLog::Open, which folds it into the record file (written whole)
// and deletes it before reading the record, or, when that save fails, reads
// the record and the journal both. A save of the record by an object that
// holds the journal's changes (it wrote them or read them) deletes it.
//
// The form: bytes in the ANSI code page, one change per line, each line
// ended by CR LF. A line's fields are separated by a TAB; in a field a
// backslash begins an escape: "\\" a backslash, "\t" a TAB, "\r" a CR, "\n"
// a LF (no other). The first field is the kind of change:
//   S <section> <key> <value>   the key of the section (made when missing)
//                               takes the value, a key already there keeping
//                               its case;
//   R <section> <key>           the key leaves the section (a section left
//                               without keys stays, empty);
//   X <section>                 every section of that name goes.
// Sections and keys are found without regard to case, as in the record.
// The last line of a journal may be cut (a run stopped while it appended):
// text after the last CR LF is no change, and the next writer cuts it off
// before it appends. A line of another kind, with another number of fields,
// with a bad escape, or naming what the record's file would not read back
// as itself (an empty section name or one with blanks at either end or a
// line break; for S an entry as EntryReadsBack judges it, or a key beginning
// with "["; for R an empty key) is refused with a log line; the lines after
// it still count.
// The changes are applied in order. Each sets or removes outright, so that
// folding a journal again into a record that holds it already changes
// nothing: a fold stopped after the record was saved and before the journal
// went is done again by the next.
#pragma once

#include <string>
#include <vector>

#include "CStdString.h"
#include "PathObject.h"

class IniFile;

class RecordJournal {
public:
    enum Kind { SetValue, RemoveValue, RemoveSection };
    struct Change {
        Kind kind;
        CStdString section;
        CStdString key;    // not for RemoveSection
        CStdString value;  // SetValue only
    };

    // "TavFiles.ulj" beside the record file.
    static PathObject PathBeside(const PathObject& record);

    // The changes of the journal's text, in order; refused lines are logged
    // and left out. The number of whole lines (refused ones included).
    static size_t Parse(const std::string& bytes, std::vector<Change>& changes);
    // The journal's text at path; false when there is no such file or it
    // cannot be read (logged unless missing).
    static bool ReadBytes(const PathObject& path, std::string& bytes);
    // Applies the changes to the record's text in memory, in order.
    static void Apply(const std::vector<Change>& changes, IniFile& record);
    // The line written for a change, CR LF included.
    static std::string Line(const Change& change);

    explicit RecordJournal(const PathObject& path);
    // Appends the change's line in one write, cutting off a cut last line
    // first when this object has not written the file's end itself. False
    // (logged) when it was not written whole.
    bool Append(const Change& change);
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
