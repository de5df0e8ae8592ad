// The removal's taking of a product's lines out of an INI or text file that
// lines made (a lines file), over a record whose "_Files" and "_Lines"
// entries come from the input. Six parts: the "_Files" entries of the
// product's component PART (P1), its "_Lines" entries, the same two of
// another product's component OTHER (P2), then the files
// C:\fz\shared\acme.ini and C:\fz\shared\acme.txt (an empty part: no file).
// The entries are lines "key=value" as the record file holds them (a line
// that would open a section is dropped); the record is read from its text
// and PART removed as the record-driven removal removes it. Then, for each
// of the two files and by what the record listed before:
//  - one that OTHER lists (as a file or a lines file) is still there;
//  - one that PART lists neither as a file, nor inside a folder, nor as a
//    lines file is there; when PART lists no INI line of it ("_Lines"
//    values 1, 2, 4, 5, 6 naming it), with the bytes it had, but for lines
//    whose text is that of one of PART's text line entries ("_Lines" value
//    3), each such text taken no more often than PART lists it; else as
//    one that PART lists as a lines file and that stays;
//  - one that PART lists as a lines file only is gone only when nothing
//    but blank lines, section headers, key lines whose key one of PART's
//    "_Lines" entries names and lines of PART's text lines was in it; when
//    it stays, every other line is in it as it was (its bytes and its line
//    break: only a line before one of PART's text lines, and the line
//    left last in a file that ended without a break, may have another
//    break), in the same order, and nothing was added: the product's key
//    lines are gone or keep their text up to the "=" (a value taken out of
//    a list, a value that it replaced put back; a line that had no "="
//    given back so, blanks after it), its text lines are gone
//    or as they were, and a header gone is one of a section whose header
//    PART lists ("_Lines" value 4); a UTF-8 byte-order mark stays first;
// and Windows' INF file ntprint.inf, whatever names it, keeps its bytes.
// An input after which one of these does not hold aborts the run.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "FuzzSupport.h"
#include "IniFile.h"
#include "ItemPlace.h"
#include "Killer.h"
#include "LinesFile.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const char kIni[] = "C:\\fz\\shared\\acme.ini";
const char kText[] = "C:\\fz\\shared\\acme.txt";
const char kWindowsInf[] = "C:\\WINDOWS\\inf\\ntprint.inf";
const char kRecord[] = "C:\\fz\\record.ulf";

// The input's entries without the lines that would open a section: the
// record's frame is the target's.
std::string Entries(const std::string& part) {
    std::string out;
    size_t at = 0;
    while (at < part.size()) {
        size_t end = part.find('\n', at);
        if (end == std::string::npos) end = part.size();
        const std::string line = part.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t\r\f\v");
        if (first != std::string::npos && line[first] == '[') continue;
        out += line + "\n";
    }
    return out;
}

// The bytes of a file of the image; false when it is not there.
bool ReadAll(const char* path, std::string& bytes) {
    bytes.clear();
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return true;
}

