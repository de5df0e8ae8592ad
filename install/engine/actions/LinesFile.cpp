#include "LinesFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "DebugLog.h"
#include "IniFile.h"
#include "FileReplacement.h"
#include "ItemPlace.h"
#include "PathObject.h"
#include "RecordJournal.h"
#include "UninstallLog.h"

namespace {

const char kFieldSeparator = '|';

CStdString Escape(const CStdString& text) {
    CStdString escaped;
    for (char c : text) {
        if (c == '%')
            escaped += "%25";
        else if (c == kFieldSeparator)
            escaped += "%7C";
        else if (c == '=')
            escaped += "%3D";
        else
            escaped += c;
    }
    return escaped;
}

// False for a "%" that begins none of the three escapes.
bool Unescape(const CStdString& text, CStdString& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const CStdString code = text.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code.EqualsNoCase("7C"))
            out += kFieldSeparator;
        else if (code.EqualsNoCase("3D"))
            out += '=';
        else
            return false;
        i += 2;
    }
    return true;
}

// A text line's text escapes more: a control character (a line break, a
// TAB) and the blanks at its end would not read back from the record's
// file, so each is written "%" and its two hex digits.
CStdString EscapeText(const CStdString& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    CStdString escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || i >= end) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            escaped += code;
        } else {
            escaped += Escape(CStdString(1, text[i]));
        }
    }
    return escaped;
}

// False for a "%" without two hex digits after it.
bool UnescapeText(const CStdString& text, CStdString& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const char digits[3] = {text[i + 1], text[i + 2], 0};
        if (!std::isxdigit(static_cast<unsigned char>(digits[0])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[1])))
            return false;
        out += static_cast<char>(std::strtol(digits, nullptr, 16));
        i += 2;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

CStdString Trimmed(CStdString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

bool IsHeader(const CStdString& trimmed) {
    return trimmed.size() >= 2 && trimmed[0] == '[' && trimmed[trimmed.size() - 1] == ']';
}

// The section a header line opens, as the INI reader names it.
CStdString HeaderName(const CStdString& trimmed) { return Trimmed(trimmed.Mid(1, static_cast<int>(trimmed.size()) - 2)); }

bool IsComment(const CStdString& trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// The key of a key line, as the INI reader reads it, and where its value
// begins (after the "="); false for a line that is no key line.
bool KeyOf(const CStdString& line, CStdString& key, size_t& valueAt) {
    const CStdString trimmed = Trimmed(line);
    if (trimmed.empty() || IsComment(trimmed) || IsHeader(trimmed) || trimmed[0] == '=') return false;
    const size_t equals = line.find('=');
    key = Trimmed(equals == CStdString::npos ? line : CStdString(line.substr(0, equals)));
    valueAt = equals == CStdString::npos ? line.size() : equals + 1;
    return true;
}

// Every piece between the separators, empty ones too.
std::vector<CStdString> SplitAt(const CStdString& text, char separator) {
    std::vector<CStdString> pieces;
    for (size_t start = 0;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == CStdString::npos ? CStdString::npos : at - start));
        if (at == CStdString::npos) return pieces;
        start = at + 1;
    }
}

// The list without the value (its last entry of that text, without regard
// to case: the action never adds one that is there), each other entry as it
// was written; false when the value is not in it.
bool WithoutValue(CStdString& list, char separator, const CStdString& value) {
    std::vector<CStdString> entries = SplitAt(list, separator);
    size_t found = entries.size();
    for (size_t e = entries.size(); e-- > 0;)
        if (Trimmed(entries[e]).EqualsNoCase(value.c_str())) {
            found = e;
            break;
        }
    if (found == entries.size()) return false;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(found));
    list.clear();
    for (size_t e = 0; e < entries.size(); ++e) list += (e ? CStdString(1, separator) : CStdString()) + entries[e];
    size_t first = 0;
    while (first < list.size() && IsBlank(list[first])) ++first;
    list.erase(0, first);
    return true;
}

// How the INI reader takes a line: a section header (its name), an entry
// (its key and value), or neither (a blank or comment line, an empty
// header, a line it cannot parse).
enum class IniKind { Neither, Header, Entry };
IniKind ReadAsIni(const CStdString& text, CStdString& name, CStdString& value) {
    const CStdString trimmed = Trimmed(text);
    if (trimmed.empty() || IsComment(trimmed)) return IniKind::Neither;
    if (IsHeader(trimmed)) {
        name = HeaderName(trimmed);
        return name.empty() ? IniKind::Neither : IniKind::Header;
    }
    return SplitNameValue(trimmed, name, value) ? IniKind::Entry : IniKind::Neither;
}

