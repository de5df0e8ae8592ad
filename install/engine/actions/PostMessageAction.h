// "PostMessage": shows a message through the GUI sink and/or writes it to the
// log.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"

class PostMessageAction : public Action {
public:
    // Arguments: "DISPLAY", "LOG" or "DISPLAYLOG"; title; text.
    explicit PostMessageAction(std::vector<CStdString> arguments);

    bool Perform() override;
    // A message not shown leaves nothing of the product undone.
    bool FailureLeavesUndone() override { return false; }
    bool IsEqual(const Action* other) override;
    // Fails only when a message is to be shown and there is no sink.
    bool postMessage();

private:
    enum Mode { NoMode = -1, Display = 0, Log = 1, DisplayLog = 2 };

    CStdString title;
    CStdString text;
    int mode;
};
