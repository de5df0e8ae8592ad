/*
 * Reads and writes a small INI format as an in-memory list of sections, each holding an ordered
 * list of key/value pairs. Load replaces the list from a file. Get and Set find sections through
 * Find and keys through EqualsNoCaseAscii, so both ignore ASCII case. Save writes the list back in
 * its stored order, first to a temporary file that is then renamed to the target. Sections and
 * keys keep the order in which they were read or first set.
 */
#include "inifile.h"

#include <fstream>

namespace winshim::detail {

namespace {
// Strips blanks, tabs, CR and LF from both ends, and an all-blank string gives "". Stripping CR
// lets files with CRLF line ends read the same as LF ones, since getline leaves the CR in place.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
}  // namespace

// Folds only A-Z to lowercase by adding 32, so any other byte, including non-ASCII letters, must
// match exactly. Strings of different lengths fail at once.
bool EqualsNoCaseAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Returns false only when the file cannot be opened. After that it always returns true, and lines
// it cannot use are skipped silently.
bool SimpleIni::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The sections are cleared only once the open has succeeded, so a missing file leaves the old
    // contents in place.
    m_sections.clear();
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            size_t close = t.find(']');
            // Takes the text between '[' and the first ']', or everything after '[' when there is
            // no ']'; for example "[ Drive C ] x" gives "Drive C".
            std::string name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // A header that repeats an earlier section name, in any case, continues that section
            // instead of adding a second one.
            current = Find(name);
            if (!current) {
                m_sections.push_back(Section{name, {}});
                // The pointer is taken after push_back because growing the vector may move the
                // sections.
                current = &m_sections.back();
            }
            continue;
        }
        size_t eq = t.find('=');
        // Lines before the first header and lines without '=' are dropped. The key is the text
        // before the first '=', so a value may itself contain '='.
        if (!current || eq == std::string::npos) continue;
        std::string value = Trim(t.substr(eq + 1));
        // A comment may follow a value after blanks and a semicolon.
        size_t comment = value.find(" ;");
        if (comment == std::string::npos) comment = value.find("\t;");
        // For example "a = b ; c" gives the value "b", while "a = b;c" keeps "b;c".
        if (comment != std::string::npos) value = Trim(value.substr(0, comment));
        // Repeated keys in a section are all kept in order; Get and Set act only on the first of
        // them.
        current->entries.emplace_back(Trim(t.substr(0, eq)), value);
    }
    return true;
}

// Writes to path plus ".tmp" and renames that file to path only after every write has succeeded,
// so a failed write never reaches path. Returns false if the open, a write or the rename fails.
bool SimpleIni::Save(const std::string& path) const {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        bool first = true;
        for (const Section& s : m_sections) {
            // Puts one blank line between sections, with none before the first or after the last.
            if (!first) out << "\n";
            first = false;
            out << "[" << s.name << "]\n";
            for (const auto& kv : s.entries) out << kv.first << "=" << kv.second << "\n";
        }
        // Flushes before checking the stream, so that a failed buffered write is reported before
        // the rename.
        out.flush();
        if (!out) return false;
    }
    // The inner scope has already closed the stream by the time the rename runs.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Returns def when the section is missing or holds no matching key.
std::string SimpleIni::Get(const std::string& section, const std::string& key, const std::string& def) const {
    const Section* s = Find(section);
    if (!s) return def;
    for (const auto& kv : s->entries)
        if (EqualsNoCaseAscii(kv.first, key)) return kv.second;
    return def;
}

// Adds a missing section at the end. A matching key is updated in place and keeps its old
// spelling; otherwise the key is appended.
void SimpleIni::Set(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = Find(section);
    if (!s) {
        m_sections.push_back(Section{section, {}});
        s = &m_sections.back();
    }
    for (auto& kv : s->entries)
        if (EqualsNoCaseAscii(kv.first, key)) {
            kv.second = value;
            return;
        }
    s->entries.emplace_back(key, value);
}

// Names come in stored order, spelled as they were first seen.
std::vector<std::string> SimpleIni::Sections() const {
    std::vector<std::string> names;
    for (const Section& s : m_sections) names.push_back(s.name);
    return names;
}

// Scans in order and returns the first match. The pointer stays valid only until a section is
// added.
SimpleIni::Section* SimpleIni::Find(const std::string& name) {
    for (Section& s : m_sections)
        if (EqualsNoCaseAscii(s.name, name)) return &s;
    return nullptr;
}

const SimpleIni::Section* SimpleIni::Find(const std::string& name) const {
    for (const Section& s : m_sections)
        if (EqualsNoCaseAscii(s.name, name)) return &s;
    return nullptr;
}

}  // namespace winshim::detail
