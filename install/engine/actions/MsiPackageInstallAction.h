// "MsiPackage": installs a Windows Installer package with msiexec, first
// bringing the Windows Installer engine up to date unless only the package is
// named.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

class MsiPackageInstallAction : public Action {
public:
    // Arguments: engine setup program, package; or the package alone.
    explicit MsiPackageInstallAction(std::vector<CStdString> arguments);

    // A restart asked for (3010) sets the restart flag; a program that cannot
    // start or ends with any other code than 0 and 3010 fails the action.
    bool Perform() override;
    // Every package line is its own step.
    bool IsEqual(const Action* other) override;

private:
    // True when the program ran and ended with 0 or 3010; code is its exit
    // code, or the start error.
    bool runAndWait(const CStdString& commandLine, DWORD& code);

    CStdString engineSetup;
    CStdString packagePath;
    bool skipEngineStep;
};
