// Removes from the computer what the install record lists for one component:
// files, folders, the base folder, registry values and keys, links and link
// folders, and its lines out of the text and INI files that lines made (each
// such file, with the folders made for it, once nothing else is left in it:
// LinesFile.h) and out of any other file that it wrote lines into, the
// values that its INI lines replaced put back or handed on to the product
// that set the key over them, and so the registry values that its
// RegistryEntry ADDs wrote over (RegistryHistory.h). An item that another component of any
// product still lists stays,
// compared by where it leads in whatever spelling each record wrote it; so
// does what another component lists inside a folder or key that goes, with
// the folders and keys that hold it (each logged with who lists it), and a
// folder or key emptied on the way that another component lists. The folders
// that its files emptied go, up to the first that stays, as the base
// folder's do; so do the folders that its copies or lines made (listed
// even when the files never came: an install stopped between), once empty. What lies inside a folder or key item is kept only for other
// components: the component's own items go with it. Items that
// would take a drive, a share or a folder of Windows with them, or a file,
// key or value of Windows, are logged and left in place; the list of renames
// at restart that programs share loses only the entries of files that this
// removal took or left to the restart.
// A file item goes alone: what lies beside it under a name of a
// temporary's form ("<name>.~1.tmp", "<name>.~new") may be the user's and
// stays. What a write of the product stopped before its rename left there
// is taken by the fold of the record's journal that announced it
// (RecordJournal.h), which every run makes first; a rewrite of a lines file
// here announces its temporary in the write-through ahead of it.
// A listed service or port that is still there once the component's
// uninstall actions ran goes too, when no Delete line of the component's
// description names it: the service stopped and deleted, the port deleted.
// One that such a line names, also a line that a condition kept from
// running (the vendor's test that another of its products still uses it),
// is the line's to take or leave: it is listed no more. A listed service
// (one that such a line names too) whose program is a file that a
// component of another product lists stays, and goes on to that component:
// its record lists the service from then on, and its removal takes it.
// Windows' own stays (logged); so does one that another component
// lists, and a port that a printer prints to, which stays listed, naming
// the printer, and keeps the component.
// A listed copy of a driver INF in Windows' INF folder that SetupAPI says
// is made from another INF than the record names (another vendor's, under a
// number that a stopped install had listed) stays, with its companion, and
// is listed no more (OemInfCopy.h).
// A file item in the printer-driver folders that an installed printer
// driver lists by the time of the removal (the user added one that names a
// file the product's driver had dropped) is the driver's: it stays, and is
// listed no more (DriverFileUsers.h).
// An item that is still there after its removal failed (a write refused, a
// disk full) stays in the record, so that the next
// run tries it again; so does a folder or key that the removal emptied and
// meant to take but could not (a folder as a folder item, a key by the item
// whose removal emptied it), and then the component is not removed.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "CStdString.h"
#include "DriverFileUsers.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "ItemPlace.h"
#include "LinesFile.h"
#include "PathObject.h"
#include "RegistryHistory.h"
#include "RestartList.h"
#include "UninstallLog.h"

class GuiTransfer;
class Registry;

class Killer {
public:
    Killer(UninstallLog* log, const CStdString& componentName, GuiTransfer* sink);

    // Whether an item (its type and its text) is one to remove last: what a
    // program needs to run again goes after everything else of its
    // component, so that a run stopped in between can be run again.
    using ItemFilter = std::function<bool(int itemType, const CStdString& item)>;
    void SetLast(ItemFilter filter) { last = std::move(filter); }
    // Whether a file item goes only at the next restart, also when it could
    // go now: what a program needs to run again until then.
    void SetAtRestart(ItemFilter filter) { atRestart = std::move(filter); }

    // The services and ports that the component's own uninstall lines name
    // (run or kept from running by a condition): a listed one of them is
    // the lines' to take or leave, and is listed no more (logged).
    void LeaveToLines(std::vector<std::pair<int, CStdString>> named) { namedByLines = std::move(named); }

    // Everything the record lists for the component but the items kept for
    // last.
    void RemoveAll();
    // The items kept for last (and then the base folder); the registry's
    // first, so that a removal cut short by a restart leaves no entry that
    // starts a program which the restart took. What of them cannot go now
    // (a running program, a loaded library, what goes only at the restart,
    // the folders that hold them), together with withThem (files, such as
    // the record that lists the items), is entered for the restart in one
    // write, after everything that goes now went: a run stopped before it
    // leaves nothing of them to the restart, and one stopped after it leaves
    // all of them to it. When that write fails, the items that are still
    // there stay. When an item of the registry's stays, nothing of the
    // files and links goes: the entry still starts the program.
    void RemoveLast(const std::vector<CStdString>& withThem = {});
    // The items that were there and could not be removed, as the record
    // lists them (they stay in it).
    const std::vector<CStdString>& Stayed() const { return stayed; }
    void removeLoggedFiles();
    void removeLoggedRegistry();
    void removeLoggedShortcuts();
    // The component's services and ports (before its files: a running
    // service holds its program).
    void removeLoggedServices();
    void removeLoggedPorts();
    // Different item texts (without regard to case) over the item types 1-6,
    // and the services and ports.
    int CountLoggedItems();

