// A text or INI file that products' lines made: what the install record says
// of it, and how a removal takes one product's lines out of it.
//
// The IniFile action writes its key into the file through this class too
// (SetValue): every line it does not change stays byte for byte with its
// line break, as the removal writes the file back.
//
// Who writes it: the TextFile action's APPEND and the IniFile action's
// APPEND and UPDATE (through LinesAction), into the install record
// (UninstallLog) under the component whose set runs, each item ahead of the
// change that makes it (RecordJournal.h). Who reads it: the record-driven
// removal (Killer), and those actions at a later install (LinesAction).
//
// A file is a lines file of a component when the component's text or INI
// line made it where no file was, or when the component wrote a line into
// it while a component of any product listed it as a lines file already
// (another product's line made it, or the same product's at an earlier
// install). A file that was there otherwise (Windows', the user's, one that
// a component copied) is never listed as a file for a line written into
// it: the file is not a removal's to take. The lines written into it are
// listed all the same, in any file: a text line that an APPEND adds, a
// value that an INI APPEND adds, a key that an UPDATE adds and a value that
// it replaces (with the value replaced), a header that a line makes.
//
// In the component's "_Files" section (named as UninstallLog names it),
// beside its files (value 1) and folders (value 2):
//   <file>=3    a text file that the component's TextFile APPEND made or
//               wrote into as a lines file;
//   <file>=4    the same for an INI file and its IniFile APPEND or UPDATE;
//   <folder>=5  a folder that such an action made for the file, each level
//               that it made; and, for a file that a component lists as a
//               lines file already, each folder above the file that a
//               component lists so. The File action's copies enter each
//               level that they make for their files the same way (ahead
//               of it, in the write that announces the files: FileAction.h),
//               and the removal takes those folders alike.
// In the component's "_Lines" section (named as its "_Files" section is,
// "_Lines" in place of "_Files"), the lines that its IniFile actions wrote
// into any file (records of earlier releases: only into a file that the
// component lists with 4):
//   <file>|<section>|<key>=1             the key that an UPDATE set where it
//                                        was not, and in a file that the
//                                        component lists with 4 any key
//                                        that an UPDATE set (as earlier
//                                        releases list it: their removals
//                                        keep a key that another lists);
//   <file>|<section>|<key>||<own>=6      beside it, the value <own> that the
//                                        UPDATE set it to, as the action
//                                        wrote it after the line's "=";
//   <file>|<section>|<key>|<before>|<own>=5
//                                        a key that an UPDATE set to <own>
//                                        where it held <before>: the part
//                                        of its line after the "=" and the
//                                        blanks after it (all of it when
//                                        only blanks follow), quotes and
//                                        blanks at its end kept, so that
//                                        it comes back byte for byte. An
//                                        install run again (a repair, a run
//                                        after a stop) over the component's
//                                        own entry of the key, or another
//                                        UPDATE of the component on the
//                                        key, keeps the entry's <before>
//                                        (or its =1): the entry of its new
//                                        value is entered ahead of the
//                                        write, the earlier one leaves once
//                                        it is written. One component lists
//                                        one value of a key. A key line
//                                        without "=" is listed with <before>
//                                        the blanks after its key (and the
//                                        mark n below); a line that does not
//                                        read back as itself (a NUL in it, a
//                                        character that the code page lacks)
//                                        is not listed, and the UPDATE fails
//                                        naming it, the key as it was.
//   The value of a 5 or a 6 is its code, then "," and the order in which
//   the UPDATEs of any product set the key (a number, 1 for the first;
//   each one's is one above the highest that any component lists for the
//   key, kept by a run again of the top one), then, when marked, "," and
//   the marks: "u" the value set over this one is the user's (what it
//   replaced stays the user's: nothing of it is handed on or put back),
//   "n" the key's line had no "=". Readers of earlier releases read the
//   code alone (the number before the ","); an entry of such a release
//   (the code alone) has no order, and a key that one of them lists is
//   decided by its values, as then.
//   <file>|<section>|<key>|<s><value>=2  the value that an APPEND added to
//                                        the key's list, <s> the first
//                                        character of the list's separator
//                                        (the action splits the list there),
//                                        its value "2," and its order among
//                                        the key's UPDATEs and APPENDs (as
//                                        for a 5 below; a run again keeps
//                                        it);
//                                        an APPEND whose value is in the list
//                                        already writes nothing, and enters it
//                                        only when a component lists it so.
//   <file>|<section>=4                   the section's header, when one of
//                                        those lines made it (the file had
//                                        no section of that name), or when a
//                                        component lists that header so
//                                        already (its line made it, and
//                                        this one writes under it).
// and, whatever file they went into, the lines that its TextFile APPENDs
// added:
//   <file>|<text>=3                      one line that an APPEND added: the
//                                        text of each line of its own that
//                                        the APPEND wrote (the action's text
//                                        after its escapes, split at its line
//                                        breaks; without its break), each
//                                        entered once; not a blank one, nor,
//                                        for the text written exactly
//                                        ("FALSE"), a first line that joined
//                                        the file's last line (one without a
//                                        line break). <text> begins with a
//                                        line feed (written "%0A") when the
//                                        line break before the line is the
//                                        APPEND's too (it writes one before
//                                        its text, unless "FALSE").
//   <file>|<text>|<n>=3                  the same for the n-th line of that
//                                        text (n from 2 on, in decimal) that
//                                        the component's APPENDs added, when
//                                        it lists the earlier ones (an
//                                        install run again, over itself or
//                                        after a stop, appends again; a
//                                        text that differs only in case is
//                                        the same key).
// In every field "%" is written "%25", "|" "%7C" and "=" "%3D", so that the
// fields split back at "|" and the entry reads back as itself; in <text>,
// <before> and <own> also each control character (below 20 hex) and each
// blank at the field's end, as "%" and two hex digits (its reader takes any
// such escape there). <file> is the full path as the action named it. Each
// line is entered ahead of the write that makes it, as the file is; the
// package's own TextFile DELETE takes a text line out at the removal,
// before the record-driven removal looks at the file. Records of earlier
// releases hold none of these; their readers read only the values 1 and 2
// of "_Files" and no "_Lines" section, so they leave such a file where it
// is (a text line then goes by the package's DELETE alone); readers of the
// release before the values 5 and 6 skip them (and take a key of =1 as
// before).
// A value or entry that does not read as above is logged and not followed:
// nothing of the file it names is changed.
//
// What the removal of a component does with them (Killer): it takes out of
// each file that it lists lines of the INI lines of its "_Lines" entries
// that no other component lists (a key goes with all its lines in the
// section; an appended value leaves the list of the key's first line, the
// one that Windows' profile functions read and write and that the APPEND
// extended, which goes when nothing is left in it: of a list that holds
// the value twice, the last, as the APPEND added it at the end). A value that it set (5, or 6 with its 1)
// decides for its key: when another component of any product lists a 5
// of the key whose <before> is this <own> (it set the key over this
// value; with orders, the one next above this one, its <before> this
// <own> or this <own> followed by values that listed APPENDs added to the
// list), that entry takes over this one's <before> (or becomes a 1 and a
// 6 of its own value, for a key that this one added), written through to
// the record's journal in the one write that takes this one's entries out
// (so that a run again never hands it on twice), and the file stays as it
// is; else, when another lists the same entry (or a 1 of a key that this
// one added), the key stays for it; else, when the key's first line holds
// <own> after its "=" and blanks, a 5 puts <before> back in place of it
// (the line keeps the rest as it is, every other line stays byte for byte)
// and a 6 takes the key; else (the user wrote another value, or took the
// key) the key stays as it is. With orders, the key is a list where
// APPENDs that a component lists added values after <own>: a 5 puts
// <before> back in place of <own> and the values stay after it, a 6 leaves
// the values alone; an APPEND's value that an UPDATE listed later set the
// key over leaves that UPDATE's <before> (the first 5 above it in order),
// the file as it is; and where the value above this one is the user's
// (another's 5 next above whose <before> is no value of this one's, the
// mark u, or the key holding another value when this one is the top), the
// key stays as it is and the entry next below is marked u, as it is when
// what a 5 puts back is no value of that entry's. A 1 beside a 5 or 6 of the component is
// decided by that one; one without (an earlier release) takes the key
// unless another component lists a 5 or 6 of it, or the key: then, when
// no other lists the key so (a 1 alone), the first of those that set it
// over this one's value (its <before> being no other one's <own>) takes it
// over as a key that it added (its 5 becomes a 1 and a 6, handed on as
// above), so that the last of them takes the key as the lines made it;
// two such first ones are not told apart (the key stays). Then of each of
// its "4" headers that no other component
// lists, the first header of that name (the one its line made, there being
// none before) goes when no line but blank and comment lines is left under
// any header of that name and no component lists a line in that section:
// else it stays; records without "4" entries leave every header, as before.
// For each of its text line entries (each n-th one as well)
// it takes one line whose text is exactly the entry's, the last in the file
// (and the line break before it that the entry says is the APPEND's, the
// line before keeping the break that the line had: the file as before the
// APPEND), out of whatever file the entry names, also when another
// component lists the same text (that one's APPEND added a line of its
// own). A file that it does not list as a lines file loses its lines the
// same way (its INI lines, the values its UPDATEs set and its headers
// too; never in Windows' own file, as Windows' resource protection tells
// it) and then stays whatever is left in it; a text line that is not there
// (the package's DELETE took
// it, the file is gone, or a stopped install listed it and never wrote
// it) is done. A file that cannot be read or written back (a read-only
// one: "it is read-only") keeps the component's entries of it, and the
// component, listed for a run again, as a TextFile DELETE or REPLACE that
// cannot rewrite its file fails the set it runs in. Then the lines file
// goes when no other component lists it as a file of any kind and nothing
// but blank lines (in an INI file, also section headers with no key under
// them) is left in it; else it stays, whole but for those lines. Its "5"
// folders go with it, each while it is empty and no other component lists
// it, also in a run again after a stop that took the file and not yet its
// folders. Every write of the file (an install's line that makes it or
// writes into it, a removal's rewrite) goes through a temporary beside it
// whose name is announced in the record's journal before it is made (the
// line's announcement, the removal's write-through ahead of its rewrite
// carry it: FileReplacement.h); what a stopped write left is taken by the
// fold of that journal, which the next run of either side makes first,
// never by its name's form: a file of the user's that looks like a
// temporary of the file stays. The file is listed ahead of the line that
// makes it, so a stopped install leaves it listed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CStdString.h"
#include "FileReplacement.h"
#include "UninstallLog.h"

