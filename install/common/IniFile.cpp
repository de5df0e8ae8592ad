/*
 * Reads INI text into sections kept in file order, writes it back through a temporary that
 * replaces the target, and leads from a device id to an INF install section. Read cuts each line
 * into spans of the read buffer and passes name and value to IniSection::Append, which copies both
 * into one text buffer per section and keeps offsets to them. Removed keys and sections leave
 * holes that Compact closes, rebuilding the position index that lookups use.
 */
#include "IniFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "DebugLog.h"
#include "OSInfo.h"
#include "TextFile.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

bool IsSpaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A piece of a line, trimmed and split without copying it.
struct Span {
    // Points into one line's text: valid only while that string lives unchanged, so Read uses each
    // span before the next ReadString.
    const char* begin;
    const char* end;

    bool empty() const { return begin == end; }
    size_t size() const { return static_cast<size_t>(end - begin); }
    CStdString Text() const { return CStdString(begin, size()); }
    std::string_view View() const { return std::string_view(begin, size()); }
    void TrimLeft() {
        while (begin != end && IsSpaceByte(*begin)) ++begin;
    }
    void TrimRight() {
        while (end != begin && IsSpaceByte(end[-1])) --end;
    }
};

Span WholeLine(const CStdString& line) { return Span{line.data(), line.data() + line.size()}; }

// A file saved as UTF-8 with its byte-order mark: its first line is read
// past the mark, so that its first section is found.
void SkipUtf8Mark(Span& firstLine) {
    // Checked before trimming, as the mark comes first; Read and QuickReadIniString pass only the
    // file's first line here.
    if (firstLine.size() >= 3 && std::memcmp(firstLine.begin, "\xEF\xBB\xBF", 3) == 0) firstLine.begin += 3;
}

// Runs on a trimmed line, so '#' or ';' counts only as its first byte: "a=b ;x" keeps the value "b
// ;x".
bool IsSkippedLine(const Span& line) { return line.empty() || *line.begin == '#' || *line.begin == ';'; }

// Both brackets must bound the trimmed line: "[a" is read as a name with no value, and "[]" gives
// an empty name, which Read logs.
bool IsSectionHeader(const Span& line) { return line.size() >= 2 && *line.begin == '[' && line.end[-1] == ']'; }

Span HeaderName(const Span& line) { return Span{line.begin + 1, line.end - 1}; }

// Trims both ends, then drops one pair of enclosing double quotes.
void StripQuoteSpan(Span& text) {
    // Only one pair enclosing the whole trimmed text goes; a lone quote, or one at a single end,
    // stays.
    text.TrimLeft();
    text.TrimRight();
    if (text.size() >= 2 && *text.begin == '"' && text.end[-1] == '"') {
        ++text.begin;
        --text.end;
    }
}

// SplitNameValue on a piece of a line.
bool SplitSpans(const Span& line, Span& name, Span& value) {
    // The first '=' divides, so later ones belong to the value: "a=b=c" gives name a and value
    // b=c. A line that starts with '=' has no name and is refused.
    const char* equals = static_cast<const char*>(std::memchr(line.begin, '=', line.size()));
    if (equals == line.begin) return false;
    if (!equals) {
        name = line;
        value = Span{line.end, line.end};
    } else {
        name = Span{line.begin, equals};
        value = Span{equals + 1, line.end};
    }
    // The name keeps any blanks before it, as Read trims the line first and SplitNameValue does
    // not; the value loses blanks at both ends and one pair of quotes.
    name.TrimRight();
    value.TrimLeft();
    StripQuoteSpan(value);
    return true;
}

CStdString LineNote(const CStdString& path, int number) {
    CStdString note;
    note.Format(" [line %d]: ", number);
    return "IniFile::Read " + path + note;
}

const char kManufacturerSection[] = "Manufacturer";
// Fields of [Manufacturer] and models lines: quoted fields, leading blanks trimmed.
const int kInfFieldFlags = Tokenizer::Quoted | Tokenizer::TrimLeading;

