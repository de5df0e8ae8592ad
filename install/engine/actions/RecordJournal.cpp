#include "RecordJournal.h"

#include <algorithm>
#include <cstddef>
#include <set>

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "IniFile.h"
#include "win32.h"

namespace {

const char kJournalFile[] = "TavFiles.ulj";
const char kEnd[] = "\r\n";

void Escape(const CStdString& field, std::string& line) {
    for (char c : field) {
        switch (c) {
            case '\\': line += "\\\\"; break;
            case '\t': line += "\\t"; break;
            case '\r': line += "\\r"; break;
            case '\n': line += "\\n"; break;
            default: line += c;
        }
    }
}

// The fields of a line without its end; false for a bad escape.
bool SplitFields(const std::string& line, size_t begin, size_t end, std::vector<CStdString>& fields) {
    fields.emplace_back();
    for (size_t i = begin; i < end; ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        if (++i == end) return false;
        switch (line[i]) {
            case '\\': fields.back() += '\\'; break;
            case 't': fields.back() += '\t'; break;
            case 'r': fields.back() += '\r'; break;
            case 'n': fields.back() += '\n'; break;
            default: return false;
        }
    }
    return true;
}

// As the INI reader trims a line.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// As the record's reader finds a header "[name]": trimmed, not empty, on one line.
bool SectionReadsBack(const CStdString& name) {
    return !name.empty() && name.find_first_of("\r\n") == CStdString::npos && !IsBlank(name.front()) &&
           !IsBlank(name.back());
}

// Why the line's fields make no change; null when they make one.
const char* Refusal(const std::vector<CStdString>& fields, RecordJournal::Change& change) {
    const CStdString& kind = fields[0];
    if (kind == "S" && fields.size() == 4)
        change = {RecordJournal::SetValue, fields[1], fields[2], fields[3]};
    else if (kind == "R" && fields.size() == 3)
        change = {RecordJournal::RemoveValue, fields[1], fields[2], ""};
    else if (kind == "X" && fields.size() == 2)
        change = {RecordJournal::RemoveSection, fields[1], "", ""};
    else if (kind == "P" && fields.size() == 4)
        change = {RecordJournal::PendingValue, fields[1], fields[2], fields[3]};
    else if (kind == "T" && fields.size() == 2)
        change = {RecordJournal::TemporaryFile, "", fields[1], ""};
    else
        return "an unknown kind of change or a wrong number of fields";
    // A line that names a file to delete names a temporary, never anything
    // else, whatever a journal cut or garbled says.
    if (change.kind == RecordJournal::TemporaryFile)
        return FolderGuard::IsFullPath(change.key) && FileReplacement::IsTemporaryName(change.key)
                   ? nullptr
                   : "no full path of a temporary";
    if (!SectionReadsBack(change.section)) return "a section that the record would not read back";
    // A key is removed as the record names it, however it was written there.
    if (change.kind == RecordJournal::RemoveValue && change.key.empty()) return "an empty key";
    if ((change.kind == RecordJournal::SetValue || change.kind == RecordJournal::PendingValue) &&
        (change.key.empty() || change.key[0] == '[' || !EntryReadsBack(change.key, change.value)))
        return "an entry that the record would not read back";
    return nullptr;
}

}  // namespace

PathObject RecordJournal::PathBeside(const PathObject& record) {
    PathObject journal = record;
    journal.SetName(kJournalFile);
    return journal;
}

size_t RecordJournal::Parse(const std::string& bytes, std::vector<Change>& changes) {
    size_t lines = 0;
    for (size_t begin = 0;;) {
        const size_t end = bytes.find(kEnd, begin);
        // What follows the last line end is a cut line.
        if (end == std::string::npos) break;
        ++lines;
        std::vector<CStdString> fields;
        Change change{SetValue, "", "", ""};
        const char* refusal =
            SplitFields(bytes, begin, end, fields) ? Refusal(fields, change) : "a backslash that begins no escape";
        if (refusal)
            GetDebugLog() << "RecordJournal::Parse: line " << lines << " refused: " << refusal << std::endl;
        else
            changes.push_back(change);
        begin = end + 2;
    }
    return lines;
}

bool RecordJournal::ReadBytes(const PathObject& path, std::string& bytes, FILETIME* lastWrite) {
    bytes.clear();
    const CStdString name = path.GetFullPath();
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        GetDebugLog() << "RecordJournal::ReadBytes: cannot open " << name << " (error " << error << ")." << std::endl;
        return false;
    }
    if (lastWrite && !GetFileTime(file, nullptr, nullptr, lastWrite)) {
        GetDebugLog() << "RecordJournal::ReadBytes: cannot read the time of " << name << " (error " << GetLastError()
                      << ")." << std::endl;
        CloseHandle(file);
        return false;
    }
    char buffer[16384];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) bytes.append(buffer, got);
    if (!ok)
        GetDebugLog() << "RecordJournal::ReadBytes: cannot read " << name << " (error " << GetLastError() << ")."
                      << std::endl;
    CloseHandle(file);
    return ok;
}

void RecordJournal::Apply(const std::vector<Change>& changes, IniFile& record) {
    for (const Change& change : changes) {
        switch (change.kind) {
            case SetValue: record.GetOrCreateSection(change.section)->AddValue(change.key, change.value); break;
            case RemoveValue:
                if (IniSection* section = record.GetSection(change.section)) section->RemoveValue(change.key);
                break;
            case RemoveSection:
                while (record.GetSection(change.section)) record.RemoveSection(change.section, false);
                break;
            // Entered only by the line that confirms it.
            case PendingValue: break;
            // No entry: what the fold deletes, when it is still there.
            case TemporaryFile: break;
        }
    }
}

