// "BidiUnst": uninstalls the bidirectional printer-communication component
// through its own library and stops its service "tavqxrs". A failure stops
// the action set.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "PathObject.h"

class BidiUnstAction : public Action {
public:
    // Argument: the full path of the communication library.
    explicit BidiUnstAction(std::vector<CStdString> arguments);

    bool Perform() override;
    // Set by every failure of Perform and never cleared.
    bool StopOnFailure() override;
    // It removes and makes nothing; a failure stops its set instead.
    bool FailureLeavesUndone() override { return false; }
    // One removal of the component is as good as any other.
    bool IsEqual(const Action* other) override;

    // The first local printer whose port begins with "USB"; empty when none.
    CStdString findUsbPrinter();

private:
    bool fail();

    PathObject libraryPath;
    bool failed;
};
