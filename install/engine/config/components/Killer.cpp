#include "Killer.h"

#include "CStdStringList.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "FolderGuard.h"
#include "GuiTransfer.h"
#include "PathObject.h"
#include "Registry.h"
#include "Shortcut.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

Killer::Killer(UninstallLog* log, const CStdString& componentName, GuiTransfer* sink)
    : componentName(componentName), log(log), guiTransfer(sink) {}

void Killer::Advance() {
    if (guiTransfer) guiTransfer->AdvanceProgress(1);
}

CStdString Killer::GuardPath(const CStdString& path) { return FolderGuard().Reason(path); }

bool Killer::Guarded(const CStdString& item, CStdString& resolved) {
    if (!guard) guard.reset(new FolderGuard());
    const CStdString reason = guard->Reason(item);
    if (reason.empty()) {
        resolved = FolderGuard::LongFullPath(item);
        return false;
    }
    GetDebugLog() << "Killer: not removing " << item << " of " << componentName << ":" << std::endl
                  << "\t" << reason << std::endl;
    return true;
}

void Killer::RemoveAll() {
    removeLoggedFiles();
    removeLoggedRegistry();
    removeLoggedShortcuts();
}

int Killer::CountLoggedItems() {
    CStdStringList items;
    for (int type = UninstallLog::ItemFile; type <= UninstallLog::ItemLinkFolder; ++type)
        log->GetItems(type, componentName, items);
    return static_cast<int>(items.size());
}

void Killer::ParseLogEntry(const CStdString& entry, CStdString& root, CStdString& key, CStdString& valueName) {
    Tokenizer tokens(entry.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading);
    root.clear();
    key.clear();
    valueName.clear();
    tokens.NextToken(root);
    tokens.NextToken(key);
    tokens.NextToken(valueName);
}

void Killer::removeLoggedFiles() {
    CStdStringList items;
    CStdString resolved;
    log->GetItems(UninstallLog::ItemFile, componentName, items);
    for (const CStdString& item : items) {
        if (item.empty()) continue;
        log->RemoveItem(UninstallLog::ItemFile, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemFile, item) > 0)
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared file " << item << std::endl;
        else if (!Guarded(item, resolved))
            FileOp::Remove(PathObject(resolved));
        Advance();
    }
    items.clear();
    log->GetItems(UninstallLog::ItemFolder, componentName, items);
    for (const CStdString& item : items) {
        if (item.empty()) continue;
        log->RemoveItem(UninstallLog::ItemFolder, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemFolder, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared dir " << item << std::endl;
        } else if (!Guarded(item, resolved)) {
            PathObject folder;
            folder.SetDir(resolved);
            WipeOutDirectory(folder);
        }
        Advance();
    }
    removeBaseDir();
}

void Killer::removeBaseDir() {
    const CStdString base = log->GetSpecial(componentName, "BaseDir");
    CStdString resolved;
    if (base.empty() || Guarded(base, resolved)) return;
    PathObject folder;
    folder.SetDir(resolved);
    if (!RemoveEmptyDir(folder, true)) return;
    for (;;) {
        folder = folder.GetParentDir();
        const CStdString path = folder.GetFullPath();
        // The climb ends below the drive root and below Windows' own folders.
        if (path.Find("\\") < 0 || !guard->Reason(path).empty()) return;
        if (!RemoveEmptyDir(folder, false)) return;
    }
}

void Killer::removeLoggedRegistry() {
    Registry registry;
    CStdStringList items;
    log->GetItems(UninstallLog::ItemRegValue, componentName, items);
    CStdString root, key, valueName;
    for (const CStdString& item : items) {
        log->RemoveItem(UninstallLog::ItemRegValue, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemRegValue, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared registry " << item << std::endl;
        } else {
            ParseLogEntry(item, root, key, valueName);
            if (!valueName.empty()) registry.DeleteValue(root.c_str(), key.c_str(), valueName.c_str());
            registry.DeleteEmptyKey(root.c_str(), key.c_str(), true);
        }
        Advance();
    }
    items.clear();
    log->GetItems(UninstallLog::ItemRegKey, componentName, items);
    for (const CStdString& item : items) {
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
                GetDebugLog() << "Killer: not removing " << item << " of " << componentName << ":" << std::endl
                              << "\ta key of fewer than two levels" << std::endl;
            } else if (!key.empty()) {
                registry.DeleteKeyTree(root.c_str(), key.c_str());
                registry.DeleteEmptyKey(root.c_str(), key.c_str(), true);
                // The tree is gone, so the parents it emptied are pruned from
                // its parent up.
                const int parent = key.ReverseFind("\\");
                if (parent > 0) registry.DeleteEmptyKey(root.c_str(), key.Left(parent).c_str(), true);
            }
        }
        Advance();
    }
}

void Killer::removeLoggedShortcuts() {
    for (int type : {int(UninstallLog::ItemLink), int(UninstallLog::ItemLinkFolder)}) {
        CStdStringList items;
        log->GetItems(type, componentName, items);
        CStdString resolved;
        for (const CStdString& item : items) {
            if (!Guarded(item, resolved)) {
                const DWORD attributes = GetFileAttributesA(resolved.c_str());
                if (type == UninstallLog::ItemLink && attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    // A link is a file: a folder under its name is not the link.
                    GetDebugLog() << "Killer: not removing " << item << " of " << componentName << ":" << std::endl
                                  << "\ta folder, not a link" << std::endl;
                } else {
                    // A link folder named with a trailing "\\" is still taken by its name.
                    while (resolved.size() > 3 && resolved[resolved.size() - 1] == '\\') resolved.erase(resolved.size() - 1);
                    PathObject link(resolved);
                    RemoveLink(link);
                    link.SetName("");
                    RemoveEmptyLinkFolders(link, *guard);
                }
            }
            Advance();
        }
    }
}
