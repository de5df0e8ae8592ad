#include "Killer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "CStdStringList.h"
#include "DebugLog.h"
#include "DriverFileUsers.h"
#include "FileOp.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "GuiTransfer.h"
#include "ItemPlace.h"
#include "LinesFile.h"
#include "OemInfCopy.h"
#include "PathObject.h"
#include "PortAction.h"
#include "Registry.h"
#include "RegistryHistory.h"
#include "RestartList.h"
#include "ServiceAction.h"
#include "ServiceControl.h"
#include "Shortcut.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "WindowsOwned.h"

namespace {

const char kPendingRenames[] = "PendingFileRenameOperations";

bool IsThere(const CStdString& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A path of the rename list without its marks: "!" (replace) and "\\??\\".
CStdString RenamePath(CStdString path) {
    if (!path.empty() && path[0] == '!') path.erase(0, 1);
    if (path.Left(4) == "\\??\\") path.erase(0, 4);
    return path;
}

// The file that a "_Lines" entry names; empty when it reads as none.
CStdString FileOfLine(int itemType, const CStdString& item) {
    LinesFile::TextLine text;
    LinesFile::IniLine line;
    LinesFile::IniSet set;
    LinesFile::IniHeader header;
    if (itemType == UninstallLog::ItemTextLine) return LinesFile::Parse(item, text) ? text.file : CStdString();
    if (itemType == UninstallLog::ItemIniHeader) return LinesFile::Parse(item, header) ? header.file : CStdString();
    if (LinesFile::Parse(itemType, item, set)) return set.file;
    return LinesFile::Parse(itemType, item, line) ? line.file : CStdString();
}

// The "_Special" key under which a removal writes what a file of lines
// held before it took them out: named by where the file leads.
CStdString LinesTakeKey(const CStdString& file) {
    const uint64_t hash = LinesFile::Hash(std::string(ItemPlace::OfPath(file).c_str()));
    char key[40];
    std::snprintf(key, sizeof key, "LinesTaken.%016llx", static_cast<unsigned long long>(hash));
    return key;
}

}  // namespace

Killer::Killer(UninstallLog* log, const CStdString& componentName, GuiTransfer* sink)
    : componentName(componentName), log(log), guiTransfer(sink) {}

void Killer::Advance() {
    if (guiTransfer) guiTransfer->AdvanceProgress(1);
}

CStdString Killer::GuardPath(const CStdString& path) { return FolderGuard().Reason(path); }

GuardedRemoval& Killer::Removal() {
    if (!guard) {
        guard.reset(new FolderGuard());
        removal.reset(new GuardedRemoval(*guard));
        removal->NoteTaken(&taken);
    }
    return *removal;
}

bool Killer::Guarded(const CStdString& item, CStdString& resolved) {
    const CStdString reason = Removal().Guard().Reason(item, resolved);
    if (reason.empty()) return false;
    LogRefusal(item, reason);
    return true;
}

void Killer::LogRefusal(const CStdString& item, const CStdString& reason) const {
    GetDebugLog() << "Killer: not removing " << item << " of " << componentName << ":" << std::endl
                  << "\t" << reason << std::endl;
}

void Killer::RemoveAll() {
    lastPass = false;
    RemovePass();
}

void Killer::RemoveLast(const std::vector<CStdString>& withThem) {
    if (!last) return;
    lastPass = true;
    // The items of the pass as the record lists them, for those that stay
    // when the write at its end fails.
    std::vector<std::pair<int, CStdString>> items;
    for (int type = UninstallLog::ItemFile; type <= UninstallLog::ItemLinkFolder; ++type) {
        CStdStringList listed;
        log->GetItems(type, componentName, listed);
        for (const CStdString& item : listed)
            if (!item.empty() && !OtherPass(type, item)) items.emplace_back(type, item);
    }
    std::vector<RestartList::Pair> pending;
    Removal().CollectForRestart(&pending);
    RemovePass();
    Removal().CollectForRestart(nullptr);
    if (pending.empty()) return;
    // What goes with them, unless it waits for the restart already (a run
    // done again) or is not there.
    const std::set<CStdString> waiting = RestartList::Deletions();
    for (const CStdString& file : withThem)
        if (IsThere(file) && !waiting.count(FolderGuard::ComparableForm(file)))
            pending.emplace_back(FolderGuard::WithoutTrailingSeparator(FolderGuard::LongFullPath(file)), CStdString());
    if (RestartList::Add(pending)) {
        RebootRequired = true;
        GetDebugLog() << "Killer: " << pending.size() << " entries of " << componentName
                      << " wait for the restart." << std::endl;
        return;
    }
    GetDebugLog() << "Killer::RemoveLast: the " << pending.size() << " entries of " << componentName
                  << " that wait for the restart could not be entered (error " << GetLastError() << ")." << std::endl;
    for (const auto& item : items) {
        if (item.first == UninstallLog::ItemRegValue || item.first == UninstallLog::ItemRegKey) continue;
        if (IsThere(item.second) && std::find(stayed.begin(), stayed.end(), item.second) == stayed.end())
            Stays(item.first, item.second);
    }
}

void Killer::RemovePass() {
    // The list of renames at restart waits for the links: what a link
    // folder takes counts as this removal's too.
    renameLists.reset(new std::vector<CStdString>());
    // A component that lists the list of renames at restart takes its own
    // entries off it once its files went (asked before its registry items
    // leave the record); any other leaves what waits there to the restart.
    // Such a component takes the renames into its files off the list too;
    // any other deletes, after a rename that brings one of its files back
    // at the restart (a DELAYEDCOPY's), that file then.
    const bool takesRenames = ListsPendingRenames();
    Removal().LeaveWaitingToRestart(!takesRenames);
    Removal().FollowArrivals(!takesRenames);
    removeLoggedServices();
    removeLoggedPorts();
    if (lastPass) {
        // What a program needs to run again: its Add/Remove Programs entry
        // goes before its files, so that a restart after a stopped run
        // leaves no entry naming a program the restart took. An entry that
        // stays (one write of it failed) still starts the program, with or
        // without windows: the program stays whole with it, listed, for a
        // run again to finish.
        const size_t stayedBefore = stayed.size();
        removeLoggedRegistry();
        if (stayed.size() == stayedBefore) {
            removeLoggedFiles();
            removeLoggedShortcuts();
        } else {
            GetDebugLog() << "Killer::RemovePass: the Add/Remove Programs entry of " << componentName
                          << " stays; its program and configuration stay with it." << std::endl;
        }
    } else {
        removeLoggedFiles();
        removeLoggedRegistry();
        removeLoggedShortcuts();
    }
    const std::unique_ptr<std::vector<CStdString>> lists = std::move(renameLists);
    CStdString root, key, valueName;
    for (const CStdString& item : *lists) {
        ParseLogEntry(item, root, key, valueName);
        if (!removeOwnPendingRenames(root, key, valueName)) Stays(UninstallLog::ItemRegValue, item);
    }
}

bool Killer::OtherPass(int itemType, const CStdString& item) const {
    return last ? last(itemType, item) != lastPass : lastPass;
}

void Killer::Stays(int itemType, const CStdString& item) {
    log->AddItem(itemType, componentName, item);
    stayed.push_back(item);
    GetDebugLog() << "Killer: " << item << " of " << componentName << " could not be removed; it stays listed."
                  << std::endl;
}


int Killer::CountLoggedItems() {
    CStdStringList items;
    for (int type = UninstallLog::ItemFile; type <= UninstallLog::ItemLinkFolder; ++type)
        log->GetItems(type, componentName, items);
    // Services and ports are names, not places: counted apart.
    CStdStringList services, ports;
    log->GetItems(UninstallLog::ItemService, componentName, services);
    log->GetItems(UninstallLog::ItemPort, componentName, ports);
    return static_cast<int>(items.size() + services.size() + ports.size());
}

bool Killer::LeftToLines(int itemType, const CStdString& item) const {
    for (const auto& named : namedByLines) {
        if (named.first != itemType || !named.second.EqualsNoCase(item.c_str())) continue;
        GetDebugLog() << "Killer: the " << (itemType == UninstallLog::ItemService ? "service " : "port ") << item
                      << " of " << componentName
                      << " is left to the component's own Delete line; it is listed no more." << std::endl;
        return true;
    }
    return false;
}

bool Killer::HandedOnWithItsProgram(const CStdString& service) {
    const CStdString program = ServiceProgramPath(service);
    if (program.empty()) return false;
    std::vector<UninstallLog::ItemReference> who;
    log->WhoLists(UninstallLog::ItemFile, program, who);
    const CStdString product = log->GetProductKey();
    for (const UninstallLog::ItemReference& by : who) {
        if (by.product.EqualsNoCase(product.c_str())) continue;
        // Handed on in one write ahead of its own entry's going: a run
        // stopped between leaves it listed by both, taken by neither.
        const UninstallLog::OthersEntry entry{
            by, {UninstallLog::ItemService, service, UninstallLog::CodeOf(UninstallLog::ItemService)}};
        if (!log->WriteThrough(componentName, {}, {entry})) {
            Stays(UninstallLog::ItemService, service);
            return true;
        }
        GetDebugLog() << "Killer: the service " << service << " of " << componentName << " stays: its program "
                      << program << " is listed by " << by.component << " of " << by.product
                      << ", which lists the service from now on." << std::endl;
        return true;
    }
    return false;
}

void Killer::removeLoggedServices() {
    EachOfThisPass({UninstallLog::ItemService}, [this](int type, const CStdString& item) {
        const CStdString windows = WindowsOwned::ServiceReason(item);
        if (log->CountItemReferences(type, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedServices: not yet removing shared service " << item << std::endl;
        } else if (!windows.empty()) {
            LogRefusal(item, windows);
        } else if (HandedOnWithItsProgram(item)) {
            // Another product's file is its program: that product's now,
            // whatever the component's own lines say.
        } else if (LeftToLines(type, item)) {
        } else {
            ServiceControl service(item, "", SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS |
                                                     SC_MANAGER_MODIFY_BOOT_CONFIG);
            // A service manager that does not answer tells nothing of it.
            if (!service.Known()) {
                GetDebugLog() << "Killer: the service manager does not tell whether the service " << item << " of "
                              << componentName << " is there (error " << service.OpenError() << ")." << std::endl;
                Stays(type, item);
            } else if (service.IsThere() && !service.Delete(false) && service.DeleteLeftIt()) {
                // Stopped first; one gone already, or marked to go, is gone.
                GetDebugLog() << "Killer: the service " << item << " of " << componentName
                              << " could not be stopped and deleted." << std::endl;
                Stays(type, item);
            }
        }
        Advance();
    });
}

void Killer::removeLoggedPorts() {
    EachOfThisPass({UninstallLog::ItemPort}, [this](int type, const CStdString& item) {
        const CStdString windows = WindowsOwned::PortReason(item);
        if (log->CountItemReferences(type, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedPorts: not yet removing shared port " << item << std::endl;
        } else if (LeftToLines(type, item)) {
        } else if (!windows.empty()) {
            LogRefusal(item, windows);
        } else {
            // A spooler that does not list its ports tells nothing of it.
            bool there = false;
            if (!PortListed(item, there)) {
                GetDebugLog() << "Killer: the spooler does not tell whether the port " << item << " of "
                              << componentName << " is there." << std::endl;
                Stays(type, item);
            } else if (there && !removePort(item)) {
                Stays(type, item);
            }
        }
        Advance();
    });
}

bool Killer::PortListed(const CStdString& port, bool& there) {
    there = false;
    DWORD count = 0;
    BYTE* buffer = nullptr;
    if (PortAction::OurEnumPorts(count, buffer) != 0) return false;
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer);
    for (DWORD i = 0; i < count && !there; ++i) there = ports[i].pPortName && port.EqualsNoCase(ports[i].pPortName);
    delete[] buffer;
    return true;
}

bool Killer::removePort(const CStdString& port) {
    const CStdString printer = PrinterOnPort(port);
    if (!printer.empty()) {
        GetDebugLog() << "Killer: the port " << port << " of " << componentName << " stays: the printer " << printer
                      << " prints to it." << std::endl;
        return false;
    }
    CStdString name = port;
    if (DeletePortA(nullptr, nullptr, &name[0])) return true;
    const DWORD error = GetLastError();
    bool there = true;
    if (PortListed(port, there) && !there) return true;
    GetDebugLog() << "Killer: the port " << port << " of " << componentName << " could not be deleted (error "
                  << error << ")." << std::endl;
    return false;
}

void Killer::ParseLogEntry(const CStdString& entry, CStdString& root, CStdString& key, CStdString& valueName) {
    ItemPlace::SplitRegistryItem(entry, root, key, valueName);
}

std::unique_ptr<KeptItems> Killer::KeptInside(int itemType, const CStdString& item, const char* method) {
    std::vector<std::pair<CStdString, UninstallLog::ItemReference>> inside;
    log->GetItemsInside(itemType, item, inside);
    // The component's own items inside go with it: only other components
    // (of any product) keep something, and its own items kept for the
    // other pass (what a program needs to run again goes last).
    const CStdString product = log->GetProductKey();
    inside.erase(std::remove_if(inside.begin(), inside.end(),
                                [&](const std::pair<CStdString, UninstallLog::ItemReference>& listed) {
                                    const UninstallLog::ItemReference& by = listed.second;
                                    return by.component.EqualsNoCase(componentName.c_str()) &&
                                           (by.shared || by.product.EqualsNoCase(product.c_str())) &&
                                           !OtherPass(by.itemType, by.item);
                                }),
                 inside.end());
    if (inside.empty()) return nullptr;
    std::unique_ptr<KeptItems> kept(new KeptItems(log->Places()));
    // One line per place, naming every component that lists it.
    for (size_t first = 0; first < inside.size();) {
        CStdString whom;
        size_t next = first;
        for (; next < inside.size() && inside[next].first == inside[first].first; ++next) {
            const UninstallLog::ItemReference& by = inside[next].second;
            if (next > first) whom += ", ";
            whom += by.component + (by.shared ? " (shared) of " : " of ") + by.product;
        }
        kept->Add(inside[first].first);
        GetDebugLog() << "Killer::" << method << ": keeping " << inside[first].second.item << " in " << item
                      << " of " << componentName << ": listed by " << whom << std::endl;
        first = next;
    }
    return kept;
}

void Killer::removeLoggedFiles() {
    CStdStringList items;
    CStdString resolved;
    log->GetItems(UninstallLog::ItemFile, componentName, items);
    // Only the list of renames at restart needs the files' comparable forms,
    // taken while the files are still there to resolve, and its pairs as
    // they were before this removal added its own.
    const bool renamesListed = ListsPendingRenames();
    const size_t takenBefore = taken.size();
    for (const CStdString& item : items) {
        if (item.empty() || OtherPass(UninstallLog::ItemFile, item)) continue;
        const CStdString place = renamesListed ? ItemPlace::OfPath(item) : CStdString();
        log->RemoveItem(UninstallLog::ItemFile, componentName, item);
        const size_t leftBefore = Removal().LeftBehind();
        if (log->CountItemReferences(UninstallLog::ItemFile, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared file " << item << std::endl;
        } else if (KeepsInfCopy(item)) {
            // Another's copy under a name listed for the product's, or one
            // that cannot be told: left where it is.
        } else if (KeepsDriverFile(item)) {
            // A printer driver lists it by now: the driver's, left to it.
        } else if (atRestart && atRestart(UninstallLog::ItemFile, item) ? Removal().RemoveFileItemAtRestart(item)
                                                                          : Removal().RemoveFileItem(item)) {
            if (renamesListed) ownFiles.push_back(place);
        } else if (!Removal().Refusal().empty()) {
            LogRefusal(item, Removal().Refusal());
        } else if (IsThere(item) || Removal().LeftBehind() > leftBefore) {
            // The file is still there.
            Stays(UninstallLog::ItemFile, item);
        } else if (renamesListed) {
            ownFiles.push_back(place);
        }
        Advance();
    }
    std::vector<CStdString> madeFolders;
    removeLinesFiles(renamesListed, madeFolders);
    // The folders that held what the items took, where it lay: each goes
    // too once it is empty, as the base folder's climb goes. A folder that
    // was empty before is not this removal's, but for one made for a lines
    // file: that goes with the file, also after a run that took the file
    // and stopped before its folders.
    std::map<CStdString, PathObject> emptied;
    const auto climbFrom = [&emptied](const CStdString& path) {
        PathObject folder;
        folder.SetDir(path);
        emptied.emplace(CStdString(folder.GetDir()).MakeLower(), folder);
    };
    const auto held = [&climbFrom](const CStdString& path) {
        const int slash = path.ReverseFind("\\");
        if (slash > 0) climbFrom(path.Left(slash));
    };
    for (size_t t = takenBefore; t < taken.size(); ++t) held(taken[t].final);
    for (const CStdString& folder : madeFolders) climbFrom(folder);
    items.clear();
    log->GetItems(UninstallLog::ItemFolder, componentName, items);
    for (const CStdString& item : items) {
        if (item.empty() || OtherPass(UninstallLog::ItemFolder, item)) continue;
        log->RemoveItem(UninstallLog::ItemFolder, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemFolder, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared dir " << item << std::endl;
        } else if (!Guarded(item, resolved)) {
            const std::unique_ptr<KeptItems> kept = KeptInside(UninstallLog::ItemFolder, item, "removeLoggedFiles");
            const size_t leftBefore = Removal().LeftBehind();
            // A file named as a folder is refused as the file it is.
            if (!Removal().RemoveTree(resolved, kept.get())) {
                if (!Removal().Refusal().empty()) LogRefusal(item, Removal().Refusal());
            } else if (Removal().LeftBehind() > leftBefore) {
                // Something in it could neither go nor wait for the restart:
                // the folder stays with it.
                Stays(UninstallLog::ItemFolder, item);
            } else {
                held(FolderGuard::WithoutTrailingSeparator(FolderGuard::FinalPath(resolved)));
            }
        }
        Advance();
    }
    ClimbEach(emptied, [this](const PathObject& folder) { RemoveEmptiedFolders(folder); });
    // The base folder empties only once nothing of the component is left.
    if (!last || lastPass) removeBaseDir();
}

bool Killer::KeepsInfCopy(const CStdString& item) {
    CStdString original, recorded;
    switch (OemInfCopy::Judge(*log, componentName, item, original, recorded)) {
        case OemInfCopy::Own: return false;
        case OemInfCopy::Anothers:
            LogRefusal(item, "its INF copy is made from " + original + ", not from " + recorded +
                                 ": another's copy under the name listed; no longer listed");
            return true;
        case OemInfCopy::Unknown: Stays(UninstallLog::ItemFile, item); return true;
    }
    return false;
}

bool Killer::KeepsDriverFile(const CStdString& item) {
    if (!driverFiles) driverFiles.reset(new DriverFileUsers());
    if (!driverFiles->InDriverFolders(item)) return false;
    CStdString driver;
    switch (driverFiles->Ask(item, driver)) {
        case DriverFileUsers::Unlisted: return false;
        case DriverFileUsers::Listed:
            GetDebugLog() << "Killer::removeLoggedFiles: " << item << " of " << componentName
                          << " is listed by the printer driver " << driver << "; it stays, no longer listed."
                          << std::endl;
            return true;
        case DriverFileUsers::Unknown:
            GetDebugLog() << "Killer::removeLoggedFiles: the spooler does not tell which printer drivers list "
                          << item << " of " << componentName << "." << std::endl;
            Stays(UninstallLog::ItemFile, item);
            return true;
    }
    return false;
}

void Killer::removeLinesFiles(bool renamesListed, std::vector<CStdString>& madeFolders) {
    // The component's INI lines and text lines by the place of their file;
    // an INI line that another component lists too stays in the file.
    std::map<CStdString, std::vector<std::pair<int, CStdString>>> linesOf;
    // Each text line listed is one line that an APPEND of the component
    // added: taken once for each component that lists it.
    EachOfThisPass({UninstallLog::ItemTextLine}, [&](int type, const CStdString& item) {
        LinesFile::TextLine line;
        if (!LinesFile::Parse(item, line))
            GetDebugLog() << "Killer::removeLinesFiles: " << item << " of " << componentName
                          << " is no text line of a file; nothing is changed for it." << std::endl;
        else
            linesOf[ItemPlace::OfPath(line.file)].emplace_back(type, item);
    });
    // The orders and marks of its UPDATEs' and APPENDs' entries, read
    // before the entries leave the record.
    setCodes.clear();
    for (int type : {UninstallLog::ItemIniReplaced, UninstallLog::ItemIniSet, UninstallLog::ItemIniValue}) {
        CStdStringList items;
        log->GetItems(type, componentName, items);
        for (const CStdString& item : items) setCodes[item] = log->ValueOfItem(type, componentName, item);
    }
    EachOfThisPass({UninstallLog::ItemIniKey, UninstallLog::ItemIniValue}, [&](int type, const CStdString& item) {
        LinesFile::IniLine line;
        if (!LinesFile::Parse(type, item, line))
            GetDebugLog() << "Killer::removeLinesFiles: " << item << " of " << componentName
                          << " is no INI line of a file; nothing is changed for it." << std::endl;
        else if (log->CountItemReferences(type, item) > 0 && type == UninstallLog::ItemIniValue)
            GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared line " << item << std::endl;
        else
            // A key that another lists too stays (takeOwnLines), yet the
            // value that the component set in it, listed by an earlier
            // release as the key alone, may be handed on.
            linesOf[ItemPlace::OfPath(line.file)].emplace_back(type, item);
    });
    // What its UPDATEs set: taken back, or handed on to whoever set the key
    // over it (takeOwnLines), by the order that its entry's value holds.
    EachOfThisPass({UninstallLog::ItemIniReplaced, UninstallLog::ItemIniSet}, [&](int type, const CStdString& item) {
        LinesFile::IniSet set;
        if (!LinesFile::Parse(type, item, set))
            GetDebugLog() << "Killer::removeLinesFiles: " << item << " of " << componentName
                          << " is no value that an INI line set; nothing is changed for it." << std::endl;
        else
            linesOf[ItemPlace::OfPath(set.file)].emplace_back(type, item);
    });
    // The headers that its lines made go with them, as the last line under
    // them leaves.
    EachOfThisPass({UninstallLog::ItemIniHeader}, [&](int type, const CStdString& item) {
        LinesFile::IniHeader header;
        if (!LinesFile::Parse(item, header))
            GetDebugLog() << "Killer::removeLinesFiles: " << item << " of " << componentName
                          << " is no INI header of a file; nothing is changed for it." << std::endl;
        else if (log->CountItemReferences(type, item) > 0)
            GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared header " << item << std::endl;
        else
            linesOf[ItemPlace::OfPath(header.file)].emplace_back(type, item);
    });
    EachOfThisPass({UninstallLog::ItemLinesFile, UninstallLog::ItemIniLinesFile}, [&](int type, const CStdString& item) {
        const CStdString place = ItemPlace::OfPath(item);
        std::vector<std::pair<int, CStdString>> own;
        const auto found = linesOf.find(place);
        if (found != linesOf.end()) {
            own = std::move(found->second);
            linesOf.erase(found);
        }
        CStdString resolved;
        if (NotToChange(item, resolved)) return;
        if (!removeLinesFile(type, item, resolved, own)) {
            Stays(type, item);
            for (const auto& line : own) Stays(line.first, line.second);
        } else if (renamesListed && !IsThere(resolved)) {
            ownFiles.push_back(place);
        }
    });
    // A file that was there (the user's, Windows', another's) loses the
    // component's lines and gets back what they replaced; it stays.
    for (const auto& file : linesOf)
        if (!removeLinesIn(file.second))
            for (const auto& line : file.second) Stays(line.first, line.second);
    EachOfThisPass({UninstallLog::ItemMadeFolder}, [&](int type, const CStdString& item) {
        CStdString resolved;
        if (log->CountItemReferences(type, item) > 0)
            GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared dir " << item << std::endl;
        else if (!Guarded(item, resolved) && IsThere(resolved))
            madeFolders.push_back(FolderGuard::WithoutTrailingSeparator(FolderGuard::FinalPath(resolved)));
    });
}

void Killer::EachOfThisPass(std::initializer_list<int> types, const std::function<void(int, const CStdString&)>& take) {
    for (int type : types) {
        CStdStringList items;
        log->GetItems(type, componentName, items);
        for (const CStdString& item : items) {
            if (item.empty() || OtherPass(type, item)) continue;
            log->RemoveItem(type, componentName, item);
            take(type, item);
        }
    }
}

bool Killer::removeLinesFile(int itemType, const CStdString& item, const CStdString& resolved,
                             const std::vector<std::pair<int, CStdString>>& own) {
    const bool shared = log->CountItemReferences(itemType, item) > 0;
    // The file item goes through the step of every file item: true when
    // nothing of it is left.
    const auto takeFile = [&] {
        const size_t leftBefore = Removal().LeftBehind();
        if (Removal().RemoveFileItem(item)) return true;
        if (!Removal().Refusal().empty()) {
            LogRefusal(item, Removal().Refusal());
            return true;
        }
        return !IsThere(resolved) && Removal().LeftBehind() == leftBefore;
    };
    std::vector<UninstallLog::OthersEntry> handedOn;
    // Gone already (a run that took it and stopped, or an install stopped
    // before its first write took the name): its folders follow. What that
    // write left beside it went with the fold of its run's journal, which
    // named it.
    if (!IsThere(resolved)) {
        takeOwnLines(nullptr, own, handedOn, LinesTake::Fresh);
        return (shared || takeFile()) && SettleLinesTake(item, own, handedOn);
    }
    LinesFile content(resolved, itemType == UninstallLog::ItemIniLinesFile);
    if (!content.Read()) return false;
    const CStdString before = content.Digest();
    const LinesTake take = LinesTakeOf(item, before);
    // An earlier run's rewrite that this one finds made took the lines.
    takeOwnLines(&content, own, handedOn, take);
    if (shared) {
        GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared file " << item << std::endl;
    } else if (content.HoldsNothingElse()) {
        return takeFile() && SettleLinesTake(item, own, handedOn);
    } else {
        GetDebugLog() << "Killer::removeLinesFiles: keeping " << item << " of " << componentName
                      << ": it holds more than the lines of its products." << std::endl;
    }
    // The rewrite's temporary is named in the write-through ahead of it.
    if (content.Changed()) content.PickTemporary();
    if (content.Changed() &&
        ((take != LinesTake::Again && !AnnounceLinesTake(item, before, content.Digest())) || !content.Write()))
        return false;
    return SettleLinesTake(item, own, handedOn);
}

bool Killer::NotToChange(const CStdString& file, CStdString& resolved) {
    if (Guarded(file, resolved)) return true;
    // Windows' own file is not the product's to change, whatever a record
    // lists.
    const CStdString windows = WindowsOwned::FileReason(FolderGuard::FinalPath(resolved));
    if (windows.empty()) return false;
    LogRefusal(file, windows);
    return true;
}

bool Killer::removeLinesIn(const std::vector<std::pair<int, CStdString>>& own) {
    CStdString file;
    bool ini = false;
    for (const auto& entry : own) {
        file = FileOfLine(entry.first, entry.second);
        ini = ini || entry.first != UninstallLog::ItemTextLine;
    }
    CStdString resolved;
    if (file.empty() || NotToChange(file, resolved)) return true;
    std::vector<UninstallLog::OthersEntry> handedOn;
    // Gone, with its lines; what they set is handed on all the same.
    if (!IsThere(resolved)) {
        takeOwnLines(nullptr, own, handedOn, LinesTake::Fresh);
        return SettleLinesTake(file, own, handedOn);
    }
    // The file is not the product's: only its lines leave it, and it stays
    // whatever is left in it.
    LinesFile content(resolved, ini);
    if (content.Read()) {
        const CStdString before = content.Digest();
        const LinesTake take = LinesTakeOf(file, before);
        takeOwnLines(&content, own, handedOn, take);
        if (!content.Changed()) return SettleLinesTake(file, own, handedOn);
        content.PickTemporary();
        if ((take == LinesTake::Again || AnnounceLinesTake(file, before, content.Digest())) && content.Write())
            return SettleLinesTake(file, own, handedOn);
    }
    GetDebugLog() << "Killer::removeLinesFiles: the lines of " << componentName << " could not be taken out of "
                  << file << "; they stay listed." << std::endl;
    return false;
}

namespace {

// The value put in place of a key's value that a removal takes out of its
// history: before (nothing, where the UPDATE added the key) with what the
// APPENDs added after the value taken (rest, its separator first).
CStdString Joined(bool replaced, const CStdString& before, const CStdString& rest) {
    if (rest.empty()) return before;
    CStdString trimmed = before;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    // An APPEND to an empty value writes its value alone.
    return replaced && !trimmed.empty() ? before + rest : CStdString(rest.substr(1));
}

}  // namespace

void Killer::takeOwnLines(LinesFile* content, const std::vector<std::pair<int, CStdString>>& own,
                          std::vector<UninstallLog::OthersEntry>& handedOn, LinesTake take) {
    std::vector<LinesFile::IniLine> lines;
    std::vector<LinesFile::TextLine> texts;
    LinesFile::IniLine line;
    LinesFile::TextLine text;
    LinesFile::IniSet set;
    std::vector<LinesFile::IniSet> sets;
    for (const auto& entry : own) {
        if (entry.first == UninstallLog::ItemTextLine) {
            if (LinesFile::Parse(entry.second, text)) texts.push_back(text);
        } else if (entry.first == UninstallLog::ItemIniReplaced || entry.first == UninstallLog::ItemIniSet) {
            if (!LinesFile::Parse(entry.first, entry.second, set)) continue;
            LinesFile::ReadCode(setCodes[entry.second], set);
            sets.push_back(set);
        } else if (LinesFile::Parse(entry.first, entry.second, line)) {
            lines.push_back(line);
        }
    }
    // The keys (by place) that the values the component set decide for,
    // those of them that go, and the values put back.
    std::set<CStdString> decided;
    std::vector<LinesFile::IniLine> takenKeys;
    std::vector<PutBack> putBack;
    std::vector<LinesFile::IniLine> ownAppends;
    std::set<CStdString> covered;
    for (const LinesFile::IniLine& listed : lines) {
        if (!listed.appended) continue;
        ownAppends.push_back(listed);
        if (CoveredAppend(listed, handedOn)) covered.insert(LinesFile::ItemOf(listed));
    }
    for (const LinesFile::IniSet& value : sets) {
        decided.insert(log->PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(LinesFile::KeyLineOf(value))));
        PutBack back;
        switch (FateOf(value, content, take, ownAppends, handedOn, back)) {
            case SetFate::Stays: break;
            case SetFate::PutBack: putBack.push_back(back); break;
            case SetFate::Taken: takenKeys.push_back(LinesFile::KeyLineOf(value)); break;
        }
    }
    // A key that the component set, listed by a release that did not list
    // the value it set, stays when another set it over that value: that
    // one's entry takes over the key.
    std::vector<LinesFile::IniLine> earlier;
    for (const LinesFile::IniLine& listed : lines)
        if (!listed.appended && !decided.count(log->PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(listed))))
            earlier.push_back(listed);
    for (const LinesFile::IniLine& listed : earlier) handOnEarlierKey(listed, handedOn);
    // An earlier run's rewrite that this one finds made took the lines.
    if (!content || take == LinesTake::Taken) return;
    std::vector<LinesFile::IniLine> taken;
    for (const LinesFile::IniLine& listed : lines)
        if (listed.appended && !covered.count(LinesFile::ItemOf(listed)))
            taken.push_back(listed);
    for (const LinesFile::IniLine& listed : earlier) {
        if (log->CountItemReferences(UninstallLog::ItemIniKey, LinesFile::ItemOf(listed)) > 0)
            GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared line " << LinesFile::ItemOf(listed)
                          << std::endl;
        else if (SetsOfOthers(listed).empty())
            taken.push_back(listed);
    }
    taken.insert(taken.end(), takenKeys.begin(), takenKeys.end());
    for (const PutBack& value : putBack)
        content->SetBack(value.set.section, value.set.key, value.held, value.back, value.set.bare);
    // The headers go once the lines under them are out.
    content->TakeOut(taken);
    content->TakeOut(take == LinesTake::Edited ? TextLinesStillThere(*content, texts) : texts);
    takeOutHeaders(*content, own);
}

std::vector<LinesFile::TextLine> Killer::TextLinesStillThere(const LinesFile& content,
                                                             const std::vector<LinesFile::TextLine>& texts) {
    // Each other component's line of the text is its own line in the file:
    // only what the file holds beyond theirs can be this one's still.
    std::map<std::string, size_t> ownOf;
    for (const LinesFile::TextLine& line : texts) ++ownOf[line.text];
    std::vector<LinesFile::TextLine> still;
    for (const auto& text : ownOf) {
        size_t others = 0;
        LinesFile::TextLine probe = *std::find_if(texts.begin(), texts.end(),
                                                  [&](const LinesFile::TextLine& line) { return line.text == text.first; });
        for (probe.occurrence = 1;; ++probe.occurrence) {
            const int listing = log->CountItemReferences(UninstallLog::ItemTextLine, LinesFile::ItemOf(probe));
            if (listing <= 0) break;
            others += static_cast<size_t>(listing);
        }
        const size_t held = content.CountLines(text.first.c_str());
        const size_t mine = held > others ? std::min(held - others, text.second) : 0;
        if (mine < text.second)
            GetDebugLog() << "Killer::removeLinesFiles: " << (text.second - mine) << " line(s) " << text.first << " of "
                          << componentName << " are no longer in " << probe.file << "; they are taken as taken."
                          << std::endl;
        size_t left = mine;
        for (const LinesFile::TextLine& line : texts)
            if (left > 0 && line.text == text.first) {
                still.push_back(line);
                --left;
            }
    }
    return still;
}

std::vector<std::pair<UninstallLog::ItemReference, LinesFile::IniSet>> Killer::SetsOfOthers(
    const LinesFile::IniLine& key) {
    return LinesFile::HistoryOf(*log, key).sets;
}

void Killer::handOnEarlierKey(const LinesFile::IniLine& key, std::vector<UninstallLog::OthersEntry>& handedOn) {
    const std::vector<std::pair<UninstallLog::ItemReference, LinesFile::IniSet>> sets = SetsOfOthers(key);
    if (sets.empty()) return;
    const auto same = [](const UninstallLog::ItemReference& a, const UninstallLog::ItemReference& b) {
        return a.component.EqualsNoCase(b.component.c_str()) && a.product.EqualsNoCase(b.product.c_str());
    };
    // Another entry of the key without a value of its own (an earlier
    // release's too) keeps it: the last of those hands it on.
    std::vector<UninstallLog::ItemReference> who;
    log->WhoLists(UninstallLog::ItemIniKey, LinesFile::ItemOf(key), who);
    for (const UninstallLog::ItemReference& lister : who) {
        const bool setsIt =
            std::any_of(sets.begin(), sets.end(), [&](const auto& set) { return same(set.first, lister); });
        if (!setsIt) return;
    }
    // The key was that release's lines' (the file is the lines' own): the
    // first to set it over them, the one whose value before is no value
    // that another set, now holds it as a key that it added.
    const std::pair<UninstallLog::ItemReference, LinesFile::IniSet>* first = nullptr;
    // With their orders, the first is the one set first, whatever the values.
    const bool ordered =
        std::all_of(sets.begin(), sets.end(), [](const auto& set) { return set.second.order > 0; });
    for (const auto& set : sets) {
        if (!set.second.replaced) return;
        if (ordered) {
            if (!first || set.second.order < first->second.order) first = &set;
            continue;
        }
        const bool overAnother = std::any_of(sets.begin(), sets.end(), [&](const auto& other) {
            return !same(other.first, set.first) && other.second.own == set.second.before;
        });
        if (overAnother) continue;
        if (first) {
            GetDebugLog() << "Killer::removeLinesFiles: " << first->first.component << " and " << set.first.component
                          << " both set " << LinesFile::ItemOf(key) << " over the value of " << componentName
                          << "; the key stays as it is." << std::endl;
            return;
        }
        first = &set;
    }
    if (!first) return;
    LinesFile::IniSet moved = first->second;
    moved.replaced = false;
    moved.before.clear();
    moved.bare = false;
    // Its entry keeps its order and marks: the key's history goes on by them.
    handedOn.push_back({first->first, {first->first.itemType, first->first.item, ""}});
    handedOn.push_back({first->first, {UninstallLog::ItemIniKey, LinesFile::ItemOf(LinesFile::KeyLineOf(moved)),
                                       UninstallLog::CodeOf(UninstallLog::ItemIniKey)}});
    handedOn.push_back({first->first, {LinesFile::TypeOf(moved), LinesFile::ItemOf(moved), LinesFile::CodeOf(moved)}});
    GetDebugLog() << "Killer::removeLinesFiles: " << first->first.component << " set " << LinesFile::ItemOf(key)
                  << " over the value of " << componentName << ", which lists the key alone; it takes the key over."
                  << std::endl;
}

bool Killer::CoveredAppend(const LinesFile::IniLine& value, std::vector<UninstallLog::OthersEntry>& handedOn) {
    const unsigned long order = LinesFile::OrderIn(setCodes[LinesFile::ItemOf(value)]);
    if (order == 0) return false;
    LinesFile::IniLine key = value;
    key.appended = false;
    const std::pair<UninstallLog::ItemReference, LinesFile::IniSet>* above = nullptr;
    const auto others = SetsOfOthers(key);
    for (const auto& other : others)
        if (other.second.order > order && (!above || other.second.order < above->second.order)) above = &other;
    if (!above) return false;
    // An UPDATE set the key over the list that held the value: the value
    // is in what it replaced (unless the user took it out before), not in
    // the file.
    LinesFile::IniSet moved = above->second;
    if (moved.replaced && LinesFile::ListWithout(moved.before, value.separator, value.value)) {
        // A list left empty goes with its key, as TakeOut takes it.
        CStdString left = moved.before;
        left.TrimRight();
        if (left.empty()) moved.before.clear();
        moved.replaced = !left.empty();
        HandOn(above->first, moved, handedOn);
    }
    return true;
}

std::vector<LinesFile::IniLine> Killer::AppendsOn(const LinesFile::IniLine& key,
                                                  const std::vector<LinesFile::IniLine>& ownAppends) {
    const CStdString place = log->PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(key));
    std::vector<LinesFile::IniLine> appends;
    for (const auto& entry : LinesFile::HistoryOf(*log, key).appends) appends.push_back(entry.second);
    for (LinesFile::IniLine own : ownAppends) {
        own.appended = false;
        if (log->PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(own)) != place) continue;
        own.appended = true;
        appends.push_back(own);
    }
    return appends;
}

