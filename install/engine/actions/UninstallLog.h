// The install record "TavFiles.ulf" in the System folder: per component and
// per product what was installed (files, folders, registry values and keys,
// links, services), the component tree under "Install", the components shared
// between products and a few values per component. Older records are merged
// in when it is opened. The file is shared with the install side, which
// writes most of it: its naming binds every writer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CStdString.h"
#include "CStdStringList.h"
#include "IniFile.h"
#include "ItemPlace.h"
#include "PathObject.h"
#include "RecordJournal.h"

class UninstallLog : public IniFile {
public:
    // Item types: the index into the section suffixes and the code written as
    // the item's value.
    enum ItemType {
        ItemSubComponent = 0,  // the component's own section, no suffix
        ItemFile = 1,          // "_Files", value 1
        ItemFolder = 2,        // "_Files", value 2
        ItemRegValue = 3,      // "_Reg", value 1
        ItemRegKey = 4,        // "_Reg", value 2
        ItemLink = 5,          // "_Start", value 1
        ItemLinkFolder = 6,    // "_Start", value 2
        ItemSpecial = 7,       // "_Special", values as set (an INF copy's: OemInfCopy.h)
        ItemService = 8,       // "_Service", value 1
        // A text or INI file that the component's lines made, the folders
        // made for it and the INI lines it wrote there (their form, their
        // writers and what the removal does with them: LinesFile.h).
        ItemLinesFile = 9,      // "_Files", value 3: a text file
        ItemIniLinesFile = 10,  // "_Files", value 4: an INI file
        ItemMadeFolder = 11,    // "_Files", value 5 (also a folder that a copy made)
        ItemIniKey = 12,        // "_Lines", value 1: a key set
        ItemIniValue = 13,      // "_Lines", value 2: a value added to a key's list
        ItemTextLine = 14,      // "_Lines", value 3: a line appended to a text file
        ItemPort = 15,          // "_Port", value 1
        ItemIniHeader = 16,     // "_Lines", value 4: a section header that a line made
        ItemIniReplaced = 17,   // "_Lines", value 5: a key's value that an UPDATE replaced, and its own
        ItemIniSet = 18,        // "_Lines", value 6: the value that an UPDATE set where it added the key
        ItemMonitor = 19,       // "_Monitor", value 1
        // One write of a registry value by a RegistryEntry ADD, with what the
        // value held before it (its form and who reads it: RegistryHistory.h).
        ItemRegWrite = 20,      // "_Reg", value 3
        ItemTypeCount = 21
    };
    // Services and ports that a component's actions made: the "_Service"
    // and "_Port" sections (the component's name, the suffix and, unless
    // the component is shared, "," and the product key), one key per item,
    // its value "1".
    // - "_Service": the service's name as the service manager knows it.
    //   Written by the Service action's Create ahead of the service's
    //   creation, entered at once when no service of that name was there and
    //   taken out again when none was made; over one that was there, only
    //   once it was made (never: the creation then fails), so that a
    //   service that was there before is never listed. Listed or not, the
    //   Create sets the component's "_Special" value "ServicesListed" to
    //   "1" (ProductListsServices): the package's own Delete then takes only
    //   a service that the product lists.
    // - "_Port": the port's name as the spooler lists it. Written by the
    //   Port action's Create and CreateWithAddPort ahead of the port's
    //   creation, only when no port of that name was there (under any
    //   monitor), and taken out again when the port is not there after it;
    //   also by a Create over a port of its monitor that another product
    //   lists (a port that the vendor's products share), once it found it.
    // - "_Monitor": a print monitor's name as the spooler lists it. Written
    //   by the Monitor action's Create ahead of the monitor's creation, only
    //   when no monitor of that name was there, and taken out again when
    //   it is not there after it; also by a Create that finds a monitor
    //   that another product lists (the vendor's products share it). Read
    //   by the Monitor action's Delete: once the record tells the product's
    //   own (ProductListsMonitors), it takes only a monitor that the product
    //   lists and that no other product lists, and of its ports only those
    //   that the product lists. A record without the section and without
    //   "OwnItemsListed" is an earlier release's: its Delete goes as before.
    // Who lists one is told by its name without regard to case
    // (CountItemReferences). Read by the Service action's Create (a service
    // there already is the product's own to describe again when listed), by
    // the uninstaller's look at other products (a group that lists one
    // lists something: UninstallerComponent.h) and by the record-driven
    // removal (Killer.h), which, once the component's uninstall actions ran,
    // stops and deletes a listed service, and deletes a listed port, that is
    // still there; never one of Windows', nor one that another component of
    // any product lists, nor a port that a printer prints to: such a port,
    // and a service or port whose deletion fails, stays listed and keeps its
    // component for a run again. One that a Delete line of the component's
    // uninstall list names (also a line that its condition kept from
    // running) is left to that line and leaves the section. A service whose
    // program is a file that a component of another product lists is
    // written into that component's "_Service" section (WriteThrough) ahead
    // of leaving this one's: that product's removal takes it. A record
    // written before ports were listed has no "_Port" section: its ports go
    // only by the package's own lines.
    // What a removal's own lines paused and stopped, and that they ran, is
    // kept in the component's "_Special" section under the keys
    // "PausedPrinter.<hash>", "StoppedService.<hash>" and
    // "UninstallLinesRan" (their writer, reader and meaning: RemovalHolds.h).