// The model part of a hardware id: the text after its last backslash, or the
// whole id when it has none after its first character; upper-cased.
CStdString ModelPart(const CStdString& hardwareId) {
    // A backslash at position 0 is ignored. "ROOT\MYDEV" gives MYDEV; upper case matches the
    // device id, which FindInstallSection upper-cases.
    int slash = hardwareId.ReverseFind("\\");
    CStdString model = slash > 0 ? hardwareId.Mid(slash + 1) : hardwareId;
    model.MakeUpper();
    return model;
}

bool ModelMatches(const CStdString& model, const CStdString& deviceId) {
    // An empty model part (a trailing backslash, an empty field) would be
    // contained in every device id: it serves none.
    if (model.empty()) return false;
    // Containment, not equality: "MYDEV" matches "ROOT\MYDEV\0000" and also "ROOT\MYDEV2".
    return model == deviceId || deviceId.Find(model.c_str()) >= 0;
}

}  // namespace

// Spelt as INF decorations spell it. GetSystemInfo reports what the calling process sees, so a
// 32-bit process on 64-bit Windows gets x86; any architecture not named here also gives "x86".
CStdString ArchitectureText() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64) return "IA64";
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) return "amd64";
    return "x86";
}

std::string FoldedName(const CStdString& name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Most to least specific, the order FindModelInstallSection tries them; for amd64 on 6.1:
// NTamd64.6.1, NTamd64.6, NTamd64, NT.6.1, NT.6, NT.
std::vector<CStdString> PlatformDecorations(const CStdString& architecture, int major, int minor) {
    std::vector<CStdString> decorations(6);
    decorations[0].Format("NT%s.%d.%d", architecture.c_str(), major, minor);
    decorations[1].Format("NT%s.%d", architecture.c_str(), major);
    decorations[2].Format("NT%s", architecture.c_str());
    decorations[3].Format("NT.%d.%d", major, minor);
    decorations[4].Format("NT.%d", major);
    decorations[5] = "NT";
    return decorations;
}

// ---------------------------------------------------------------------------
// IniSection

IniSection::IniSection() : m_valueCursor(0), m_lineCursor(0) {}

IniSection::IniSection(const CStdString& name) : m_name(name), m_valueCursor(0), m_lineCursor(0) {}

IniSection::~IniSection() = default;

int IniSection::FindKey(std::string_view key) const {
    return m_index.Find(key.data(), key.size(), [this](int at) { return KeyText(m_keys[static_cast<size_t>(at)]); });
}

void IniSection::Reindex() const {
    m_index.Clear();
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_index.Add(static_cast<int>(i), [this](int at) { return KeyText(m_keys[static_cast<size_t>(at)]); });
}

void IniSection::AddValue(const CStdString& key, const CStdString& value) { Append(key, value); }

// Each line goes to m_lines in file order, duplicates included; m_keys holds one entry per key, in
// order of first appearance, pointing at the newest value. With "a=1", "b=2", "a=3", m_lines holds
// all three and m_keys holds a with 3, then b with 2.
void IniSection::Append(std::string_view key, std::string_view value) {
    if (m_lines.empty()) {
        // Room for a small section at once, rather than growing a step a line.
        m_lines.reserve(8);
        m_keys.reserve(8);
        m_text.reserve(256);
    }
    const uint32_t hash = NoCaseIndex::Hash(key.data(), key.size());
    const int found =
        m_index.Find(key.data(), key.size(), hash, [this](int at) { return KeyText(m_keys[static_cast<size_t>(at)]); });
    // Offsets taken before the append; unlike pointers they stay right when m_text reallocates.
    // The value follows the key with no separator stored.
    Line line{m_text.size(), key.size(), m_text.size() + key.size(), value.size()};
    m_text.append(key).append(value);
    m_lines.push_back(line);
    // A repeated key keeps its place and its first spelling in m_keys; only its value moves on.
    if (found >= 0) {
        Line& known = m_keys[static_cast<size_t>(found)];
        known.valueAt = line.valueAt;
        known.valueLength = line.valueLength;
        return;
    }
    m_keys.push_back(line);
    m_index.Add(static_cast<int>(m_keys.size() - 1), hash);
}

bool IniSection::GetValue(const CStdString& key, CStdString& value) const {
    const int found = FindKey(key);
    if (found < 0) return false;
    const std::string_view text = ValueText(m_keys[static_cast<size_t>(found)]);
    value.assign(text.data(), text.size());
    return true;
}

// Only m_keys loses the key; its line stays in m_lines. The entry is marked, not erased, so
// positions held by the index stay right; a key set again is appended anew, at the end of the key
// order.
void IniSection::RemoveValue(const CStdString& key) {
    // Equal names hash alike: the key's hash is the stored name's.
    const uint32_t hash = NoCaseIndex::Hash(key.data(), key.size());
    const int found =
        m_index.Find(key.data(), key.size(), hash, [this](int at) { return KeyText(m_keys[static_cast<size_t>(at)]); });
    if (found < 0) return;
    Line& removed = m_keys[static_cast<size_t>(found)];
    m_index.Erase(found, hash, false);
    removed.keyAt = kRemoved;
    // With 70 keys, the 36th hole compacts: 36 > 32 and 72 > 70.
    ++m_holes;
    // Keys removed and set again, with no walk between, would otherwise
    // grow the list without bound; closing the holes once they are the
    // greater part keeps each removal's share of the work constant.
    if (m_holes > 32 && m_holes * 2 > m_keys.size()) Compact();
}

void IniSection::Compact() const {
    m_keys.erase(std::remove_if(m_keys.begin(), m_keys.end(), [](const Line& key) { return key.keyAt == kRemoved; }),
                 m_keys.end());
    m_holes = 0;
    Reindex();
}

bool IniSection::Reset() {
    m_valueCursor = 0;
    m_lineCursor = 0;
    return !IsEmpty();
}

void IniSection::Next() {
    ++m_valueCursor;
    ++m_lineCursor;
}

bool IniSection::GetCurrentValue(CStdString& key, CStdString& value) const {
    // The cursor counts keys, not holes.
    if (m_holes > 0) Compact();
    if (m_valueCursor < 0 || m_valueCursor >= static_cast<int>(m_keys.size())) return false;
    const Line& current = m_keys[static_cast<size_t>(m_valueCursor)];
    key.assign(KeyText(current).data(), KeyText(current).size());
    value.assign(ValueText(current).data(), ValueText(current).size());
    return true;
}

// Every line in file order, each value of a repeated key included, as FindInstallSection walks a
// models section.
bool IniSection::GetCurrentValueWithDups(CStdString& key, CStdString& value) const {
    if (m_lineCursor < 0 || m_lineCursor >= static_cast<int>(m_lines.size())) return false;
    const Line& line = m_lines[static_cast<size_t>(m_lineCursor)];
    key.assign(KeyText(line).data(), KeyText(line).size());
    value.assign(ValueText(line).data(), ValueText(line).size());
    return true;
}

std::vector<std::pair<CStdString, CStdString>> IniSection::GetEntries() {
    std::vector<std::pair<CStdString, CStdString>> entries;
    CStdString key, value;
    for (bool more = Reset(); more && GetCurrentValue(key, value); Next()) entries.emplace_back(key, value);
    return entries;
}

// The entries of other.Keys() are sorted first. A key held here keeps its place, taking the
// other's value only with overwrite; new keys are appended in the sorted order.
void IniSection::Merge(const IniSection& other, bool overwrite) {
    std::vector<std::pair<CStdString, CStdString>> entries;
    for (const Line& entry : other.Keys())
        entries.emplace_back(CStdString(other.KeyText(entry)), CStdString(other.ValueText(entry)));
    // Descending without regard to case: the order in which such maps are walked.
    const StdStringLessNoCase less;
    std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (const auto& entry : entries) {
        CStdString existing;
        if (overwrite || !GetValue(entry.first, existing)) AddValue(entry.first, entry.second);
    }
}

// Each entry of Keys() is written with the latest value GetValue finds for it. With generated
// keys, a key holding '#' is written as its value alone: KEY#003 with value a.sys gives the line
// a.sys.
bool IniSection::Write(TextFile& file, bool generateKeys) const {
    // Lines are joined rather than formatted, so that no value is cut at the
    // formatter's limit.
    if (!file.WriteString(("[" + m_name + "]\n").c_str())) return false;
    for (const Line& entry : Keys()) {
        const CStdString key(KeyText(entry));
        CStdString value;
        if (!GetValue(key, value)) continue;
        CStdString line = generateKeys && key.find('#') != CStdString::npos ? value : key + "=" + value;
        if (!file.WriteString((line + "\n").c_str())) return false;
    }
    return file.WriteString("\n");
}

// ---------------------------------------------------------------------------
// IniFile

IniFile::IniFile(bool generateKeys) : m_encoding(EncodingAnsi), m_generateKeys(generateKeys), m_keyCounter(0) {}

IniFile::IniFile(const CStdString& path, bool generateKeys)
    : m_fileName(path), m_encoding(EncodingAnsi), m_generateKeys(generateKeys), m_keyCounter(0) {
    Read(path);
}

IniFile::IniFile(const char* path, bool generateKeys) : IniFile(CStdString(path), generateKeys) {}

IniFile::~IniFile() { Clear(); }

// Adds to what the object holds: a section named again, in this file or an earlier one, joins the
// one of that name. False only when the file cannot be opened; unusable lines are logged and
// skipped.
bool IniFile::Read(const CStdString& path) {
    TextFile file;
    file.SetCodePage(m_codePage);
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) return false;

    IniSection* current = nullptr;
    CStdString text;
    int number = 0;
    while (file.ReadString(text)) {
        ++number;
        Span line = WholeLine(text);
        if (number == 1) SkipUtf8Mark(line);
        line.TrimLeft();
        line.TrimRight();
        if (IsSkippedLine(line)) continue;

        if (IsSectionHeader(line)) {
            Span sectionName = HeaderName(line);
            sectionName.TrimLeft();
            sectionName.TrimRight();
            // An empty name changes nothing: the lines after it go on into the section before it.
            // Generated keys restart from 1 at each named header.
            if (sectionName.empty()) {
                GetDebugLog() << LineNote(path, number) << "Empty section" << std::endl;
            } else {
                current = GetOrCreateSection(sectionName.Text());
                m_keyCounter = 0;
            }
            continue;
        }

        if (!current) {
            GetDebugLog() << LineNote(path, number) << "Data found that does not belong to any section" << std::endl;
            continue;
        }
        Span name, value;
        if (!SplitSpans(line, name, value)) {
            GetDebugLog() << LineNote(path, number) << "Could not parse name=value line" << std::endl;
            continue;
        }
        // With generated keys on, a line with an empty value, "a.sys" or "a.sys=" alike, becomes
        // KEY#001 and so on with its name as the value, so repeated lines stay apart under their
        // own numbers.
        if (value.empty() && m_generateKeys)
            current->Append(MakeGeneratedKey(++m_keyCounter), name.View());
        else
            current->Append(name.View(), value.View());
    }

    m_encoding = file.GetEncoding();
    file.Close();
    return true;
}

