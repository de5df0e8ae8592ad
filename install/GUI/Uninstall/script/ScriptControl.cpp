/*
 * Runs the GUI script in two steps. parseSection decides a section's conditions and queues the
 * chosen actions, remembering which sections they came from. RunScript later takes the whole queue
 * and performs each action, asking the extension first and then the flow, window, tree and program
 * families in that order. Windows reach both steps through the host set by Initialize; Shutdown
 * clears the host, the loaded sections and the queues.
 */
#include "ScriptControl.h"

#include <memory>

#include "BaseApp.h"
#include "ChildWindow.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "InstallGuiApp.h"
#include "PathObject.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "ScriptExtension.h"
#include "ScriptHost.h"
#include "ScriptSection.h"

namespace {

// Set by Initialize and reset by Shutdown; without an extension strings never resolve and blocks
// get no context.
struct Context {
    BaseApp* app = nullptr;
    ScriptExtension* extension = nullptr;
};

Context g_context;
// Actions chosen by parseSection and not yet taken by a run.
std::vector<CStdString> g_pending;
// The sections whose actions wait in g_pending.
std::vector<const ScriptSection*> g_pendingSections;
// The sections whose actions the runs under way perform, innermost run last.
std::vector<const ScriptSection*> g_runningSections;
// How many RunScript calls are under way, nested through RunSection or through windows that
// actions show.
int g_runDepth = 0;

bool IsRunning(const ScriptSection* section) {
    for (const ScriptSection* running : g_runningSections)
        if (running == section) return true;
    return false;
}

// The entry points of the template windows, answered by the interpreter.
class InterpreterHost : public ScriptHost {
public:
    void RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event) override {
        ScriptControl::RunEventSection(window, control, event);
    }
    bool RunInitSection(const CStdString& window) override { return ScriptControl::RunInitSection(window); }
    bool RunEnableControlsSection(const CStdString& window) override {
        return ScriptControl::RunEnableControlsSection(window);
    }
    void RunScript(ChildWindow* window) override { ScriptControl::RunScript(window); }
    CStdString ResolveString(const CStdString& text) override {
        // Framework callers resolve a text in place: without an answer the
        // text stays what it was.
        CStdString out = text;
        ::ResolveScriptString(text, out);
        return out;
    }
};

InterpreterHost g_host;

// An empty name means "main.cgf"; a name holding a backslash, slash or colon is used as a path as
// given, and any other is looked up in the config folder.
PathObject ScriptPath(const CStdString& fileName) {
    const CStdString name = fileName.empty() ? CStdString("main.cgf") : fileName;
    if (name.find('\\') != CStdString::npos || name.find('/') != CStdString::npos ||
        name.find(':') != CStdString::npos)
        return PathObject(name);
    PathObject path = InstallGuiApp::ConfigFolder("config");
    path.SetName(name);
    return path;
}

// Returns false only for a name that is no flow command; a flow command with the wrong number of
// arguments is accepted and does nothing.
bool RunFlowCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args) {
    if (name.EqualsNoCase("Break")) {
        run.stopped = true;
        return true;
    }
    if (name.EqualsNoCase("RunSection")) {
        if (args.size() != 1) return true;
        // The section's actions join the queue, and a nested run performs whatever is queued at
        // once; its failure, from a Break or the depth limit, stops this run too.
        ScriptControl::parseSection(args[0]);
        if (!ScriptControl::RunScript(run.window)) run.stopped = true;
        return true;
    }
    if (name.EqualsNoCase("ExitApp")) {
        if (args.size() != 1 && args.size() != 2) return true;
        // Only a second argument "reboot" sets the flag, and any other form clears it; ExitApp is
        // told whether the first argument is "prompt".
        RebootRequired = args.size() == 2 && args[1].EqualsNoCase("reboot");
        if (g_context.app) g_context.app->ExitApp(args[0].EqualsNoCase("prompt"));
        return true;
    }
    return false;
}

}  // namespace

// Without an extension nothing resolves and output keeps whatever it held.
bool ResolveScriptString(const CStdString& input, CStdString& output) {
    if (!g_context.extension) return false;
    return g_context.extension->ResolveString(input, output);
}

