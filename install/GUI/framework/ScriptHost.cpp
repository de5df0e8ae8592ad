/*
 * Forwards the framework's script requests to the one interpreter installed process-wide. The
 * interpreter is held in an atomic pointer, and every call reads it anew, so installing or
 * clearing an interpreter takes effect on the next call.
 */
#include "ScriptHost.h"

#include <atomic>

namespace {
std::atomic<ScriptHost*> g_host{nullptr};
}

void SetScriptHost(ScriptHost* host) { g_host.store(host); }
ScriptHost* GetScriptHost() { return g_host.load(); }

void RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event) {
    if (ScriptHost* h = GetScriptHost()) h->RunEventSection(window, control, event);
}

bool RunInitSection(const CStdString& window) {
    ScriptHost* h = GetScriptHost();
    // An empty window name short-circuits to false before the interpreter is ever called.
    return h && !window.empty() && h->RunInitSection(window);
}

bool RunEnableControlsSection(const CStdString& window) {
    ScriptHost* h = GetScriptHost();
    return h && !window.empty() && h->RunEnableControlsSection(window);
}

void RunPendingScript(ChildWindow* window) {
    if (ScriptHost* h = GetScriptHost()) h->RunScript(window);
}

CStdString ResolveScriptString(const CStdString& text) {
    ScriptHost* h = GetScriptHost();
    return h ? h->ResolveString(text) : text;
}