std::vector<RecordJournal::Change> RecordJournal::Unconfirmed(const std::vector<Change>& changes) {
    std::vector<Change> open;
    for (const Change& change : changes) {
        if (change.kind == PendingValue) {
            open.push_back(change);
            continue;
        }
        if (change.kind == TemporaryFile) continue;
        // Whatever later line names the entry settles it: a set confirms
        // it, a removal (of the key or its section) leaves it out for good.
        for (size_t i = open.size(); i-- > 0;)
            if (open[i].section.EqualsNoCase(change.section.c_str()) &&
                (change.kind == RemoveSection || open[i].key.EqualsNoCase(change.key.c_str())))
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return open;
}

std::set<CStdString> RecordJournal::LastTemporaries(const std::vector<Change>& changes) {
    std::set<CStdString> last;
    for (const Change& change : changes) {
        if (change.kind != TemporaryFile)
            last.clear();
        else
            last.insert(CStdString(change.key).MakeLower());
    }
    return last;
}

std::string RecordJournal::Line(const Change& change) {
    if (change.kind == TemporaryFile) {
        std::string line = "T\t";
        Escape(change.key, line);
        return line + kEnd;
    }
    std::string line = change.kind == SetValue       ? "S"
                       : change.kind == RemoveValue  ? "R"
                       : change.kind == PendingValue ? "P"
                                                     : "X";
    line += '\t';
    Escape(change.section, line);
    if (change.kind != RemoveSection) {
        line += '\t';
        Escape(change.key, line);
    }
    if (change.kind == SetValue || change.kind == PendingValue) {
        line += '\t';
        Escape(change.value, line);
    }
    return line + kEnd;
}

RecordJournal::RecordJournal(const PathObject& path) : path(path), endKnown(false) {}

bool RecordJournal::cutTail(void* handle) {
    HANDLE file = static_cast<HANDLE>(handle);
    const DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE) return false;
    // The cut line is short: read back from the end until a line end shows.
    std::string tail;
    DWORD from = size;
    size_t lineEnd = std::string::npos;
    while (from > 0) {
        const DWORD chunk = from < 4096 ? from : 4096;
        from -= chunk;
        std::string piece(chunk, '\0');
        DWORD got = 0;
        if (SetFilePointer(file, static_cast<LONG>(from), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !ReadFile(file, &piece[0], chunk, &got, nullptr) || got != chunk)
            return false;
        tail = piece + tail;
        lineEnd = tail.rfind(kEnd);
        if (lineEnd != std::string::npos) break;
    }
    const DWORD keep = lineEnd == std::string::npos ? 0 : from + static_cast<DWORD>(lineEnd) + 2;
    if (keep == size) return true;
    GetDebugLog() << "RecordJournal::Append: a cut last line of " << path.GetFullPath() << " is dropped ("
                  << (size - keep) << " bytes)." << std::endl;
    return SetFilePointer(file, static_cast<LONG>(keep), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           SetEndOfFile(file);
}

bool RecordJournal::Append(const Change& change) { return Append(std::vector<Change>{change}, false); }

bool RecordJournal::Append(const std::vector<Change>& changes, bool flush) {
    if (changes.empty()) return true;
    const CStdString name = path.GetFullPath();
    std::string line;
    for (const Change& change : changes) line += Line(change);
    // A change of the record ends the journal's last T lines: the names that
    // writers still mean to make follow it, so that a temporary made after
    // this write is still announced by the journal's last ones.
    if (std::any_of(changes.begin(), changes.end(), [](const Change& change) { return change.kind != TemporaryFile; })) {
        std::set<CStdString> carried;
        for (const Change& change : changes)
            if (change.kind == TemporaryFile) carried.insert(CStdString(change.key).MakeLower());
        for (const CStdString& picked : FileReplacement::PickedNames())
            if (FolderGuard::IsFullPath(picked) && FileReplacement::IsTemporaryName(picked) &&
                carried.insert(CStdString(picked).MakeLower()).second)
                line += Line({TemporaryFile, "", picked, ""});
    }
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        GetDebugLog() << "RecordJournal::Append: cannot open " << name << " (error " << GetLastError() << ")."
                      << std::endl;
        endKnown = false;
        return false;
    }
    bool ok = endKnown || cutTail(file);
    DWORD written = 0;
    ok = ok && SetFilePointer(file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
         WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) && written == line.size();
    // Lines that announce changes reach the disk before the changes do.
    ok = ok && (!flush || FlushFileBuffers(file));
    const DWORD error = GetLastError();
    if (!CloseHandle(file)) ok = false;
    if (!ok)
        GetDebugLog() << "RecordJournal::Append: cannot write to " << name << " (error " << error << ")." << std::endl;
    endKnown = ok;
    return ok;
}

bool RecordJournal::Flush() {
    const CStdString name = path.GetFullPath();
    if (FileOp::FlushToDisk(name)) return true;
    GetDebugLog() << "RecordJournal::Flush: cannot flush " << name << " (error " << GetLastError() << ")."
                  << std::endl;
    return false;
}

bool RecordJournal::Remove() {
    endKnown = false;
    if (!FileOp::FileExists(path)) return true;
    // Now or not at all: left to the restart, it would take the journal of
    // an install run before it, with the items that install announced.
    GuardedRemoval removal;
    if (removal.RemoveFileNow(path.GetFullPath())) return true;
    const DWORD error = GetLastError();
    if (!FileOp::FileExists(path)) return true;
    GetDebugLog() << "RecordJournal::Remove: " << path.GetFullPath() << " could not be deleted (error " << error
                  << ")." << std::endl;
    return false;
}