    // Mode 2 makes an empty record; any other mode opens the record at once
    // (without converting or deleting older records).
    explicit UninstallLog(int mode);
    ~UninstallLog() override;

    // The record file: "TavFiles.ulf" in the System folder.
    static PathObject GetRecordPath();

    // Reads the record file into what the record holds, merges the sidecar
    // "TavFiles.usr" and, with convertOld, the old record file and registry
    // key; with deleteOld the result is saved and, once the save succeeded,
    // the old sources are deleted. Always true.
    bool Open(bool convertOld, bool deleteOld);
    // Reads the record as Open does (without older records), its journal
    // read and left as it is: a look at what the record lists that writes
    // nothing, while an install may be appending to the journal. Always true.
    bool Peek();
    // Writes the record file, or deletes it when deleteOnSave is set or the
    // record holds nothing (a missing file is an empty record): an empty
    // record is never written. A record file that Open found but could not
    // read is left as it is while nothing was entered. Then deletes the
    // journal when this object holds its changes. False also when a change
    // since the last save could not be appended to the journal (the record
    // is written all the same).
    bool Save();
    bool SaveTo(const PathObject& file);
    // What the record holds since its last save reaches the disk, as a save
    // would bring it there, at less cost while the journal is on: the
    // journal already holds every change, and is flushed when some of its
    // lines are not yet on the disk (the next Open folds it into the record
    // file). Saves the record without a journal, when a change could not be
    // appended to it, or when it cannot be flushed. False as Save.
    bool Checkpoint();

    // The record's journal beside it ("TavFiles.ulj"; its form and who reads
    // it: RecordJournal.h).
    static PathObject GetJournalPath();
    // With on, each change of the record from then on is appended to the
    // journal before the call that makes it returns, so that the record on
    // disk knows every item before the next is made, each at the cost of one
    // line; a save takes the journal away. Turned on after Open.
    void SetJournal(bool on);
    // Folds the journal into the record file (written whole) and deletes it,
    // taking first the temporaries that it announced and that stopped writes
    // left (RecordJournal.h, T lines); Open does so first. True when there
    // was none or both were done.
    static bool FoldJournal();
    // Writes the names of temporaries about to be made into the journal
    // (T lines), whether the journal is on or not (but for a record that is
    // neither on the disk nor journaled: no product is there), and brings
    // them, with any written earlier without a flush, to the disk: in the
    // write's own flush, or within a ReplacementBatch by its flush of what
    // announces it (now, or next when FileReplacement::FlushFollows); the
    // next save takes the journal away. False (logged) when it could not:
    // they may not be made. Open makes this record the
    // one that the process's writers announce their temporaries in
    // (FileReplacement::SetAnnouncer) until it goes; before any is opened,
    // the process's record (GlobalUninstallLog) is.
    bool AnnounceTemporaries(const std::vector<CStdString>& names);

