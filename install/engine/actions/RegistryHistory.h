// What a registry value held before a product's RegistryEntry ADD wrote it,
// as the install record keeps it, and how a removal reads the chain of the
// writes that products made of one value.
//
// Who writes it: the RegistryEntry action's ADD (RegistryAction::addKey, and
// through it the environment-variable and font actions), into the install
// record (UninstallLog) under the component whose set runs, ahead of the
// write of the value (RecordJournal.h), beside the value's own item
// ("ROOT,key,name"=1). Who reads it: the record-driven removal (Killer), and
// the ADD of a later install.
//
// In the component's "_Reg" section (named as UninstallLog names it), beside
// its values (value 1) and keys (value 2):
//   <root>,<key>,<name>|<order>|<after>|<before>|<own>=3
//   <root>,<key>,<name>|<order>|<after>|<before>|<own>|u=3
//   <root>,<key>,<name>|<order>|<after>|<before>|<own>|g=3
//     one write of the value by the component: <order> (decimal, from 1)
//     orders the writes of that value by all components of all products,
//     the later the greater (an ADD takes one more than the greatest listed
//     for the value); <after> is the <order> of the write whose value this
//     one replaced (the value held that write's <own> when it was made), 0
//     when it replaced a value that no listed write made (the user's, another
//     vendor's, none); <before> is what the value held before this write and
//     <own> what this write wrote, each "-" for no value, else its type in
//     decimal, ":" and its bytes in hexadecimal (upper case), exactly as the
//     registry holds them. "|u" marks a write that a value which no listed
//     write made came over (the user's change): entered by the removal that
//     takes out the write above it while such a value sits between them (a
//     later write whose <after> is not its <order>; the latest write, when
//     it finds the value changed, gives back a value that no listed write
//     made, or is marked itself). "|g" marks the latest write whose removal
//     gives the value back <before>: entered, written through, before the
//     value is written back, so that a run again that finds <before> there
//     knows it for its own (and not for the user's value that happens to be
//     the same), and finishes.
// In <root>, <key> and <name> every byte that is not a letter, a digit or
// one of "\\_-.+()[]{}~!$&'*/:;<>?@^`#" is written "%" and two hex digits,
// so that the entry splits back at "," and "|" and reads back as itself.
// A value that the ADD cannot read (it is there but its bytes cannot be
// had), or whose entry would not read back, is not written: the ADD fails,
// naming it. An install run again over the component's own write that is
// the latest and still in effect lists the new <own> in its place (same
// <order>, <after> and <before>; the entry of the earlier one leaves once the
// value is written); any other write of the component is one more.
// Records of earlier releases hold none of these; their readers read only
// the values 1 and 2 of "_Reg" and skip them.
//
// What the removal of a component does with each of its entries, the
// latest first (Killer): when another component of any product lists a
// later write of the value, the value stays as it is; the first of the later
// writes takes over this one's <before> and <after> when it replaced this
// one's value (its <after> is this <order>), in the one write of the
// record's journal that takes this entry out. Else (this write is the
// latest) when it is not marked "u" and the value holds <own> exactly (or,
// marked "g", <own> or <before>) it gets <before> back (a value that was not
// there goes); when it is marked "u" or the value holds anything else (the
// user changed it, or took it) it stays as it is. The write directly below it is marked in the same write of the
// journal unless what then sits directly above it is a write whose <after>
// is its <order>. A value that cannot be read or written
// back stays, with the entry and the value's item, for a run again. The
// entry leaves the record once the value is as it should be, written
// through (so a run again puts nothing back twice). A value that another
// component lists with an item of its own but no such entry (an earlier
// release's) keeps today's rule: it stays while listed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "CStdString.h"
#include "Registry.h"
#include "UninstallLog.h"

class RegistryHistory {
public:
    // What a value holds: nothing, or its type and bytes.
    struct Bytes {
        bool there = false;
        DWORD type = REG_NONE;
        std::string data;
        bool operator==(const Bytes& other) const {
            return there == other.there && (!there || (type == other.type && data == other.data));
        }
        bool operator!=(const Bytes& other) const { return !(*this == other); }
    };
    // One write of a value, as its entry holds it.
    struct Write {
        CStdString root;
        CStdString key;
        CStdString name;
        unsigned order = 0;
        unsigned after = 0;
        Bytes before;
        Bytes own;
        // A value that no listed write made came over it (the user's).
        bool covered = false;
        // A removal gives the value back what this write replaced.
        bool givingBack = false;
    };

    static CStdString ItemOf(const Write& write);
    // False when the entry does not read as one.
    static bool Parse(const CStdString& item, Write& out);
    // The value's own item ("ROOT,key,name").
    static CStdString ValueItemOf(const Write& write);
    // Where the entry leads, as the record's index of who lists what compares
    // it: beside the value's place, never inside a key, so that the entries
    // neither count as listing the value nor keep its key.
    static CStdString PlaceOf(const ItemPlace& places, const CStdString& item);

    // What the value holds now; Unknown when it cannot be read.
    static Registry::Presence Read(const CStdString& root, const CStdString& key, const CStdString& name,
                                   Bytes& out);
    // The bytes that Registry::WriteValue writes for the value.
    static Bytes BytesOf(const RegistryValue& value);
    // Gives the value those bytes, or takes it when there are none; false
    // when the registry refused.
    static bool Put(const CStdString& root, const CStdString& key, const CStdString& name, const Bytes& bytes);

    // Every write of the value that any section of the record lists, found
    // by one pass over its "_Reg" sections that parses only the entries of
    // the value's name, so that an ADD costs no index of who lists what;
    // own: the entry is in the section named so.
    struct Found {
        bool own = false;
        CStdString item;
        Write write;
    };
    static std::vector<Found> WritesIn(UninstallLog& record, const CStdString& root, const CStdString& key,
                                       const CStdString& name, const CStdString& ownSection);
    // Every write of the value that a component of any product lists (and
    // the current component's, also where no walk reaches it yet), with who
    // lists it.
    static std::vector<std::pair<UninstallLog::ItemReference, Write>> WritesOf(UninstallLog& record,
                                                                               const CStdString& valueItem);
};