// A section or key name as the INI reader finds it in the line written for
// it: without blanks at either end, folded.
std::string AsRead(const CStdString& name) { return FoldedName(Trimmed(name)); }

}  // namespace

CStdString LinesFile::ItemOf(const IniHeader& header) {
    return Escape(header.file) + kFieldSeparator + Escape(header.section);
}

bool LinesFile::Parse(const CStdString& item, IniHeader& out) {
    out = IniHeader();
    const std::vector<CStdString> fields = SplitAt(item, kFieldSeparator);
    return fields.size() == 2 && Unescape(fields[0], out.file) && Unescape(fields[1], out.section) &&
           !out.file.empty() && !out.section.empty();
}

CStdString LinesFile::HeaderPlaceOf(const CStdString& item) {
    const CStdString head = "?_Lines\n";
    IniHeader header;
    if (!Parse(item, header)) return head + ItemPlace::Fold(item);
    return head + ItemPlace::OfPath(header.file) + "\n" + ItemPlace::Fold(header.section);
}

CStdString LinesFile::ItemOf(const IniLine& line) {
    CStdString item = Escape(line.file) + kFieldSeparator + Escape(line.section) + kFieldSeparator + Escape(line.key);
    if (line.appended) item += kFieldSeparator + Escape(CStdString(1, line.separator) + line.value);
    return item;
}

int LinesFile::TypeOf(const IniLine& line) {
    return line.appended ? UninstallLog::ItemIniValue : UninstallLog::ItemIniKey;
}

bool LinesFile::Parse(int itemType, const CStdString& item, IniLine& out) {
    out = IniLine();
    const std::vector<CStdString> fields = SplitAt(item, kFieldSeparator);
    const bool appended = itemType == UninstallLog::ItemIniValue;
    if ((!appended && itemType != UninstallLog::ItemIniKey) || fields.size() != (appended ? 4u : 3u)) return false;
    CStdString last;
    if (!Unescape(fields[0], out.file) || !Unescape(fields[1], out.section) || !Unescape(fields[2], out.key) ||
        (appended && !Unescape(fields[3], last)))
        return false;
    if (out.file.empty() || out.section.empty() || out.key.empty() || (appended && last.size() < 2)) return false;
    out.appended = appended;
    if (appended) {
        out.separator = last[0];
        out.value = last.Mid(1);
    }
    return true;
}

CStdString LinesFile::ItemOf(const IniSet& set) {
    const CStdString bar(1, kFieldSeparator);
    return Escape(set.file) + bar + Escape(set.section) + bar + Escape(set.key) + bar +
           (set.replaced ? EscapeText(set.before) : CStdString()) + bar + EscapeText(set.own);
}

int LinesFile::TypeOf(const IniSet& set) {
    return set.replaced ? UninstallLog::ItemIniReplaced : UninstallLog::ItemIniSet;
}

bool LinesFile::Parse(int itemType, const CStdString& item, IniSet& out) {
    out = IniSet();
    const std::vector<CStdString> fields = SplitAt(item, kFieldSeparator);
    const bool replaced = itemType == UninstallLog::ItemIniReplaced;
    if ((!replaced && itemType != UninstallLog::ItemIniSet) || fields.size() != 5u) return false;
    // A key that was not there has no value before.
    if (!replaced && !fields[3].empty()) return false;
    if (!Unescape(fields[0], out.file) || !Unescape(fields[1], out.section) || !Unescape(fields[2], out.key) ||
        !UnescapeText(fields[3], out.before) || !UnescapeText(fields[4], out.own))
        return false;
    // A value of a line holds no line feed (a carriage return, which the
    // line may hold, is part of it).
    if (out.before.find('\n') != CStdString::npos || out.own.find('\n') != CStdString::npos) return false;
    out.replaced = replaced;
    return !out.file.empty() && !out.section.empty() && !out.key.empty();
}

LinesFile::KeyHistory LinesFile::HistoryOf(UninstallLog& record, IniLine key) {
    key.appended = false;
    const CStdString keyItem = ItemOf(key);
    const CStdString place = record.PlaceOf(UninstallLog::ItemIniKey, keyItem);
    std::vector<std::pair<CStdString, UninstallLog::ItemReference>> inside;
    record.GetItemsInside(UninstallLog::ItemIniKey, keyItem, inside);
    KeyHistory history;
    IniSet set;
    IniLine line;
    for (const auto& entry : inside) {
        const UninstallLog::ItemReference& who = entry.second;
        const bool isSet = Parse(who.itemType, who.item, set);
        if (isSet) line = KeyLineOf(set);
        else if (!Parse(who.itemType, who.item, line) || !line.appended) continue;
        IniLine itsKey = line;
        itsKey.appended = false;
        if (record.PlaceOf(UninstallLog::ItemIniKey, ItemOf(itsKey)) != place) continue;
        const CStdString value = record.ValueOfItem(who);
        if (isSet) {
            ReadCode(value, set);
            history.sets.emplace_back(who, set);
        } else {
            history.appends.emplace_back(who, line);
            history.appendOrders.push_back(OrderIn(value));
        }
        history.top = std::max(history.top, OrderIn(value));
    }
    return history;
}