Killer::SetFate Killer::FateOf(const LinesFile::IniSet& set, LinesFile* content, LinesTake take,
                               const std::vector<LinesFile::IniLine>& ownAppends,
                               std::vector<UninstallLog::OthersEntry>& handedOn, PutBack& putBack) {
    const std::vector<std::pair<UninstallLog::ItemReference, LinesFile::IniSet>> others =
        SetsOfOthers(LinesFile::KeyLineOf(set));
    const bool ordered = set.order > 0 && std::all_of(others.begin(), others.end(), [](const auto& other) {
                             return other.second.order > 0;
                         });
    if (!ordered) {
        putBack = PutBack{set, set.own, set.before};
        return FateByValues(set, take == LinesTake::Taken ? nullptr : content, handedOn);
    }
    const LinesFile::IniLine key = LinesFile::KeyLineOf(set);
    const CStdString keyItem = LinesFile::ItemOf(key);
    // The history of the key: the value set next over this one, and the
    // one that this one was set over.
    const std::pair<UninstallLog::ItemReference, LinesFile::IniSet>*above = nullptr, *below = nullptr;
    for (const auto& other : others) {
        if (other.second.order > set.order && (!above || other.second.order < above->second.order)) above = &other;
        if (other.second.order < set.order && (!below || other.second.order > below->second.order)) below = &other;
    }
    const std::vector<LinesFile::IniLine> appends = AppendsOn(key, ownAppends);
    // The entry below is covered by the user's value from now on: what it
    // replaced stays the user's.
    const auto userCovers = [&] {
        if (!below || below->second.byUser) return;
        LinesFile::IniSet marked = below->second;
        marked.byUser = true;
        handedOn.push_back({below->first, {below->first.itemType, below->first.item, LinesFile::CodeOf(marked)}});
    };
    CStdString rest;
    if (above) {
        if (!set.byUser && LinesFile::ListOver(above->second.before, set.own, appends, rest)) {
            // Set over this value: it takes over what this one replaced,
            // and the file stays as it is.
            LinesFile::IniSet moved = above->second;
            moved.replaced = set.replaced || !rest.empty();
            moved.before = Joined(set.replaced, set.before, rest);
            moved.bare = set.bare && rest.empty();
            HandOn(above->first, moved, handedOn);
        } else {
            GetDebugLog() << "Killer::removeLinesFiles: the user set " << keyItem << " over the value of "
                          << componentName << "; the key stays as it is." << std::endl;
            userCovers();
        }
        return SetFate::Stays;
    }
    // The top of the history: the key goes back where it still holds this
    // value (the values that APPENDs added after it stay).
    if (set.byUser) {
        userCovers();
        return SetFate::Stays;
    }
    // Without content an earlier run decided from the file.
    if (!content) return SetFate::Stays;
    CStdString after;
    if (!content->HoldsFirst(set.section, set.key, set.own, after) || !LinesFile::ListOver(set.own + after, set.own, appends, rest)) {
        // A run stopped after its rewrite may have put back what this one
        // would: then what it put back decides for the entry below, as
        // below.
        CStdString held;
        const bool earlierRun = take == LinesTake::Edited || take == LinesTake::Taken;
        const bool putBackBefore = earlierRun && set.replaced && content->HoldsFirst(set.section, set.key, set.before, after) &&
                                   LinesFile::ListOver(set.before + after, set.before, appends, rest);
        if (!putBackBefore) {
            GetDebugLog() << "Killer::removeLinesFiles: " << keyItem << " of " << componentName
                          << " holds another value now; it stays." << std::endl;
            userCovers();
        } else if (below && !LinesFile::ListOver(set.before + rest, below->second.own, appends, held)) {
            userCovers();
        }
        return SetFate::Stays;
    }
    // A key that another added too (an earlier release's entry) stays for it.
    if (!set.replaced && rest.empty() && log->CountItemReferences(UninstallLog::ItemIniKey, keyItem) > 0)
        return SetFate::Stays;
    putBack = PutBack{set, set.own + rest, Joined(set.replaced, set.before, rest)};
    CStdString under;
    if (below && (!set.replaced || !LinesFile::ListOver(putBack.back, below->second.own, appends, under))) userCovers();
    return set.replaced || !rest.empty() ? SetFate::PutBack : SetFate::Taken;
}

