/*
 * Carries out one registry line of an install: parseArguments fills root, key, value name, type,
 * data, separator and flags from eight arguments, and Perform dispatches on the operation word to
 * addKey, deleteKey, appendKey or wipeOut. An ADD is listed before it writes: listWrite queues a
 * RegistryHistory entry holding what the value held, addKey announces the value item, and
 * writeAnnounced then writes the value and settles both entries, either at once or, inside a
 * shared batch, later from Finish. ADD and APPEND of the restart rename list skip that history and
 * merge pairs in addToRestartList. DELETE and WIPEOUT set itemStays, which StopOnFailure reports.
 */
#include "RegistryAction.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "DebugLog.h"
#include "RegistryHistory.h"
#include "ReplacementBatch.h"
#include "RestartList.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

namespace {

// Indexed by Operation: each word's position equals its enumerator, so parseArguments assigns the
// loop index directly.
const char* const kOperationWords[] = {"ADD", "DELETE", "APPEND", "WIPEOUT"};

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
// Owns an opened key and closes it with RegCloseKey when it leaves scope; a null handle from
// openKey is held as empty, which callers test with get().
typedef std::unique_ptr<std::remove_pointer<HKEY>::type, KeyCloser> OpenedKey;

}  // namespace

// Subclasses start here with no operation; only the argument constructor below sets entryAction.
RegistryAction::RegistryAction() : operation(NoOperation) { weight = 1; }

RegistryAction::RegistryAction(std::vector<CStdString> arguments) : RegistryAction() {
    // parseArguments reads arguments 0 through 7; it asks for eight slots again itself, so a
    // subclass that calls it directly with fewer, such as the font action with six, is covered
    // too.
    FitArguments(arguments, 8);
    parseArguments(arguments);
    // Marks a RegistryEntry line; a subclass reaches addKey without this and so never joins a
    // batch.
    entryAction = true;
}

// False for every subclass even on ADD, since entryAction stays false for them.
bool RegistryAction::JoinsBatch() { return entryAction && operation == Add; }

void RegistryAction::parseArguments(std::vector<CStdString> arguments) {
    FitArguments(arguments, 8);
    // Reset first, so a word that matches none of the four leaves NoOperation and Perform then
    // fails.
    operation = NoOperation;
    for (int i = 0; i < 4; ++i)
        if (arguments[0].EqualsNoCase(kOperationWords[i])) operation = i;
    root = arguments[1];
    key = arguments[2];
    valueName = arguments[3];
    valueType = arguments[4];
    data = arguments[5];
    separator = arguments[6];
    flags = arguments[7];
}

bool RegistryAction::Perform() {
    // NoOperation, or any other value, fails without touching the registry.
    switch (operation) {
        case Add: return addKey();
        case Delete: return deleteKey();
        case Append: return appendKey();
        case WipeOut: return wipeOut();
        default: return false;
    }
}

bool RegistryAction::IsEqual(const Action* other) {
    const auto* registry = dynamic_cast<const RegistryAction*>(other);
    // Separator and flags are not compared: two lines that differ only there count as equal.
    return registry && registry->root.EqualsNoCase(root.c_str()) && registry->key.EqualsNoCase(key.c_str()) &&
           registry->valueName.EqualsNoCase(valueName.c_str()) &&
           registry->valueType.EqualsNoCase(valueType.c_str()) && registry->data.EqualsNoCase(data.c_str()) &&
           registry->operation == operation;
}

RegistryValue RegistryAction::getValueData() {
    RegistryValue result;
    // Any type word other than STR, STRX or BINARY, an empty one included, makes a number by atoi:
    // data "12" gives 12, non-numeric data give 0.
    if (valueType.EqualsNoCase("STR")) {
        result.kind = RegistryValue::Text;
        result.text = data;
    } else if (valueType.EqualsNoCase("STRX")) {
        result.kind = RegistryValue::ExpandText;
        result.text = data;
    } else if (valueType.EqualsNoCase("BINARY")) {
        result.kind = RegistryValue::BinaryHex;
        result.text = data;
    } else {
        result.kind = RegistryValue::Number;
        result.number = static_cast<DWORD>(std::atoi(data.c_str()));
    }
    return result;
}

