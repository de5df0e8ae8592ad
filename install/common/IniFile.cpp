#include "IniFile.h"

#include <algorithm>
#include <vector>

#include "DebugLog.h"
#include "OSInfo.h"
#include "TextFile.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

bool IsSkippedLine(const CStdString& line) { return line.empty() || line[0] == '#' || line[0] == ';'; }

bool IsSectionHeader(const CStdString& line) { return line.size() >= 2 && line[0] == '[' && line.back() == ']'; }

CStdString HeaderName(const CStdString& line) { return line.Mid(1, static_cast<int>(line.size()) - 2); }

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
    int slash = hardwareId.ReverseFind("\\");
    CStdString model = slash > 0 ? hardwareId.Mid(slash + 1) : hardwareId;
    model.MakeUpper();
    return model;
}

bool ModelMatches(const CStdString& model, const CStdString& deviceId) {
    // An empty model part (a trailing backslash, an empty field) would be
    // contained in every device id: it serves none.
    if (model.empty()) return false;
    return model == deviceId || deviceId.Find(model.c_str()) >= 0;
}

}  // namespace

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

void IniSection::AddValue(const CStdString& key, const CStdString& value) {
    auto found = m_values.find(key);
    if (found == m_values.end()) {
        m_keyOrder.push_back(key);
        m_values.emplace(key, value);
    } else {
        found->second = value;
    }
    m_lines.emplace_back(key, value);
}

bool IniSection::GetValue(const CStdString& key, CStdString& value) const {
    auto found = m_values.find(key);
    if (found == m_values.end()) return false;
    value = found->second;
    return true;
}

void IniSection::RemoveValue(const CStdString& key) {
    m_values.erase(key);
    auto it = std::find_if(m_keyOrder.begin(), m_keyOrder.end(),
                           [&key](const CStdString& k) { return k.CompareNoCase(key.c_str()) == 0; });
    if (it != m_keyOrder.end()) m_keyOrder.erase(it);
}

bool IniSection::Reset() {
    m_valueCursor = 0;
    m_lineCursor = 0;
    return !m_keyOrder.empty();
}

void IniSection::Next() {
    ++m_valueCursor;
    ++m_lineCursor;
}

bool IniSection::GetCurrentValue(CStdString& key, CStdString& value) const {
    if (m_valueCursor < 0 || m_valueCursor >= static_cast<int>(m_keyOrder.size())) return false;
    const CStdString& wanted = m_keyOrder[static_cast<size_t>(m_valueCursor)];
    auto found = m_values.find(wanted);
    if (found == m_values.end()) {
        GetDebugLog() << "IniSection::GetCurrentValue: internal breakdown on item " << wanted << std::endl;
        return false;
    }
    key = found->first;
    value = found->second;
    return true;
}

bool IniSection::GetCurrentValueWithDups(CStdString& key, CStdString& value) const {
    if (m_lineCursor < 0 || m_lineCursor >= static_cast<int>(m_lines.size())) return false;
    const auto& line = m_lines[static_cast<size_t>(m_lineCursor)];
    key = line.first;
    value = line.second;
    return true;
}

void IniSection::Merge(const IniSection& other, bool overwrite) {
    for (const auto& entry : other.m_values) {
        CStdString existing;
        if (overwrite || !GetValue(entry.first, existing)) AddValue(entry.first, entry.second);
    }
}

