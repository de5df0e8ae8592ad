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

void Action::Ahead(int itemType, const CStdString& item, bool there) {
    if (!logIt) return;
    UninstallLog::Announcement announcement;
    if (GlobalUninstallLog().AnnounceItem(itemType, "", item, there, announcement)) ahead.push_back(announcement);
}

bool Action::AnnounceAhead() {
    if (ahead.empty()) return true;
    if (GlobalUninstallLog().Announce(ahead)) return true;
    ahead.clear();
    return false;
}

void Action::Made(const CStdString& item, bool made) {
    for (UninstallLog::Announcement& announcement : ahead)
        if (announcement.key == item) announcement.made = made;
}

bool Action::SettleAhead() {
    if (ahead.empty()) return true;
    const bool settled = GlobalUninstallLog().Settle(ahead);
    ahead.clear();
    return settled;
}

void Action::FitArguments(std::vector<CStdString>& arguments, std::size_t count) { arguments.resize(count); }

ActionOperator::~ActionOperator() = default;