void Killer::HandOn(const UninstallLog::ItemReference& who, const LinesFile::IniSet& moved,
                    std::vector<UninstallLog::OthersEntry>& handedOn) {
    const CStdString key = LinesFile::ItemOf(LinesFile::KeyLineOf(moved));
    handedOn.push_back({who, {who.itemType, who.item, ""}});
    if (!moved.replaced)
        handedOn.push_back({who, {UninstallLog::ItemIniKey, key, UninstallLog::CodeOf(UninstallLog::ItemIniKey)}});
    handedOn.push_back({who, {LinesFile::TypeOf(moved), LinesFile::ItemOf(moved), LinesFile::CodeOf(moved)}});
    GetDebugLog() << "Killer::removeLinesFiles: " << who.component << " set " << key << " over the value of "
                  << componentName << "; the key stays as it is." << std::endl;
}

Killer::SetFate Killer::FateByValues(const LinesFile::IniSet& set, LinesFile* content,
                                     std::vector<UninstallLog::OthersEntry>& handedOn) {
    const int type = LinesFile::TypeOf(set);
    const CStdString item = LinesFile::ItemOf(set);
    const LinesFile::IniLine key = LinesFile::KeyLineOf(set);
    // Another lists the same value set over the same one: its removal puts
    // the value back.
    if (log->CountItemReferences(type, item) > 0) {
        GetDebugLog() << "Killer::removeLinesFiles: not yet removing shared line " << item << std::endl;
        return SetFate::Stays;
    }
    // Another set the key over this value: it takes over what this one
    // replaced (or that it added the key), and the file stays as it is.
    for (const auto& other : SetsOfOthers(key)) {
        if (!other.second.replaced || other.second.before != set.own) continue;
        LinesFile::IniSet moved = other.second;
        moved.replaced = set.replaced;
        moved.before = set.before;
        HandOn(other.first, moved, handedOn);
        return SetFate::Stays;
    }
    // A key that another added too stays for it.
    if (!set.replaced && log->CountItemReferences(UninstallLog::ItemIniKey, LinesFile::ItemOf(key)) > 0)
        return SetFate::Stays;
    if (!content) return SetFate::Stays;
    if (!content->Holds(set.section, set.key, set.own)) {
        GetDebugLog() << "Killer::removeLinesFiles: " << LinesFile::ItemOf(key) << " of " << componentName
                      << " holds another value now; it stays." << std::endl;
        return SetFate::Stays;
    }
    return set.replaced ? SetFate::PutBack : SetFate::Taken;
}

