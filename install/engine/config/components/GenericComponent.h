// A component as a CIF file describes it: five action sets, the facts of its
// main section and its child components. Installing runs its actions and
// keeps the install record in step; removing runs its uninstall actions and
// removes what the record lists for it.
#pragma once

#include <utility>
#include <vector>

#include "InstallComponent.h"

class Killer;

class GenericComponent : public InstallComponent {
public:
    GenericComponent(const CStdString& name, const CStdString& version, const CStdString& sourceLocation,
                     const CStdString& installDir, bool oemCommon, std::vector<CStdString> required,
                     std::vector<CStdString> platform, std::vector<CStdString> subComponents,
                     std::vector<CStdString> groupComponents, std::vector<CStdString> templates);
    // Destroys the five sets with their actions and every child.
    ~GenericComponent() override;

    void SetGuiTransfer(GuiTransfer* sink) override;
    int CountInstallActions() override;
    int CountUninstallActions() override;
    // False when the install actions failed or a child's install did; the
    // children are installed and the record rules applied in any case.
    bool Install() override;
    bool Uninstall() override;
    bool IsInstallable() override;
    void AddSubComponent(InstallComponent* child) override;
    InstallComponent* FindSubComponent(const CStdString& name, bool recursive) override;
    CStdString GetName() override;
    CStdString GetSourceLocation() override;
    void Dump() override;
    void CollectRequired(SortedList<CStdString>& out) override;

    void SetFullName(const CStdString& name) { fullName = name; }
    CStdString GetFullName() const { return fullName; }
    // The name as the user reads it: the user text "Components.<name>"
    // unless the component carries a full name of its own.
    CStdString GetDisplayName();
    // Runs or resumes one set with its log line and progress set-up; true
    // unless the set failed (a set that froze counts as done for now).
    bool RunActionSet(ActionSet& set, const CStdString& phaseKey, bool log);

    const std::vector<InstallComponent*>& GetChildren() const { return children; }
    CStdString GetVersion() const { return version; }
    CStdString GetInstallDir() const { return installDir; }
    bool IsOemCommon() const { return oemCommon; }
    const std::vector<CStdString>& GetRequires() const { return required; }
    const std::vector<CStdString>& GetPlatform() const { return platform; }
    const std::vector<CStdString>& GetSubComponentNames() const { return subComponents; }
    const std::vector<CStdString>& GetGroupComponents() const { return groupComponents; }
    const std::vector<CStdString>& GetTemplates() const { return templates; }

    ActionSet cleanupActions;
    ActionSet preInstallActions;
    ActionSet postInstallActions;

    // Set by the factory: the CIF version is not older than the recorded one.
    bool versionOk;
    // False keeps the component out of the install record.
    bool logIt;
    // A component that stands only for its children.
    bool placeholder;
    // While set, removal passes the component by.
    bool skip;
    // The services and ports (item type, name) that the uninstall list's
    // own Delete lines name, also those that a condition keeps from
    // running here (set by the factory): the record-driven removal leaves
    // them to those lines, whose condition knows whether another product of
    // the vendor still uses them.
    std::vector<std::pair<int, CStdString>> namedByUninstallLines;

protected:
    // Removes what the record lists for the component; true when nothing of
    // it stayed. The killer keeps what could not be removed in the record.
    virtual bool RemoveItems(Killer& killer);
    // Resumes the uninstall actions that froze, once the action that froze
    // has brought about what it waits for; false (logged) when it cannot.
    bool EndUninstallFreeze();
    // Whether an uninstall line needs a file of the component when it runs
    // again (RemovalHolds::kLinesRan).
    bool NeedsLinesRanNoted() const;

    CStdString name;
    CStdString version;
    CStdString sourceLocation;
    CStdString installDir;
    bool oemCommon;
    CStdString fullName;
    std::vector<CStdString> required;
    std::vector<CStdString> platform;
    std::vector<CStdString> subComponents;
    std::vector<CStdString> groupComponents;
    std::vector<CStdString> templates;
    std::vector<InstallComponent*> children;
};
