#include "Action.h"

#include "UninstallLog.h"

Action::Action() : weight(0), logIt(true) {}

Action::~Action() = default;

bool Action::NeedsFreeze() { return false; }

bool Action::EndFreeze() { return false; }

bool Action::StopOnFailure() { return false; }

bool Action::LogIt(int itemType, CStdString component, const CStdString& item) {
    if (!logIt) return false;
    return GlobalUninstallLog().AddItem(itemType, component, item);
}

void Action::FitArguments(std::vector<CStdString>& arguments, std::size_t count) { arguments.resize(count); }

ActionOperator::~ActionOperator() = default;
