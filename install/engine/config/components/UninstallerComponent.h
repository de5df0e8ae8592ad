// The component of the uninstaller program. Installing it enters the product
// in Add/Remove Programs; removing it waits until every other component of the
// product and every scanner device are gone, and then lets the install record
// file go with it.
#pragma once

#include "GenericComponent.h"

class UninstallerComponent : public GenericComponent {
public:
    using GenericComponent::GenericComponent;

    bool Install() override;
    // True while it has to stay; else GenericComponent::Uninstall's answer.
    bool Uninstall() override;
    // Appends the registry actions of the Add/Remove Programs entry to the
    // install actions.
    void addToRemovePrograms();
};
