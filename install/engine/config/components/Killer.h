// Removes from the computer what the install record lists for one component:
// files, folders, the base folder, registry values and keys, links and link
// folders. An item that another component of any product still lists stays,
// compared by where it leads in whatever spelling each record wrote it; so
// does what another component lists inside a folder or key that goes, with
// the folders and keys that hold it (each logged with who lists it), and a
// folder or key emptied on the way that another component lists. Items that
// would take a drive, a share or a folder of Windows with them, or a file,
// key or value of Windows, are logged and left in place; the list of renames
// at restart that programs share loses only the entries of files that this
// removal took or left to the restart.
#pragma once

#include <memory>
#include <vector>

#include "CStdString.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "ItemPlace.h"

class GuiTransfer;
class PathObject;
class Registry;
class UninstallLog;

class Killer {
public:
    Killer(UninstallLog* log, const CStdString& componentName, GuiTransfer* sink);

    void RemoveAll();
    void removeLoggedFiles();
    void removeLoggedRegistry();
    void removeLoggedShortcuts();
    // Different item texts (without regard to case) over the item types 1-6.
    int CountLoggedItems();

    // Root, key and value name of a registry item (missing fields empty).
    static void ParseLogEntry(const CStdString& entry, CStdString& root, CStdString& key, CStdString& valueName);

    // Why a path must not be removed ("not a full path", "a drive or share
    // root", "a folder of Windows", for any spelling of such a folder and
    // for a path that holds one); empty when it may be.
    static CStdString GuardPath(const CStdString& path);

private:
    void Advance();
    // Logs the refusal; true when the item must stay. Otherwise resolved is
    // the item's long full path, the one that is removed.
    bool Guarded(const CStdString& item, CStdString& resolved);
    // "Killer: not removing ITEM of COMPONENT:" with the reason below it.
    void LogRefusal(const CStdString& item, const CStdString& reason) const;
    void removeBaseDir();
    // What other components list inside a folder or key item that goes,
    // each logged under method with who lists it; null when nothing.
    std::unique_ptr<KeptItems> KeptInside(int itemType, const CStdString& item, const char* method);
    // Deletes the key when it is empty, then each parent emptied so, up to
    // the first that holds something, is Windows' or another component lists.
    void PruneEmptyKeys(Registry& registry, const CStdString& root, const CStdString& key);
    // Takes from the shared list of renames at restart (a multi-string of
    // source and target pairs) the pairs that name one of ownFiles.
    void removeOwnPendingRenames(const CStdString& root, const CStdString& key, const CStdString& valueName);

    CStdString componentName;
    UninstallLog* log;
    GuiTransfer* guiTransfer;
    // The one guarded step of every removal, with the folders of Windows
    // read once for all items.
    GuardedRemoval& Removal();

    std::unique_ptr<FolderGuard> guard;  // made on the first item
    std::unique_ptr<GuardedRemoval> removal;
    // The places of the files that this removal took or left to the
    // restart: never one it kept (Windows', another component's).
    std::vector<CStdString> ownFiles;
};
