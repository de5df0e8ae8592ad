#include "UninstallerComponent.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "DebugLog.h"
#include "FileAction.h"
#include "ProductIni.h"
#include "RegistryAction.h"
#include "ScanAction.h"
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