Killer::LinesTake Killer::LinesTakeOf(const CStdString& file, const CStdString& digest) {
    const CStdString held = log->GetSpecial(componentName, LinesTakeKey(file));
    if (held.empty()) return LinesTake::Fresh;
    // What the file held before the rewrite, and what the rewrite writes
    // (an earlier build wrote the first alone).
    const size_t space = held.find(' ');
    const CStdString before = held.substr(0, space);
    if (before == digest) return LinesTake::Again;
    if (space != CStdString::npos && held.substr(space + 1) != digest) {
        GetDebugLog() << "Killer::removeLinesFiles: " << file << " changed since a removal of " << componentName
                      << " that stopped began to take its lines out; each is decided by what the file holds now."
                      << std::endl;
        return LinesTake::Edited;
    }
    GetDebugLog() << "Killer::removeLinesFiles: " << file << " changed since a removal of " << componentName
                  << " that stopped began to take its lines out; they are taken as taken." << std::endl;
    return LinesTake::Taken;
}

bool Killer::AnnounceLinesTake(const CStdString& file, const CStdString& digest, const CStdString& after) {
    if (log->WriteThrough(componentName, {{UninstallLog::ItemSpecial, LinesTakeKey(file), digest + " " + after}}))
        return true;
    GetDebugLog() << "Killer::removeLinesFiles: what " << file << " holds could not be written ahead of taking the lines of "
                  << componentName << " out of it; they stay in it." << std::endl;
    return false;
}

