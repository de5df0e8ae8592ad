// What the framework asks of the program's script interpreter: running the
// section of a control event, a window's "Init" and "EnableControls"
// sections, the actions those sections queued, and resolving a script
// string. The program installs its interpreter; without one nothing runs.
#pragma once
#include "CStdString.h"

class ChildWindow;

class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Parses the section "window.control.event" into the pending actions.
    virtual void RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event) = 0;
    // The same for "window.Init"; false for an empty window name.
    virtual bool RunInitSection(const CStdString& window) = 0;
    // The same for "window.EnableControls"; true when the section was found
    // and parsed, false for an empty window name.
    virtual bool RunEnableControlsSection(const CStdString& window) = 0;
    // Performs the pending actions in the context of the window.
    virtual void RunScript(ChildWindow* window) = 0;
    virtual CStdString ResolveString(const CStdString& text) = 0;
};

// The interpreter in use; null gives none.
void SetScriptHost(ScriptHost* host);
ScriptHost* GetScriptHost();

// The calls through the installed interpreter; without one the sections run
// nothing (false) and a string resolves to itself.
void RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event);
bool RunInitSection(const CStdString& window);
bool RunEnableControlsSection(const CStdString& window);
void RunPendingScript(ChildWindow* window);
CStdString ResolveScriptString(const CStdString& text);