    void SetProductKey(const CStdString& key) { productKey = key; }
    CStdString GetProductKey() const { return productKey; }
    // The component that an empty component argument stands for.
    void SetCurrentComponent(const CStdString& component) { currentComponent = component; }
    CStdString GetCurrentComponent() const { return currentComponent; }
    // From then on every save deletes the file.
    void SetDeleteOnSave(bool value) { deleteOnSave = value; }
    bool GetDeleteOnSave() const { return deleteOnSave; }

    // The section of an item type of a component: name, suffix and, unless
    // the component is shared, "," and the product key. Empty for an invalid type.
    CStdString getSection(int itemType, CStdString component);

    // Whether the entry key=value of the section reads back from the file as
    // itself (for a "_Reg" section, also as the registry fields written).
    static bool ItemReadsBack(const CStdString& section, const CStdString& key, const CStdString& value);
    // The code that the record writes as the value of an item of the type
    // (empty for one written with a value of its own).
    static CStdString CodeOf(int itemType);
    // Enters the item with its type's code. False when the section cannot be
    // had or the item would not read back from the file as itself.
    bool AddItem(int itemType, CStdString component, const CStdString& item);
    // An item entered ahead of the change that makes it (a write-ahead
    // journal): announced before the change, settled once it is made or
    // not. An item that was not there is entered at once, and taken out
    // again when it is then not made; one made over what was there (a file
    // copied over an older one, a value written again) is entered only once
    // made, so that a run stopped between the two leaves no entry that would
    // let a removal take what was there and may not have been touched.
    struct Announcement {
        CStdString section, key, value;
        bool there = false;  // what the change makes was there before it
        bool made = false;   // told by the caller before Settle
        bool held = false;   // the record held the key before Announce ...
        CStdString heldValue;  // ... with this value
    };
    // Fills an announcement of an item (as AddItem enters it) or of a value
    // of a component's "_Special" (as SetSpecial sets it). False, with the
    // log line of AddItem or SetSpecial, when it would not read back.
    bool AnnounceItem(int itemType, CStdString component, const CStdString& item, bool there, Announcement& out);
    bool AnnounceSpecial(CStdString component, const CStdString& key, const CStdString& value, bool there,
                         Announcement& out);
    // Enters the items that were not there, and journals them all in one
    // write that is on the disk when it returns (RecordJournal.h: S and P
    // lines), or, while a ReplacementBatch is current, that the batch brings
    // to the disk before it makes anything (ReplacementBatch::FlushFirst:
    // what is then made at once has to call FlushFirstNow first). False
    // (logged) when the journal could not take them: nothing of them may
    // then be made.
    bool Announce(std::vector<Announcement>& items);
    // After the changes: each item made over what was there is entered,
    // each that was not there and was not made is taken out again (the
    // record as before its announcement), in one write of the journal.
    // False when the journal could not take it.
    bool Settle(std::vector<Announcement>& items);
    // Removes the item whatever its value, and the section when it empties.
    // False when the section does not exist.
    bool RemoveItem(int itemType, CStdString component, const CStdString& item);
    bool HasItem(int itemType, CStdString component, const CStdString& item);
    // The value that the record holds for the item (its type's code, and
    // whatever its writer added after it); empty when it is not there.
    CStdString ValueOfItem(int itemType, CStdString component, const CStdString& item);
    // Whether this product lists the item (compared without case): the
    // current component, or a component of the product that a walk from
    // "Install" reaches (a shared one that it installed among them).
    bool ProductListsItem(int itemType, const CStdString& item);
    // Whether this product's record says which services are its own: a
    // component that the same walk reaches lists a service, or holds the
    // "_Special" value "ServicesListed" that a Service Create of this
    // release writes whether or not it lists its service (one that was
    // there is not listed), or holds "OwnItemsListed". A record of an
    // earlier release says none of these.
    bool ProductListsServices();
    static constexpr const char* kServicesListed = "ServicesListed";
    // The "_Special" value "OwnItemsListed" = "1" of a component: written by
    // the install side of this release (ProductInstaller) for a component
    // that the record does not hold yet, before its entry under its parent,
    // so that every component of this release's record holds it from the
    // record's first write on, also one whose Create lines a condition kept
    // from running or that an install stopped before its first action
    // left. It says that every service and port that the component's
    // actions made is listed: one of that name that the record does not
    // list is not the product's. A component that an earlier release
    // entered keeps none, also when this release installs over it.
    static constexpr const char* kOwnItemsListed = "OwnItemsListed";
    // Whether this product's record tells its own ports from others': a
    // component that the walk reaches lists a port or holds
    // "OwnItemsListed".
    bool ProductListsPorts();
    // The same for monitors: a component lists one or holds
    // "OwnItemsListed".
    bool ProductListsMonitors();
    // Adds the items of the type by sorted insert; false when the section is missing.
    bool GetItems(int itemType, CStdString component, CStdStringList& items);