bool Killer::SettleLinesTake(const CStdString& file, const std::vector<std::pair<int, CStdString>>& lines,
                             const std::vector<UninstallLog::OthersEntry>& handedOn) {
    const CStdString key = LinesTakeKey(file);
    const bool announced = !log->GetSpecial(componentName, key).empty();
    if (!announced && handedOn.empty()) return true;
    // What another component takes over leaves this one in the same write:
    // a run again never hands it on twice.
    std::vector<UninstallLog::Entry> gone;
    for (const auto& line : lines) gone.push_back({line.first, line.second, ""});
    if (announced) gone.push_back({UninstallLog::ItemSpecial, key, ""});
    if (log->WriteThrough(componentName, gone, handedOn)) return true;
    GetDebugLog() << "Killer::removeLinesFiles: the lines of " << componentName << " taken out of " << file
                  << " could not leave the record's journal; they stay listed." << std::endl;
    return false;
}

void Killer::takeOutHeaders(LinesFile& content, const std::vector<std::pair<int, CStdString>>& own) {
    std::vector<LinesFile::IniHeader> headers;
    LinesFile::IniHeader header;
    for (const auto& entry : own)
        if (entry.first == UninstallLog::ItemIniHeader && LinesFile::Parse(entry.second, header))
            headers.push_back(header);
    if (headers.empty()) return;
    // A line that a component lists in the section (one that a stopped
    // install announced and never wrote, one that the user took out) keeps
    // the header for that component's next install or removal.
    content.TakeOutHeaders(headers, [this](const LinesFile::IniHeader& made) {
        const CStdString item = LinesFile::ItemOf(made);
        const CStdString inside = log->IndexedPlaceOf(UninstallLog::ItemIniHeader, item) + "\n";
        std::vector<std::pair<CStdString, UninstallLog::ItemReference>> listed;
        log->GetItemsInside(UninstallLog::ItemIniHeader, item, listed);
        for (const auto& entry : listed)
            if (entry.first.compare(0, inside.size(), inside) == 0) return true;
        return false;
    });
}

