// The factory of the install engine: the action of each keyword of the CIF
// language, and components built from their CIF files.
#pragma once

#include <utility>
#include <vector>

#include "InstallFactory.h"

class ActionSet;
class GenericComponent;
class ServiceAction;

class CustomFactory : public InstallFactory {
public:
    InstallComponent* doMake(const CStdString& name, CifFile* cif) override;
    Action* makeAction(CStdString keyword, std::vector<CStdString> args) override;
    // The keyword of each action that makeAction makes, in its order.
    static std::vector<CStdString> KeywordNames();

    // The component object with the facts of its main section; an
    // UninstallerComponent for the component "Uninstaller". Null when the
    // section is missing, the requirements or the platform rule it out, or
    // its source location does not exist.
    GenericComponent* createObject(const CStdString& fullName, CStdString component, CifFile* cif,
                                   const CStdString& instanceName);
    // Appends the actions of one action list (in suffix mode the section is
    // the component's name followed by the suffix); false when a line names
    // no action or the list is malformed.
    // named, when given, receives the services and ports that the
    // list's Delete lines name: those that run here and those whose labels
    // keep them from running (GenericComponent::namedByUninstallLines).
    bool getActionList(ActionSet& set, const CStdString& component, const CStdString& section, CifFile* cif,
                       bool suffixMode, std::vector<std::pair<int, CStdString>>* named = nullptr);
    // The item (type and name) that an action line's Delete takes: a
    // service or a port; false for any other line.
    static bool NamedByDeleteLine(const std::vector<CStdString>& tokens, int& itemType, CStdString& name);
    // A service-creating action from the keys of a service section; null
    // when the section is missing.
    ServiceAction* makeServiceAction(const CStdString& component, const CStdString& sectionName, CifFile* cif);

    // Components made for their removal: a requirement on the install
    // language decides what may be installed, not what may be removed, so
    // such statements count as met (the others still decide).
    void SetForRemoval(bool forRemoval) { removal = forRemoval; }

private:
    // Whether the requirements hold once those on the install language are
    // taken as met.
    bool RequirementsHoldBesideLanguage(CifFile* cif, const CStdString& component);
    bool removal = false;
    // The sections being read form a chain through "GoToSection" lines; one
    // that leads back into the chain would never end.
    bool readActionList(ActionSet& set, const CStdString& component, const CStdString& section, CifFile* cif,
                        bool suffixMode, std::vector<CStdString>& chain,
                        std::vector<std::pair<int, CStdString>>* named);
};