// A line's bytes as a message shows them.
std::string Shown(const std::string& raw) {
    std::string shown;
    for (unsigned char c : raw) {
        char code[8];
        std::snprintf(code, sizeof code, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
        shown += code;
    }
    return shown;
}

void Fail(const char* file, const std::string& what) {
    std::fprintf(stderr, "fuzz_linesfile: %s: %s\n", file, what.c_str());
    std::abort();
}

// One line of a file: its bytes with its line break, and its text as the
// INI reader sees it (the code page's, up to a NUL, without the break).
struct Line {
    std::string raw;
    std::string text;
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

bool Wide(const std::string& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// The lines of ANSI text, or of UTF-16 text after its byte-order mark.
std::vector<Line> LinesOf(const std::string& bytes) {
    std::vector<Line> lines;
    const bool wide = Wide(bytes);
    const size_t unit = wide ? 2 : 1;
    size_t start = wide ? 2 : 0;
    for (size_t at = wide ? 2 : 0; at < bytes.size(); at += unit) {
        const bool feed = bytes[at] == '\n' && (!wide || (at + 1 < bytes.size() && bytes[at + 1] == '\0'));
        if (feed || at + unit >= bytes.size()) {
            Line line;
            line.raw = bytes.substr(start, at + unit - start);
            lines.push_back(line);
            start = at + unit;
        }
    }
    if (start < bytes.size()) lines.push_back(Line{bytes.substr(start), std::string()});
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string content = lines[i].raw;
        if (wide) {
            std::u16string units;
            for (size_t b = 0; b + 1 < content.size(); b += 2)
                units.push_back(static_cast<char16_t>(static_cast<unsigned char>(content[b]) |
                                                      (static_cast<unsigned char>(content[b + 1]) << 8)));
            const size_t nul = units.find(u'\0');
            if (nul != std::u16string::npos) units.resize(nul);
            std::string text(units.size() * 2 + 1, '\0');
            const int n = units.empty() ? 0
                                        : WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(units.data()),
                                                              static_cast<int>(units.size()), &text[0],
                                                              static_cast<int>(text.size()), nullptr, nullptr);
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
            content = text;
        } else {
            const size_t nul = content.find('\0');
            if (nul != std::string::npos) content.resize(nul);
        }
        while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
        lines[i].text = content;
    }
    return lines;
}

enum Kind { Blank, Header, Other, ProductKey, ProductText, ProductHeader };

Kind KindOf(const Line& line, const std::set<std::string>& productKeys,
            const std::multiset<std::string>& productTexts = {}, const std::set<std::string>& productHeaders = {}) {
    const std::string trimmed = Trimmed(line.text);
    if (trimmed.empty()) return Blank;
    if (productTexts.count(line.text)) return ProductText;
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
        return productHeaders.count(FoldedName(CStdString(Trimmed(trimmed.substr(1, trimmed.size() - 2)))))
                   ? ProductHeader
                   : Header;
    if (trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '=') return Other;
    const size_t equals = line.text.find('=');
    const std::string key = Trimmed(line.text.substr(0, equals));
    return productKeys.count(FoldedName(CStdString(key))) ? ProductKey : Other;
}

// A field of a "_Lines" entry with its "%25", "%7C" and "%3D" read back.
std::string Unescaped(const std::string& escaped) {
    std::string text;
    for (size_t i = 0; i < escaped.size(); ++i) {
        const std::string code = escaped.substr(i + 1, 2);
        if (escaped[i] == '%' && (code == "25" || code == "7C" || code == "7c" || code == "3D" || code == "3d")) {
            text += code == "25" ? '%' : (code[0] == '7' ? '|' : '=');
            i += 2;
        } else {
            text += escaped[i];
        }
    }
    return text;
}

// The key field of a "_Lines" entry ("file|section|key[|value]", with "%",
// "|" and "=" escaped), folded; empty when it has none.
std::string KeyField(const CStdString& entry) {
    size_t at = 0;
    for (int field = 0; field < 2; ++field) {
        at = entry.find('|', at);
        if (at == CStdString::npos) return std::string();
        ++at;
    }
    const std::string escaped = entry.substr(at, entry.find('|', at) == CStdString::npos
                                                     ? CStdString::npos
                                                     : entry.find('|', at) - at);
    return FoldedName(CStdString(Unescaped(escaped)));
}

// The file's place and the text of a text line entry ("file|text" or
// "file|text|n", the file with "%", "|" and "=" escaped, the text with any
// "%" and two hex digits; a line feed first marks the break before it);
// false for another.
bool TextEntry(CStdString entry, std::string& place, std::string& text) {
    const size_t bar = entry.find('|');
    if (bar == CStdString::npos) return false;
    const size_t second = entry.find('|', bar + 1);
    if (second != CStdString::npos) {
        const std::string number = entry.substr(second + 1);
        if (number.empty() || number[0] < '1' || number[0] > '9' || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos || number == "1")
            return false;
        entry = entry.substr(0, second);
    }
    std::string file;
    for (size_t i = 0; i < bar; ++i) {
        const std::string code = entry.substr(i + 1, 2);
        if (entry[i] == '%' && i + 2 < bar && (code == "25" || code == "7C" || code == "7c" || code == "3D" || code == "3d")) {
            file += code == "25" ? '%' : (code[0] == '7' ? '|' : '=');
            i += 2;
        } else if (entry[i] == '%') {
            return false;
        } else {
            file += entry[i];
        }
    }
    text.clear();
    for (size_t i = bar + 1; i < entry.size(); ++i) {
        if (entry[i] != '%') {
            text += entry[i];
            continue;
        }
        if (i + 2 >= entry.size() || !std::isxdigit(static_cast<unsigned char>(entry[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(entry[i + 2])))
            return false;
        text += static_cast<char>(std::strtol(entry.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
    }
    if (!text.empty() && text[0] == '\n') text.erase(0, 1);
    if (file.empty() || Trimmed(text).empty() || text.find('\n') != std::string::npos) return false;
    place = ItemPlace::OfPath(CStdString(file));
    return true;
}

// What one component lists, by place.
struct Listed {
    std::set<std::string> files;       // value 1
    std::vector<std::string> folders;  // value 2
    std::set<std::string> linesFiles;  // values 3 and 4
    std::set<std::string> keys;        // the key fields of its "_Lines" entries
    std::map<std::string, std::multiset<std::string>> texts;  // its text lines, by their file's place
    std::set<std::string> headers;     // the sections of its "_Lines" headers, folded
    std::set<std::string> iniFiles;    // the places of the files that its INI lines name
};

// The place of the file that an INI line entry names ("file|..." with "%",
// "|" and "=" escaped); empty when it names none.
std::string IniFileOf(const CStdString& entry) {
    const size_t bar = entry.find('|');
    const std::string file = bar == CStdString::npos ? std::string() : Unescaped(entry.substr(0, bar));
    return file.empty() ? std::string() : std::string(ItemPlace::OfPath(CStdString(file)));
}

Listed ListedBy(UninstallLog& record, const char* product, const char* component) {
    record.SetProductKey(product);
    Listed listed;
    CStdStringList items;
    record.GetItems(UninstallLog::ItemFile, component, items);
    for (const CStdString& item : items) listed.files.insert(ItemPlace::OfPath(item));
    items.clear();
    record.GetItems(UninstallLog::ItemFolder, component, items);
    for (const CStdString& item : items) listed.folders.push_back(ItemPlace::OfPath(item));
    items.clear();
    record.GetItems(UninstallLog::ItemLinesFile, component, items);
    record.GetItems(UninstallLog::ItemIniLinesFile, component, items);
    for (const CStdString& item : items) listed.linesFiles.insert(ItemPlace::OfPath(item));
    items.clear();
    record.GetItems(UninstallLog::ItemIniKey, component, items);
    record.GetItems(UninstallLog::ItemIniValue, component, items);
    record.GetItems(UninstallLog::ItemIniReplaced, component, items);
    record.GetItems(UninstallLog::ItemIniSet, component, items);
    for (const CStdString& item : items) {
        listed.keys.insert(KeyField(item));
        listed.iniFiles.insert(IniFileOf(item));
    }
    items.clear();
    record.GetItems(UninstallLog::ItemTextLine, component, items);
    std::string place, text;
    for (const CStdString& item : items)
        if (TextEntry(item, place, text)) listed.texts[place].insert(text);
    items.clear();
    record.GetItems(UninstallLog::ItemIniHeader, component, items);
    LinesFile::IniHeader header;
    for (const CStdString& item : items)
        if (LinesFile::Parse(item, header)) {
            listed.headers.insert(FoldedName(header.section));
            listed.iniFiles.insert(IniFileOf(item));
        }
    return listed;
}

bool Inside(const std::string& place, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders)
        if (place == folder || place.compare(0, folder.size() + 1, folder + "\\") == 0) return true;
    return false;
}

// The line of the file after the removal that holds the line before it:
// the product's key line with its text up to the "=" kept (or, given back
// as a line without "=" that the product's UPDATE gave one, up to the "="
// with nothing but blanks after it).
bool Edited(const Line& before, const Line& after) {
    const size_t equals = before.text.find('=');
    if (equals == std::string::npos || after.text.compare(0, equals, before.text, 0, equals) != 0) return false;
    return after.text.compare(equals, 1, "=") == 0 ||
           after.text.find_first_not_of(" \t", equals) == std::string::npos;
}

// A line's bytes without its line break.
std::string WithoutBreak(std::string raw) {
    if (raw.size() >= 2 && raw[raw.size() - 2] == '\n' && raw.back() == '\0') {
        raw.resize(raw.size() - 2);
        if (raw.size() >= 2 && raw[raw.size() - 2] == '\r' && raw.back() == '\0') raw.resize(raw.size() - 2);
        return raw;
    }
    if (raw.empty() || raw.back() != '\n') return raw;
    raw.pop_back();
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    return raw;
}

// The line is the one that was, but for its line break (another, or none).
bool SameBut(const std::string& was, const std::string& now) {
    using namespace std::string_literals;
    const std::string content = WithoutBreak(was);
    if (now.compare(0, content.size(), content) != 0) return false;
    const std::string rest = now.substr(content.size());
    return rest.empty() || rest == "\n" || rest == "\r\n" || rest == "\n\0"s || rest == "\r\0\n\0"s;
}

void Check(const char* path, std::string before, const Listed& product, const Listed& other) {
    const std::string place = ItemPlace::OfPath(path);
    std::string after;
    const bool there = ReadAll(path, after);
    // The lines of a file saved as UTF-8 follow its mark.
    const std::string mark = "\xEF\xBB\xBF";
    if (there && before.compare(0, mark.size(), mark) == 0 && after.compare(0, mark.size(), mark) == 0) {
        before.erase(0, mark.size());
        after.erase(0, mark.size());
    }
    if (other.files.count(place) || other.linesFiles.count(place)) {
        if (!there) Fail(path, "another product lists it, and it is gone");
    }
    if (product.files.count(place) || Inside(place, product.folders)) return;
    const auto found = product.texts.find(place);
    const std::multiset<std::string> texts = found == product.texts.end() ? std::multiset<std::string>() : found->second;
    const bool linesFile = product.linesFiles.count(place) != 0;
    const bool iniLines = linesFile || product.iniFiles.count(place) != 0;
    if (!iniLines && texts.empty()) {
        if (!there || after != before) Fail(path, "the product does not list it, and it changed");
        return;
    }
    const std::set<std::string> keys = iniLines ? product.keys : std::set<std::string>();
    const std::set<std::string> headers = iniLines ? product.headers : std::set<std::string>();
    const std::vector<Line> was = LinesOf(before);
    if (!there) {
        if (!linesFile) Fail(path, "it is gone, and the product lists only lines of it");
        for (const Line& line : was)
            if (KindOf(line, keys, texts) == Other)
                Fail(path, "it is gone with a line that is not the product's: " + Shown(line.raw));
        return;
    }
    if (Wide(after) != Wide(before)) Fail(path, "its byte-order mark changed");
    const std::vector<Line> now = LinesOf(after);
    std::multiset<std::string> left = texts;
    // A file that ended without a line break still does: the line now last
    // may have lost its break.
    const bool endedOpen = !was.empty() && WithoutBreak(was.back().raw) == was.back().raw;
    size_t n = 0;
    for (size_t w = 0; w < was.size(); ++w) {
        const Line& line = was[w];
        const Kind kind = KindOf(line, keys, texts, headers);
        // A line before one of the product's text lines may end with that
        // line's break, as the line's own break before it goes with it.
        const bool breakMayChange = (w + 1 < was.size() && KindOf(was[w + 1], keys, texts) == ProductText) ||
                                    (endedOpen && n + 1 == now.size());
        if (n < now.size() && (now[n].raw == line.raw || (breakMayChange && SameBut(line.raw, now[n].raw)))) {
            ++n;
        } else if (kind == ProductText) {
            const auto budget = left.find(line.text);
            if (budget == left.end())
                Fail(path, "a text line was taken more often than the product lists it: " + Shown(line.raw));
            left.erase(budget);
        } else if (kind == ProductHeader) {
            continue;
        } else if (kind != ProductKey) {
            Fail(path, "a line that is not the product's was taken or changed: " + Shown(line.raw) +
                           (n < now.size() ? " (now " + Shown(now[n].raw) + ")" : std::string(" (at the end)")));
        } else if (n < now.size() && Edited(line, now[n])) {
            ++n;
        }
    }
    if (n < now.size()) Fail(path, "a line was added: " + Shown(now[n].raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    CreateDirectoryA("C:\\fz\\shared", nullptr);
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 6);
    const std::string record = "[Install]\nPART,P1=1\nOTHER,P2=1\n\n[PART_Files,P1]\n" + Entries(parts[0]) +
                               "\n[PART_Lines,P1]\n" + Entries(parts[1]) + "\n[OTHER_Files,P2]\n" +
                               Entries(parts[2]) + "\n[OTHER_Lines,P2]\n" + Entries(parts[3]);
    fuzzsupport::PutFile(kRecord, record);
    if (!parts[4].empty()) fuzzsupport::PutFile(kIni, parts[4]);
    if (!parts[5].empty()) fuzzsupport::PutFile(kText, parts[5]);
    static std::string windowsInf;
    static const bool windowsInfRead = ReadAll(kWindowsInf, windowsInf);
    if (!windowsInfRead) Fail(kWindowsInf, "the image has none");

    UninstallLog log(2);
    log.Read(kRecord);
    const Listed product = ListedBy(log, "P1", "PART");
    const Listed other = ListedBy(log, "P2", "OTHER");
    log.SetProductKey("P1");
    Killer(&log, "PART", nullptr).RemoveAll();

    if (!parts[4].empty()) Check(kIni, parts[4], product, other);
    if (!parts[5].empty()) Check(kText, parts[5], product, other);
    std::string now;
    if (!ReadAll(kWindowsInf, now) || now != windowsInf) Fail(kWindowsInf, "Windows' file changed");
    return 0;
}
