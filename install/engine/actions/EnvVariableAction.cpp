/*
 * Changes an environment variable by building an argument list for the inherited registry action.
 * The constructor turns the operation word into envOperation. Perform then checks that the scope
 * maps to a registry key and runs one of the append, update or clear helpers. Each helper must
 * call parseArguments before the matching appendKey, addKey or deleteKey, because those calls work
 * on the parsed arguments. Running programs are told of the change only after it succeeds.
 */
#include "EnvVariableAction.h"

#include "DebugLog.h"
#include "win32.h"

// An unknown operation word leaves NoEnvOperation, and Perform then returns false.
EnvVariableAction::EnvVariableAction(std::vector<CStdString> arguments) : envOperation(NoEnvOperation) {
    FitArguments(arguments, 5);
    weight = 1;
    variableName = arguments[1];
    variableValue = arguments[2];
    scope = arguments[3];
    envSeparator = arguments[4];
    const char* const words[] = {"APPEND", "UPDATE", "CLEAR"};
    // A word's place in the list is its enum value: "UPDATE" matches at index 1, which is
    // UpdateValue; case is ignored.
    for (int i = 0; i < 3; ++i)
        if (arguments[0].EqualsNoCase(words[i])) envOperation = i;
}

bool EnvVariableAction::IsEqual(const Action* other) {
    const auto* env = dynamic_cast<const EnvVariableAction*>(other);
    // The separator is not compared, so two appends that differ only in separator count as the
    // same action.
    return env && env->variableName.EqualsNoCase(variableName.c_str()) &&
           env->variableValue.EqualsNoCase(variableValue.c_str()) && env->scope.EqualsNoCase(scope.c_str()) &&
           env->envOperation == envOperation;
}

bool EnvVariableAction::scopeKey(CStdString& rootName, CStdString& keyName) const {
    if (scope.EqualsNoCase("AllUsers")) {
        rootName = "HKLM";
        keyName = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
        return true;
    }
    if (scope.EqualsNoCase("CurrentUser")) {
        rootName = "HKCU";
        keyName = "Environment";
        return true;
    }
    return false;
}

void EnvVariableAction::broadcastChange() {
    DWORD_PTR result = 0;
    // Each window gets up to 100 ms and hung windows are skipped; the "Environment" text names the
    // changed section, and the outcome is ignored.
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("Environment"),
                        SMTO_ABORTIFHUNG, 100, &result);
}

bool EnvVariableAction::Perform() {
    CStdString rootName, keyName;
    // Only a known operation has its scope checked; NoEnvOperation falls through to the default
    // branch and returns false.
    if (envOperation != NoEnvOperation && !scopeKey(rootName, keyName)) {
        GetDebugLog() << "EnvVariableAction::Perform: Unknown scope " << scope << " for the variable " << variableName
                      << "; nothing done." << std::endl;
        return false;
    }
    bool done = false;
    switch (envOperation) {
        case AppendValue: done = appendVariable(); break;
        case UpdateValue: done = updateVariable(); break;
        case ClearValue: done = clearVariable(); break;
        default: return false;
    }
    if (done) broadcastChange();
    return done;
}

bool EnvVariableAction::appendVariable() {
    CStdString rootName, keyName;
    // The result is not checked here because Perform has already rejected any other scope.
    scopeKey(rootName, keyName);
    // The registry action's form: operation word, root, key, value name, "STRX" type, value, then
    // the separator to join with.
    parseArguments({"append", rootName, keyName, variableName, "STRX", variableValue, envSeparator});
    if (appendKey()) return true;
    GetDebugLog() << "EnvVariableAction::appendVariable: Could not append " << variableValue << " to the variable "
                  << variableName << "." << std::endl;
    return false;
}

bool EnvVariableAction::updateVariable() {
    CStdString rootName, keyName;
    scopeKey(rootName, keyName);
    parseArguments({"add", rootName, keyName, variableName, "STRX", variableValue});
    if (addKey()) return true;
    GetDebugLog() << "EnvVariableAction::updateVariable: Could not update the value of the variable " << variableName
                  << "." << std::endl;
    return false;
}

bool EnvVariableAction::clearVariable() {
    CStdString rootName, keyName;
    scopeKey(rootName, keyName);
    // A delete names only the value, with no type or data.
    parseArguments({"delete", rootName, keyName, variableName});
    if (deleteKey()) return true;
    GetDebugLog() << "EnvVariableAction::clearVariable:  Could not clear the variable " << variableName << "."
                  << std::endl;
    return false;
}
