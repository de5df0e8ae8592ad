// The RegistryEntry action: adds, deletes, appends to or wipes out registry
// entries of the local computer; the base of the environment-variable and
// font actions, which reuse its operations.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "Registry.h"

class RegistryAction : public Action {
public:
    enum Operation { NoOperation = -1, Add = 0, Delete = 1, Append = 2, WipeOut = 3 };

    // operation, root, key, value name, type, data, separator, flags.
    explicit RegistryAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;
    // An ADD of a RegistryEntry action runs together with the actions beside
    // it that do (RunTogether): its value is announced in Perform and written
    // in Finish, once the shared batch has brought every announcement of the
    // run to the disk at once.
    bool JoinsBatch() override;
    bool Finish() override;
    // A DELETE that left the value in place, or a WIPEOUT the key, fails its
    // set: the component stays listed, and a run again deletes it.
    bool StopOnFailure() override { return itemStays; }

    // Fills the fields from the arguments; an unknown operation word leaves
    // the action without one.
    void parseArguments(std::vector<CStdString> arguments);
    // The value that the type word and the data describe.
    RegistryValue getValueData();

    // ADD and APPEND of the list of renames at the restart
    // ("PendingFileRenameOperations" of Session Manager, see RestartList.h),
    // which every program adds to, keep it the list of pairs it is: the
    // action's data, given as BINARY, must be whole pairs of NUL-ended
    // strings (in the ANSI code page, as Windows keeps them), and they are
    // appended after the pairs that are there (a pair already there is not
    // added again); the value stays REG_MULTI_SZ. Any other type, data that
    // are not whole pairs, or a value there of another type or that cannot
    // be read as pairs, is refused with a log line and nothing is written.
    // ADD records the value as any other; the removal takes out only the
    // component's own pairs.
    // Any other value's ADD lists, ahead of its write, what the value held
    // and what it writes (RegistryHistory.h), so that the removal gives the
    // value back; a value that cannot be read is not written.
    bool addKey();
    bool deleteKey();
    bool appendKey();
    bool wipeOut();

protected:
    // Every field empty: subclasses fill them themselves.
    RegistryAction();

    CStdString root;
    CStdString key;
    CStdString valueName;
    CStdString valueType;
    CStdString data;
    CStdString separator;
    CStdString flags;
    int operation;
    RegistryValue value;

private:
    // False, with a line naming the caller, when the action names no key: a
    // hive's root is never written or cleaned by an action.
    bool namesKey(const char* caller) const;
    // ADD's write of the value (and its key), once it is listed.
    bool writeValue(Registry& registry);
    // ADD's write (when write) once the value is announced; the value stays
    // listed only when written.
    bool writeAnnounced(bool write);
    // Queues ADD's entry of its write with what the value holds now
    // (RegistryHistory.h); false (logged) when that cannot be read or
    // listed: the value is then not written.
    bool listWrite();
    // The entry queued, and the component's earlier entry that it stands
    // for once the value is written (empty: none).
    CStdString writeItem;
    CStdString replacedWrite;
    // The pairs of the action added to the list of renames at the restart;
    // caller names the operation in the log lines.
    bool addToRestartList(const char* caller, bool mayCreate);
    // The flag words, compared without regard to case.
    bool hasFlag(const char* word) const;
    void logFlag(const char* caller, const char* word) const;

    // Made by the RegistryEntry action's own constructor (not a subclass's).
    bool entryAction = false;
    // Perform announced the value in a shared batch: Finish writes it.
    bool announced = false;
    // The last DELETE or WIPEOUT left a value or key that was to go.
    bool itemStays = false;
    // After a deletion that failed: whether the value name (null: the
    // action's key) is still there and is not Windows' own.
    bool stays(Registry& registry, const char* name);
};