class LinesFile {
public:
    // One line of an IniFile action, as its "_Lines" entry holds it.
    struct IniLine {
        CStdString file;
        CStdString section;
        CStdString key;
        bool appended = false;  // APPEND: value left the key's list
        char separator = ',';   // APPEND: the list's separator
        CStdString value;       // APPEND: the value it added
    };

    // The entry's key, and the item type under which it is entered
    // (UninstallLog::ItemIniKey or ItemIniValue).
    static CStdString ItemOf(const IniLine& line);
    static int TypeOf(const IniLine& line);
    // The line of an entry of that type; false when it does not read as one.
    static bool Parse(int itemType, const CStdString& item, IniLine& out);

    // One line that a TextFile APPEND wrote, as its "_Lines" entry
    // (UninstallLog::ItemTextLine) holds it.
    struct TextLine {
        CStdString file;
        CStdString text;           // the line without its break
        bool breakBefore = false;  // the line break before it is the APPEND's
        int occurrence = 1;        // of the same text, listed by the component
    };
    static CStdString ItemOf(const TextLine& line);
    // False when the entry does not read as a text line.
    static bool Parse(const CStdString& item, TextLine& out);
    // The lines of their own that an APPEND of output (the text as written,
    // its breaks LF) adds to a file, in order (their file left empty): each
    // piece between its breaks but the first when it joins the file's last
    // line (joined is set: the file ends without a break), and none that is
    // blank; each after the first has the break before it from the APPEND.
    static std::vector<TextLine> LinesAppended(const CStdString& output, bool joined);
    // Why a write of the file failed, for a log line that names the file:
    // "it is read-only" when its attribute says so, else the error.
    static CStdString WhyNotWritten(const CStdString& path, unsigned long error);
    // Where the line leads, as the record's index of who lists what compares
    // it: the file's place with the section, key and value folded.
    static CStdString PlaceOf(int itemType, const CStdString& item);

