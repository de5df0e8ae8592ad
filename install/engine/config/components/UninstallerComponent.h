// The component of the uninstaller program. Installing it enters the product
// in Add/Remove Programs; removing it waits until every other component of the
// product and every scanner device are gone, and then lets the install record
// file go with it, last of all.
#pragma once

#include <vector>

#include "GenericComponent.h"

class UninstallLog;

class UninstallerComponent : public GenericComponent {
public:
    using GenericComponent::GenericComponent;

    bool Install() override;
    // True while it has to stay; else GenericComponent::Uninstall's answer.
    bool Uninstall() override;
    // Appends the registry actions of the Add/Remove Programs entry to the
    // install actions.
    void addToRemovePrograms();

    // The other products of the record that list nothing but their
    // uninstaller, and groups that list nothing, neither themselves nor
    // below them (what a removal of parts leaves of a group whose parts it
    // took). When nothing that the uninstaller lists is there any more but
    // what waits for the restart to delete it (a folder that holds
    // something else stays for that) - its last pass was stopped after
    // handing its last items to the restart, or the user deleted the
    // product by hand - no program of it is left, or will be after the
    // restart, to take it out of the record, where it would keep what it
    // shares with others for good: it leaves the record with those groups
    // (not saved here), as its own removal would have taken it out. A
    // product whose uninstaller can no longer run (the product file it
    // lists is gone) while items that it lists are still there stays
    // listed, and goes into stuck.
    static void TakeOutGoneProducts(UninstallLog& record, std::vector<CStdString>& stuck);

protected:
    // What the uninstaller needs to run again (what lies in its program
    // folder and its configuration folder, its Add/Remove Programs entry)
    // goes after the rest of its items, once the record on disk no longer
    // lists the rest; its product file only at the restart. What of it
    // waits for the restart (with the record, when the record lists nothing
    // else) is entered there in one write, the last of the pass.
    bool RemoveItems(Killer& killer) override;
};