    // One value of a component's section of its type ("_Special" for
    // ItemSpecial): set when value is not empty, else removed.
    struct Entry {
        int itemType;
        CStdString key;
        CStdString value;
    };
    // Applies the entries to what the record holds and writes them into its
    // journal at once, on the disk when it returns, whether the journal is
    // on or not (the next Open folds the journal into the record file), and
    // nothing else that the record holds: for a step of a removal that must
    // not be made twice, known as made to a run again before the record is
    // saved. A section that this empties stays until the save. False
    // (logged) when the journal could not take them: then they are not
    // applied either.
    bool WriteThrough(const CStdString& component, const std::vector<Entry>& entries);
    // A value of the component's "_Special" section; empty when missing.
    CStdString GetSpecial(CStdString component, const CStdString& key);
    // Sets it, creating the section; false when it would not read back as itself.
    bool SetSpecial(CStdString component, const CStdString& key, const CStdString& value);
    // Appends the names of "RequiredBy" in stored order.
    void GetRequiredBy(CStdString component, CStdStringList& names);
    // Adds a name to "RequiredBy" unless it is there already (case aside).
    void AddRequiredBy(const CStdString& component, const CStdString& name);

    // "Install", and a component whose "_Special" holds "Shared" = 1.
    bool IsShared(CStdString component);
    // "InstalledBy" is not empty and differs from the product key.
    bool IsUsedByOtherProducts(CStdString component);

