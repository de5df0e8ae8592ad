#include "Action.h"

#include "DebugLog.h"
#include "PutBackList.h"
#include "UninstallLog.h"

Action::Action() : weight(0), logIt(true) {}

Action::~Action() = default;

bool Action::Run() {
    PutBackList putBack;
    bool done = Perform();
    // An earlier removal may have left what this action put back to the
    // restart (its running program, a link held open, a folder that was to
    // go empty): the restart would take the new install with it.
    if (!putBack.Keep()) {
        GetDebugLog() << "Action::Run: the files put back could not be taken off the list of deletions at the "
                         "restart."
                      << std::endl;
        done = false;
    }
    return done;
}

bool Action::NeedsFreeze() { return false; }

bool Action::EndFreeze() { return false; }

bool Action::StopOnFailure() { return false; }

bool Action::LogIt(int itemType, CStdString component, const CStdString& item) {
    if (!logIt) return false;
    return GlobalUninstallLog().AddItem(itemType, component, item);
}

void Action::FitArguments(std::vector<CStdString>& arguments, std::size_t count) { arguments.resize(count); }

ActionOperator::~ActionOperator() = default;