// An empty path skips Begin and reaches the overload below, which logs it and fails.
bool IniFile::Write(const CStdString& path) {
    FileReplacement replacement(path);
    if (!path.empty() && !replacement.Begin()) {
        GetDebugLog() << "IniFile::Write: no temporary file can be made beside " << path << " (error "
                      << GetLastError() << ")." << std::endl;
        return false;
    }
    return Write(path, replacement);
}

bool IniFile::Write(const CStdString& path, FileReplacement& replacement) {
    if (path.empty()) {
        GetDebugLog() << "IniFile::Write: empty file name!" << std::endl;
        return false;
    }

    // The text goes to the temporary first, which replaces the target only
    // once it is complete: a failed write never leaves the old file truncated.
    TextFile file;
    file.SetCodePage(m_codePage);
    if (!file.Open(replacement.Temporary(), TextFile::ModeWrite, m_encoding)) {
        GetDebugLog() << "IniFile::Write: Failed to open " << path << " for writing." << std::endl;
        return false;
    }
    bool written = true;
    for (IniSection* section : GetSections()) {
        if (!section->Write(file, m_generateKeys)) {
            written = false;
            break;
        }
    }
    // Close runs even after a failed section, and its failure counts too; on either failure the
    // temporary is abandoned rather than committed.
    written = file.Close() && written;
    if (!written) {
        GetDebugLog() << "IniFile::Write: Failed to write " << path << "." << std::endl;
        replacement.Abandon();
        return false;
    }
    if (!replacement.Commit()) {
        GetDebugLog() << "IniFile::Write: Failed to replace " << path << " (error " << GetLastError() << ")."
                      << std::endl;
        return false;
    }
    return true;
}

