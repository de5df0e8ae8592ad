#include "ProductInstaller.h"

#include <memory>
#include <set>

#include "CifFile.h"
#include "ComponentInfo.h"
#include "CustomFactory.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "GenericComponent.h"
#include "IniFile.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "RestartList.h"

bool ProductInstaller::ReadMap(std::vector<Entry>& entries) {
    const PathObject mapFile = ComponentInfo::ConfigFile("install.map");
    IniFile map(false);
    if (!FileOp::FileExists(mapFile) || !map.Read(mapFile.GetFullPath())) {
        GetDebugLog() << "ProductInstaller::ReadMap: cannot read " << mapFile.GetFullPath() << std::endl;
        return false;
    }
    IniSection* components = map.GetSection("Components");
    if (!components || !components->Reset()) {
        GetDebugLog() << "ProductInstaller::ReadMap: no components in " << mapFile.GetFullPath() << std::endl;
        return false;
    }
    CStdString key, value;
    for (; components->GetCurrentValue(key, value); components->Next()) {
        if (value.empty()) continue;
        Entry entry;
        entry.fullName = key;
        entry.cifFile = value;
        // After a "#" comes the instance's own name, which may hold dots
        // ("Tools.Help#Help 1.1"): only the path before it names parents.
        const int hash = key.Find("#");
        const CStdString path = hash < 0 ? key : key.Left(hash);
        Tokenizer(path.c_str(), '.', Tokenizer::TrimLeading).GetAllTokens(entry.parents);
        if (!entry.parents.empty()) entry.parents.pop_back();
        entries.push_back(entry);
    }
    return true;
}

bool ProductInstaller::InstallAll(GuiTransfer* sink, std::vector<CStdString>* installed, bool save) {
    std::vector<Entry> entries;
    if (!ReadMap(entries)) return false;
    UninstallLog& record = ProcessInstallRecord();
    // Between the saves after each component, each item made is journaled
    // beside the record as it is made: a run stopped inside a component
    // leaves it listed for the next run.
    record.SetJournal(true);
    CustomFactory factory;
    bool ok = true;
    // A removal before the restart leaves the record to it with the
    // uninstaller's own files: this install puts the record back.
    if (!RestartList::KeepPutBack({UninstallLog::GetRecordPath().GetFullPath()})) ok = false;
    std::set<CStdString, StdStringLessNoCase> groups;
    // The components' files and names reach the disk each by itself (a
    // batch's files flushed at once, the last rename into each folder
    // written through), not with a flush of the volume: that waits for
    // whatever every other process has written and not flushed, which on a
    // busy machine costs more than the install's own flushes.
    for (const Entry& entry : entries) {
        CStdString parent = "Install";
        for (const CStdString& group : entry.parents) {
            if (groups.insert(group).second && !record.IsComponentInstalled(group, true))
                record.AddComponent(group, parent, false);
            parent = group;
        }
        CifFile cif(true);
        cif.SetFileName(ComponentInfo::ConfigFile(entry.cifFile).GetFullPath());
        std::unique_ptr<InstallComponent> component(factory.doMake(entry.fullName, &cif));
        auto* generic = dynamic_cast<GenericComponent*>(component.get());
        if (!generic) {
            ok = false;
            continue;
        }
        const CStdString name = generic->GetName();
        // Before its entry: a component of this release's record tells its
        // own services and ports from others' from its first write on.
        if (!record.IsComponentInstalled(name, true)) record.SetSpecial(name, UninstallLog::kOwnItemsListed, "1");
        record.AddComponent(name, parent, false);
        record.SetSpecial(name, "BaseDir", generic->GetInstallDir());
        record.SetSpecial(name, "Version", generic->GetVersion());
        // The uninstaller holds a component chosen while one that needs it is
        // kept: each component needed is told who needs it.
        for (const CStdString& needed : generic->GetRequires()) record.AddRequiredBy(needed, name);
        generic->SetGuiTransfer(sink);
        if (!generic->Install()) ok = false;
        if (installed) installed->push_back(name);
        // No flush of the journal here: each item was on the disk in it
        // before it was made, and what the journal took since (outcomes,
        // the next component's entry) reaches the disk with the next
        // announcement, before anything else is made, or with the save.
    }
    if (save && !record.Save()) ok = false;
    return ok;
}

bool ProductInstaller::RemoveAll(GuiTransfer* sink) {
    std::vector<Entry> entries;
    if (!ReadMap(entries)) return false;
    UninstallLog& record = ProcessInstallRecord();
    CustomFactory factory;
    bool ok = true;
    auto remove = [&](const Entry& entry) {
        CifFile cif(true);
        cif.SetFileName(ComponentInfo::ConfigFile(entry.cifFile).GetFullPath());
        std::unique_ptr<InstallComponent> component(factory.doMake(entry.fullName, &cif));
        if (!component) {
            ok = false;
            return;
        }
        component->SetGuiTransfer(sink);
        if (!component->Uninstall()) ok = false;
    };
    // The uninstaller waits for everything else, so it goes last.
    const Entry* uninstaller = nullptr;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const int dot = it->fullName.ReverseFind(".");
        const CStdString component = dot < 0 ? it->fullName : it->fullName.Mid(dot + 1);
        if (component.EqualsNoCase("Uninstaller"))
            uninstaller = &*it;
        else
            remove(*it);
    }
    // A group stands only for its members: it goes when it has none left.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        for (auto group = it->parents.rbegin(); group != it->parents.rend(); ++group) {
            CStdStringList members;
            record.GetSubComponents(*group, members, false);
            if (members.empty()) record.RemoveComponent(*group, false);
        }
    if (uninstaller) remove(*uninstaller);
    if (!record.Save()) ok = false;
    return ok;
}
