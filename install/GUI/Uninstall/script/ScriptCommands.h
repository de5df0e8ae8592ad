// The built-in command families of the interpreter, each a lookup by name
// (without regard to case) that performs the command when it knows it.
#pragma once
#include <vector>

#include "CStdString.h"

class ChildWindow;

// One run of the pending actions: the window it works for and whether it
// must stop (Break) with the result false.
struct ScriptRun {
    ChildWindow* window = nullptr;
    bool stopped = false;
};

// Window and control commands.
bool RunWindowCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args);
// Check-box trees named by their control names.
bool RunTreeCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args);
// Programs, help, printing and folders.
bool RunProgramCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args);

// Shows the framework's message box without parent; its answer (5100 OK,
// 5103 Yes, 5104 No, 5101 other).
int ShowScriptMessage(const CStdString& text, const CStdString& caption, long style);
