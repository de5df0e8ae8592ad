#include "LinesFile.h"

#include "DebugLog.h"
#include "FileReplacement.h"
#include "ItemPlace.h"
#include "TextFile.h"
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

}  // namespace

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
    std::vector<CStdString> fields;
    for (size_t start = 0;;) {
        const size_t bar = item.find(kFieldSeparator, start);
        fields.push_back(item.substr(start, bar == CStdString::npos ? CStdString::npos : bar - start));
        if (bar == CStdString::npos) break;
        start = bar + 1;
    }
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

CStdString LinesFile::PlaceOf(int itemType, const CStdString& item) {
    const CStdString head = "?_Lines\n";
    IniLine line;
    if (!Parse(itemType, item, line)) return head + ItemPlace::Fold(item);
    CStdString place = head + ItemPlace::OfPath(line.file) + "\n" + ItemPlace::Fold(line.section) + "\n" +
                       ItemPlace::Fold(line.key);
    if (line.appended) place += "\n" + ItemPlace::Fold(line.value);
    return place;
}

LinesFile::LinesFile(const CStdString& path, bool ini) : path(path), ini(ini) {}

bool LinesFile::Read() {
    TextFile file;
    lines.clear();
    changed = false;
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) {
        GetDebugLog() << "LinesFile::Read: could not read " << path << " (error " << GetLastError() << ")."
                      << std::endl;
        return false;
    }
    CStdString line;
    while (file.ReadString(line)) lines.push_back(line);
    encoding = file.GetEncoding();
    file.Close();
    return true;
}

bool LinesFile::TakeOut(const IniLine& line) {
    bool took = false;
    CStdString section, key;
    size_t valueAt = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CStdString trimmed = Trimmed(lines[i]);
        if (IsHeader(trimmed)) {
            section = HeaderName(trimmed);
            continue;
        }
        if (!section.EqualsNoCase(line.section.c_str()) || !KeyOf(lines[i], key, valueAt) ||
            !key.EqualsNoCase(line.key.c_str()))
            continue;
        CStdString rest;
        if (line.appended) {
            // The list without the value (its last entry of that text: the
            // action never adds one that is there), each other entry as it
            // was written.
            std::vector<CStdString> entries;
            const CStdString list(lines[i].substr(valueAt));
            for (size_t start = 0;;) {
                const size_t at = list.find(line.separator, start);
                entries.push_back(list.substr(start, at == CStdString::npos ? CStdString::npos : at - start));
                if (at == CStdString::npos) break;
                start = at + 1;
            }
            size_t found = entries.size();
            for (size_t e = entries.size(); e-- > 0;)
                if (Trimmed(entries[e]).EqualsNoCase(line.value.c_str())) {
                    found = e;
                    break;
                }
            if (found == entries.size()) continue;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(found));
            for (size_t e = 0; e < entries.size(); ++e) rest += (e ? CStdString(1, line.separator) : "") + entries[e];
            size_t first = 0;
            while (first < rest.size() && IsBlank(rest[first])) ++first;
            rest.erase(0, first);
        }
        took = true;
        if (!Trimmed(rest).empty()) {
            lines[i] = CStdString(lines[i].substr(0, valueAt)) + rest;
        } else {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
        }
    }
    changed = changed || took;
    return took;
}

bool LinesFile::HoldsNothingElse() const {
    for (const CStdString& line : lines) {
        const CStdString trimmed = Trimmed(line);
        if (!trimmed.empty() && !(ini && IsHeader(trimmed))) return false;
    }
    return true;
}

bool LinesFile::Write() {
    FileReplacement replacement(path);
    TextFile file;
    bool written = replacement.Begin() && file.Open(replacement.Temporary(), TextFile::ModeWrite, encoding);
    for (size_t i = 0; written && i < lines.size(); ++i) written = file.WriteString((lines[i] + "\n").c_str());
    written = file.Close() && written;
    if (written && replacement.Commit()) {
        changed = false;
        return true;
    }
    const DWORD error = GetLastError();
    replacement.Abandon();
    GetDebugLog() << "LinesFile::Write: could not write " << path << " (error " << error
                  << "); it is left as it was." << std::endl;
    return false;
}
