#include "RebootAlertAction.h"

#include "DebugLog.h"
#include "FileOp.h"

RebootAlertAction::RebootAlertAction() = default;

bool RebootAlertAction::Perform() {
    GetDebugLog() << "! Reboot Required: Forced reboot by component install - Reboot action. Inside "
                     "RebootAlertAction::Perform."
                  << std::endl;
    RebootRequired = true;
    return true;
}

bool RebootAlertAction::IsEqual(const Action* other) {
    return dynamic_cast<const RebootAlertAction*>(other) != nullptr;
}