    // What an IniFile UPDATE set its key to, and what the key held before,
    // as its "_Lines" entry holds it: UninstallLog::ItemIniReplaced for a
    // key that was there, ItemIniSet (beside the key's ItemIniKey entry)
    // for one that it added. Each value as the key's line holds it after
    // its "=" (SetValue's part of the line, RawValueOf).
    struct IniSet {
        CStdString file;
        CStdString section;
        CStdString key;
        bool replaced = false;  // the key was there, holding before
        CStdString before;
        CStdString own;         // the value that the UPDATE wrote
        // Of the entry's value: the order of the UPDATE on the key (0: an
        // entry of an earlier release), the user's value set over it, and
        // the key's line without "=" (before is the blanks after its key).
        unsigned long order = 0;
        bool byUser = false;
        bool bare = false;
    };
    static CStdString ItemOf(const IniSet& set);
    static int TypeOf(const IniSet& set);
    // The value of its entry: the type's code with the order and marks.
    static CStdString CodeOf(const IniSet& set);
    // Reads the order and marks out of an entry's value (none: order 0).
    static void ReadCode(const CStdString& value, IniSet& set);
    // The order that an entry's value holds (a 5, a 6 or a 2); 0 for none.
    static unsigned long OrderIn(const CStdString& value);
    // Takes the value out of the list (its last entry of that text, case
    // aside, as TakeOut takes an APPEND's value); false when not in it.
    static bool ListWithout(CStdString& list, char separator, const CStdString& value);
    // Whether value is own, or own followed by values that the APPENDs
    // given added to the list (each after its separator); rest is what
    // follows own.
    static bool ListOver(const CStdString& value, const CStdString& own, const std::vector<IniLine>& appends,
                         CStdString& rest);
    // False when the entry does not read as one of that type.
    static bool Parse(int itemType, const CStdString& item, IniSet& out);
    // The key's own entry (ItemIniKey) of the same file, section and key.
    static IniLine KeyLineOf(const IniSet& set);
    // What components of any product list of a key's history (the key's
    // place, as the record compares it): the values that UPDATEs set,
    // with who lists each, and the values that APPENDs added to its list,
    // each with its order and marks as its value holds them; and the
    // highest order of them all.
    struct KeyHistory {
        std::vector<std::pair<UninstallLog::ItemReference, IniSet>> sets;
        std::vector<std::pair<UninstallLog::ItemReference, IniLine>> appends;
        std::vector<unsigned long> appendOrders;
        unsigned long top = 0;
    };
    static KeyHistory HistoryOf(UninstallLog& record, IniLine key);

