#include "ActionSet.h"

#include "DebugLog.h"
#include "GuiTransfer.h"
#include "IniFileAction.h"
#include "UninstallLog.h"

ActionSet::ActionSet() : resumeIndex(0), state(NotStarted), undone(false) {}

ActionSet::~ActionSet() { Clear(); }

void ActionSet::Add(Action* action) {
    if (action) actions.push_back(action);
}

int ActionSet::GetWeight() const {
    int total = 0;
    for (const Action* action : actions) total += action->weight;
    return total;
}

void ActionSet::ForEach(ActionOperator& op) {
    for (Action* action : actions)
        if (!op.Visit(action)) break;
}

void ActionSet::Clear() {
    for (Action* action : actions) delete action;
    actions.clear();
}

ActionSetState ActionSet::Thaw(CStdString component, bool resume) {
    state = Completed;
    if (!resume) undone = false;
    GlobalUninstallLog().SetCurrentComponent(component);

    // Actions that follow each other and make their files through a batch
    // run together, so that their files reach the disk together.
    std::vector<bool> together;
    size_t togetherFrom = 0;
    for (size_t i = resume ? resumeIndex : 0; i < actions.size(); ++i) {
        Action* action = actions[i];
        if (i >= togetherFrom + together.size() && action->JoinsBatch()) {
            std::vector<Action*> run;
            for (size_t k = i; k < actions.size() && actions[k]->JoinsBatch(); ++k) run.push_back(actions[k]);
            togetherFrom = i;
            together = run.size() > 1 ? Action::RunTogether(run) : std::vector<bool>();
        } else if (i >= togetherFrom + together.size() && dynamic_cast<IniFileAction*>(action)) {
            // INI lines into one file, one after the other: one read and one
            // write of the file for them all.
            std::vector<IniFileAction*> run;
            for (size_t k = i; k < actions.size() && static_cast<IniFileAction*>(action)->SameFile(actions[k]); ++k)
                run.push_back(static_cast<IniFileAction*>(actions[k]));
            togetherFrom = i;
            together = run.size() > 1 ? IniFileAction::RunTogether(run) : std::vector<bool>();
        }
        const bool done = i < togetherFrom + together.size() ? together[i - togetherFrom] : action->Run();
        if (!done && action->StopOnFailure()) {
            state = Failed;
            break;
        }
        if (!done && action->FailureLeavesUndone()) {
            GetDebugLog() << "ActionSet::Thaw: an action failed and left undone what it was to make." << std::endl
                          << "\tComponent name: " << component << std::endl
                          << "\tAction number: " << i << std::endl;
            undone = true;
        }
        if (GlobalGuiTransfer) GlobalGuiTransfer->AdvanceProgress(action->weight);
        if (!action->NeedsFreeze()) continue;
        if (!resume) {
            resumeIndex = static_cast<unsigned>(i);
            state = Frozen;
            break;
        }
        // A resumed set cannot stop again: the rest still runs, and the set fails.
        GetDebugLog() << "ActionSet::Thaw: Cannot freeze an action while it is thawing." << std::endl
                      << "\tComponent name: " << component << std::endl
                      << "\tAction number: " << i << std::endl;
        state = Failed;
    }
    return state;
}