    // Enters the component under its parent (for this product, or shared).
    bool AddComponent(CStdString component, const CStdString& parent, bool shared);
    // Removes the component's first entry found breadth first from "Install"
    // and its sections; with dropOnlyReference only this product's mark in
    // "InstalledBy". True when the entry was found.
    bool RemoveComponent(CStdString component, bool dropOnlyReference);
    // The parents that list the component, in the order a walk from
    // "Install" meets them, as a caller that walked the record knows them:
    // RemoveComponent looks in their sections first, so that removing
    // components one by one does not walk the record from the top for each.
    void HintParents(const CStdString& component, const std::vector<CStdString>& parents);
    // Removes the component's entry from the parent's section only (its own
    // sections stay); true when the entry was there.
    bool RemoveEntry(const CStdString& component, const CStdString& parent);
    // How many entries of the component RemoveComponent took out so far.
    int EntriesRemoved(const CStdString& component) const;
    // Appends the names of the component's sub-components that belong to this
    // product (all of them with all), in sorted order, names without key.
    void GetSubComponents(CStdString component, CStdStringList& names, bool all);
    // Moves the component from one parent to another.
    bool ChangeComponent(CStdString component, const CStdString& fromParent, const CStdString& toParent,
                         bool removeEmptyParent);
    bool IsDescendant(const CStdString& root, const CStdString& component, bool thisProductOnly);
    bool IsComponentInstalled(CStdString component, bool thisProductOnly);
    // "Install" holds an entry of any product.
    bool HasInstalledComponents();
    // "Install" holds an entry of that product: one of its own components,
    // or a shared one that lists it in "InstalledBy". A product without one
    // has gone (its uninstaller goes with its last component).
    bool IsProductInstalled(const CStdString& product);
    // The product keys of the entries under "Install", unique and sorted.
    void GetProductKeys(CStdStringList& keys);
    // Who lists an item: a component of a product (a shared component once
    // for each product that installed it), with the item as that
    // component's record spells it.
    struct ItemReference {
        CStdString component;
        CStdString product;
        bool shared = false;
        int itemType = 0;
        CStdString item;
    };
    // WriteThrough, with entries of other components' sections too (each named
    // by who lists it, as the index of who lists what tells it), all in the
    // one write: a step that changes another's entries with its own.
    struct OthersEntry {
        ItemReference who;
        Entry entry;
    };
    bool WriteThrough(const CStdString& component, const std::vector<Entry>& entries,
                      const std::vector<OthersEntry>& others);
    // The value that the record holds for another's item (ValueOfItem).
    CStdString ValueOfItem(const ItemReference& who);
    // How many components of all products still list the item, compared by
    // where it leads (ItemPlace): a file, folder or link item by its path, a
    // key or value item by its key, in whatever spelling each record wrote
    // it. The components are those that a walk of each product from
    // "Install" meets; the index of them is made on the first question and
    // kept as entries come and go (items, components, their sections, whole
    // products), so that a question costs the same in a record of any size
    // and answers as an index made anew would.
    int CountItemReferences(int itemType, const CStdString& item);
    // Who lists the item, compared by where it leads (as
    // CountItemReferences counts them).
    void WhoLists(int itemType, const CStdString& item, std::vector<ItemReference>& who);
    // The same for a place (PlaceOf, ItemPlace).
    int CountPlaceReferences(const CStdString& place);
    // Whether a component of any product lists the item's place as an item
    // of that type.
    bool IsListedAs(int itemType, const CStdString& item);
    // Every item that a component of any product lists inside a folder item
    // (ItemFolder, ItemLinkFolder), a key item (ItemRegKey; keys and
    // values), an INI header (the lines of its section) or an INI key (the
    // values of its list, the values set for it), by place, the item itself
    // left out.
    void GetItemsInside(int itemType, const CStdString& item,
                        std::vector<std::pair<CStdString, ItemReference>>& inside);
    // Where an item leads, as the index compares it.
    CStdString PlaceOf(int itemType, const CStdString& item);
    // PlaceOf as the index of who lists what saw the item's text when it was
    // made; PlaceOf for a text it did not see.
    CStdString IndexedPlaceOf(int itemType, const CStdString& item);
    // The places of keys, read once for the record's questions.
    const ItemPlace& Places();

    // A section handed out to a caller may be written through, past the
    // index of who lists what: it is made again on the next question. The
    // record's own changes never pass here.
    IniSection* GetOrCreateSection(const CStdString& name) override;
    // Empties the record, and the index with it.
    void Clear();
    // No section holds an entry: the record lists nothing.
    bool HoldsNothing() const;

private:
    // The changes of the record that the journal follows: each is appended
    // while the journal is on.
    void putValue(const CStdString& section, const CStdString& key, const CStdString& value);
    void dropValue(IniSection* section, const CStdString& key);
    void dropSection(const CStdString& name);
    void journal(RecordJournal::Kind kind, const CStdString& section, const CStdString& key, const CStdString& value);
    // The lines of the changes made while set, written by their caller in
    // one write (Announce, Settle).
    std::vector<RecordJournal::Change>* collected = nullptr;
    bool writeCollected(std::vector<RecordJournal::Change>& lines, bool flush);
    // Adds the names of temporaries that wait on this thread to be announced
    // (FileReplacement::TakeUnannounced) to a write of the journal.
    static void AddUnannounced(std::vector<RecordJournal::Change>& lines);
    // Whether a write holds T lines.
    static bool HoldsTemporaries(const std::vector<RecordJournal::Change>& lines);
    // Those of a write that failed wait again.
    static void KeepUnannounced(const std::vector<RecordJournal::Change>& lines);
    // Whether a component of the product lists an item of the type or holds
    // "OwnItemsListed" (ProductListsPorts, ProductListsMonitors).
    bool productListsOwn(int itemType, const char* method);
    // Reads the journal into what the record holds (when it could not be folded).
    void readJournal();
    // Open, the journal folded first or only read.
    bool open(bool convertOld, bool deleteOld, bool fold);
    // After the record file was saved: the journal goes when this object
    // holds its changes; false when it could not, or an append had failed.
    bool journalSaved();