bool Killer::ListsPendingRenames() {
    CStdStringList values;
    log->GetItems(UninstallLog::ItemRegValue, componentName, values);
    CStdString root, key, valueName;
    for (const CStdString& value : values) {
        ParseLogEntry(value, root, key, valueName);
        if (!valueName.EqualsNoCase(kPendingRenames)) continue;
        // Read before the first file of this removal goes: a pair that it
        // adds (a file in use deleted at the restart) is not one to take.
        if (!renamesBefore) {
            renamesBefore.reset(new std::multiset<std::pair<CStdString, CStdString>>());
            LONG opened = ERROR_SUCCESS;
            HKEY handle = Registry().openKey(root.c_str(), key.c_str(), KEY_QUERY_VALUE, opened);
            renamesUnread = !handle && opened != ERROR_FILE_NOT_FOUND;
            if (handle) {
                for (const RestartList::Pair& pair : RestartList::Read(handle, valueName.c_str()))
                    renamesBefore->emplace(pair);
                RegCloseKey(handle);
            }
        }
        return true;
    }
    return false;
}

void Killer::removeBaseDir() {
    const CStdString base = log->GetSpecial(componentName, "BaseDir");
    CStdString resolved;
    if (base.empty() || Guarded(base, resolved)) return;
    if (log->CountPlaceReferences(ItemPlace::OfFull(resolved)) > 0) {
        GetDebugLog() << "Killer::removeBaseDir: not yet removing shared dir " << base << std::endl;
        return;
    }
    const std::unique_ptr<KeptItems> kept = KeptInside(UninstallLog::ItemFolder, base, "removeBaseDir");
    const size_t leftBefore = Removal().LeftBehind();
    if (!Removal().RemoveEmptyFolders(resolved, true, kept.get())) {
        // Emptied but not taken: the component stays, and with it the base
        // folder that its record names.
        if (Removal().LeftBehind() > leftBefore) {
            stayed.push_back(base);
            GetDebugLog() << "Killer: the base folder " << base << " of " << componentName
                          << " could not be removed; it stays listed." << std::endl;
        }
        return;
    }
    // The climb goes up from where the folder was, every link on the way
    // resolved.
    PathObject folder;
    folder.SetDir(FolderGuard::FinalPath(resolved));
    const PathObject parent = folder.GetParentDir();
    if (parent != folder) RemoveEmptiedFolders(parent);
}

void Killer::RemoveEmptiedFolders(PathObject folder) {
    for (;;) {
        // A drive's root ("C:") is no folder to take.
        if (folder.GetFullPath().Find("\\") < 0) return;
        if (log->CountPlaceReferences(ItemPlace::OfPath(folder.GetDir())) > 0) return;
        const size_t leftBefore = Removal().LeftBehind();
        if (!Removal().RemoveEmptyFolders(folder.GetDir(), false)) {
            // A folder that the removal emptied and could not take is
            // entered as a folder item: the next run takes it.
            if (Removal().LeftBehind() > leftBefore)
                Stays(UninstallLog::ItemFolder, FolderGuard::WithoutTrailingSeparator(folder.GetDir()));
            return;
        }
        const PathObject parent = folder.GetParentDir();
        if (parent == folder) return;
        folder = parent;
    }
}

void Killer::ClimbEach(const std::map<CStdString, PathObject>& emptied,
                       const std::function<void(const PathObject&)>& climb) {
    // The deepest first. A folder above one whose climb went before is left
    // alone: that climb either looked at it already or stopped below it, at
    // a folder that stays inside it.
    std::vector<std::pair<CStdString, const PathObject*>> folders;
    for (const auto& entry : emptied) folders.emplace_back(entry.first, &entry.second);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::set<CStdString> above;
    for (const auto& folder : folders) {
        if (above.count(folder.first)) continue;
        climb(*folder.second);
        for (int slash = folder.first.ReverseFind("\\"); slash > 0; slash = folder.first.Left(slash).ReverseFind("\\"))
            if (!above.insert(folder.first.Left(slash)).second) break;
    }
}

CStdString Killer::PruneEmptyKeys(Registry& registry, const CStdString& root, const CStdString& key) {
    for (CStdString current = key; !current.empty();) {
        if (log->CountPlaceReferences(log->Places().OfKey(root, current)) > 0) return "";
        // A key that is gone already (its tree was deleted) lets the climb go on.
        if (!registry.DeleteEmptyKey(root.c_str(), current.c_str(), false)) {
            const Registry::Presence presence = registry.KeyPresence(root.c_str(), current.c_str());
            // One that cannot be read may be empty and the product's: it
            // is not taken for gone.
            if (presence == Registry::Presence::Unknown) {
                GetDebugLog() << "Killer: the key " << root << "\\" << current << " of " << componentName
                              << " cannot be read; it is not known whether it is to go." << std::endl;
                return current;
            }
            if (presence == Registry::Presence::There) {
                // One that holds something, or is Windows', stays as it
                // should; an empty one of the product's was to go.
                const bool failed = registry.isKeyEmpty(root.c_str(), current.c_str()) &&
                                    registry.OwnedKeyReason(root.c_str(), current.c_str()).empty();
                return failed ? current : CStdString();
            }
        }
        const int parent = current.ReverseFind("\\");
        current = parent > 0 ? current.Left(parent) : CStdString();
    }
    return "";
}

void Killer::EmptiedKeyStays(int itemType, const CStdString& item, const CStdString& root, const CStdString& key) {
    log->AddItem(itemType, componentName, item);
    stayed.push_back(item);
    GetDebugLog() << "Killer: the emptied key " << root << "\\" << key << " of " << componentName
                  << " could not be deleted; " << item << " stays listed for it." << std::endl;
}