bool RegistryAction::namesKey(const char* caller) const {
    if (!key.empty()) return true;
    GetDebugLog() << "RegistryAction::" << caller << ": No key given under " << root << "; nothing done." << std::endl;
    return false;
}

bool RegistryAction::hasFlag(const char* word) const {
    Tokenizer words(flags.c_str(), '|');
    CStdString flag;
    // Splits flags on '|', so "SP_PERMIT|SP_APPEND_NOT_CREATE" answers true for either word.
    while (words.NextToken(flag))
        if (flag.EqualsNoCase(word)) return true;
    return false;
}

void RegistryAction::logFlag(const char* caller, const char* word) const {
    GetDebugLog() << "RegistryAction::" << caller << ": Using specialFlag: " << word << ". mKey= " << root
                  << ", mSubKey= " << key << ", mValueName= " << valueName << "." << std::endl;
}

bool RegistryAction::addToRestartList(const char* caller, bool mayCreate) {
    // Logs the value and the reason and returns false, so each refusal ends the call before
    // anything is written.
    auto refuse = [&](const char* why) {
        GetDebugLog() << "RegistryAction::" << caller << ": " << root << "\\" << key << "," << valueName
                      << " is the list of every program's renames at the restart; not written:" << std::endl
                      << "\t" << why << std::endl;
        return false;
    };
    // Stored in value as well as tested; only BINARY data can carry the pairs.
    value = getValueData();
    if (value.kind != RegistryValue::BinaryHex)
        return refuse("only pairs of strings, given as BINARY, are added to it; a value of another type would "
                      "replace it");
    DWORD count = 0;
    // The hex text becomes count raw bytes, owned by the unique_ptr and freed on every return
    // below.
    std::unique_ptr<BYTE[]> bytes(Registry::hexToBinary(value.text, count));
    std::vector<RestartList::Pair> added;
    // An empty parse is refused like a malformed one: an action adding no pair has nothing to
    // append.
    if (!RestartList::Parse(bytes.get(), count, added) || added.empty())
        return refuse("the data are not whole pairs of NUL-ended strings");

    Registry registry;
    // The key must exist already: mayCreate lets the value be created here, never the key.
    OpenedKey handle(registry.openKey(root.c_str(), key.c_str(), KEY_QUERY_VALUE | KEY_SET_VALUE));
    if (!handle.get()) return refuse("its key cannot be opened");
    std::vector<RestartList::Pair> pairs;
    DWORD type = 0, size = 0;
    // The first query asks only for type and size, with a null buffer.
    const LONG present = RegQueryValueExA(handle.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    if (present == ERROR_SUCCESS) {
        if (type != REG_MULTI_SZ) return refuse("it holds a value of another type, which is left as it is");
        std::vector<BYTE> data(size);
        // The second query updates size; parsing the smaller of it and the buffer keeps a value
        // that shrank between the queries from being read past its end, and one that grew fails
        // the query and is refused.
        if (RegQueryValueExA(handle.get(), valueName.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
            !RestartList::Parse(data.data(), std::min<size_t>(size, data.size()), pairs))
            return refuse("its pairs cannot be read, and others' pairs would be lost");
    } else if (!mayCreate) {
        // A missing value with mayCreate leaves pairs empty, so the write below makes a list of
        // the added pairs alone.
        return refuse("it is not there, and may not be created");
    }
    // Others' pairs stay as they are, in their order; a pair that is there
    // already is not scheduled twice, so that running the action again
    // changes nothing.
    auto folded = [](const RestartList::Pair& pair) {
        // Both names are lower-cased and joined by a newline, which keeps ("ab", "c") apart from
        // ("a", "bc").
        return std::string(CStdString(pair.first).MakeLower().c_str()) + '\n' + CStdString(pair.second).MakeLower().c_str();
    };
    std::set<std::string> there;
    for (const RestartList::Pair& have : pairs) there.insert(folded(have));
    size_t appended = 0;
    for (const RestartList::Pair& pair : added) {
        if (!there.insert(folded(pair)).second) continue;
        pairs.push_back(pair);
        ++appended;
    }
    // Every pair was there already: nothing is written and the call succeeds.
    if (appended == 0) return true;
    // The whole REG_MULTI_SZ is rebuilt from the pairs there followed by the new ones, in that
    // order.
    const std::vector<BYTE> list = RestartList::Bytes(pairs);
    const LONG rc = RegSetValueExA(handle.get(), valueName.c_str(), 0, REG_MULTI_SZ, list.data(),
                                   static_cast<DWORD>(list.size()));
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "RegistryAction::" << caller << ": Could not write the value of key " << key
                      << " (error " << rc << ")." << std::endl;
        return false;
    }
    return true;
}

bool RegistryAction::addKey() {
    // Cleared first so that a failed addKey never leaves Finish an earlier announcement to write.
    announced = false;
    if (!namesKey("addKey")) return false;
    // The value is listed before it is written: a run stopped after the
    // write leaves it listed (a later install may write it only where it is
    // missing, and would not list it again).
    const CStdString item = root + "," + key + "," + valueName;
    Registry registry;
    // What the value holds now is listed with the write, so that the
    // removal can give it back.
    if (!listWrite()) return false;
    // Enters the value item ahead of the write, passing whether the value exists before it.
    Ahead(UninstallLog::ItemRegValue, item, registry.ValueExists(root.c_str(), key.c_str(), valueName.c_str()));
    // A failed announcement returns before the write, so the value is never written unlisted.
    if (!AnnounceAhead()) return false;
    // Run together with others: written once the batch has brought their
    // announcements to the disk.
    if (JoinsBatch() && ReplacementBatch::Current()) {
        // Finish writes only when this is set.
        announced = true;
        return true;
    }
    // Outside a batch, or for a subclass, the write follows the announcement at once.
    return writeAnnounced(true);
}

bool RegistryAction::Finish() {
    // Only an ADD that deferred its write in addKey has anything to finish; every other action
    // returns false here.
    if (!announced) return false;
    // Cleared before the write so that a second Finish does nothing.
    announced = false;
    // What announces the value is on the disk before the value is written.
    return writeAnnounced(AnnouncedOnDisk("RegistryAction::addKey"));
}

bool RegistryAction::writeAnnounced(bool write) {
    // The same text addKey passed to Ahead, so Made refers to that entry.
    const CStdString item = root + "," + key + "," + valueName;
    Registry registry;
    // Short-circuit: with write false, writeValue is not called and written stays false.
    const bool written = write && writeValue(registry);
    // What was not written leaves the record again.
    Made(item, written);
    // The history entry from listWrite is settled the same way; it is empty when listWrite queued
    // none.
    if (!writeItem.empty()) Made(writeItem, written);
    SettleAhead();
    // The component's earlier entry of its own write, which the one written
    // now stands for.
    if (written && !replacedWrite.empty()) GlobalUninstallLog().RemoveItem(UninstallLog::ItemRegWrite, "", replacedWrite);
    // Both are cleared so the next addKey starts with no stale entry.
    writeItem.clear();
    replacedWrite.clear();
    return written;
}

bool RegistryAction::listWrite() {
    // Cleared first so that an early return leaves writeAnnounced nothing to settle or remove.
    writeItem.clear();
    replacedWrite.clear();
    // The list of renames at the restart is every program's: its pairs are
    // added and taken one by one, never put back whole.
    if (!logIt || RestartList::Names(root.c_str(), key.c_str(), valueName.c_str())) return true;
    RegistryHistory::Write write;
    write.root = root;
    write.key = key;
    write.name = valueName;
    // own holds the bytes this action writes, in the same type-and-bytes form that Read gives, so
    // that they can be compared with what the value holds.
    write.own = RegistryHistory::BytesOf(getValueData());
    // before gets what the value holds now; a missing value leaves it absent, written as "-" in
    // the entry.
    const Registry::Presence presence = RegistryHistory::Read(root, key, valueName, write.before);
    if (presence == Registry::Presence::Unknown) {
        GetDebugLog() << "RegistryAction::addKey: the value " << valueName << " of key " << root << "\\" << key
                      << " cannot be read; it is not written, for what it holds could not be given back." << std::endl;
        return false;
    }
    UninstallLog& record = GlobalUninstallLog();
    // The latest write listed, and the component's own latest.
    const RegistryHistory::Found* latest = nullptr;
    const RegistryHistory::Found* ownLatest = nullptr;
    // Every listed write of this value in every _Reg section; those found in the current
    // component's own section are marked own.
    const auto writes = RegistryHistory::WritesIn(record, root, key, valueName,
                                                  record.getSection(UninstallLog::ItemRegWrite, ""));
    for (const RegistryHistory::Found& listed : writes) {
        // The highest order wins; orders number the writes of one value from 1 upward.
        if (!latest || listed.write.order > latest->write.order) latest = &listed;
        if (listed.own && (!ownLatest || listed.write.order > ownLatest->write.order)) ownLatest = &listed;
    }
    // ownLatest is among the writes scanned for latest, so latest is never null here. Example: own
    // latest at order 3, no later write, not covered, and the value still holds its bytes: this
    // run keeps order 3 with its after and before instead of taking 4.
    if (ownLatest && ownLatest->write.order == latest->write.order && !ownLatest->write.covered &&
        write.before == ownLatest->write.own) {
        // Run again over its own write, still in effect (a repair, a run
        // after a stop): that write keeps what it replaced.
        write.order = ownLatest->write.order;
        write.after = ownLatest->write.after;
        write.before = ownLatest->write.before;
        // When the entry's text now differs (other own bytes, say), the old entry is named for
        // removal once the new one is written.
        if (RegistryHistory::ItemOf(write) != ownLatest->item) replacedWrite = ownLatest->item;
    } else {
        // Example: a latest write of order 3 gives 4; with no listed write the first is 1.
        write.order = latest ? latest->write.order + 1 : 1;
        // A value that the latest write did not leave (the user's) is
        // replaced as none of theirs: the removal marks that write then.
        const bool overLatest = latest && !latest->write.covered && write.before == latest->write.own;
        // Example: write 3 put "A"; if the value still holds "A", after is 3, and if it was
        // changed to "B", after is 0.
        write.after = overLatest ? latest->write.order : 0;
    }
    writeItem = RegistryHistory::ItemOf(write);
    UninstallLog::Announcement check;
    // When the entry cannot be announced none is kept, and addKey stops before writing.
    if (!record.AnnounceItem(UninstallLog::ItemRegWrite, "", writeItem, false, check)) {
        GetDebugLog() << "RegistryAction::addKey: what the value " << valueName << " of key " << root << "\\" << key
                      << " holds cannot be listed; it is not written." << std::endl;
        writeItem.clear();
        replacedWrite.clear();
        return false;
    }
    // Entered ahead of the write, whatever the value held (the removal
    // decides by what the value holds then); the same entry listed already
    // stays as it is.
    Ahead(UninstallLog::ItemRegWrite, writeItem, ownLatest && writeItem == ownLatest->item);
    return true;
}

bool RegistryAction::writeValue(Registry& registry) {
    // The restart list skips key creation and the history: its pairs are merged, and a missing
    // value may be created.
    if (RestartList::Names(root.c_str(), key.c_str(), valueName.c_str())) return addToRestartList("addKey", true);
    if (!registry.KeyExists(root.c_str(), key.c_str())) {
        // SP_PERMIT makes CreateKey's third argument false; without the flag it is true.
        const bool permit = hasFlag("SP_PERMIT");
        if (permit) logFlag("addKey", "SP_PERMIT");
        if (!registry.CreateKey(root.c_str(), key.c_str(), !permit)) {
            GetDebugLog() << "RegistryAction::addKey: Could not create key " << key << "." << std::endl;
            return false;
        }
    }
    // Kept in the member, so the action holds the value it wrote.
    value = getValueData();
    if (!registry.WriteValue(root.c_str(), key.c_str(), valueName.c_str(), value)) {
        GetDebugLog() << "RegistryAction::addKey: Could not write the value of key " << key << "." << std::endl;
        return false;
    }
    return true;
}

bool RegistryAction::deleteKey() {
    if (!namesKey("deleteKey")) return false;
    Registry registry;
    // Reset on each run so that StopOnFailure reports only this deletion.
    itemStays = false;
    if (!registry.DeleteValue(root.c_str(), key.c_str(), valueName.c_str())) {
        GetDebugLog() << "RegistryAction::deleteKey: Could not delete the value " << valueName << "." << std::endl;
        // A failed delete of a value that is not there, or that Windows owns, still counts as
        // done.
        itemStays = stays(registry, valueName.c_str());
    }
    // Runs after a failure as well, taking away keys the deletion left empty.
    registry.DeleteEmptyKeys(root.c_str(), key.c_str());
    return !itemStays;
}

bool RegistryAction::stays(Registry& registry, const char* name) {
    // What is not there is gone already, and what is Windows' own stays by
    // design; anything else that stays leaves the line's work undone.
    if (!name)
        return registry.KeyExists(root.c_str(), key.c_str()) &&
               registry.OwnedKeyReason(root.c_str(), key.c_str()).empty();
    return registry.ValueExists(root.c_str(), key.c_str(), name) &&
           registry.OwnedValueReason(root.c_str(), key.c_str(), name).empty();
}

bool RegistryAction::appendKey() {
    if (!namesKey("appendValue")) return false;
    const bool permit = hasFlag("SP_PERMIT");
    // SP_APPEND_NOT_CREATE forbids making the key or the value; SP_PERMIT changes how a new key is
    // made.
    const bool mayCreate = !hasFlag("SP_APPEND_NOT_CREATE");
    if (permit) logFlag("appendKey", "SP_PERMIT");
    if (!mayCreate) logFlag("appendKey", "SP_APPEND_NOT_CREATE");
    if (RestartList::Names(root.c_str(), key.c_str(), valueName.c_str()))
        return addToRestartList("appendValue", mayCreate);

    Registry registry;
    // Starts empty; each branch below that writes fills it.
    value = RegistryValue();
    // A key made here gets the data as its whole value.
    if (mayCreate && !registry.KeyExists(root.c_str(), key.c_str())) {
        if (!registry.CreateKey(root.c_str(), key.c_str(), !permit)) {
            GetDebugLog() << "RegistryAction::appendValue: Could not create key " << key << "." << std::endl;
            return false;
        }
        value = getValueData();
    } else if (!registry.ValueExists(root.c_str(), key.c_str(), valueName.c_str())) {
        // A missing value, with creation allowed, takes the data as they are.
        if (mayCreate) value = getValueData();
    } else {
        RegistryValue current;
        // Only text can be appended to; anything else stays as it is.
        if (!registry.ReadValue(root.c_str(), key.c_str(), valueName.c_str(), current) ||
            (current.kind != RegistryValue::Text && current.kind != RegistryValue::ExpandText)) {
            GetDebugLog() << "RegistryAction::appendValue: The value " << valueName << " of key " << key
                          << " is not text; nothing appended." << std::endl;
            return false;
        }
        // What is looked for is the data with every ';' removed: data "C:\b;" against current
        // "C:\a;C:\b" with separator ";" finds "C:\b" and returns without writing.
        CStdString entry(data);
        entry.Replace(";", "");
        // With no separator there is no duplicate check, and the data are always appended.
        if (!separator.empty()) {
            Tokenizer entries(current.text.c_str(), separator[0], Tokenizer::TrimLeading);
            CStdString existing;
            while (entries.NextToken(existing)) {
                if (existing.EqualsNoCase(entry.c_str())) {
                    GetDebugLog() << "RegistryAction::appendValue(Environment variable): Value "
                                  << "already exists under the key " << valueName << "." << std::endl;
                    return true;
                }
            }
        }
        // Keeps the current kind, so a REG_EXPAND_SZ stays expandable; the data are appended
        // exactly as given, so any separator must be part of them.
        value = current;
        value.text = current.text + data;
    }
    if (!registry.WriteValue(root.c_str(), key.c_str(), valueName.c_str(), value)) {
        GetDebugLog() << "RegistryAction::appendValue(Environment variable): Could not write the "
                      << "value of key " << key << "." << std::endl;
        return false;
    }
    return true;
}

bool RegistryAction::wipeOut() {
    if (!namesKey("wipeOut")) return false;
    Registry registry;
    itemStays = false;
    // Removes the key with all its subkeys and values; on failure stays(registry, nullptr) checks
    // the key itself.
    if (!registry.DeleteKeyTree(root.c_str(), key.c_str())) {
        GetDebugLog() << "RegistryAction::wipeOut: Could not delete the key " << key << "." << std::endl;
        itemStays = stays(registry, nullptr);
    }
    return !itemStays;
}