    // Root, key and value name of a registry item (missing fields empty).
    static void ParseLogEntry(const CStdString& entry, CStdString& root, CStdString& key, CStdString& valueName);

    // Why a path must not be removed ("not a full path", "a drive or share
    // root", "a folder of Windows", for any spelling of such a folder and
    // for a path that holds one); empty when it may be.
    static CStdString GuardPath(const CStdString& path);

private:
    void Advance();
    // Files, registry, links, then the list of renames at restart.
    void RemovePass();
    // Logs the refusal; true when the item must stay. Otherwise resolved is
    // the item's long full path, the one that is removed.
    bool Guarded(const CStdString& item, CStdString& resolved);
    // "Killer: not removing ITEM of COMPONENT:" with the reason below it.
    void LogRefusal(const CStdString& item, const CStdString& reason) const;
    void removeBaseDir();
    // Removes the folder when it holds nothing, then each parent emptied so,
    // up to the first that stays: one that holds something, a root, one of
    // Windows' folders of whichever computer, or one that a component lists.
    void RemoveEmptiedFolders(PathObject folder);
    // Climbs from each of the emptied folders (keyed by their lower-case
    // paths) once, the deepest first.
    static void ClimbEach(const std::map<CStdString, PathObject>& emptied,
                          const std::function<void(const PathObject&)>& climb);
    // What other components list inside a folder or key item that goes,
    // each logged under method with who lists it; null when nothing.
    std::unique_ptr<KeptItems> KeptInside(int itemType, const CStdString& item, const char* method);
    // Deletes the key when it is empty, then each parent emptied so, up to
    // the first that holds something, is Windows' or another component lists.
    // The empty key whose deletion failed; empty when none did.
    CStdString PruneEmptyKeys(Registry& registry, const CStdString& root, const CStdString& key);
    // The key that the removal of the item emptied could not be deleted:
    // the item goes back into the record (its next removal prunes the key
    // again, only while it is empty) and into stayed.
    void EmptiedKeyStays(int itemType, const CStdString& item, const CStdString& root, const CStdString& key);
    // A value that the component's ADDs wrote (any: one of their entries;
    // item: the value's item as the component lists it, empty when it lists
    // none):
    // each write, the latest first, hands what it replaced on to a later
    // write of another component that replaced it, or, the latest, gives
    // the value back what it held when the value still holds what it wrote
    // (RegistryHistory.h). What cannot be read or written back stays listed.
    void removeWrittenValue(Registry& registry, const CStdString& item, const RegistryHistory::Write& any);
    // Deletes a listed port that is there; false (logged) when it stays: a
    // printer prints to it, or its deletion failed.
    bool removePort(const CStdString& port);
    // Whether the service's program is a file that a component of another
    // product lists: the service is then handed on to that component (its
    // record lists it from then on) and stays; false when none does.
    bool HandedOnWithItsProgram(const CStdString& service);
    // Whether the component's own lines name the service or port (logged).
    bool LeftToLines(int itemType, const CStdString& item) const;
    std::vector<std::pair<int, CStdString>> namedByLines;
    // Whether the item belongs to the other pass than the one running.
    bool OtherPass(int itemType, const CStdString& item) const;
    // The item, removed from the record before its removal was tried, is
    // still there: it goes back into the record and into stayed.
    void Stays(int itemType, const CStdString& item);
    // Whether a file item that the record lists as a copy of a driver INF
    // in Windows' INF folder, or its companion, must stay (OemInfCopy.h):
    // another's copy under the listed name is left and listed no more
    // (logged); one that cannot be told stays listed.
    bool KeepsInfCopy(const CStdString& item);
    // Whether a file item in the printer-driver folders must stay because
    // an installed printer driver lists it (DriverFileUsers.h): the driver's
    // by now, left and listed no more (logged); one that the spooler cannot
    // tell about stays listed.
    // Whether the spooler lists the port (any monitor, without case): false
    // when its ports cannot be listed, and then nothing is known.
    static bool PortListed(const CStdString& port, bool& there);
    bool KeepsDriverFile(const CStdString& item);
    // The component's lines files (LinesFile.h): its INI lines that no
    // other component lists and its text lines are taken out of each (its
    // text lines also out of a file that it does not list), and each goes
    // when no other component lists it and nothing else is left in it; madeFolders
    // receives the folders made for them that are there and that no other
    // component lists, for the climb of emptied folders.
    void removeLinesFiles(bool renamesListed, std::vector<CStdString>& madeFolders);
    // Each non-empty item of the types that this pass removes, taken out of
    // the record before take decides about it (and enters it again if it
    // stays).
    void EachOfThisPass(std::initializer_list<int> types, const std::function<void(int, const CStdString&)>& take);
    // One of them, at resolved: false when it could not be read, written
    // or removed.
    bool removeLinesFile(int itemType, const CStdString& item, const CStdString& resolved,
                         const std::vector<std::pair<int, CStdString>>& own);
    // Takes out of the file the headers of the component's "_Lines"
    // entries among own that are left with nothing under them and that no
    // component lists a line in.
    void takeOutHeaders(LinesFile& content, const std::vector<std::pair<int, CStdString>>& own);
    // Whether a lines file is one that no removal changes (logged): what
    // the guard refuses, or Windows' own file, whatever a record lists.
    // Otherwise resolved is its long full path.
    bool NotToChange(const CStdString& file, CStdString& resolved);
    // The component's lines of one file that it does not list as a lines
    // file (one that was there: the user's, Windows', another's): each text
    // line taken out once, its INI lines as takeOwnLines takes them, the
    // file left whatever else it holds. False when the file could not be
    // read or written.
    bool removeLinesIn(const std::vector<std::pair<int, CStdString>>& own);
    // A rewrite that takes lines out of a file is no step to make twice: a
    // run stopped after it, with the lines still listed, would take as many
    // lines again (the user's or another product's of the same text). So
    // what the file held before the rewrite is written through to the
    // record's journal first (a value of the component's "_Special": the
    // digest before, a blank and the digest of what the rewrite writes),
    // and a run again that finds the file as the rewrite wrote it (or,
    // after a run of an earlier build that wrote the first digest alone,
    // changed since) takes those lines as taken. A file that matches
    // neither (the user changed it after a run stopped, before or after its
    // rewrite) is decided key by key (Edited): a key's value goes back, and
    // a key goes, only where the key still holds the component's own, and
    // of its text lines only those that the file holds beyond the lines of
    // that text that others list.
    enum class LinesTake { Fresh, Again, Taken, Edited };
    // Takes the component's lines (own: its "_Lines" entries of one file)
    // out of what content read: its text lines, its keys and values, the
    // values that its UPDATEs replaced put back, then its headers left
    // empty. What another component takes over of them (it set a key over
    // the component's value) goes into handedOn, as record entries of that
    // component. Without content (the file gone), or where an earlier
    // run's rewrite took the lines, only handedOn is filled.
    // take: what the digest of content says of an earlier run (Taken:
    // content is only read; Edited: of its text lines only those still
    // there, TextLinesStillThere).
    void takeOwnLines(LinesFile* content, const std::vector<std::pair<int, CStdString>>& own,
                      std::vector<UninstallLog::OthersEntry>& handedOn, LinesTake take);
    // Of the component's text lines, those that the file still holds beyond
    // the lines of that text that other components list (logged).
    std::vector<LinesFile::TextLine> TextLinesStillThere(const LinesFile& content,
                                                         const std::vector<LinesFile::TextLine>& texts);
    // What becomes of a key that the component's UPDATE set once its entry
    // goes: it stays (another's value, the user's, or handed on to the
    // component that set it over this one), gets back the value it held
    // before, or goes (the UPDATE added it).
    // A value put back: the key's line that holds held gets back in its
    // place (the key's own line without "=" with bare).
    enum class SetFate { Stays, PutBack, Taken };
    struct PutBack {
        LinesFile::IniSet set;
        CStdString held;
        CStdString back;
    };
    // ownAppends: the values that the component's APPENDs added to lists.
    // take: a run stopped after it wrote what the file held may have put
    // values back (Edited, Taken: content is only read).
    SetFate FateOf(const LinesFile::IniSet& set, LinesFile* content, LinesTake take,
                   const std::vector<LinesFile::IniLine>& ownAppends, std::vector<UninstallLog::OthersEntry>& handedOn,
                   PutBack& putBack);
    // The same for a key of whose entries one has no order (an earlier
    // release's): decided by the values.
    SetFate FateByValues(const LinesFile::IniSet& set, LinesFile* content,
                         std::vector<UninstallLog::OthersEntry>& handedOn);
    // Hands the key's history over to who set it over the component's
    // value: its entry becomes moved (written with the component's entries'
    // leaving, in handedOn).
    void HandOn(const UninstallLog::ItemReference& who, const LinesFile::IniSet& moved,
                std::vector<UninstallLog::OthersEntry>& handedOn);
    // A key that the component's UPDATE set, listed by a release that did
    // not list the value set (a 1 alone): where others set it over that
    // value and no other lists it so, the first of them to set it (the
    // lowest order where all have one, else the one whose value before is
    // no other's value) takes it over as a key that it added (its 5
    // becomes a 1 and a 6 in handedOn, its order and marks kept), so that
    // the last removal takes the key, as the lines made it; two such first
    // ones are not told apart, and the key stays as it is.
    void handOnEarlierKey(const LinesFile::IniLine& key, std::vector<UninstallLog::OthersEntry>& handedOn);
    // What other components of any product list that their UPDATEs set the
    // key to, with who lists each (the order and marks of each read from
    // its value).
    std::vector<std::pair<UninstallLog::ItemReference, LinesFile::IniSet>> SetsOfOthers(const LinesFile::IniLine& key);
    // Whether an UPDATE that another component lists set the key over the
    // list after the component's APPEND added the value (by their orders):
    // the value then leaves what that UPDATE replaced (handedOn), and the
    // file is not the place to take it from.
    bool CoveredAppend(const LinesFile::IniLine& value, std::vector<UninstallLog::OthersEntry>& handedOn);
    // The values that APPENDs of any component (the component's own among
    // ownAppends) added to the key's list.
    std::vector<LinesFile::IniLine> AppendsOn(const LinesFile::IniLine& key,
                                              const std::vector<LinesFile::IniLine>& ownAppends);
    // The orders and marks that the record lists with the component's
    // values set and values appended, by entry, read before the entries
    // leave the record.
    std::map<CStdString, CStdString> setCodes;
    // What the file's digest as read now says of an earlier run's take.
    LinesTake LinesTakeOf(const CStdString& file, const CStdString& digest);
    // Before the rewrite of a Fresh take (or an Edited one); false: it may
    // not be made.
    bool AnnounceLinesTake(const CStdString& file, const CStdString& digest, const CStdString& after);
    // Once the lines are out of the file (rewritten, gone, or taken by an
    // earlier run): they and what AnnounceLinesTake wrote leave the record,
    // written through with what other components take over of them, when
    // it wrote anything or they take over something; false (logged) when
    // they could not: the lines then stay listed.
    bool SettleLinesTake(const CStdString& file, const std::vector<std::pair<int, CStdString>>& lines,
                         const std::vector<UninstallLog::OthersEntry>& handedOn);
    // Whether the component lists the shared list of renames at restart;
    // the first time it does, its pairs are read as they are before this
    // removal adds any.
    bool ListsPendingRenames();
    // Takes from the shared list of renames at restart (a multi-string of
    // source and target pairs) the pairs, there before this removal began,
    // that name one of ownFiles or of the files taken; false when the list
    // could not be written.
    bool removeOwnPendingRenames(const CStdString& root, const CStdString& key, const CStdString& valueName);