bool IniSection::Write(TextFile& file, bool generateKeys) const {
    // Lines are joined rather than formatted, so that no value is cut at the
    // formatter's limit.
    if (!file.WriteString(("[" + m_name + "]\n").c_str())) return false;
    for (const CStdString& key : m_keyOrder) {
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

bool IniFile::Read(const CStdString& path) {
    TextFile file;
    file.SetCodePage(m_codePage);
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) return false;

    IniSection* current = nullptr;
    CStdString line, name, value;
    int number = 0;
    while (file.ReadString(line)) {
        ++number;
        line.TrimLeft();
        line.TrimRight();
        if (IsSkippedLine(line)) continue;

        if (IsSectionHeader(line)) {
            CStdString sectionName = HeaderName(line);
            sectionName.TrimLeft();
            sectionName.TrimRight();
            if (sectionName.empty()) {
                GetDebugLog() << LineNote(path, number) << "Empty section" << std::endl;
            } else {
                current = GetOrCreateSection(sectionName);
                m_keyCounter = 0;
            }
            continue;
        }

        if (!current) {
            GetDebugLog() << LineNote(path, number) << "Data found that does not belong to any section" << std::endl;
            continue;
        }
        if (!SplitNameValue(line, name, value)) {
            GetDebugLog() << LineNote(path, number) << "Could not parse name=value line" << std::endl;
            continue;
        }
        if (value.empty() && m_generateKeys) {
            value = name;
            name = MakeGeneratedKey(++m_keyCounter);
        }
        current->AddValue(name, value);
    }

    m_encoding = file.GetEncoding();
    file.Close();
    return true;
}

bool IniFile::Write(const CStdString& path) { return Write(path, path + ".tmp"); }

bool IniFile::Write(const CStdString& path, const CStdString& temporary) {
    if (path.empty()) {
        GetDebugLog() << "IniFile::Write: empty file name!" << std::endl;
        return false;
    }

    // The text goes to a file beside the target first, which replaces the
    // target only once it is complete: a failed write never leaves the old
    // file truncated.
    TextFile file;
    file.SetCodePage(m_codePage);
    if (!file.Open(temporary, TextFile::ModeWrite, m_encoding)) {
        GetDebugLog() << "IniFile::Write: Failed to open " << path << " for writing." << std::endl;
        return false;
    }
    bool written = true;
    for (IniSection* section : m_sections) {
        if (!section->Write(file, m_generateKeys)) {
            written = false;
            break;
        }
    }
    written = file.Close() && written;
    if (!written) {
        GetDebugLog() << "IniFile::Write: Failed to write " << path << "." << std::endl;
        DeleteFileA(temporary.c_str());
        return false;
    }

    BOOL moved = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!moved && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        // Windows 95, 98 and Me have no MoveFileEx: replace in two steps.
        DWORD attributes = GetFileAttributesA(path.c_str());
        moved = (attributes == INVALID_FILE_ATTRIBUTES || DeleteFileA(path.c_str())) &&
                MoveFileA(temporary.c_str(), path.c_str());
    }
    if (!moved) {
        DWORD error = GetLastError();
        GetDebugLog() << "IniFile::Write: Failed to replace " << path << " (error " << error << ")." << std::endl;
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

IniSection* IniFile::GetSection(const CStdString& name) const {
    auto found = m_index.find(FoldedName(name));
    return found == m_index.end() ? nullptr : found->second;
}

IniSection* IniFile::GetOrCreateSection(const CStdString& name) {
    IniSection* section = GetSection(name);
    if (section) return section;
    section = new IniSection(name);
    AddSection(section);
    return section;
}

void IniFile::AddSection(IniSection* section) {
    if (!section) {
        GetDebugLog() << "IniFile::AddSection: attempted to add a NULL section!" << std::endl;
        return;
    }
    m_sections.push_back(section);
    IndexSection(section);
}

IniSection* IniFile::RemoveSection(const CStdString& name, bool detach) {
    IniSection* section = GetSection(name);
    if (!section) return nullptr;
    m_sections.erase(std::find(m_sections.begin(), m_sections.end(), section));
    UnindexSection(section);
    if (detach) return section;
    delete section;
    return nullptr;
}

void IniFile::Clear() {
    for (IniSection* section : m_sections) delete section;
    m_sections.clear();
    m_index.clear();
}

void IniFile::IndexSection(IniSection* section) { m_index.emplace(FoldedName(section->GetName()), section); }

void IniFile::UnindexSection(IniSection* section) {
    std::string key = FoldedName(section->GetName());
    auto found = m_index.find(key);
    if (found == m_index.end() || found->second != section) return;
    m_index.erase(found);
    // A later section of the same name becomes the first one.
    for (IniSection* other : m_sections) {
        if (FoldedName(other->GetName()) == key) {
            m_index.emplace(key, other);
            break;
        }
    }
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
    size_t equals = line.find('=');
    if (equals == 0) return false;
    if (equals == CStdString::npos) {
        name = line;
        value.clear();
    } else {
        name = line.substr(0, equals);
        value = line.substr(equals + 1);
    }
    name.TrimRight();
    value.TrimLeft();
    StripQuotes(value);
    return true;
}

void StripQuotes(CStdString& text) {
    text.TrimLeft();
    text.TrimRight();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
}

CStdString MakeGeneratedKey(int n) {
    CStdString key;
    key.Format("KEY#%s%d", n < 10 ? "00" : (n < 100 ? "0" : ""), n);
    return key;
}

bool QuickReadIniString(const CStdString& path, const CStdString& section, const CStdString& key,
                        CStdString& value) {
    if (path.empty() || section.empty() || key.empty()) return false;
    value.clear();
    TextFile file;
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) {
        GetDebugLog() << "QuickReadIniString: could not open " << path << std::endl;
        return false;
    }

    CStdString line, current, name, found;
    bool inSection = false;
    while (file.ReadString(line)) {
        line.TrimLeft();
        line.TrimRight();
        if (IsSkippedLine(line)) continue;
        if (IsSectionHeader(line)) {
            current = HeaderName(line);
            inSection = current.CompareNoCase(section.c_str()) == 0;
            continue;
        }
        if (!inSection) continue;
        if (SplitNameValue(line, name, found) && name.CompareNoCase(key.c_str()) == 0) {
            value = found;
            return true;
        }
    }
    return false;
}