namespace ScriptControl {

// Context and host are set before the file is checked, so they stay set even when loading fails.
bool Initialize(BaseApp* app, ScriptExtension* extension, const CStdString& fileName) {
    g_context.app = app;
    g_context.extension = extension;
    SetScriptHost(&g_host);
    const PathObject path = ScriptPath(fileName);
    if (!FileOp::FileExists(path)) {
        GetDebugLog() << "ScriptControl::Initialize: Script file does not exist:" << path.GetFullPath() << std::endl;
        return false;
    }
    return ScriptSectionFile::Load(path.GetFullPath());
}

void Shutdown() {
    // Only the host installed here is removed; another host stays in place.
    if (GetScriptHost() == &g_host) SetScriptHost(nullptr);
    ScriptSectionFile::Clear();
    g_pending.clear();
    g_pendingSections.clear();
    g_runningSections.clear();
    g_context = Context();
    g_runDepth = 0;
}

BaseApp* GetApp() { return g_context.app; }
ScriptExtension* GetExtension() { return g_context.extension; }

ScriptBlock* CreateBlock(ScriptSection* section) {
    if (g_context.extension)
        if (ScriptBlock* block = g_context.extension->CreateBlock(section)) return block;
    // Without a block from the extension, a plain block with no restart answer, variables or
    // components is used.
    return new ScriptBlock(section, -1, nullptr, nullptr, nullptr);
}

bool parseSection(const CStdString& name) {
    ScriptSection* section = ScriptSectionFile::FindSection(name);
    if (!section) return false;
    if (IsRunning(section)) {
        // Raised again by its own actions, directly or through the events
        // they caused: running it again would raise it again, for ever.
        GetDebugLog() << "ScriptControl::parseSection: Section raised while it runs, not run again." << std::endl
                      << "\t" << section->GetName() << std::endl;
        return false;
    }
    std::unique_ptr<ScriptBlock> block(CreateBlock(section));
    if (block->Parse() < 0) {
        GetDebugLog() << "ScriptControl::parseSection: Block parsing failed." << std::endl;
        return false;
    }
    // Only the chosen statement's actions are queued; the section is pending until a run takes
    // them and running while that run lasts.
    block->Execute(g_pending);
    g_pendingSections.push_back(section);
    return true;
}

bool RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event) {
    return parseSection(window + "." + control + "." + event);
}

bool RunInitSection(const CStdString& window) {
    if (window.empty()) return false;
    return parseSection(window + ".Init");
}

bool RunEnableControlsSection(const CStdString& window) {
    if (window.empty()) return false;
    return parseSection(window + ".EnableControls");
}

// Queue and pending sections are emptied together, so a later run never marks sections whose
// actions it does not perform.
void TakePendingActions(std::vector<CStdString>& target) {
    target.insert(target.end(), g_pending.begin(), g_pending.end());
    g_pending.clear();
    g_pendingSections.clear();
}

std::vector<CStdString>& PendingActions() { return g_pending; }

bool RunScript(ChildWindow* window) {
    const std::vector<const ScriptSection*> sections = g_pendingSections;
    std::vector<CStdString> actions;
    TakePendingActions(actions);
    // The queue is taken before this check, so actions over the depth limit are dropped rather
    // than left for a later run.
    if (g_runDepth >= kMaxRunDepth) {
        // A chain of sections that run one another, directly or through
        // windows that show each other, would otherwise recurse until the
        // stack is gone.
        GetDebugLog() << "ScriptControl::RunScript: Sections run each other too deeply; run stopped." << std::endl;
        return false;
    }
    // The sections whose actions this run performs are running until it
    // ends, however it ends; afterwards they run again normally.
    struct RunGuard {
        size_t runningBefore;
        explicit RunGuard(const std::vector<const ScriptSection*>& sections) : runningBefore(g_runningSections.size()) {
            ++g_runDepth;
            g_runningSections.insert(g_runningSections.end(), sections.begin(), sections.end());
        }
        ~RunGuard() {
            --g_runDepth;
            if (g_runningSections.size() > runningBefore) g_runningSections.resize(runningBefore);
        }
    } guard(sections);

    ScriptRun run;
    run.window = window;
    for (const CStdString& action : actions) {
        CStdString name;
        std::vector<CStdString> args;
        SplitActionText(action, name, args);
        if (g_context.extension) {
            // 0 ends the run with true and skips the remaining actions; 1 means the extension
            // performed the action; any other answer falls through to the built-in families.
            const int answer = g_context.extension->RunScript(name, args);
            if (answer == 0) return true;
            if (answer == 1) continue;
        }
        // Short-circuit: the first family that knows the name performs it, so a name known to two
        // families runs only in the earlier.
        const bool known = RunFlowCommand(run, name, args) || RunWindowCommand(run, name, args) ||
                           RunTreeCommand(run, name, args) ||
                           RunProgramCommand(run, name, args);
        if (!known) GetDebugLog() << "ScriptControl::RunScript: Action name is invalid: " << name << std::endl;
        // Break, or a nested run that failed, ends this run with false and drops its remaining
        // actions.
        if (run.stopped) return false;
    }
    return true;
}

}  // namespace ScriptControl
