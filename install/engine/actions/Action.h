// One install or uninstall step, and the visitor over a set of them. Every
// action class of the engine derives from Action.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "CStdString.h"
#include "UninstallLog.h"

class PutBackList;

class Action {
public:
    Action();
    virtual ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    // Runs the step; true on success.
    virtual bool Perform() = 0;
    // Performs the step and takes what it put back (PutBackList) off the
    // restart list's deletions: the way every runner of actions runs one.
    // False when Perform failed or the list could not be written.
    bool Run();
    // Asked after Perform: true stops the set at this action, to be resumed later.
    virtual bool NeedsFreeze();
    // A removal has nothing to wait for (no restart resumes it): the action
    // that froze brings about what it waits for where it can. True when the
    // set may be resumed at it now.
    virtual bool EndFreeze();
    // Asked after a failed Perform: true makes the whole set fail at once.
    virtual bool StopOnFailure();
    // Asked after a failed Perform that did not stop the set: true when the
    // failure leaves undone what the step was to make (a file, a value, a
    // link, a service, a port or monitor), so that an install that ran past
    // it is not complete and must not say done. Steps whose result is not
    // part of the product (a program run, a message, a wait) answer false.
    virtual bool FailureLeavesUndone();
    // Whether the action makes its files through a ReplacementBatch that a
    // runner may share with the actions beside it (RunTogether), so that the
    // files of them all reach the disk together. Such an action never stops
    // the set on failure nor freezes. While a batch is current, its Perform
    // leaves the rest to the batch's commit and to Finish.
    virtual bool JoinsBatch();
    // After the shared batch has committed: settles what Perform left and
    // says whether the action made all it was to make (Perform's result
    // included).
    virtual bool Finish();
    // Runs actions that join a batch (JoinsBatch) one after the other with
    // one batch for all, commits it, and takes what they put back off the
    // restart list's deletions: each one's result, as Run gives it.
    static std::vector<bool> RunTogether(const std::vector<Action*>& actions);
    // The same kind of action with the same arguments.
    virtual bool IsEqual(const Action* other) = 0;
    // Records one installed item in the process-wide install record under the
    // component (empty: the one whose set is running). False when recording
    // is off for this action or the record refused the item.
    virtual bool LogIt(int itemType, CStdString component, const CStdString& item);

    // Progress units that the action stands for.
    int weight;
    // While set, LogIt records items.
    bool logIt;

protected:
    // Takes what the actions put back off the restart's deletions (false,
    // logged, when it cannot): the end of each run of actions.
    static bool KeepPutBack(PutBackList& putBack);
    // The items of this action's changes, entered in the process-wide
    // install record ahead of the changes that make them (a write-ahead
    // journal, UninstallLog::Announce): each queued with Ahead (nothing
    // while recording is off, as for LogIt), all written with AnnounceAhead
    // in one flushed write before the first of them is made (false: none
    // may be made), each one's outcome told with Made, and all settled with
    // SettleAhead once the changes are done.
    // An item queued again while its first announcement is unsettled is
    // not queued twice; AnnounceAhead writes only what it has not written.
    // Between OpenAhead and CloseAhead, SettleAhead waits for CloseAhead:
    // an action that makes many items announces them all in one write
    // before its first change and settles them all in one after its last.
    void Ahead(int itemType, const CStdString& item, bool there);
    // The same with a value of the writer's own in place of the type's code
    // (one that begins with it, so that every reader still reads the type).
    void Ahead(int itemType, const CStdString& item, bool there, const CStdString& value);
    // The same for a value of the component's "_Special" section, made
    // with the items (its outcome told with Made under its key).
    void AheadSpecial(const CStdString& key, const CStdString& value);
    bool AnnounceAhead();
    // Before a change made while a ReplacementBatch is current: the journal
    // lines that announce it brought to the disk (the batch leaves them to
    // its first flush); false, logged under caller, when they cannot be:
    // then nothing they announce may be made.
    static bool AnnouncedOnDisk(const char* caller);
    void Made(const CStdString& item, bool made);
    bool SettleAhead();
    void OpenAhead();
    bool CloseAhead();
    // An item that was there when a Create came to make it (a port, a
    // monitor) and that another product's record lists (the vendor's
    // products share it) is listed by this one too, so that the removal of
    // either leaves it to the other and the last one's takes it (logged
    // under caller). True when it is listed or no product lists it; false
    // when the listing could not be written (a run again lists it).
    bool JoinListing(int itemType, const CStdString& item, const char* caller);
    // Keeps the first count items of ahead.
    void DropAheadFrom(size_t count);

    // Every action class first fits its argument vector to its own count:
    // missing arguments become empty texts, surplus ones are dropped.
    static void FitArguments(std::vector<CStdString>& arguments, std::size_t count);

private:
    std::vector<UninstallLog::Announcement> ahead;
    // Where each item stands in ahead: an action of many files queues and
    // settles each without a search through the others.
    std::unordered_map<std::string, size_t> aheadAt;
    size_t announced = 0;  // of ahead, written
    bool open = false;     // between OpenAhead and CloseAhead
};

// A walk over the actions of a set; Visit answers false to stop the walk.
class ActionOperator {
public:
    virtual ~ActionOperator();
    virtual bool Visit(Action* action) = 0;
};
