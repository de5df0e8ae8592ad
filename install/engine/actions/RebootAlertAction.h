// "Reboot": marks that the computer must be restarted.
#pragma once

#include "Action.h"

class RebootAlertAction : public Action {
public:
    RebootAlertAction();

    // Sets the restart-required flag; always true.
    bool Perform() override;
    bool IsEqual(const Action* other) override;
};
