// "WindowsMessage": asks running applications to shut down through a
// registered broadcast message.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"

class WindowsMessageAction : public Action {
public:
    // Arguments: "Broadcast", message name ("ShutdownApps").
    explicit WindowsMessageAction(std::vector<CStdString> arguments);

    // Always succeeds: the receivers are outside programs, and a name other
    // than "ShutdownApps" sends nothing.
    bool Perform() override;
    bool IsEqual(const Action* other) override;

private:
    int operation;  // 1: broadcast
    CStdString messageName;
};
