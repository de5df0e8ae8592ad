#include "Action.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "DebugLog.h"
#include "PutBackList.h"
#include "ReplacementBatch.h"
#include "UninstallLog.h"

Action::Action() : weight(0), logIt(true) {}

Action::~Action() = default;

// An earlier removal may have left what the actions put back to the restart
// (a running program, a link held open, a folder that was to go empty): the
// restart would take the new install with it.
bool Action::KeepPutBack(PutBackList& putBack) {
    if (putBack.Keep()) return true;
    GetDebugLog() << "Action::Run: the files put back could not be taken off the list of deletions at the restart."
                  << std::endl;
    return false;
}

bool Action::Run() {
    PutBackList putBack;
    const bool done = Perform();
    return KeepPutBack(putBack) && done;
}

std::vector<bool> Action::RunTogether(const std::vector<Action*>& actions) {
    PutBackList putBack;
    std::vector<bool> done;
    {
        ReplacementBatch batch;
        for (Action* action : actions) action->Perform();
        batch.Commit();
        for (Action* action : actions) done.push_back(action->Finish());
    }
    if (!KeepPutBack(putBack)) done.assign(done.size(), false);
    return done;
}

bool Action::JoinsBatch() { return false; }

bool Action::AnnouncedOnDisk(const char* caller) {
    ReplacementBatch* batch = ReplacementBatch::Current();
    if (!batch || batch->FlushFirstNow()) return true;
    GetDebugLog() << caller << ": the record's journal could not be brought to the disk (error " << GetLastError()
                  << "); nothing it announced is made." << std::endl;
    return false;
}

bool Action::Finish() { return true; }

bool Action::NeedsFreeze() { return false; }

bool Action::EndFreeze() { return false; }

bool Action::StopOnFailure() { return false; }

bool Action::FailureLeavesUndone() { return true; }

bool Action::LogIt(int itemType, CStdString component, const CStdString& item) {
    if (!logIt) return false;
    return GlobalUninstallLog().AddItem(itemType, component, item);
}

void Action::Ahead(int itemType, const CStdString& item, bool there) { Ahead(itemType, item, there, CStdString()); }

void Action::Ahead(int itemType, const CStdString& item, bool there, const CStdString& value) {
    if (!logIt || aheadAt.count(item)) return;
    UninstallLog::Announcement announcement;
    if (!GlobalUninstallLog().AnnounceItem(itemType, "", item, there, announcement)) return;
    if (!value.empty()) {
        if (!UninstallLog::ItemReadsBack(announcement.section, item, value)) return;
        announcement.value = value;
    }
    aheadAt[item] = ahead.size();
    ahead.push_back(announcement);
}

void Action::AheadSpecial(const CStdString& key, const CStdString& value) {
    if (!logIt || aheadAt.count(key)) return;
    UninstallLog::Announcement announcement;
    if (!GlobalUninstallLog().AnnounceSpecial("", key, value, false, announcement)) return;
    aheadAt[key] = ahead.size();
    ahead.push_back(announcement);
}

void Action::DropAheadFrom(size_t count) {
    ahead.resize(count);
    for (auto at = aheadAt.begin(); at != aheadAt.end();)
        at = at->second >= count ? aheadAt.erase(at) : std::next(at);
}

bool Action::AnnounceAhead() {
    if (announced == ahead.size()) return true;
    std::vector<UninstallLog::Announcement> fresh(ahead.begin() + static_cast<std::ptrdiff_t>(announced), ahead.end());
    // What the journal could not take is settled already: not made.
    if (!GlobalUninstallLog().Announce(fresh)) {
        DropAheadFrom(announced);
        return false;
    }
    std::copy(fresh.begin(), fresh.end(), ahead.begin() + static_cast<std::ptrdiff_t>(announced));
    announced = ahead.size();
    return true;
}

void Action::Made(const CStdString& item, bool made) {
    const auto at = aheadAt.find(item);
    if (at != aheadAt.end()) ahead[at->second].made = made;
}

bool Action::SettleAhead() {
    if (open) return true;
    // Only what was announced has anything to settle.
    DropAheadFrom(announced);
    if (ahead.empty()) return true;
    const bool settled = GlobalUninstallLog().Settle(ahead);
    DropAheadFrom(0);
    announced = 0;
    return settled;
}

void Action::OpenAhead() { open = true; }

bool Action::CloseAhead() {
    open = false;
    return SettleAhead();
}

void Action::FitArguments(std::vector<CStdString>& arguments, std::size_t count) { arguments.resize(count); }

ActionOperator::~ActionOperator() = default;

bool Action::JoinListing(int itemType, const CStdString& item, const char* caller) {
    UninstallLog& record = GlobalUninstallLog();
    if (record.CountItemReferences(itemType, item) == 0 || record.ProductListsItem(itemType, item)) return true;
    Ahead(itemType, item, true);
    bool listed = AnnounceAhead();
    Made(item, listed);
    listed = SettleAhead() && listed;
    GetDebugLog() << caller << ": " << item << " is listed by another product; "
                  << (listed ? "the product lists it too." : "it could not be listed for the product too.")
                  << std::endl;
    return listed;
}
