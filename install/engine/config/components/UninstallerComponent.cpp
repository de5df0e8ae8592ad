#include "UninstallerComponent.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "ComponentInfo.h"
#include "DebugLog.h"
#include "FileAction.h"
#include "FolderGuard.h"
#include "InstallGuiApp.h"
#include "ItemPlace.h"
#include "Killer.h"
#include "ProductIni.h"
#include "Registry.h"
#include "RestartList.h"
#include "RegistryAction.h"
#include "RemovalHolds.h"
#include "ScanAction.h"
#include "SystemPath.h"
#include "UninstallLog.h"

bool UninstallerComponent::Install() {
    CStdStringList installed;
    GlobalUninstallLog().GetSubComponents("Install", installed, false);
    if (installed.empty()) return true;
    addToRemovePrograms();
    return GenericComponent::Install();
}

void UninstallerComponent::addToRemovePrograms() {
    NoCaseTextMap arp;
    if (!ProductIni::ReadArpInformation(arp)) {
        GetDebugLog() << "UninstallerComponent::addToRemovePrograms: Could not get info from Product.ini!"
                      << std::endl;
        return;
    }
    CStdString productKey;
    if (!ProductIni::GetProductKey(productKey)) {
        GetDebugLog() << "UninstallerComponent::addToRemovePrograms: Could not get product key from Product.ini!"
                      << std::endl;
        return;
    }
    const auto displayName = arp.find("DisplayName");
    if (displayName == arp.end() || displayName->second.empty()) {
        GetDebugLog() << "UninstallerComponent::addToRemovePrograms: no display name found!" << std::endl;
        return;
    }
    FindExeOperator findExe;
    actions.ForEach(findExe);
    if (findExe.found.empty()) {
        GetDebugLog() << "UninstallerComponent::addToAddRemovePrograms: no uninstaller EXE found!" << std::endl;
        return;
    }

    const CStdString key = CStdString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + productKey;
    auto addValue = [&](const CStdString& valueName, const CStdString& data) {
        actions.Add(new RegistryAction({"ADD", "HKLM", key, valueName, "STR", data}));
    };
    // Windows runs the command line as it stands: a path with blanks must be
    // quoted to name the program. The icon is a path, not a command line.
    addValue("UninstallString", "\"" + findExe.found + "\"");
    addValue("DisplayIcon", findExe.found);
    // The map walks its names the case-insensitive way; the entry gets them
    // in byte order.
    std::vector<std::pair<CStdString, CStdString>> pairs;
    for (const auto& pair : arp)
        if (!pair.second.empty()) pairs.emplace_back(pair.first, pair.second);
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return static_cast<const std::string&>(a.first) < static_cast<const std::string&>(b.first);
    });
    for (const auto& pair : pairs) addValue(pair.first, pair.second);
}

bool UninstallerComponent::Uninstall() {
    CStdStringList installed;
    GlobalUninstallLog().GetSubComponents("Install", installed, false);
    bool othersPresent = false;
    for (const CStdString& entry : installed)
        if (!entry.EqualsNoCase(name.c_str())) othersPresent = true;
    ScanAction scanners{std::vector<CStdString>()};
    // Staying is what is asked while others remain: not a failure.
    if (scanners.IsScannerPresent() || othersPresent) return true;

    const bool removed = GenericComponent::Uninstall();
    if (!GlobalUninstallLog().HasInstalledComponents()) GlobalUninstallLog().SetDeleteOnSave(true);
    return removed;
}