IniSection* IniFile::GetSection(const CStdString& name) const {
    const int found = m_index.Find(name.data(), name.size(),
                                   [this](int at) -> const CStdString& { return m_sections[static_cast<size_t>(at)]->GetName(); });
    return found < 0 ? nullptr : m_sections[static_cast<size_t>(found)];
}

IniSection* IniFile::GetOrCreateSection(const CStdString& name) {
    IniSection* section = GetSection(name);
    if (section) return section;
    section = new IniSection(name);
    AddSection(section);
    return section;
}

// The file takes ownership. A section whose name is already held is stored, but kept out of
// lookups until the earlier one is removed.
void IniFile::AddSection(IniSection* section) {
    if (!section) {
        GetDebugLog() << "IniFile::AddSection: attempted to add a NULL section!" << std::endl;
        return;
    }
    m_sections.push_back(section);
    IndexSection(m_sections.size() - 1);
}

// Finds the first section of the name; its slot becomes a null hole so later positions in the
// index stay right. With detach the caller receives and owns it; otherwise it is deleted and null
// returned.
IniSection* IniFile::RemoveSection(const CStdString& name, bool detach) {
    IniSection* const first = GetSection(name);
    if (!first) return nullptr;
    const int found = m_index.Find(name.data(), name.size(), [this](int at) -> const CStdString& {
        return m_sections[static_cast<size_t>(at)]->GetName();
    });
    const size_t position = static_cast<size_t>(found);
    IniSection* section = m_sections[position];
    m_index.Erase(found, NoCaseIndex::Hash(name.data(), name.size()), false);
    m_sections[position] = nullptr;
    ++m_holes;
    // A later section of the same name, when there is one, is now the first.
    if (m_shadowed > 0)
        for (size_t i = position + 1; i < m_sections.size(); ++i) {
            if (!m_sections[i]) continue;
            const CStdString& later = m_sections[i]->GetName();
            if (!NoCaseIndex::Equal(later.data(), later.size(), name.data(), name.size())) continue;
            --m_shadowed;
            IndexSection(i);
            break;
        }
    if (detach) return section;
    delete section;
    return nullptr;
}