void Killer::removeLoggedRegistry() {
    Registry registry;
    CStdStringList items;
    // The component's writes of values, by the value's place: they decide
    // for the values they name (RegistryHistory.h).
    std::map<CStdString, std::vector<RegistryHistory::Write>> writes;
    log->GetItems(UninstallLog::ItemRegWrite, componentName, items);
    for (const CStdString& item : items) {
        RegistryHistory::Write write;
        if (!RegistryHistory::Parse(item, write)) {
            GetDebugLog() << "Killer::removeLoggedRegistry: " << item << " of " << componentName
                          << " does not read as a write of a value; it is not followed." << std::endl;
            continue;
        }
        if (OtherPass(UninstallLog::ItemRegValue, RegistryHistory::ValueItemOf(write))) continue;
        writes[log->Places().OfValue(write.root, write.key, write.name)].push_back(write);
    }
    items.clear();
    log->GetItems(UninstallLog::ItemRegValue, componentName, items);
    CStdString root, key, valueName;
    for (const CStdString& item : items) {
        if (OtherPass(UninstallLog::ItemRegValue, item)) continue;
        log->RemoveItem(UninstallLog::ItemRegValue, componentName, item);
        ParseLogEntry(item, root, key, valueName);
        const auto written = writes.find(log->Places().OfValue(root, key, valueName));
        if (written != writes.end()) {
            removeWrittenValue(registry, item, written->second.front());
            writes.erase(written);
            Advance();
            continue;
        }
        // The list of renames at restart is every program's: the component's
        // own pairs go whoever else lists the value.
        if (valueName.EqualsNoCase(kPendingRenames) &&
            !registry.OwnedValueReason(root.c_str(), key.c_str(), valueName.c_str()).empty()) {
            if (renameLists)
                renameLists->push_back(item);
            else if (!removeOwnPendingRenames(root, key, valueName))
                Stays(UninstallLog::ItemRegValue, item);
        } else if (log->CountItemReferences(UninstallLog::ItemRegValue, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared registry " << item << std::endl;
        } else {
            // A value that cannot be read after its deletion failed may be
            // there still: it stays listed as one that is.
            const bool valueStays =
                !valueName.empty() && !registry.DeleteValue(root.c_str(), key.c_str(), valueName.c_str()) &&
                registry.ValuePresence(root.c_str(), key.c_str(), valueName.c_str()) != Registry::Presence::Missing &&
                registry.OwnedValueReason(root.c_str(), key.c_str(), valueName.c_str()).empty();
            if (valueStays) Stays(UninstallLog::ItemRegValue, item);
            const CStdString emptied = PruneEmptyKeys(registry, root, key);
            if (!valueStays && !emptied.empty()) EmptiedKeyStays(UninstallLog::ItemRegValue, item, root, emptied);
        }
        Advance();
    }
    // Writes whose value item is not listed (an install stopped after it
    // listed the write of a value that was there, before the value's own
    // item was entered; a removal stopped in between).
    for (const auto& value : writes) removeWrittenValue(registry, CStdString(), value.second.front());
    items.clear();
    log->GetItems(UninstallLog::ItemRegKey, componentName, items);
    for (const CStdString& item : items) {
        if (OtherPass(UninstallLog::ItemRegKey, item)) continue;
        log->RemoveItem(UninstallLog::ItemRegKey, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemRegKey, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared reg key " << item << std::endl;
        } else {
            ParseLogEntry(item, root, key, valueName);
            std::vector<CStdString> levels;
            Tokenizer(key.c_str(), '\\').GetAllTokens(levels);
            int named = 0;
            for (const CStdString& level : levels)
                if (!level.empty()) ++named;
            if (!key.empty() && named < 2) {
                LogRefusal(item, "a key of fewer than two levels");
            } else if (!key.empty()) {
                const std::unique_ptr<KeptItems> kept =
                    KeptInside(UninstallLog::ItemRegKey, item, "removeLoggedRegistry");
                const bool deleted = registry.DeleteKeyTree(root.c_str(), key.c_str(), kept.get());
                const Registry::Presence presence =
                    deleted ? Registry::Presence::Missing : registry.KeyPresence(root.c_str(), key.c_str());
                // The tree is gone, or what stays of it for others: the
                // parents it emptied are pruned from it up.
                const CStdString emptied = PruneEmptyKeys(registry, root, key);
                // What stays of Windows' own or of other components' inside
                // it keeps the key, and that is no failure; a key that cannot
                // be read may hold what was to go.
                if (presence == Registry::Presence::Unknown ||
                    (!kept && presence == Registry::Presence::There &&
                     registry.OwnedKeyReason(root.c_str(), key.c_str()).empty()))
                    Stays(UninstallLog::ItemRegKey, item);
                else if (!emptied.empty())
                    EmptiedKeyStays(UninstallLog::ItemRegKey, item, root, emptied);
            }
        }
        Advance();
    }
}

void Killer::removeWrittenValue(Registry& registry, const CStdString& item, const RegistryHistory::Write& any) {
    using Write = RegistryHistory::Write;
    using Listed = std::pair<UninstallLog::ItemReference, Write>;
    const CStdString valueItem = item.empty() ? RegistryHistory::ValueItemOf(any) : item;
    const CStdString& root = any.root;
    const CStdString& key = any.key;
    const CStdString& name = any.name;
    const CStdString place = log->Places().OfValue(root, key, name);
    const CStdString product = log->GetProductKey();
    // The component's own writes of the value, as the record holds them now.
    const bool shared = log->IsShared(componentName);
    const auto ownWrites = [&]() {
        std::vector<Listed> own;
        CStdStringList items;
        log->GetItems(UninstallLog::ItemRegWrite, componentName, items);
        Write write;
        for (const CStdString& entry : items)
            if (RegistryHistory::Parse(entry, write) && log->Places().OfValue(write.root, write.key, write.name) == place)
                own.emplace_back(UninstallLog::ItemReference{componentName, product, shared, UninstallLog::ItemRegWrite, entry},
                                 write);
        return own;
    };
    const auto isOwn = [&](const UninstallLog::ItemReference& who) {
        return who.component.EqualsNoCase(componentName.c_str()) &&
               (who.shared || who.product.EqualsNoCase(product.c_str()));
    };
    // The writes of other components.
    const auto othersWrites = [&]() {
        std::vector<Listed> others;
        for (const Listed& listed : RegistryHistory::WritesOf(*log, valueItem))
            if (!isOwn(listed.first)) others.push_back(listed);
        return others;
    };
    // A component that lists the value without its writes (an earlier
    // release's) may have written it at any time: the value stays while it
    // is listed, as such a record's removal leaves it.
    std::vector<UninstallLog::ItemReference> listing;
    log->WhoLists(UninstallLog::ItemRegValue, valueItem, listing);
    const std::vector<Listed> others = othersWrites();
    for (const UninstallLog::ItemReference& who : listing) {
        bool writes = false;
        for (const Listed& listed : others)
            writes = writes || (listed.first.component.EqualsNoCase(who.component.c_str()) &&
                                listed.first.product.EqualsNoCase(who.product.c_str()));
        if (writes) continue;
        GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared registry " << valueItem << std::endl;
        for (const Listed& write : ownWrites()) log->RemoveItem(UninstallLog::ItemRegWrite, componentName, write.first.item);
        return;
    }
    bool valueItemGone = item.empty();
    // The value was there before a write of the component: its key is not
    // the component's to prune.
    bool wasThere = false;
    for (;;) {
        // The latest of the component's writes first: each one's removal
        // sees the later ones as they are.
        std::vector<Listed> all = ownWrites();
        if (all.empty()) break;
        size_t latest = 0;
        for (size_t at = 0; at < all.size(); ++at)
            if (all[at].second.order > all[latest].second.order) latest = at;
        const Listed taken = all[latest];
        const Write* write = &taken.second;
        wasThere = wasThere || write->before.there;
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(latest));
        std::vector<UninstallLog::Entry> gone{{UninstallLog::ItemRegWrite, taken.first.item, ""}};
        if (!valueItemGone) gone.push_back({UninstallLog::ItemRegValue, valueItem, ""});
        // The first later write and the write directly below, of any
        // component (the component's own below too).
        for (const Listed& other : othersWrites()) all.push_back(other);
        const Listed* next = nullptr;
        const Listed* below = nullptr;
        for (const Listed& other : all) {
            if (other.second.order > write->order && (!next || other.second.order < next->second.order)) next = &other;
            if (other.second.order < write->order && (!below || other.second.order > below->second.order))
                below = &other;
        }
        std::vector<UninstallLog::OthersEntry> handedOn;
        const auto replaceEntry = [&](const Listed& listed, const Write& now) {
            handedOn.push_back({listed.first, {UninstallLog::ItemRegWrite, listed.first.item, ""}});
            handedOn.push_back({listed.first, {UninstallLog::ItemRegWrite, RegistryHistory::ItemOf(now),
                                               UninstallLog::CodeOf(UninstallLog::ItemRegWrite)}});
        };
        // Whether what sits directly above the write below, once this one
        // is out, is a write that replaced its value.
        unsigned aboveBelow = 0;
        if (next) {
            // Covered: the value stays as the later write left it; that write
            // takes over what this one replaced when it replaced this one's.
            aboveBelow = next->second.after;
            if (next->second.after == write->order) {
                Write moved = next->second;
                moved.before = write->before;
                moved.after = write->after;
                replaceEntry(*next, moved);
                aboveBelow = write->after;
            }
            GetDebugLog() << "Killer::removeLoggedRegistry: " << next->first.component << " of " << next->first.product
                          << " wrote " << valueItem << " after " << componentName << "; it stays as it is." << std::endl;
        } else {
            RegistryHistory::Bytes now;
            const Registry::Presence presence = RegistryHistory::Read(root, key, name, now);
            bool stays = presence == Registry::Presence::Unknown;
            if (stays) {
                GetDebugLog() << "Killer::removeLoggedRegistry: " << valueItem << " of " << componentName
                              << " cannot be read; what it held before is not put back yet." << std::endl;
            } else if (!write->covered && (now == write->own || (write->givingBack && now == write->before))) {
                aboveBelow = write->after;
                // Written through ahead of the value: a run again that finds
                // what the write replaced knows that it gave it back, and
                // leaves the write below unmarked.
                if (!write->givingBack && below) {
                    Write giving = *write;
                    giving.givingBack = true;
                    const CStdString entry = RegistryHistory::ItemOf(giving);
                    if (!log->WriteThrough(componentName, {gone.front(), {UninstallLog::ItemRegWrite, entry,
                                                                          UninstallLog::CodeOf(UninstallLog::ItemRegWrite)}})) {
                        GetDebugLog() << "Killer::removeLoggedRegistry: that " << valueItem << " of " << componentName
                                      << " gets back what it held could not be written ahead; it stays." << std::endl;
                        Stays(UninstallLog::ItemRegValue, valueItem);
                        return;
                    }
                    gone.front().key = entry;
                }
                if (now != write->before && !RegistryHistory::Put(root, key, name, write->before)) {
                    RegistryHistory::Bytes after;
                    // What is gone, or is Windows' own, stays as it should.
                    stays = RegistryHistory::Read(root, key, name, after) != Registry::Presence::Missing &&
                            (write->before.there ||
                             registry.OwnedValueReason(root.c_str(), key.c_str(), name.c_str()).empty());
                    GetDebugLog() << "Killer::removeLoggedRegistry: " << valueItem << " of " << componentName
                                  << " could not be given back what it held before." << std::endl;
                }
            } else {
                GetDebugLog() << "Killer::removeLoggedRegistry: " << valueItem << " of " << componentName
                              << " holds another value now; it stays." << std::endl;
            }
            // The value's item keeps the component for a run again.
            if (stays) {
                Stays(UninstallLog::ItemRegValue, valueItem);
                return;
            }
        }
        if (below && !below->second.covered && aboveBelow != below->second.order) {
            Write marked = below->second;
            marked.covered = true;
            replaceEntry(*below, marked);
        }
        // A value that went takes the keys that it emptied with it, before
        // its entries leave the record: a run again stopped in between finds
        // the key to prune.
        RegistryHistory::Bytes now;
        if (!next && !wasThere && RegistryHistory::Read(root, key, name, now) == Registry::Presence::Missing) {
            const CStdString emptied = PruneEmptyKeys(registry, root, key);
            if (!emptied.empty()) {
                EmptiedKeyStays(UninstallLog::ItemRegValue, valueItem, root, emptied);
                gone.erase(std::remove_if(gone.begin(), gone.end(),
                                          [](const UninstallLog::Entry& entry) {
                                              return entry.itemType == UninstallLog::ItemRegValue;
                                          }),
                           gone.end());
            }
        }
        // The write leaves the record once the value is as it should be,
        // with what others take over of it, in one write: a run again puts
        // nothing back twice. Where it changes no other write, a run again
        // decides the same from what the value holds: it leaves with the
        // record's save, as every other item does (a last pass leaves no
        // journal behind its record).
        if (!below && handedOn.empty()) {
            for (const UninstallLog::Entry& entry : gone) log->RemoveItem(entry.itemType, componentName, entry.key);
        } else if (!log->WriteThrough(componentName, gone, handedOn)) {
            GetDebugLog() << "Killer::removeLoggedRegistry: the write of " << valueItem << " by " << componentName
                          << " could not leave the record's journal; it stays listed." << std::endl;
            Stays(UninstallLog::ItemRegValue, valueItem);
            return;
        }
        valueItemGone = true;
    }
}