    CStdString componentName;
    UninstallLog* log;
    GuiTransfer* guiTransfer;
    // The one guarded step of every removal, with the folders of Windows
    // read once for all items.
    GuardedRemoval& Removal();

    std::unique_ptr<FolderGuard> guard;  // made on the first item
    std::unique_ptr<GuardedRemoval> removal;
    // The files that printer drivers list, read on the first file item in
    // the printer-driver folders; made on the first file item.
    std::unique_ptr<DriverFileUsers> driverFiles;
    // The places of the files that this removal took or left to the
    // restart: never one it kept (Windows', another component's).
    std::vector<CStdString> ownFiles;
    // Every file that the removal's steps took, now or at the restart,
    // inside folders and link folders too.
    std::vector<GuardedRemoval::Taken> taken;
    // The items of the list of renames at restart that wait for the end of
    // the pass; null outside RemovePass.
    std::unique_ptr<std::vector<CStdString>> renameLists;
    // The pairs of the list of renames at restart before this removal.
    std::unique_ptr<std::multiset<std::pair<CStdString, CStdString>>> renamesBefore;
    // The key of that list could not be read then: which pairs were there
    // before is not known, and none is taken.
    bool renamesUnread = false;
    ItemFilter last;
    ItemFilter atRestart;

    bool lastPass = false;
    std::vector<CStdString> stayed;
};