void IniFile::Compact() const {
    m_sections.erase(std::remove(m_sections.begin(), m_sections.end(), nullptr), m_sections.end());
    m_holes = 0;
    m_index.Clear();
    m_shadowed = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) IndexSection(i);
}

void IniFile::Clear() {
    for (IniSection* section : m_sections) delete section;
    m_sections.clear();
    m_holes = 0;
    m_index.Clear();
    m_shadowed = 0;
}

// Positions must be indexed in ascending order for the first of a name to win; m_shadowed counts
// those left out, so RemoveSection looks for a successor only when one may exist.
void IniFile::IndexSection(size_t position) const {
    // Only the first section of a name is indexed.
    const CStdString& name = m_sections[position]->GetName();
    if (GetSection(name)) {
        ++m_shadowed;
        return;
    }
    m_index.Add(static_cast<int>(position),
                [this](int at) -> const CStdString& { return m_sections[static_cast<size_t>(at)]->GetName(); });
}

CStdString IniFile::GetValue(const CStdString& section, const CStdString& key) const {
    IniSection* found = GetSection(section);
    CStdString value;
    if (found && found->GetValue(key, value)) return value;
    return CStdString();
}

void IniFile::SetValue(const CStdString& section, const CStdString& key, const CStdString& value) {
    if (section.empty()) {
        GetDebugLog() << "IniFile::SetValue: section name cannot be empty" << std::endl;
        return;
    }
    if (key.empty()) {
        GetDebugLog() << "IniFile::SetValue: value name cannot be empty" << std::endl;
        return;
    }
    IniSection* found = GetSection(section);
    if (!found) {
        found = new IniSection(section);
        AddSection(found);
    }
    found->AddValue(key, value);
}