bool Killer::removeOwnPendingRenames(const CStdString& root, const CStdString& key, const CStdString& valueName) {
    Registry registry;
    LONG opened = ERROR_SUCCESS;
    HKEY handle = registry.openKey(root.c_str(), key.c_str(), KEY_ALL_ACCESS, opened);
    // Without the key there are no renames to take; a key that cannot be
    // opened, or could not be read before the removal began, may hold the
    // component's.
    if (!handle) return opened == ERROR_FILE_NOT_FOUND;
    if (renamesUnread) {
        GetDebugLog() << "Killer: the list " << valueName << " could not be read before the removal of "
                      << componentName << " began; its renames at restart are not taken." << std::endl;
        RegCloseKey(handle);
        return false;
    }
    // The files this removal took: those of its file items and those that
    // the removal of a folder or link folder took inside it, where they lay.
    std::set<CStdString> own(ownFiles.begin(), ownFiles.end());
    for (const GuardedRemoval::Taken& file : taken) {
        own.insert(ItemPlace::OfFull(file.full));
        own.insert(ItemPlace::OfFull(file.final));
    }
    const auto owned = [&own](const CStdString& path) { return own.count(ItemPlace::OfPath(RenamePath(path))) != 0; };
    // Only a pair that was there before this removal began is taken: one
    // that it added itself (a file in use deleted at the restart) stays.
    const auto before = [this](const CStdString& from, const CStdString& to) {
        if (!renamesBefore) return true;
        const auto found = renamesBefore->find(std::make_pair(from, to));
        if (found == renamesBefore->end()) return false;
        renamesBefore->erase(found);
        return true;
    };
    std::vector<RestartList::Pair> kept;
    size_t removed = 0;
    bool written = true;
    for (const RestartList::Pair& pair : RestartList::Read(handle, valueName.c_str())) {
        if ((owned(pair.first) || (!pair.second.empty() && owned(pair.second))) && before(pair.first, pair.second))
            ++removed;
        else
            kept.push_back(pair);
    }
    if (removed > 0) {
        GetDebugLog() << "Killer: removing " << removed << " renames at restart of " << componentName << " from "
                      << valueName << std::endl;
        LONG rc;
        if (kept.empty()) {
            rc = RegDeleteValueA(handle, valueName.c_str());
        } else {
            const std::vector<BYTE> bytes = RestartList::Bytes(kept);
            rc = RegSetValueExA(handle, valueName.c_str(), 0, REG_MULTI_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
        }
        if (rc != ERROR_SUCCESS) {
            GetDebugLog() << "Killer::removeOwnPendingRenames: could not write " << valueName << " (error " << rc
                          << ")" << std::endl;
            written = false;
        }
    }
    RegCloseKey(handle);
    return written;
}

void Killer::removeLoggedShortcuts() {
    // The folders that held removed links, by their lower-case paths: each
    // is looked at once, after all its links went, not once per link.
    std::map<CStdString, PathObject> emptied;
    for (int type : {int(UninstallLog::ItemLink), int(UninstallLog::ItemLinkFolder)}) {
        CStdStringList items;
        log->GetItems(type, componentName, items);
        CStdString resolved;
        const bool linkFolder = type == UninstallLog::ItemLinkFolder;
        for (const CStdString& item : items) {
            if (OtherPass(type, item)) continue;
            log->RemoveItem(type, componentName, item);
            // One link or one folder of links, never a pattern: judged before
            // the item is made into a path, where a wildcard would count as
            // a name.
            if (GuardedRemoval::IsPattern(item)) {
                LogRefusal(item, "a pattern, not one link");
            } else if (log->CountItemReferences(type, item) > 0) {
                GetDebugLog() << "Killer::removeLoggedShortcuts: not yet removing shared "
                              << (linkFolder ? "link folder " : "link ") << item << std::endl;
            } else if (!Guarded(item, resolved)) {
                const std::unique_ptr<KeptItems> kept =
                    linkFolder ? KeptInside(type, item, "removeLoggedShortcuts") : nullptr;
                const size_t leftBefore = Removal().LeftBehind();
                const bool removed = Removal().RemoveLinkItem(resolved, linkFolder, kept.get());
                if (!removed && !Removal().Refusal().empty()) {
                    LogRefusal(item, Removal().Refusal());
                } else if ((!removed && !linkFolder && IsThere(resolved)) || Removal().LeftBehind() > leftBefore) {
                    Stays(type, item);
                } else {
                    PathObject folder;
                    folder.SetDir(FolderGuard::FinalPath(resolved));
                    const PathObject parent = folder.GetParentDir();
                    CStdString key = parent.GetDir();
                    key.MakeLower();
                    emptied.emplace(key, parent);
                }
            }
            Advance();
        }
    }
    // A folder of links that another component lists stays, however empty.
    const auto listed = [this](const CStdString& path) { return log->CountPlaceReferences(ItemPlace::OfPath(path)) > 0; };
    ClimbEach(emptied, [&](const PathObject& folder) { RemoveEmptyLinkFolders(folder, *guard, listed); });
}
