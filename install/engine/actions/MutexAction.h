// "Mutex": holds a named mutex for a while, so that other programs that take
// it wait meanwhile.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"

class MutexAction : public Action {
public:
    // Arguments: "Create", mutex name, hold time in milliseconds.
    explicit MutexAction(std::vector<CStdString> arguments);

    // Takes the mutex within 500 ms and holds it for the hold time; always
    // succeeds, also when another program keeps it.
    bool Perform() override;
    bool IsEqual(const Action* other) override;

private:
    int operation;  // 0: create; -1: none
    CStdString mutexName;
    int holdTime;
};