    // A section header that an IniFile action's line made, as its "_Lines"
    // entry (UninstallLog::ItemIniHeader) holds it.
    struct IniHeader {
        CStdString file;
        CStdString section;
    };
    static CStdString ItemOf(const IniHeader& header);
    // False when the entry does not read as a header.
    static bool Parse(const CStdString& item, IniHeader& out);
    // Its place: the file's with the section folded; the place of every
    // line listed in that section begins with it and a line feed.
    static CStdString HeaderPlaceOf(const CStdString& item);

    // The file at its full path, text or INI.
    LinesFile(const CStdString& path, bool ini);
    // Reads its lines, ANSI text or UTF-16 text after its byte-order mark
    // FF FE; after UTF-8's mark EF BB BF, ANSI text (the mark kept for the
    // write); false (logged) when it cannot be read.
    bool Read();
    // Takes the lines out of what was read, in one pass over it: true when
    // something left. Only a line that reads as text of the code page and
    // back as itself (no NUL, no character the code page lacks) can be one
    // of them: any other is another's, whatever it looks like. A file whose
    // last line had no line break still ends without one.
    bool TakeOut(const std::vector<IniLine>& taken);
    // Takes out, for each text line given, one line whose text is exactly
    // it (read back as itself, as above): the last such line, as an APPEND
    // adds at the end, and with breakBefore the line break before it (the
    // line before keeps the break that the line had), so that the file is
    // as before the APPEND. A line given twice takes two. True when
    // something left.
    bool TakeOut(const std::vector<TextLine>& taken);
    // Takes out every line whose text is the text, case aside (read back as
    // itself, as above), as the package's TextFile DELETE does; the last
    // withBreak of them (from the end, as APPENDs add them) with the line
    // break before them, as TakeOut takes a line whose break the APPEND
    // wrote. Every other line stays byte for byte. True when something left.
    bool TakeOutEvery(const CStdString& text, size_t withBreak);
    // A fingerprint of what is held now (its byte count and a 64-bit hash
    // of the bytes that Write would write, the lines held aside by SetValue
    // too), to tell later whether the file is still as read.
    CStdString Digest() const;
    // The 64-bit FNV-1a hash of bytes, going on from hash (a first call
    // starts from the offset basis), for fingerprints that must stay the
    // same from one run to the next.
    static constexpr uint64_t kHashBasis = 14695981039346656037ull;
    static uint64_t Hash(const std::string& bytes, uint64_t hash = kHashBasis);
    // Nothing but blank lines is left (in an INI file, also section headers
    // with no key under them).
    bool HoldsNothingElse() const;
    bool Changed() const { return changed; }
    // The last line held (read, or held aside) has no line break: text
    // appended joins it.
    bool LastLineOpen() const;
    // How many lines held are exactly the text (as TakeOut finds them).
    size_t CountLines(const CStdString& text) const;
    // Takes out, of each section given, the first header of its name (the
    // one that a line made where the file had none) when nothing but blank
    // and comment lines is left under any header of that name and
    // listsLines (given the header) says that no component lists a line
    // there; the file keeps ending without a line break as TakeOut keeps
    // it. True when one went.
    bool TakeOutHeaders(const std::vector<IniHeader>& headers,
                        const std::function<bool(const IniHeader&)>& listsLines);

