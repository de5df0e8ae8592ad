#include "IniFileAction.h"

#include <algorithm>

#include "DebugLog.h"
#include "FileOp.h"
#include "LinesFile.h"
#include "PathObject.h"
#include "PutBackList.h"
#include "ReplacementBatch.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

IniFileAction::IniFileAction(std::vector<CStdString> arguments) : operation(NoOperation) {
    FitArguments(arguments, 6);
    weight = 1;
    filePath = arguments[1];
    section = arguments[2];
    key = arguments[3];
    value = arguments[4];
    separator = arguments[5].empty() ? CStdString(",") : arguments[5];
    if (arguments[0].EqualsNoCase("APPEND")) operation = Append;
    if (arguments[0].EqualsNoCase("UPDATE")) operation = Update;
}

bool IniFileAction::Perform() {
    switch (operation) {
        case Append: return appendIniFile();
        case Update: return updateIniFile();
        default: return false;
    }
}

bool IniFileAction::IsEqual(const Action* other) {
    const auto* ini = dynamic_cast<const IniFileAction*>(other);
    return ini && ini->filePath.EqualsNoCase(filePath.c_str()) && ini->section.EqualsNoCase(section.c_str()) &&
           ini->key.EqualsNoCase(key.c_str()) && ini->value.EqualsNoCase(value.c_str());
}

bool IniFileAction::appendIniFile() {
    if (appendOrUpdate(true)) return true;
    return failed();
}

bool IniFileAction::updateIniFile() {
    if (appendOrUpdate(false)) return true;
    return failed();
}

bool IniFileAction::failed() {
    if (operation == Append)
        GetDebugLog() << "IniFileAction::appendIniFile: could not append file " << fileName << "." << std::endl;
    else if (operation == Update)
        GetDebugLog() << "IniFileAction::updateIniFile: could not update file " << fileName << "." << std::endl;
    return false;
}

bool IniFileAction::createPath() {
    const PathObject path(filePath);
    fileName = path.GetName();
    folder = path.GetDir();
    if (folder.empty()) return true;
    PathObject dir;
    dir.SetDir(folder);
    if (FileOp::DirectoryExists(dir, true)) return true;
    GetDebugLog() << "IniFileAction::createPath: could not create path " << folder << "." << std::endl;
    return false;
}

bool IniFileAction::SameFile(const Action* other) const {
    const auto* ini = dynamic_cast<const IniFileAction*>(other);
    return ini && ini->filePath.EqualsNoCase(filePath.c_str());
}

bool IniFileAction::load(LinesFile& ini) {
    if (!FileOp::FileExists(PathObject(filePath))) {
        ini.Start();
        return true;
    }
    return ini.Read();
}

bool IniFileAction::appendOrUpdate(bool append) {
    LinesFile ini(filePath, true);
    if (!load(ini)) return false;
    const Step step = prepare(ini, append);
    if (step != Write) return step == Nothing;
    if (!createPath()) {
        SettleLines(false);
        return false;
    }
    return settle(ini.Write());
}

std::vector<bool> IniFileAction::RunTogether(const std::vector<IniFileAction*>& run) {
    PutBackList putBack;
    std::vector<bool> done(run.size(), false);
    if (run.empty()) return done;
    {
        // The announcements of all wait for the one write of the file: one
        // flush of the journal before the file changes, one of the file.
        ReplacementBatch batch;
        IniFileAction& first = *run.front();
        LinesFile ini(first.filePath, true);
        const bool loaded = first.load(ini);
        std::vector<Step> steps(run.size(), Failed);
        bool writes = false;
        for (size_t i = 0; i < run.size(); ++i) {
            IniFileAction& action = *run[i];
            if (loaded && (action.operation == Append || action.operation == Update))
                steps[i] = action.prepare(ini, action.operation == Append);
            writes = writes || steps[i] == Write;
        }
        const bool saved = writes && batch.FlushFirstNow() && first.createPath() && ini.Write();
        for (size_t i = 0; i < run.size(); ++i) {
            IniFileAction& action = *run[i];
            done[i] = steps[i] == Nothing || (steps[i] == Write && action.settle(saved));
            if (!done[i]) action.failed();
        }
    }
    if (!KeepPutBack(putBack)) done.assign(done.size(), false);
    return done;
}

