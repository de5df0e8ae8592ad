#include "GenericComponent.h"

#include <utility>

#include "BidiUnstAction.h"
#include "DebugLog.h"
#include "GuiTransfer.h"
#include "Killer.h"
#include "NlsFile.h"
#include "RemovalHolds.h"
#include "UninstallLog.h"

GenericComponent::GenericComponent(const CStdString& name, const CStdString& version,
                                   const CStdString& sourceLocation, const CStdString& installDir, bool oemCommon,
                                   std::vector<CStdString> required, std::vector<CStdString> platform,
                                   std::vector<CStdString> subComponents, std::vector<CStdString> groupComponents,
                                   std::vector<CStdString> templates)
    : versionOk(true),
      logIt(true),
      placeholder(false),
      skip(false),
      name(name),
      version(version),
      sourceLocation(sourceLocation),
      installDir(installDir),
      oemCommon(oemCommon),
      required(std::move(required)),
      platform(std::move(platform)),
      subComponents(std::move(subComponents)),
      groupComponents(std::move(groupComponents)),
      templates(std::move(templates)) {}

GenericComponent::~GenericComponent() {
    cleanupActions.Clear();
    preInstallActions.Clear();
    postInstallActions.Clear();
    for (InstallComponent* child : children) delete child;
}

void GenericComponent::SetGuiTransfer(GuiTransfer* sink) {
    guiTransfer = sink;
    for (InstallComponent* child : children) child->SetGuiTransfer(sink);
}

int GenericComponent::CountInstallActions() {
    int count = actions.GetWeight() + postInstallActions.GetWeight() + preInstallActions.GetWeight() +
                cleanupActions.GetWeight();
    for (InstallComponent* child : children) count += child->CountInstallActions();
    return count;
}

int GenericComponent::CountUninstallActions() {
    int count = 0;
    if (!skip)
        count = uninstallActions.GetWeight() + preInstallActions.GetWeight() + postInstallActions.GetWeight() +
                Killer(&GlobalUninstallLog(), name, nullptr).CountLoggedItems();
    for (InstallComponent* child : children) count += child->CountUninstallActions();
    return count;
}

bool GenericComponent::RunActionSet(ActionSet& set, const CStdString& phaseKey, bool log) {
    if (set.GetState() == Completed) return true;
    if (set.GetState() == Failed) return false;
    const bool resume = set.GetState() == Frozen;
    if (log)
        GetDebugLog() << (resume ? "\n[--Un-freezing " : "\n[--Installing ") << name << " : " << GetTimeString("%X")
                      << " --]" << std::endl;
    if (!phaseKey.empty() && guiTransfer) {
        // The user text names the component where it says "%s"; it is never
        // a format, so any other "%" in it stays as written.
        CStdString text = NlsFile::GetString(phaseKey);
        text.Replace("%s", GetDisplayName().c_str());
        guiTransfer->SetStatusText(text, 0);
        guiTransfer->SetProgressTotal(phaseKey.EqualsNoCase("UNINSTALLING") ? CountUninstallActions()
                                                                            : CountInstallActions());
    }
    return set.Thaw(name, resume) != Failed;
}

bool GenericComponent::Install() {
    bool ok = true;
    if (versionOk) {
        // An install again over a removal that stopped: its uninstall lines
        // are to run again at the next removal.
        RemovalHolds::ForgetLinesRan(name);
        ok = RunActionSet(actions, "INSTALLING", true);
        // The set went on past a step that made nothing: the component is
        // not complete, and the install must say so to be run again.
        if (actions.LeftUndone()) {
            GetDebugLog() << "GenericComponent::Install: " << name
                          << " is not complete: an action failed to make what it was to make." << std::endl;
            ok = false;
        }
    } else
        GetDebugLog() << name << "Install: An newer version of the component already exists on the disk."
                      << std::endl;

    for (InstallComponent* child : children)
        if (!child->Install()) ok = false;

    UninstallLog& record = GlobalUninstallLog();
    if (!logIt) {
        GetDebugLog() << "GenericComponent::Install: not logging component " << name << std::endl;
        record.RemoveComponent(name, false);
    }
    if (placeholder && children.empty()) {
        GetDebugLog() << "GenericComponent::Install: Not logging component " << name
                      << ". It has no subcomponents." << std::endl;
        CStdStringList subs;
        record.GetSubComponents(name, subs, false);
        if (subs.empty()) record.RemoveComponent(name, false);
    }
    return ok;
}