namespace {

const char kUninstaller[] = "Uninstaller";

// Whether the folder holds anything.
bool HoldsSomething(const CStdString& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((FolderGuard::WithoutTrailingSeparator(folder) + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool holds = false;
    do {
        const CStdString name = found.cFileName;
        holds = name != "." && name != "..";
    } while (!holds && FindNextFileA(search, &found));
    FindClose(search);
    return holds;
}

// Whether an item that the record lists is there for its component to
// remove: what waits for the restart to delete it is gone already, and a
// folder that holds something else stays for that, as a removal leaves it;
// one of a kind that is not looked for counts as there. waiting: the
// deletions at restart (RestartList::Deletions).
bool ItemThere(int type, const CStdString& item, const std::set<CStdString>& waiting) {
    switch (type) {
        case UninstallLog::ItemFile:
        case UninstallLog::ItemLink:
            return GetFileAttributesA(item.c_str()) != INVALID_FILE_ATTRIBUTES &&
                   !waiting.count(FolderGuard::ComparableForm(item));
        case UninstallLog::ItemFolder:
        case UninstallLog::ItemLinkFolder:
            return GetFileAttributesA(item.c_str()) != INVALID_FILE_ATTRIBUTES &&
                   !waiting.count(FolderGuard::ComparableForm(item)) && !HoldsSomething(item);
        case UninstallLog::ItemRegValue:
        case UninstallLog::ItemRegKey: {
            CStdString root, key, value;
            ItemPlace::SplitRegistryItem(item, root, key, value);
            // One that cannot be read may be there: it is not taken for gone.
            Registry registry;
            return (type == UninstallLog::ItemRegKey ? registry.KeyPresence(root.c_str(), key.c_str())
                                                     : registry.ValuePresence(root.c_str(), key.c_str(),
                                                                              value.c_str())) != Registry::Presence::Missing;
        }
        default: return true;
    }
}

// The kinds of items a component lists.
constexpr int kItemTypes[] = {UninstallLog::ItemFile,     UninstallLog::ItemFolder, UninstallLog::ItemRegValue,
                              UninstallLog::ItemRegKey,   UninstallLog::ItemLink,   UninstallLog::ItemLinkFolder,
                              UninstallLog::ItemService, UninstallLog::ItemPort, UninstallLog::ItemMonitor};

// Whether the component of the record's product lists no item, nor does any
// part below it: a group whose last part a removal of parts took stays in
// the record so, and holds nothing that a removal could take. A shared
// component is a part of other products too, and counts as holding.
bool ListsNothing(UninstallLog& record, const CStdString& component) {
    std::vector<CStdString> pending{component};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const CStdString next = pending.back();
        pending.pop_back();
        if (!seen.insert(CStdString(next).MakeLower()).second) continue;
        if (record.IsShared(next)) return false;
        for (int type : kItemTypes) {
            CStdStringList items;
            record.GetItems(type, next, items);
            if (!items.empty()) return false;
        }
        CStdStringList parts;
        record.GetSubComponents(next, parts, false);
        pending.insert(pending.end(), parts.begin(), parts.end());
    }
    return true;
}

// The record's product key for the life of the object: its questions and
// changes of a component are then those of that product.
class ProductOfRecord {
public:
    ProductOfRecord(UninstallLog& record, const CStdString& product) : record(record), own(record.GetProductKey()) {
        record.SetProductKey(product);
    }
    ~ProductOfRecord() { record.SetProductKey(own); }

private:
    UninstallLog& record;
    const CStdString own;
};

}  // namespace

void UninstallerComponent::TakeOutGoneProducts(UninstallLog& record, std::vector<CStdString>& stuck) {
    const CStdString own = record.GetProductKey();
    CStdStringList products;
    record.GetProductKeys(products);
    std::set<CStdString> waiting;
    bool waitingRead = false;
    for (const CStdString& product : products) {
        if (product.empty() || product.EqualsNoCase(own.c_str())) continue;
        const ProductOfRecord asProduct(record, product);
        // Besides its uninstaller it may list only groups that list
        // nothing: what a removal of parts left of them.
        CStdStringList entries;
        record.GetSubComponents("Install", entries, false);
        bool uninstaller = false, more = false;
        std::vector<CStdString> emptied;
        for (const CStdString& entry : entries) {
            if (entry.EqualsNoCase(kUninstaller))
                uninstaller = true;
            else if (ListsNothing(record, entry))
                emptied.push_back(entry);
            else
                more = true;
        }
        if (!uninstaller || more || record.IsShared(kUninstaller)) continue;
        if (!waitingRead) waiting = RestartList::Deletions();
        waitingRead = true;
        std::vector<CStdString> there;
        bool productFileGone = false;
        for (int type : kItemTypes) {
            CStdStringList items;
            record.GetItems(type, kUninstaller, items);
            for (const CStdString& item : items) {
                if (ItemThere(type, item, waiting))
                    there.push_back(item);
                else if (type == UninstallLog::ItemFile && PathObject(item).GetName().EqualsNoCase("product.ini"))
                    productFileGone = true;
            }
        }
        if (there.empty()) {
            // The uninstaller last: once the product has no entry left, the
            // record drops every section of it.
            for (const CStdString& group : emptied) record.RemoveComponent(group, false);
            record.RemoveComponent(kUninstaller, false);
            GetDebugLog() << "UninstallerComponent::TakeOutGoneProducts: the product " << product
                          << " lists nothing but its uninstaller, none of whose items is there any more; it leaves "
                             "the install record."
                          << std::endl;
            for (const CStdString& group : emptied)
                GetDebugLog() << "\tits group " << group << ", which lists nothing, leaves with it" << std::endl;
        } else if (productFileGone) {
            GetDebugLog() << "UninstallerComponent::TakeOutGoneProducts: the product " << product
                          << " lists nothing but its uninstaller, whose product file is gone, and "
                          << static_cast<unsigned>(there.size()) << " of its items are still there:" << std::endl;
            for (const CStdString& item : there) GetDebugLog() << "\t" << item << std::endl;
            stuck.push_back(product);
        }
    }
}

namespace {

// Whether the path lies in the folder (both comparable forms).
bool Inside(const CStdString& path, const CStdString& folder) {
    return !folder.empty() && path.size() > folder.size() && path.Left(static_cast<int>(folder.size())) == folder &&
           path[folder.size()] == '\\';
}

}  // namespace

bool UninstallerComponent::RemoveItems(Killer& killer) {
    const CStdString program = FolderGuard::ComparableForm(SystemPath(SystemPathProgramDir, false).GetDir());
    const CStdString config = FolderGuard::ComparableForm(InstallGuiApp::ConfigFolder("Config").GetDir());
    CStdString productKey;
    ProductIni::GetProductKey(productKey);
    CStdString arpKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productKey;
    arpKey.MakeLower();
    killer.SetLast([&](int type, const CStdString& item) {
        if (type == UninstallLog::ItemRegValue || type == UninstallLog::ItemRegKey) {
            CStdString root, key, value;
            Killer::ParseLogEntry(item, root, key, value);
            key.MakeLower();
            while (!key.empty() && key.Right(1) == "\\") key.erase(key.size() - 1);
            return !productKey.empty() && (root.EqualsNoCase("HKLM") || root.EqualsNoCase("HKEY_LOCAL_MACHINE")) &&
                   (key == arpKey || Inside(key, arpKey));
        }
        const CStdString path = FolderGuard::ComparableForm(item);
        return path == program || path == config || Inside(path, program) || Inside(path, config);
    });
    // Its product file tells a run which product is its own: a run stopped
    // after it went could not finish the removal, so it waits for the
    // restart, as the running program and its engine do.
    const CStdString productFile = FolderGuard::ComparableForm(ComponentInfo::ConfigFile("product.ini").GetFullPath());
    killer.SetAtRestart([&](int type, const CStdString& item) {
        return type == UninstallLog::ItemFile && FolderGuard::ComparableForm(item) == productFile;
    });
    // What its lines held down runs again before its last pass leaves its
    // files to the restart: after that no run again could.
    if (!RemovalHolds::LetGo(name)) return false;
    killer.RemoveAll();
    if (!killer.Stayed().empty()) return false;
    // The record on disk lists only what is left before any of it goes: a
    // run stopped from here on finds the uninstaller whole.
    UninstallLog& record = GlobalUninstallLog();
    if (!record.Save()) {
        GetDebugLog() << "UninstallerComponent::RemoveItems: the install record could not be saved; the uninstaller "
                         "stays."
                      << std::endl;
        return false;
    }
    // The record goes with the uninstaller when it lists nothing else, of
    // this product or another: entered for the restart with its files in
    // one write, so that the restart never takes the program and leaves a
    // record that still lists it, nor takes a record whose program stays.
    CStdStringList ours, all;
    record.GetSubComponents("Install", ours, false);
    record.GetSubComponents("Install", all, true);
    std::vector<CStdString> withThem;
    if (all.size() == 1 && ours.size() == 1 && ours.front().EqualsNoCase(name.c_str()))
        withThem.push_back(UninstallLog::GetRecordPath().GetFullPath());
    killer.RemoveLast(withThem);
    return killer.Stayed().empty();
}
