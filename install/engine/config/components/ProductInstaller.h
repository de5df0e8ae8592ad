// What an install engine does with the package's configuration, for hosts that
// stand in for the package's installer: every component that "install.map"
// names with a CIF file is made by the factory, entered in the install record
// under its parent (with its installed folder and version) and installed;
// each change of the record is journaled as it is made, every item on the
// disk before it is made (UninstallLog::SetJournal), so that what a stopped
// install left is listed for the removal; the record is saved at the end. And the reverse: the components removed in the
// reverse order, the uninstaller last, the record saved (or deleted with the
// last component).
#pragma once

#include <vector>

#include "CStdString.h"

class GuiTransfer;

class ProductInstaller {
public:
    // The components installed, by the names the record knows them by.
    // Without save, the record is left to the caller's save (its journal
    // holds what the install entered).
    static bool InstallAll(GuiTransfer* sink, std::vector<CStdString>* installed = nullptr, bool save = true);
    static bool RemoveAll(GuiTransfer* sink);

private:
    struct Entry {
        CStdString fullName;  // as the map writes it
        CStdString cifFile;
        std::vector<CStdString> parents;  // the dotted prefixes, outermost first
    };
    // The entries of the map in its order; false when it cannot be read.
    static bool ReadMap(std::vector<Entry>& entries);
};
