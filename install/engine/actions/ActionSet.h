// The ordered actions of one list of a component, run in order by Thaw, which
// can stop at an action that asks to wait (freeze) and resume there later.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"

// The state of a set and the result of Thaw.
enum ActionSetState {
    NotStarted = 0,  // never run
    Completed = 1,   // the last run went through to the end (also while a run goes on)
    Failed = 2,      // stopped by an action that stops on failure, or a freeze while resuming
    Frozen = 3       // stopped at resumeIndex, whose action asked to freeze
};

class ActionSet {
public:
    ActionSet();
    // Destroys the actions that the set still holds.
    ~ActionSet();
    ActionSet(const ActionSet&) = delete;
    ActionSet& operator=(const ActionSet&) = delete;

    // Appends the action and takes ownership; null is ignored.
    void Add(Action* action);
    // The sum of the actions' weights.
    int GetWeight() const;
    // Visits the actions in order and stops after the first visit that answers false.
    void ForEach(ActionOperator& op);
    // Destroys every action and empties the set; state and resumeIndex stay.
    void Clear();
    // Runs the set for its component: from the start, or with resume from the
    // action at which it froze. The component becomes the install record's
    // current component first, so that the actions' items land under it.
    ActionSetState Thaw(CStdString component, bool resume);

    ActionSetState GetState() const { return state; }
    // An action of the last run (with the runs that resumed it) failed and
    // left undone what it was to make (Action::FailureLeavesUndone), though
    // the set went on: the set's component is not complete.
    bool LeftUndone() const { return undone; }
    unsigned GetResumeIndex() const { return resumeIndex; }
    const std::vector<Action*>& GetActions() const { return actions; }

private:
    std::vector<Action*> actions;
    unsigned resumeIndex;
    ActionSetState state;
    bool undone;
};
