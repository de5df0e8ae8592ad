// The EnvVariable action: appends to, sets or clears an environment variable
// of the machine or of the user through the registry action, then tells the
// running programs that the environment changed.
#pragma once

#include <vector>

#include "CStdString.h"
#include "RegistryAction.h"

class EnvVariableAction : public RegistryAction {
public:
    enum EnvOperation { NoEnvOperation = -1, AppendValue = 0, UpdateValue = 1, ClearValue = 2 };

    // operation, variable name, value, scope ("AllUsers" or "CurrentUser"),
    // separator of the current value's entries (APPEND).
    explicit EnvVariableAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;

protected:
    bool appendVariable();
    bool updateVariable();
    bool clearVariable();

    CStdString variableName;
    CStdString variableValue;
    CStdString scope;
    CStdString envSeparator;
    int envOperation;

private:
    // The registry action's root and key of the scope; false for another scope.
    bool scopeKey(CStdString& rootName, CStdString& keyName) const;
    // Tells every top-level window that the environment changed.
    static void broadcastChange();
};