// ---------------------------------------------------------------------------
// INF queries

CStdString IniFile::GetDeviceInstallSection(const CStdString& deviceId) { return FindModelInstallSection(deviceId); }

// The first maker of [Manufacturer] whose models section yields an install section wins. Each
// value splits at commas into the models section and its decorations; from XP on, the first of
// PlatformDecorations that the line lists is appended: "Models, NTx86, NTamd64" on amd64 6.1 gives
// Models.NTamd64, and with none listed the bare name is searched.
CStdString IniFile::FindModelInstallSection(const CStdString& deviceId) {
    OSInfo os;
    CStdString architecture = ArchitectureText();
    std::vector<CStdString> decorations =
        PlatformDecorations(architecture, os.getMajorVersion(), os.getMinorVersion());

    IniSection* manufacturers = GetSection(kManufacturerSection);
    if (!manufacturers || !manufacturers->Reset()) return CStdString();

    CStdString maker, line;
    for (; manufacturers->GetCurrentValue(maker, line); manufacturers->Next()) {
        std::vector<CStdString> fields;
        Tokenizer(line.c_str(), ',', kInfFieldFlags).GetAllTokens(fields);
        if (fields.empty()) continue;
        CStdString models = fields[0];
        // Before XP the listed target decorations mean nothing to Windows.
        if (os.isXPOrLater()) {
            bool decorated = false;
            for (const CStdString& decoration : decorations) {
                for (size_t i = 1; i < fields.size() && !decorated; ++i) {
                    if (fields[i].CompareNoCase(decoration.c_str()) == 0) {
                        models += "." + decoration;
                        decorated = true;
                    }
                }
                if (decorated) break;
            }
        }
        CStdString install = FindInstallSection(models, deviceId, architecture);
        if (!install.empty()) return install;
    }
    return CStdString();
}

