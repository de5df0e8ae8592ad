// "Wait": freezes the action set while a Windows service is not running; the
// set runs the action again when it is resumed.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"

class WaitAction : public Action {
public:
    // Arguments: "SERVICE", service name ("Spooler" is the print spooler).
    explicit WaitAction(std::vector<CStdString> arguments);

    // Notes whether the service runs; always succeeds.
    bool Perform() override;
    // The service was not running at the last Perform.
    bool NeedsFreeze() override;
    // Starts the service (the spooler with its printers resumed): a run
    // stopped while the service was down left it so. True when it runs.
    bool EndFreeze() override;
    // Two waits are never the same step.
    bool IsEqual(const Action* other) override;

private:
    int operation;  // 1: wait for a service
    CStdString serviceName;
    bool notRunning;
};