CStdString LinesFile::CodeOf(const IniSet& set) {
    CStdString code = UninstallLog::CodeOf(TypeOf(set));
    if (set.order == 0) return code;
    code += "," + CStdString(std::to_string(set.order));
    if (set.byUser || set.bare) code += CStdString(",") + (set.byUser ? "u" : "") + (set.bare ? "n" : "");
    return code;
}

bool LinesFile::ListOver(const CStdString& value, const CStdString& own, const std::vector<IniLine>& appends,
                         CStdString& rest) {
    rest.clear();
    if (value == own) return true;
    if (value.size() <= own.size() || value.compare(0, own.size(), own) != 0) return false;
    const char separator = value[own.size()];
    const CStdString tail = value.substr(own.size() + 1);
    for (size_t start = 0;;) {
        const size_t at = tail.find(separator, start);
        CStdString entry = tail.substr(start, at == CStdString::npos ? CStdString::npos : at - start);
        entry.TrimLeft();
        const bool added = std::any_of(appends.begin(), appends.end(), [&](const IniLine& line) {
            return line.separator == separator && line.value.EqualsNoCase(entry.c_str());
        });
        if (!added) return false;
        if (at == CStdString::npos) break;
        start = at + 1;
    }
    rest = value.substr(own.size());
    return true;
}

bool LinesFile::ListWithout(CStdString& list, char separator, const CStdString& value) {
    return WithoutValue(list, separator, value);
}

unsigned long LinesFile::OrderIn(const CStdString& value) {
    const std::vector<CStdString> fields = SplitAt(value, ',');
    if (fields.size() < 2 || fields[1].empty() || fields[1].size() > 9 ||
        fields[1].find_first_not_of("0123456789") != CStdString::npos)
        return 0;
    return std::strtoul(fields[1].c_str(), nullptr, 10);
}

void LinesFile::ReadCode(const CStdString& value, IniSet& set) {
    set.byUser = set.bare = false;
    set.order = OrderIn(value);
    const std::vector<CStdString> fields = SplitAt(value, ',');
    if (set.order == 0 || fields.size() < 3) return;
    set.byUser = fields[2].find('u') != CStdString::npos;
    set.bare = fields[2].find('n') != CStdString::npos;
}

LinesFile::IniLine LinesFile::KeyLineOf(const IniSet& set) {
    IniLine line;
    line.file = set.file;
    line.section = set.section;
    line.key = set.key;
    return line;
}

CStdString LinesFile::ItemOf(const TextLine& line) {
    CStdString item = Escape(line.file) + kFieldSeparator + EscapeText((line.breakBefore ? "\n" : "") + line.text);
    if (line.occurrence > 1) item += kFieldSeparator + CStdString(std::to_string(line.occurrence));
    return item;
}

bool LinesFile::Parse(const CStdString& item, TextLine& out) {
    out = TextLine();
    const std::vector<CStdString> fields = SplitAt(item, kFieldSeparator);
    if (fields.size() != 2 && fields.size() != 3) return false;
    if (fields.size() == 3) {
        // A number from 2 on, in decimal as written.
        const CStdString& number = fields[2];
        if (number.empty() || number.size() > 9 || number[0] < '1' || number[0] > '9' ||
            number.find_first_not_of("0123456789") != CStdString::npos)
            return false;
        out.occurrence = std::atoi(number.c_str());
        if (out.occurrence < 2) return false;
    }
    if (!Unescape(fields[0], out.file) || !UnescapeText(fields[1], out.text)) return false;
    out.breakBefore = !out.text.empty() && out.text[0] == '\n';
    if (out.breakBefore) out.text.erase(0, 1);
    // A line holds no line feed: a text with one is no line of a file.
    return !out.file.empty() && !Trimmed(out.text).empty() && out.text.find('\n') == CStdString::npos;
}

std::vector<LinesFile::TextLine> LinesFile::LinesAppended(const CStdString& output, bool joined) {
    std::vector<TextLine> appended;
    const std::vector<CStdString> pieces = SplitAt(output, '\n');
    for (size_t i = joined ? 1 : 0; i < pieces.size(); ++i)
        if (!Trimmed(pieces[i]).empty()) appended.push_back(TextLine{CStdString(), pieces[i], i > 0, 1});
    return appended;
}

CStdString LinesFile::WhyNotWritten(const CStdString& path, unsigned long error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return "it is read-only";
    CStdString why;
    why.Format("error %lu", error);
    return why;
}