    // The IniFile action's side, on what Read read or, for a file that is
    // not there, on what Start began (no line, ANSI).
    void Start();
    // A header of the section is there (as the INI reader finds it).
    bool HasSection(const CStdString& section);
    // The value that Windows' profile functions read for the key: that of
    // its first line in the section (under any header of that name, as the
    // INI reader finds them); false when none. Every key line below is that
    // first line: a key twice in its section keeps its later lines as read.
    bool ValueOf(const CStdString& section, const CStdString& key, CStdString& value);
    // The part of that first line that SetValue replaces: what follows its
    // "=" and the blanks after it (all of it when only blanks follow), as
    // the line holds it (quotes and blanks at its end kept); false when the
    // key is not there. Set again, it gives the line back byte for byte.
    bool RawValueOf(const CStdString& section, const CStdString& key, CStdString& raw);
    // What an UPDATE would list of the key's first line: None when the key
    // is not there; Held with raw as RawValueOf gives it, or, for a line
    // without "=" (bare set), the blanks after its key; Unlisted when the
    // line does not read back as itself (a NUL, a character that the code
    // page lacks): no entry could give it back.
    enum class Held { None, Held, Unlisted };
    Held HeldValue(const CStdString& section, const CStdString& key, CStdString& raw, bool& bare);
    // That first line ends with the value as SetValue set it: nothing but
    // blanks between the line's first "=" and the value.
    bool Holds(const CStdString& section, const CStdString& key, const CStdString& value);
    // That first line, read back as itself, holds the value as SetValue set
    // it followed by after (empty when the value ends it).
    bool HoldsFirst(const CStdString& section, const CStdString& key, const CStdString& value, CStdString& after);
    // Sets the key back to before where it holds the value that SetValue
    // set: the line keeps what SetValue kept of it then (its key, the "="
    // and the blanks that were there after it), so that a value read with
    // RawValueOf comes back byte for byte (with bare, the "=" goes too:
    // the line as it was without one); else as SetValue sets it.
    void SetBack(const CStdString& section, const CStdString& key, const CStdString& value, const CStdString& before,
                 bool bare = false);
    // Sets the key to the value: that first line takes it (its key as it was
    // written, the blanks after "=" and its line break kept); a key not there
    // goes after the last entry of the section (after its first header when
    // it has none), a section not there at the end of the file; each new
    // line with the file's line break (CR LF in a new file). A line before
    // it without a break (the file's last) gets one and the new line goes
    // without: the file keeps ending without one. Every other line stays as
    // read. The
    // sections and keys are indexed in one pass, so that many keys set
    // cost the file once and each key the same; the new lines take their
    // places at Write (or TakeOut): HoldsNothingElse sees them only then.
    void SetValue(const CStdString& section, const CStdString& key, const CStdString& value);

