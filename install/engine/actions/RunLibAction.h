// "RunLibFunction": calls an exported function of a library with one text.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

class RunLibAction : public Action {
public:
    // Arguments: library path (a relative one lies in the program's own
    // folder); function name; argument text.
    explicit RunLibAction(std::vector<CStdString> arguments);
    // Frees the library.
    ~RunLibAction() override;

    // Hands the library the debug log's file name when it asks for it
    // ("SetupDebugLog"), then calls the function: non-zero is success.
    bool Perform() override;
    // The function's result is its own: a failed call leaves nothing of the
    // product undone.
    bool FailureLeavesUndone() override { return false; }
    bool IsEqual(const Action* other) override;

private:
    CStdString libraryPath;
    CStdString argument;
    CStdString functionName;
    CStdString libraryName;
    HMODULE library;
    // The text the function was given: the library may keep its pointer for
    // as long as it is loaded.
    std::vector<char> argumentCopy;
};