    // The section of an item type of the component that who names, as
    // that component's product names it; empty for an invalid type.
    static CStdString SectionOf(const ItemReference& who, int itemType);

    struct ReferenceIndex;
    ReferenceIndex& References();
    // Every change of an entry passes here, so that the index of who lists
    // what follows it.
    void setValue(IniSection* section, const CStdString& key, const CStdString& value);
    void removeValue(IniSection* section, const CStdString& key);
    // The component that an entry of a parent's section names, and whether
    // a walk of the product (of every product with all) follows it.
    bool entryNames(const CStdString& key, const CStdString& product, bool all, CStdString& name);

    CStdString qualify(const CStdString& name) const;
    IniSection* findSection(int itemType, const CStdString& component, bool create);
    void splitComponentKey(const CStdString& key, CStdString& name, CStdString& qualifier) const;
    void addReference(const CStdString& component, const CStdString& key, const CStdString& name);
    void removeReference(const CStdString& component, const CStdString& key, const CStdString& name);
    bool hasReference(const CStdString& component, const CStdString& key, const CStdString& name);
    void fixLegacyComponents();

    // An empty component argument stands for the current component.
    CStdString resolve(const CStdString& component) const;
    // The key of the component's entry in a parent section.
    CStdString entryKey(const CStdString& component);
    // Removes every section of the component (after its entry was removed).
    void removeComponentSections(const CStdString& component, bool shared);
    // Once the product's last entry left "Install": every section that
    // carries its key (its driver lists, what is left of components no
    // walk reaches any more) and its name in each shared component's
    // "InstalledBy", so that nothing of a product that went keeps another's
    // items, drivers or shared components in place.
    void removeProductWhenGone();
    // Walks the components below root, each once, until stop (given a
    // component and its sub-components) says so: then true. An entry that
    // leads back above itself is logged once under the method's name.
    bool walkDown(const CStdString& root, bool thisProductOnly, const char* method,
                  const std::function<bool(const CStdString&, const CStdStringList&)>& stop);

    // Removes the component's entry from the section when it holds it, with
    // the component's sections.
    bool removeEntryAt(IniSection* section, const CStdString& key, const CStdString& component, bool shared);

    std::unique_ptr<ItemPlace> places;
    std::unique_ptr<ReferenceIndex> references;  // null until asked, or after a change it does not follow
    std::map<std::string, std::vector<CStdString>> hintedParents;
    std::map<std::string, int> entriesRemoved;
    bool deleteOnSave;
    // The record file was there when opened but could not be read.
    bool unread;
    std::unique_ptr<RecordJournal> journalFile;  // while the journal is on
    bool holdsJournal = false;   // what the journal on disk says is in memory here
    bool journalFailed = false;  // an append failed since the last save
    bool journalUnflushed = false;  // lines appended since the journal was last flushed
    CStdString productKey;
    CStdString currentComponent;
};

// The record of the process, used by Action::LogIt, ActionSet::Thaw and the
// components. Made empty (mode 2) on first use; its first user opens it.
UninstallLog& GlobalUninstallLog();