    // Writes what is left over the file, whole (through a replacement): each
    // line that stays as it was read, byte for byte with its line break, a
    // line whose list lost a value in the file's encoding with the break it
    // had; false (logged, the file as it was) when it cannot.
    bool Write();
    // Picks the name of Write's temporary now, so that a write of the
    // record's journal made before Write (the removal's write-through ahead
    // of its rewrite) carries it (FileReplacement.h).
    void PickTemporary();

private:
    struct Line {
        std::string raw;  // its bytes with its line break
        CStdString text;  // without the break, as the INI reader reads it
        size_t breakAt = 0;  // where in raw its line break begins
        bool exact = false;  // text is the whole line, read back as raw
    };
    Line decoded(std::string raw) const;
    // Takes the lines marked out of those read; true.
    bool drop(const std::vector<bool>& dropped);
    // Each line held, in the order that Write writes them.
    void eachLine(const std::function<void(const Line&)>& visit) const;
    // The line before the one at that place ends with that line's break.
    void takeBreakBefore(size_t at);
    // Gives the line a break (newBreak) when it has none; true when it had none.
    bool endLine(Line& line);
    // The last line held, in the order that Write writes them; null for none.
    Line* lastHeld();
    // After lines went: a file that ended without a line break (open) still does.
    void keepEndOpen(bool open);

    // Where SetValue's lines go until placeNew puts them in place: after
    // the line of lines at an anchor, in order, or at the end (kAppended);
    // a place is one of those lines (sub) or the anchor's own (kOwn).
    static constexpr size_t kOwn = static_cast<size_t>(-1);
    static constexpr size_t kAppended = static_cast<size_t>(-1);
    struct Place {
        size_t anchor;
        size_t sub;
    };
    struct SectionPlaces {
        Place firstHeader;
        Place lastEntry;
        bool entries;
    };
    std::unordered_map<size_t, std::vector<Line>> insertedAfter;
    std::vector<Line> appended;
    std::unordered_map<std::string, SectionPlaces> sectionPlaces;  // by folded name
    std::unordered_map<std::string, Place> keyPlaces;              // section and key, folded
    std::string newBreak;  // the file's first line break, CR LF for a file without one
    bool indexed = false;
    void index();
    void placeNew();
    void dropNew();
    Line& lineAt(const Place& place);
    // How much of a key line SetValue keeps: its key, the "=" and the
    // blanks after it (only the "=" when nothing but blanks follows).
    static size_t KeptOf(const CStdString& text);
    // The part that SetValue keeps of the line, "=" added when it has none;
    // and the part that it replaces (none then).
    static CStdString PrefixOf(const CStdString& text);
    static CStdString RawOf(const CStdString& text);
    std::string encoded(const CStdString& text, const std::string& lineBreak) const;

    CStdString path;
    bool ini;
    bool utf16 = false;
    std::string head;  // the byte-order mark (FF FE, or UTF-8's EF BB BF)
    std::vector<Line> lines;
    bool changed = false;
    std::unique_ptr<FileReplacement> rewrite;  // made by PickTemporary or Write
};