bool GenericComponent::Uninstall() {
    bool childFailed = false;
    for (InstallComponent* child : children)
        if (!child->Uninstall()) childFailed = true;
    if (childFailed) return false;
    if (skip) return true;

    GetDebugLog() << "\n[--Uninstalling: " << name << "--]" << std::endl;
    UninstallLog& record = GlobalUninstallLog();
    if (record.IsShared(name)) {
        if (record.IsUsedByOtherProducts(name)) {
            GetDebugLog() << "GenericComponent::Uninstall: Not removing shared component " << name << std::endl;
            record.RemoveComponent(name, true);
            return true;
        }
        GetDebugLog() << "GenericComponent::Uninstall: Removing shared component " << name << std::endl;
    }
    {
        // What the lines pause or stop is written down as theirs.
        RemovalHolds::Lines lines(name);
        if (!RunActionSet(uninstallActions, "UNINSTALLING", false)) {
            GetDebugLog() << name << ": Failed to uninstall component!" << std::endl;
            return false;
        }
        if (uninstallActions.GetState() == Frozen && !EndUninstallFreeze()) return false;
    }
    // A line that needs a file of the component to run again learns from the
    // record, in a run again, that this removal took it after the line ran.
    if (NeedsLinesRanNoted() && !RemovalHolds::LinesRan(name) && !RemovalHolds::NoteLinesRan(name)) return false;
    Killer killer(&record, name, guiTransfer);
    killer.LeaveToLines(namedByUninstallLines);
    if (!RemoveItems(killer)) {
        // What stays is listed, so that the component stays in the record
        // and the next run removes the rest.
        GetDebugLog() << "GenericComponent::Uninstall: " << name << " stays; not removed:" << std::endl;
        for (const CStdString& item : killer.Stayed()) GetDebugLog() << "\t" << item << std::endl;
        return false;
    }
    // Its entry goes only once what its lines held down runs again: until
    // then it tells a run again what to start and resume.
    if (!RemovalHolds::LetGo(name)) {
        GetDebugLog() << "GenericComponent::Uninstall: " << name
                      << " stays: what its uninstall lines paused or stopped does not run again." << std::endl;
        return false;
    }
    record.RemoveComponent(name, false);
    return true;
}

bool GenericComponent::NeedsLinesRanNoted() const {
    for (Action* action : uninstallActions.GetActions())
        if (dynamic_cast<BidiUnstAction*>(action)) return true;
    return false;
}

bool GenericComponent::EndUninstallFreeze() {
    // No restart resumes a removal: its items must not go while its actions
    // are not done (a monitor still registered, a service still stopped).
    const std::vector<Action*>& actions = uninstallActions.GetActions();
    const unsigned index = uninstallActions.GetResumeIndex();
    if (index < actions.size() && actions[index]->EndFreeze() && RunActionSet(uninstallActions, "", false) &&
        uninstallActions.GetState() == Completed)
        return true;
    GetDebugLog() << "GenericComponent::Uninstall: " << name
                  << " stays: its uninstall actions wait for what is not there (action " << index << ")."
                  << std::endl;
    return false;
}

bool GenericComponent::RemoveItems(Killer& killer) {
    killer.RemoveAll();
    return killer.Stayed().empty();
}

bool GenericComponent::IsInstallable() { return true; }

void GenericComponent::AddSubComponent(InstallComponent* child) {
    if (child) children.push_back(child);
}

InstallComponent* GenericComponent::FindSubComponent(const CStdString& wanted, bool recursive) {
    for (InstallComponent* child : children) {
        if (child->GetName().EqualsNoCase(wanted.c_str())) return child;
        if (recursive)
            if (InstallComponent* found = child->FindSubComponent(wanted, true)) return found;
    }
    return nullptr;
}

CStdString GenericComponent::GetName() { return name; }

CStdString GenericComponent::GetSourceLocation() { return sourceLocation; }

void GenericComponent::Dump() { GetDebugLog() << "\n-Component: " << name << std::endl; }

void GenericComponent::CollectRequired(SortedList<CStdString>& out) {
    for (const CStdString& entry : required) out.Add(entry);
    for (InstallComponent* child : children) child->CollectRequired(out);
}

CStdString GenericComponent::GetDisplayName() {
    if (!fullName.empty()) return name;
    return ResolveText("%Components." + name + "%");
}
