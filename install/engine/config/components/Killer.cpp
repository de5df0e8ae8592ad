#include "Killer.h"

#include "CStdStringList.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "GuiTransfer.h"
#include "PathObject.h"
#include "Registry.h"
#include "Shortcut.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

namespace {

CStdString Normalised(CStdString path) {
    ToBackslashes(path);
    while (path.size() > 1 && path[path.size() - 1] == '\\') path.erase(path.size() - 1);
    path.MakeLower();
    return path;
}

bool IsFullPath(const CStdString& path) {
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() > 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
}

bool IsRoot(const CStdString& normalised) {
    if (normalised.size() == 2 && normalised[1] == ':') return true;
    if (normalised.size() > 2 && normalised[0] == '\\' && normalised[1] == '\\') {
        // "\\server" or "\\server\share"
        const int shareSlash = normalised.Find("\\", 2);
        return shareSlash < 0 || normalised.Find("\\", shareSlash + 1) < 0;
    }
    return false;
}

// The folders of Windows that no component owns.
bool HoldsWellKnownFolder(const CStdString& normalised) {
    static const int kCodes[] = {SystemPathWindows,      SystemPathSystem,        SystemPathProgramFiles,
                                 SystemPathCommonFiles,  SystemPathFonts,         SystemPathInf,
                                 SystemPathSpoolDir,     SystemPathPrinterDriverDir,
                                 SystemPathPrinterDriverVersionDir,               SystemPathPrintProcessorDir,
                                 SystemPathDriversDir,   SystemPathTemp,          SystemPathDesktop,
                                 SystemPathProgramsMenu, SystemPathSendTo};
    for (int code : kCodes) {
        for (bool allUsers : {false, true}) {
            const CStdString known = Normalised(SystemPath(code, allUsers).GetFullPath());
            if (known.empty()) continue;
            if (known == normalised || known.Left(normalised.size() + 1) == normalised + "\\") return true;
        }
    }
    return false;
}

}  // namespace

Killer::Killer(UninstallLog* log, const CStdString& componentName, GuiTransfer* sink)
    : componentName(componentName), log(log), guiTransfer(sink) {}

void Killer::Advance() {
    if (guiTransfer) guiTransfer->AdvanceProgress(1);
}

CStdString Killer::GuardPath(const CStdString& path, bool folder) {
    if (!IsFullPath(path)) return "not a full path";
    const CStdString normalised = Normalised(path);
    if (IsRoot(normalised)) return "a drive or share root";
    if (folder && HoldsWellKnownFolder(normalised)) return "a folder of Windows";
    return CStdString();
}

bool Killer::Guarded(const CStdString& item, bool folder) const {
    const CStdString reason = GuardPath(item, folder);
    if (reason.empty()) return false;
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
    log->GetItems(UninstallLog::ItemFile, componentName, items);
    for (const CStdString& item : items) {
        if (item.empty()) continue;
        log->RemoveItem(UninstallLog::ItemFile, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemFile, item) > 0)
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared file " << item << std::endl;
        else if (!Guarded(item, false))
            FileOp::Remove(PathObject(item));
        Advance();
    }
    items.clear();
    log->GetItems(UninstallLog::ItemFolder, componentName, items);
    for (const CStdString& item : items) {
        if (item.empty()) continue;
        log->RemoveItem(UninstallLog::ItemFolder, componentName, item);
        if (log->CountItemReferences(UninstallLog::ItemFolder, item) > 0) {
            GetDebugLog() << "Killer::removeLoggedFiles: not yet removing shared dir " << item << std::endl;
        } else if (!Guarded(item, true)) {
            PathObject folder;
            folder.SetDir(item);
            WipeOutDirectory(folder);
        }
        Advance();
    }
    removeBaseDir();
}

void Killer::removeBaseDir() {
    const CStdString base = log->GetSpecial(componentName, "BaseDir");
    if (base.empty() || Guarded(base, true)) return;
    PathObject folder;
    folder.SetDir(base);
    if (!RemoveEmptyDir(folder, true)) return;
    for (;;) {
        folder = folder.GetParentDir();
        const CStdString path = folder.GetFullPath();
        // The climb ends below the drive root and below Windows' own folders.
        if (path.Find("\\") < 0 || !GuardPath(path, true).empty()) return;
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
        for (const CStdString& item : items) {
            if (!Guarded(item, type == UninstallLog::ItemLinkFolder)) {
                PathObject link(item);
                RemoveLink(link);
                link.SetName("");
                RemoveEmptyLinkFolders(link);
            }
            Advance();
        }
    }
}