CStdString LinesFile::PlaceOf(int itemType, const CStdString& item) {
    const CStdString head = "?_Lines\n";
    // A text line's place: its file's, then its text as written (a section
    // is never empty, so no INI line leads there).
    TextLine text;
    if (itemType == UninstallLog::ItemTextLine && Parse(item, text))
        return head + ItemPlace::OfPath(text.file) + "\n\n" + text.text + "\n" + CStdString(std::to_string(text.occurrence));
    // What an UPDATE set lies inside its key's place, apart from any value
    // of the key's list (no value is empty).
    IniSet set;
    if ((itemType == UninstallLog::ItemIniReplaced || itemType == UninstallLog::ItemIniSet) && Parse(itemType, item, set))
        return PlaceOf(UninstallLog::ItemIniKey, ItemOf(KeyLineOf(set))) + "\n\n" +
               (set.replaced ? "=" + ItemPlace::Fold(set.before) : CStdString("+")) + "\n" + ItemPlace::Fold(set.own);
    IniLine line;
    if (!Parse(itemType, item, line)) return head + ItemPlace::Fold(item);
    CStdString place = head + ItemPlace::OfPath(line.file) + "\n" + ItemPlace::Fold(line.section) + "\n" +
                       ItemPlace::Fold(line.key);
    if (line.appended) place += "\n" + ItemPlace::Fold(line.value);
    return place;
}

LinesFile::LinesFile(const CStdString& path, bool ini) : path(path), ini(ini) {}

LinesFile::Line LinesFile::decoded(std::string raw) const {
    Line line;
    line.raw = std::move(raw);
    std::basic_string<WCHAR> units;
    std::string content;
    if (utf16) {
        for (size_t at = 0; at + 1 < line.raw.size(); at += 2)
            units.push_back(static_cast<WCHAR>(static_cast<unsigned char>(line.raw[at]) |
                                               (static_cast<unsigned char>(line.raw[at + 1]) << 8)));
        // The line feed, and one carriage return before it, are the break.
        size_t end = units.size();
        if (end && units[end - 1] == static_cast<WCHAR>('\n')) --end;
        if (end < units.size() && end && units[end - 1] == static_cast<WCHAR>('\r')) --end;
        line.breakAt = end * 2;
        units.resize(end);
    } else {
        size_t end = line.raw.size();
        if (end && line.raw[end - 1] == '\n') --end;
        if (end < line.raw.size() && end && line.raw[end - 1] == '\r') --end;
        line.breakAt = end;
        content = line.raw.substr(0, end);
    }
    // The INI reader ends a line at its first NUL; what follows is not
    // seen, so the line is no one's to change.
    if (utf16) {
        const size_t nul = units.find(static_cast<WCHAR>(0));
        // A last odd byte is no character.
        line.exact = nul == units.npos && line.raw.size() % 2 == 0;
        if (nul != units.npos) units.resize(nul);
        if (!units.empty()) {
            const int count = static_cast<int>(units.size());
            const int size = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                content.resize(static_cast<size_t>(size));
                WideCharToMultiByte(CP_ACP, 0, units.data(), count, &content[0], size, nullptr, nullptr);
            }
        }
        // A character that the code page lacks would not be written back.
        line.exact = line.exact && encoded(content, std::string()) == line.raw.substr(0, line.breakAt);
    } else {
        const size_t nul = content.find('\0');
        line.exact = nul == std::string::npos;
        if (nul != std::string::npos) content.resize(nul);
    }
    line.text = content;
    return line;
}

std::string LinesFile::encoded(const CStdString& text, const std::string& lineBreak) const {
    if (!utf16 || text.empty()) return static_cast<const std::string&>(text) + lineBreak;
    const int count = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), count, nullptr, 0);
    std::basic_string<WCHAR> wide(static_cast<size_t>(units > 0 ? units : 0), static_cast<WCHAR>(0));
    if (units > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), count, &wide[0], units);
    std::string bytes;
    bytes.reserve(wide.size() * 2 + lineBreak.size());
    for (WCHAR unit : wide) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
    }
    return bytes + lineBreak;
}