IniFileAction::Step IniFileAction::prepare(LinesFile& ini, bool append) {
    const PathObject target(filePath);
    fileName = target.GetName();
    folder = target.GetDir();
    // Whether the file is one that lines make, before anything changes.
    PlanLines(target.GetFullPath(), UninstallLog::ItemIniLinesFile);
    // The file is changed in its one line, as Windows' profile functions
    // change it: the user's comments, quotes, repeated keys and line breaks
    // around it stay as they are.
    const bool sectionThere = ini.HasSection(section);
    // The value written; the action's own value stays, so that it can run again.
    CStdString written = value;
    bool there = false;
    CStdString current;
    if (append && sectionThere && ini.ValueOf(section, key, current) && !current.empty()) {
        Tokenizer entries(current.c_str(), separator[0], Tokenizer::TrimLeading);
        CStdString entry;
        while (!there && entries.NextToken(entry)) there = entry.EqualsNoCase(value.c_str());
        written = current + separator + value;
    }
    // The line the product writes is listed, in any file: what it adds goes
    // with it, and what it replaces comes back. A value in the list already
    // is listed only when another component lists it as written by its own
    // line: else it is someone else's.
    LinesFile::IniLine line;
    line.file = target.GetFullPath();
    line.section = section;
    line.key = key;
    line.appended = append;
    line.separator = separator[0];
    line.value = value;
    UninstallLog& record = GlobalUninstallLog();
    std::vector<std::pair<int, CStdString>> lines;
    bool lineListed = true;
    replacedEntry = setEntry = std::make_pair(0, CStdString());
    if (append) {
        const CStdString item = LinesFile::ItemOf(line);
        lineListed = !there || record.CountItemReferences(LinesFile::TypeOf(line), item) > 0;
        if (lineListed) {
            // Its place in the key's history: what it listed before, else
            // above every UPDATE and APPEND listed on the key.
            setEntry = std::make_pair(LinesFile::TypeOf(line), item);
            setValue = record.ValueOfItem(setEntry.first, "", item);
            if (!LinesFile::OrderIn(setValue))
                setValue = UninstallLog::CodeOf(setEntry.first) + "," +
                           CStdString(std::to_string(LinesFile::HistoryOf(record, line).top + 1));
            noteUsersValue(ini, line);
            lines.push_back(setEntry);
        }
    } else if (!setEntries(ini, line, lines)) {
        return Failed;
    }
    // The header that the line makes is listed with it, and one that a
    // component lists as made so: the last line to leave it takes it.
    const CStdString header = LinesFile::ItemOf(LinesFile::IniHeader{target.GetFullPath(), section});
    if (lineListed && (!sectionThere || record.IsListedAs(UninstallLog::ItemIniHeader, header)))
        lines.emplace_back(UninstallLog::ItemIniHeader, header);
    if (there) {
        GetDebugLog() << "IniFileAction::appendOrUpdate: Could not append the value" << value
                      << " as it already exists." << std::endl;
        // The file holds what the install relies on as it is.
        PutBackList::Note(filePath);
        if (lineListed) {
            if (!AnnounceLines({}, lines)) return Failed;
            SettleLines(true);
        }
        return Nothing;
    }
    // Listed ahead of the making, as every item is: the file, the folders
    // made for it, the line and its header; what an UPDATE set with its
    // order in the key's history.
    if (setEntry.first) Ahead(setEntry.first, setEntry.second, false, setValue);
    if (!AnnounceLines({}, lines)) return Failed;
    ini.SetValue(section, key, written);
    return Write;
}