// The first field of each line names an install section, the rest ids. On a matching line the
// install section is tried with .NT plus the architecture, then .NT, and the first that exists
// returns at once: DrvInstall.NTamd64, then DrvInstall.NT on amd64. Otherwise the bare name is
// kept, and the last matching line gives the result.
CStdString IniFile::FindInstallSection(const CStdString& modelsSection, const CStdString& deviceId,
                                       const CStdString& architecture) {
    CStdString device = deviceId;
    device.MakeUpper();
    const CStdString decorations[] = {"NT" + architecture, "NT"};

    IniSection* models = GetSection(modelsSection);
    if (!models || !models->Reset()) return CStdString();

    CStdString result, description, line;
    for (; models->GetCurrentValueWithDups(description, line); models->Next()) {
        std::vector<CStdString> fields;
        Tokenizer(line.c_str(), ',', kInfFieldFlags).GetAllTokens(fields);
        bool matched = false;
        // Both sides are upper case; a line with no field after the first never matches, so
        // fields[0] below exists.
        for (size_t i = 1; i < fields.size() && !matched; ++i) matched = ModelMatches(ModelPart(fields[i]), device);
        if (!matched) continue;

        result = fields[0];
        for (const CStdString& decoration : decorations) {
            CStdString decorated = result + "." + decoration;
            if (GetSection(decorated)) return decorated;
        }
        // A later matching line may still replace this one.
    }
    return result;
}

// ---------------------------------------------------------------------------
// Shared functions

bool SplitNameValue(const CStdString& line, CStdString& name, CStdString& value) {
    // Unlike Read, the line is not trimmed first: " a = b" gives the name " a" and the value b.
    Span nameSpan, valueSpan;
    if (!SplitSpans(WholeLine(line), nameSpan, valueSpan)) return false;
    // Texts made before they are assigned: line may be one of them.
    CStdString nameText = nameSpan.Text(), valueText = valueSpan.Text();
    name.swap(nameText);
    value.swap(valueText);
    return true;
}

// Writes the entry as Write would and parses it as Read does; only an entry that comes back
// unchanged passes. Blanks around the key or an '=' in it fail the name, blanks or enclosing
// quotes fail the value, a key starting with '#' or ';' reads as a comment, and "[a" with "b]"
// reads as a header.
bool EntryReadsBack(const CStdString& key, const CStdString& value) {
    // The file is read line by line.
    if (key.find_first_of("\r\n") != CStdString::npos || value.find_first_of("\r\n") != CStdString::npos)
        return false;
    const CStdString text = key + "=" + value;
    Span line = WholeLine(text);
    line.TrimLeft();
    line.TrimRight();
    if (IsSkippedLine(line) || IsSectionHeader(line)) return false;
    Span name, found;
    return SplitSpans(line, name, found) && name.View() == std::string_view(key) &&
           found.View() == std::string_view(value);
}

void StripQuotes(CStdString& text) {
    Span span = WholeLine(text);
    StripQuoteSpan(span);
    text = span.Text();
}

// Padded to three digits, wider beyond: 7 gives KEY#007, 42 gives KEY#042, 1234 gives KEY#1234.
CStdString MakeGeneratedKey(int n) {
    CStdString key;
    key.Format("KEY#%s%d", n < 10 ? "00" : (n < 100 ? "0" : ""), n);
    return key;
}

// Stops at the first line of the key in any section of that name, where an IniFile read of the
// same text keeps the last. A line of the key with no '=' gives an empty value and true; value is
// empty on every false return after the argument check.
bool QuickReadIniString(const CStdString& path, const CStdString& section, const CStdString& key,
                        CStdString& value) {
    if (path.empty() || section.empty() || key.empty()) return false;
    value.clear();
    TextFile file;
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) {
        GetDebugLog() << "QuickReadIniString: could not open " << path << std::endl;
        return false;
    }

    CStdString text;
    bool inSection = false;
    for (bool first = true; file.ReadString(text); first = false) {
        Span line = WholeLine(text);
        if (first) SkipUtf8Mark(line);
        line.TrimLeft();
        line.TrimRight();
        if (IsSkippedLine(line)) continue;
        if (IsSectionHeader(line)) {
            inSection = HeaderName(line).Text().CompareNoCase(section.c_str()) == 0;
            continue;
        }
        if (!inSection) continue;
        Span name, found;
        if (SplitSpans(line, name, found) && name.Text().CompareNoCase(key.c_str()) == 0) {
            value = found.Text();
            return true;
        }
    }
    return false;
}