bool LinesFile::Read() {
    dropNew();
    lines.clear();
    head.clear();
    changed = false;
    std::string bytes;
    if (!RecordJournal::ReadBytes(PathObject(path), bytes)) {
        GetDebugLog() << "LinesFile::Read: could not read " << path << " (error " << GetLastError() << ")."
                      << std::endl;
        return false;
    }
    utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE;
    const size_t unit = utf16 ? 2 : 1;
    size_t start = utf16 ? 2 : (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
    head = bytes.substr(0, start);
    while (start < bytes.size()) {
        size_t end = start;
        for (bool feed = false; !feed && end < bytes.size(); end += unit)
            feed = bytes[end] == '\n' && (!utf16 || (end + 1 < bytes.size() && bytes[end + 1] == '\0'));
        end = std::min(end, bytes.size());
        lines.push_back(decoded(bytes.substr(start, end - start)));
        start = end;
    }
    return true;
}

bool LinesFile::TakeOut(const std::vector<IniLine>& taken) {
    placeNew();
    const bool open = LastLineOpen();
    // The lines by their section and key, as the INI reader finds them: the
    // file is read through once, whatever the number of lines.
    std::unordered_map<std::string, std::vector<const IniLine*>> byKey;
    for (const IniLine& line : taken) byKey[AsRead(line.section) + '\n' + AsRead(line.key)].push_back(&line);
    std::vector<Line> kept;
    kept.reserve(lines.size());
    bool took = false;
    std::string section;
    CStdString key;
    size_t valueAt = 0;
    // The keys whose first line is behind: an APPEND extended that one.
    std::unordered_map<std::string, bool> firstSeen;
    for (Line& line : lines) {
        const CStdString& text = line.text;
        const CStdString trimmed = Trimmed(text);
        // An empty header leaves the section as it was, as the INI reader does.
        if (IsHeader(trimmed) && !HeaderName(trimmed).empty()) section = FoldedName(HeaderName(trimmed));
        const auto found = !line.exact || IsHeader(trimmed) || !KeyOf(text, key, valueAt)
                               ? byKey.end()
                               : byKey.find(section + '\n' + FoldedName(key));
        if (found == byKey.end()) {
            kept.push_back(std::move(line));
            continue;
        }
        CStdString rest(text.substr(valueAt));
        bool edited = false;
        const bool first = !firstSeen[found->first];
        firstSeen[found->first] = true;
        for (const IniLine* entry : found->second) {
            if (!entry->appended) {
                // The key goes with all its lines in the section.
                rest.clear();
                edited = true;
                break;
            }
            edited = (first && WithoutValue(rest, entry->separator, entry->value)) || edited;
        }
        if (!edited) {
            kept.push_back(std::move(line));
            continue;
        }
        took = true;
        if (Trimmed(rest).empty()) continue;
        // The line keeps its key as it was written, and its break.
        kept.push_back(decoded(encoded(CStdString(text.substr(0, valueAt)) + rest, line.raw.substr(line.breakAt))));
    }
    lines.swap(kept);
    changed = changed || took;
    if (took) keepEndOpen(open);
    // The index of sections and keys no longer holds.
    if (took) dropNew();
    return took;
}

bool LinesFile::TakeOut(const std::vector<TextLine>& taken) {
    placeNew();
    // By text, with a line feed first for a line whose break before it goes too.
    std::unordered_map<std::string, size_t> wanted;
    for (const TextLine& line : taken) ++wanted[(line.breakBefore ? "\n" : "") + line.text];
    // From the end, once through, whatever the number of lines.
    std::vector<bool> dropped(lines.size(), false);
    bool took = false;
    for (size_t i = lines.size(); i-- > 0 && !wanted.empty();) {
        if (!lines[i].exact) continue;
        auto found = wanted.find("\n" + lines[i].text);
        const bool withBreak = found != wanted.end();
        if (!withBreak) found = wanted.find(lines[i].text);
        if (found == wanted.end()) continue;
        dropped[i] = took = true;
        if (--found->second == 0) wanted.erase(found);
        if (withBreak) takeBreakBefore(i);
    }
    return took && drop(dropped);
}

bool LinesFile::TakeOutEvery(const CStdString& text, size_t withBreak) {
    placeNew();
    // From the end, as the APPENDs added them: the last lines are theirs.
    std::vector<bool> dropped(lines.size(), false);
    bool took = false;
    for (size_t i = lines.size(); i-- > 0;) {
        if (!lines[i].exact || !lines[i].text.EqualsNoCase(text.c_str())) continue;
        dropped[i] = took = true;
        if (withBreak == 0) continue;
        --withBreak;
        takeBreakBefore(i);
    }
    return took && drop(dropped);
}

void LinesFile::takeBreakBefore(size_t at) {
    // The line before ends as it ended before the APPEND: with the break
    // that this line had (none, for a last line).
    if (at == 0) return;
    Line& before = lines[at - 1];
    before.raw = before.raw.substr(0, before.breakAt) + lines[at].raw.substr(lines[at].breakAt);
}

bool LinesFile::drop(const std::vector<bool>& dropped) {
    std::vector<Line> kept;
    kept.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (!dropped[i]) kept.push_back(std::move(lines[i]));
    lines.swap(kept);
    changed = true;
    // The index of sections and keys no longer holds.
    dropNew();
    return true;
}

void LinesFile::eachLine(const std::function<void(const Line&)>& visit) const {
    for (size_t at = 0; at < lines.size(); ++at) {
        visit(lines[at]);
        const auto inserted = insertedAfter.find(at);
        if (inserted != insertedAfter.end())
            for (const Line& line : inserted->second) visit(line);
    }
    for (const Line& line : appended) visit(line);
}

uint64_t LinesFile::Hash(const std::string& bytes, uint64_t hash) {
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

CStdString LinesFile::Digest() const {
    // Over the bytes as Write would write them.
    uint64_t hash = kHashBasis;
    size_t size = 0;
    const auto add = [&](const std::string& bytes) {
        hash = Hash(bytes, hash);
        size += bytes.size();
    };
    add(head);
    eachLine([&](const Line& line) { add(line.raw); });
    char text[48];
    std::snprintf(text, sizeof text, "%zu:%016llx", size, static_cast<unsigned long long>(hash));
    return text;
}

size_t LinesFile::CountLines(const CStdString& text) const {
    size_t count = 0;
    eachLine([&](const Line& line) { count += line.exact && line.text == text; });
    return count;
}

bool LinesFile::LastLineOpen() const {
    const Line* last = nullptr;
    eachLine([&](const Line& line) { last = &line; });
    return last && last->breakAt == last->raw.size();
}

bool LinesFile::HoldsNothingElse() const {
    for (const Line& line : lines) {
        const CStdString trimmed = Trimmed(line.text);
        if (!line.exact || (!trimmed.empty() && !(ini && IsHeader(trimmed)))) return false;
    }
    return true;
}

void LinesFile::PickTemporary() {
    if (!rewrite) rewrite.reset(new FileReplacement(path));
    rewrite->Pick();
}

bool LinesFile::Write() {
    placeNew();
    std::string bytes = head;
    eachLine([&](const Line& line) { bytes += line.raw; });
    if (!rewrite) rewrite.reset(new FileReplacement(path));
    FileReplacement& replacement = *rewrite;
    DWORD done = 0;
    const bool written = replacement.Begin(true) &&
                         (bytes.empty() || (WriteFile(replacement.Data(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                                      &done, nullptr) &&
                                            done == bytes.size()));
    if (written && replacement.Commit()) {
        changed = false;
        return true;
    }
    const DWORD error = GetLastError();
    replacement.Abandon();
    GetDebugLog() << "LinesFile::Write: could not write " << path << " (" << WhyNotWritten(path, error)
                  << "); it is left as it was." << std::endl;
    return false;
}

bool LinesFile::TakeOutHeaders(const std::vector<IniHeader>& headers,
                               const std::function<bool(const IniHeader&)>& listsLines) {
    placeNew();
    const bool open = LastLineOpen();
    // One pass: the first header of each section, and the sections that
    // hold more than blank and comment lines under any of their headers.
    std::unordered_map<std::string, size_t> first;
    std::unordered_map<std::string, bool> holds;
    std::string current;
    bool inSection = false;
    CStdString name, value;
    for (size_t at = 0; at < lines.size(); ++at) {
        const Line& line = lines[at];
        if (ReadAsIni(line.text, name, value) == IniKind::Header) {
            current = FoldedName(name);
            inSection = true;
            first.emplace(current, at);
            continue;
        }
        const CStdString trimmed = Trimmed(line.text);
        // A line that the reader does not read whole is someone's.
        if (inSection && (!line.exact || (!trimmed.empty() && !IsComment(trimmed)))) holds[current] = true;
    }
    std::vector<bool> taken(lines.size(), false);
    bool took = false;
    for (const IniHeader& header : headers) {
        const auto found = first.find(AsRead(header.section));
        if (found == first.end() || holds[found->first] || !lines[found->second].exact || taken[found->second] ||
            listsLines(header))
            continue;
        taken[found->second] = true;
        took = true;
    }
    if (!took) return false;
    drop(taken);
    keepEndOpen(open);
    return true;
}

void LinesFile::keepEndOpen(bool open) {
    // The file's last line had no break and went: the line now last takes
    // its place at the end as it, without a break (the one before the
    // line that went was that line's, as SetValue gave it).
    if (!open || lines.empty() || LastLineOpen()) return;
    Line& last = lines.back();
    last = decoded(last.raw.substr(0, last.breakAt));
}

void LinesFile::Start() {
    lines.clear();
    head.clear();
    utf16 = false;
    changed = false;
    dropNew();
}

void LinesFile::dropNew() {
    insertedAfter.clear();
    appended.clear();
    sectionPlaces.clear();
    keyPlaces.clear();
    indexed = false;
}

void LinesFile::placeNew() {
    if (insertedAfter.empty() && appended.empty()) return;
    std::vector<Line> all;
    all.reserve(lines.size() + appended.size() + insertedAfter.size());
    for (size_t at = 0; at < lines.size(); ++at) {
        all.push_back(std::move(lines[at]));
        const auto inserted = insertedAfter.find(at);
        if (inserted != insertedAfter.end())
            for (Line& line : inserted->second) all.push_back(std::move(line));
    }
    for (Line& line : appended) all.push_back(std::move(line));
    lines.swap(all);
    dropNew();
}

LinesFile::Line& LinesFile::lineAt(const Place& place) {
    if (place.anchor == kAppended) return appended[place.sub];
    return place.sub == kOwn ? lines[place.anchor] : insertedAfter[place.anchor][place.sub];
}

void LinesFile::index() {
    placeNew();
    sectionPlaces.clear();
    keyPlaces.clear();
    // One pass: where the INI reader finds each section and the first line
    // of each key, so that each key set costs the same in a file of any size.
    std::string current;
    bool inSection = false;
    CStdString name, value;
    for (size_t at = 0; at < lines.size(); ++at) {
        switch (ReadAsIni(lines[at].text, name, value)) {
            case IniKind::Header:
                current = FoldedName(name);
                inSection = true;
                sectionPlaces.emplace(current, SectionPlaces{Place{at, kOwn}, Place{at, kOwn}, false});
                break;
            case IniKind::Entry:
                if (!inSection) break;
                {
                    SectionPlaces& places = sectionPlaces[current];
                    places.lastEntry = Place{at, kOwn};
                    places.entries = true;
                }
                // Windows' profile functions read and write a key's first
                // line: a key twice in its section keeps its others as they are.
                keyPlaces.emplace(current + '\n' + FoldedName(name), Place{at, kOwn});
                break;
            case IniKind::Neither: break;
        }
    }
    newBreak.clear();
    for (const Line& line : lines)
        if (line.breakAt < line.raw.size()) {
            newBreak = line.raw.substr(line.breakAt);
            break;
        }
    if (newBreak.empty()) newBreak = utf16 ? std::string("\r\0\n\0", 4) : std::string("\r\n");
    indexed = true;
}

bool LinesFile::HasSection(const CStdString& section) {
    if (!indexed) index();
    return sectionPlaces.count(AsRead(section)) > 0;
}

bool LinesFile::ValueOf(const CStdString& section, const CStdString& key, CStdString& value) {
    if (!indexed) index();
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    if (found == keyPlaces.end()) return false;
    CStdString name;
    ReadAsIni(lineAt(found->second).text, name, value);
    return true;
}

size_t LinesFile::KeptOf(const CStdString& text) {
    const size_t equals = text.find('=');
    if (equals == CStdString::npos) return CStdString::npos;
    size_t valueAt = equals + 1;
    while (valueAt < text.size() && IsBlank(text[valueAt])) ++valueAt;
    return valueAt == text.size() ? equals + 1 : valueAt;
}

CStdString LinesFile::PrefixOf(const CStdString& text) {
    const size_t kept = KeptOf(text);
    if (kept != CStdString::npos) return text.substr(0, kept);
    CStdString prefix = text;
    prefix.TrimRight();
    return prefix + "=";
}

CStdString LinesFile::RawOf(const CStdString& text) {
    const size_t kept = KeptOf(text);
    return kept == CStdString::npos ? CStdString() : CStdString(text.substr(kept));
}

bool LinesFile::RawValueOf(const CStdString& section, const CStdString& key, CStdString& raw) {
    if (!indexed) index();
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    if (found == keyPlaces.end()) return false;
    raw = RawOf(lineAt(found->second).text);
    return true;
}

namespace {

// The part of the line before the value as SetValue set it; false when the
// line does not end with it so.
bool HeadBefore(const CStdString& text, const CStdString& value, CStdString& head) {
    if (text.size() < value.size() || text.compare(text.size() - value.size(), value.size(), value) != 0) return false;
    head = text.substr(0, text.size() - value.size());
    const size_t equals = head.find('=');
    if (equals == CStdString::npos) return false;
    for (size_t at = equals + 1; at < head.size(); ++at)
        if (!IsBlank(head[at])) return false;
    return true;
}

}  // namespace

LinesFile::Held LinesFile::HeldValue(const CStdString& section, const CStdString& key, CStdString& raw, bool& bare) {
    if (!indexed) index();
    raw.clear();
    bare = false;
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    if (found == keyPlaces.end()) return Held::None;
    const Line& line = lineAt(found->second);
    if (!line.exact) return Held::Unlisted;
    bare = line.text.find('=') == CStdString::npos;
    if (!bare) {
        raw = RawOf(line.text);
        return Held::Held;
    }
    // What SetValue drops of the line with its "=" added: the blanks after the key.
    CStdString kept = line.text;
    kept.TrimRight();
    raw = line.text.substr(kept.size());
    return Held::Held;
}

bool LinesFile::Holds(const CStdString& section, const CStdString& key, const CStdString& value) {
    if (!indexed) index();
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    CStdString head;
    return found != keyPlaces.end() && lineAt(found->second).exact &&
           HeadBefore(lineAt(found->second).text, value, head);
}

bool LinesFile::HoldsFirst(const CStdString& section, const CStdString& key, const CStdString& value,
                           CStdString& after) {
    if (!indexed) index();
    after.clear();
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    if (found == keyPlaces.end() || !lineAt(found->second).exact) return false;
    const CStdString& text = lineAt(found->second).text;
    const size_t equals = text.find('=');
    if (equals == CStdString::npos) return false;
    // The value begins right after the "=" or after some of the blanks there.
    for (size_t at = equals + 1; at <= text.size(); ++at) {
        if (text.compare(at, value.size(), value) == 0) {
            after = text.substr(at + value.size());
            return true;
        }
        if (at == text.size() || !IsBlank(text[at])) return false;
    }
    return false;
}

void LinesFile::SetBack(const CStdString& section, const CStdString& key, const CStdString& value,
                        const CStdString& before, bool bare) {
    if (!indexed) index();
    const auto found = keyPlaces.find(AsRead(section) + '\n' + AsRead(key));
    CStdString head;
    if (found == keyPlaces.end() || !HeadBefore(lineAt(found->second).text, value, head)) {
        SetValue(section, key, before);
        return;
    }
    changed = true;
    // A line that had no "=" gets none back: the "=" is SetValue's, the last of the head.
    if (bare && !head.empty() && head[head.size() - 1] == '=') head.erase(head.size() - 1);
    Line& line = lineAt(found->second);
    line = decoded(encoded(head + before, line.raw.substr(line.breakAt)));
}

bool LinesFile::endLine(Line& line) {
    if (line.breakAt != line.raw.size()) return false;
    line = decoded(line.raw + newBreak);
    return true;
}

LinesFile::Line* LinesFile::lastHeld() {
    if (!appended.empty()) return &appended.back();
    if (lines.empty()) return nullptr;
    const auto inserted = insertedAfter.find(lines.size() - 1);
    if (inserted != insertedAfter.end() && !inserted->second.empty()) return &inserted->second.back();
    return &lines.back();
}

void LinesFile::SetValue(const CStdString& section, const CStdString& key, const CStdString& value) {
    if (!indexed) index();
    changed = true;
    const std::string wantedSection = AsRead(section), wantedKey = wantedSection + '\n' + AsRead(key);
    const auto keyLine = keyPlaces.find(wantedKey);
    if (keyLine != keyPlaces.end()) {
        // The line keeps its key as written, the blanks after "=" and its break.
        Line& line = lineAt(keyLine->second);
        line = decoded(encoded(PrefixOf(line.text) + value, line.raw.substr(line.breakAt)));
        return;
    }
    // A line added after the file's last one when that has no break takes
    // the break before it: the file keeps ending without one.
    const CStdString entryText = key + "=" + value;
    const auto found = sectionPlaces.find(wantedSection);
    if (found == sectionPlaces.end()) {
        // A new section at the end.
        Line* last = lastHeld();
        const bool open = last && endLine(*last);
        appended.push_back(decoded(encoded("[" + section + "]", newBreak)));
        const Place header{kAppended, appended.size() - 1};
        appended.push_back(decoded(encoded(entryText, open ? std::string() : newBreak)));
        const Place entry{kAppended, appended.size() - 1};
        sectionPlaces.emplace(wantedSection, SectionPlaces{header, entry, true});
        keyPlaces[wantedKey] = entry;
        return;
    }
    // After the section's last entry (its first header when it has none):
    // each new key of a section comes after the one before it, so that a
    // key costs no walk of the lines; a key into a section that a later one
    // followed at the end puts the new lines in place first.
    SectionPlaces& places = found->second;
    const Place after = places.entries ? places.lastEntry : places.firstHeader;
    std::vector<Line>& list = after.anchor == kAppended ? appended : insertedAfter[after.anchor];
    const size_t next = after.anchor == kAppended || after.sub != kOwn ? after.sub + 1 : 0;
    if (next != list.size()) {
        index();
        SetValue(section, key, value);
        return;
    }
    const bool open = endLine(lineAt(after));
    list.push_back(decoded(encoded(entryText, open ? std::string() : newBreak)));
    const Place entry{after.anchor, list.size() - 1};
    places.lastEntry = entry;
    places.entries = true;
    keyPlaces[wantedKey] = entry;
}