void IniFileAction::noteUsersValue(LinesFile& ini, const LinesFile::IniLine& line) {
    UninstallLog& record = GlobalUninstallLog();
    const LinesFile::KeyHistory history = LinesFile::HistoryOf(record, line);
    const std::pair<UninstallLog::ItemReference, LinesFile::IniSet>* top = nullptr;
    for (const auto& entry : history.sets)
        if (!top || entry.second.order > top->second.order) top = &entry;
    if (!top || top->second.order == 0 || top->second.byUser) return;
    std::vector<LinesFile::IniLine> appends;
    for (const auto& entry : history.appends) appends.push_back(entry.second);
    CStdString raw, rest;
    if (ini.RawValueOf(section, key, raw) && LinesFile::ListOver(raw, top->second.own, appends, rest)) return;
    // The key holds no value of the last UPDATE on it: the user's value is
    // set over it, whatever values the user writes later.
    LinesFile::IniSet marked = top->second;
    marked.byUser = true;
    if (!record.WriteThrough(record.GetCurrentComponent(), {},
                             {{top->first, {top->first.itemType, top->first.item, LinesFile::CodeOf(marked)}}}))
        GetDebugLog() << "IniFileAction::noteUsersValue: that the user set " << key << " over the value of "
                      << top->first.component << " could not be written." << std::endl;
}

bool IniFileAction::setEntries(LinesFile& ini, const LinesFile::IniLine& line,
                               std::vector<std::pair<int, CStdString>>& entries) {
    UninstallLog& record = GlobalUninstallLog();
    const CStdString keyItem = LinesFile::ItemOf(line);
    LinesFile::IniSet set;
    set.file = line.file;
    set.section = line.section;
    set.key = line.key;
    set.own = value;
    // What this component listed for the key before (the install run
    // again, over itself or after a stop; or another of its lines on the
    // key) keeps what the key held before it: its own value is never
    // what it replaced. The order of the UPDATEs on the key is the
    // history that the removal hands values back by: this one comes
    // above every one listed, unless it is the top one already.
    const CStdString component = record.GetCurrentComponent(), product = record.GetProductKey();
    const LinesFile::KeyHistory history = LinesFile::HistoryOf(record, line);
    const unsigned long top = history.top;
    bool own = false;
    unsigned long ownOrder = 0;
    for (const auto& entry : history.sets) {
        const UninstallLog::ItemReference& who = entry.first;
        if (!who.component.EqualsNoCase(component.c_str()) || (!who.shared && !who.product.EqualsNoCase(product.c_str())))
            continue;
        own = true;
        ownOrder = entry.second.order;
        set.replaced = entry.second.replaced;
        set.before = entry.second.before;
        set.bare = entry.second.bare;
        replacedEntry = std::make_pair(who.itemType, who.item);
        break;
    }
    set.order = own && ownOrder == top && top > 0 ? top : top + 1;
    // The entry of what it set before leaves once this is written.
    if (own && LinesFile::ItemOf(set) == replacedEntry.second) replacedEntry = std::make_pair(0, CStdString());
    // A key that it added, listed by a release that did not list values.
    if (!own) own = record.HasItem(UninstallLog::ItemIniKey, "", keyItem);
    if (!own) {
        CStdString held;
        switch (ini.HeldValue(section, key, held, set.bare)) {
            case LinesFile::Held::None: break;
            case LinesFile::Held::Held:
                set.replaced = true;
                set.before = held;
                break;
            case LinesFile::Held::Unlisted:
                GetDebugLog() << "IniFileAction::setEntries: the line of " << key << " in [" << section << "] of "
                              << filePath << " holds what the record cannot list (a NUL, or a character that "
                              << "the code page lacks); its value is not replaced." << std::endl;
                return false;
        }
    }
    // In a lines file every key set is listed as earlier releases list it,
    // so that their removals keep a key that another product set.
    entries.clear();
    if (!set.replaced || Listed()) entries.emplace_back(UninstallLog::ItemIniKey, keyItem);
    setEntry = std::make_pair(LinesFile::TypeOf(set), LinesFile::ItemOf(set));
    setValue = LinesFile::CodeOf(set);
    entries.push_back(setEntry);
    return true;
}

bool IniFileAction::settle(bool saved) {
    SettleLines(saved);
    // What it set over its own earlier value is listed by its new entry.
    if (saved && replacedEntry.first) GlobalUninstallLog().RemoveItem(replacedEntry.first, "", replacedEntry.second);
    replacedEntry.first = 0;
    if (!saved) {
        GetDebugLog() << "IniFileAction::appendOrUpdate: could not write file " << fileName << "to the disk."
                      << std::endl;
        return false;
    }
    PutBackList::Note(filePath);
    return true;
}
