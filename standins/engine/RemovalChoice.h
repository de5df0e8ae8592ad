// What an input script ("uninstall.isf") chooses to remove: the one reader
// of that file, for silent runs, "/I:" runs and runs from the windows alike.
//
// The input script as this engine reads it
// -----------------------------------------
// Section [Uninstall] holds one key per top-level component of the product
// (its name as the install record enters it, dots and blanks included) and
// the two groups "Printers" and "Drivers". Below a component, the key of
// each of its parts (its name, as the record enters it) is looked up in two
// sections, and the first that has the key decides:
//   1. the section named after the component itself: [StatusMonitorTools]
//      (what the gathering, the tree save of the windows and the script's
//      "WriteToScript" write);
//   2. the section named by the dotted path from the top-level component
//      down to it: [Tools.StatusMonitorTools] (the form earlier gatherings
//      wrote, which a user's own file may still use), but only where that
//      section can belong to no other component: no component of the
//      product is named so (with top-level components "A" and "A.B", where
//      "A" has a part "B", [A.B] is the section of "A.B" alone and B's parts
//      are read from [B]), and no other chain of parts from the top spells
//      the same dotted path.
// At the top both are the same section. A printer is a key of [Printers], a
// driver (one without printers) a key of [Drivers], each by its name. So no
// component may be named "Uninstall", "Printers", "Drivers" or "Version":
// its own section would be one the script keeps for something else (the
// gathering lists no parts of one so named).
//
// Values, for a component or a part:
//   2 or 3   remove it whole, with all its parts (whatever their keys say);
//   1        partly: keep it, and look at the key of each of its parts;
//   0        keep it and everything below it;
//   absent   the same as 0: only what a key chooses is removed.
// For "Printers" and "Drivers" in [Uninstall]: 0 or absent removes none of
// them; 1, 2 or 3 removes each printer (driver) whose own key is 2 or 3.
// A printer's driver goes with it when no other printer uses it.
//
// The uninstaller's component "Uninstaller" is never chosen: it goes by
// itself, last, once nothing else of the product is left. A key that names
// nothing the record lists for this product is logged and not read.
//
// The record's top is the section [Install]. A component named "Install"
// (in any case) is a component like any other, its section
// [Install,<product key>]; but the record enters it by that name, and a
// walk by names cannot tell it from the top. Such an entry is not followed
// and no key chooses it (the reader logs it): the component stays, and so
// does every component above it, each with its own entry and what it
// installed itself, while their other parts go as the keys choose. The
// gathering lists no such part.
//
// A part that the record lists below several components (or below one and
// at the top) goes only when every place that lists it chooses it: where a
// component that stays lists it without choosing it (a key 0, 1 or absent
// in that component's section, or its top-level key when it is also at the
// top), it stays with its entries and with its parts that no key chooses,
// and the log names the component that keeps it. A component that goes
// whole then goes without it. A part that goes leaves every place that
// lists it.
//
// How the three writers meet this:
//   - the gathering (a silent run) writes "2" for everything installed,
//     each component's parts in the section named after it (a part that
//     the record lists below several components in each one's section, its
//     own parts once, in its own): everything goes;
//   - the tree save of the windows ("WriteTreeToScript") first empties the
//     sections it rewrites and the dotted sections of the items it shows
//     (a "/I:" file in the earlier form may hold them), then writes each
//     shown item's check state (0 unchecked, 1 partly checked, 2 checked)
//     into the section of its parent item's name: exactly what the tree
//     shows checked is removed (a part listed below several components is
//     shown below each with one state, so every place chooses it or none;
//     a part below the three levels the tree fills goes or stays with the
//     item shown above it, unless the window script shows it);
//   - a user's own "/I:" file may use either form: a top-level component
//     "=2", or "=1" with its parts' keys in its own section.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "CStdString.h"

class IniFile;
class UninstallLog;

namespace engine {

struct RemovalChoice {
    // Components that go whole with their parts (but those in kept), each
    // named once, none below another: in the order the keys chose them from
    // the top, then (a part that goes while the component above it stays
    // for a part named "Install") in the record's order.
    std::vector<CStdString> components;
    // Parts that a key chooses or that lie below one of those components
    // but that stay, because a component that stays lists them (or lists a
    // part above them) or a component named "Install" lies below them, in
    // the record's order from the top.
    std::vector<CStdString> kept;
    std::vector<CStdString> printers;
    std::vector<CStdString> drivers;
};

// What the script chooses of what the record lists for its product.
RemovalChoice ReadRemovalChoice(const IniFile& script, UninstallLog& record);

// The places that list the component in its product's part of the record,
// one per entry: components, and "Install" for the top.
std::vector<CStdString> PlacesListing(UninstallLog& record, const CStdString& component);
// The same for every component that the product's part of the record lists
// (by its name in lower case), in one walk of the record.
std::unordered_map<std::string, std::vector<CStdString>> PlacesListingEach(UninstallLog& record);

}  // namespace engine
