/*
 * Keeps all loaded sections in one process-wide list that owns them; each Load or LoadText appends
 * to it, and only Clear empties it. Both loaders pass their lines through a fresh SectionReader,
 * which drops comments and blank lines, opens a section at each bracketed header and gives other
 * lines to the section opened last. Lookups return raw pointers that stay valid until Clear.
 */
#include "ScriptSection.h"

#include <memory>

#include "TextFile.h"

namespace {

std::vector<std::unique_ptr<ScriptSection>>& Sections() {
    static std::vector<std::unique_ptr<ScriptSection>> sections;
    return sections;
}

// Reads lines one at a time into the sections; the section opened last
// takes the statements.
class SectionReader {
public:
    void AddLine(CStdString line) {
        line.TrimLeft();
        line.TrimRight();
        if (line.empty() || line[0] == ';' || line[0] == '#') return;
        if (line[0] == '[' && line[line.size() - 1] == ']' && line.size() >= 2) {
            // "[Init]" names the section "Init"; a repeated name adds a second section, which
            // FindSection never returns.
            Sections().push_back(std::make_unique<ScriptSection>(line.substr(1, line.size() - 2)));
            m_current = Sections().back().get();
            return;
        }
        // Lines ahead of the first header belong to no section.
        if (m_current) m_current->AddLine(line);
    }

private:
    // Null at the start of every load, so lines ahead of a file's first header never join an
    // earlier file's last section.
    ScriptSection* m_current = nullptr;
};

}  // namespace

bool ScriptSectionFile::Load(const CStdString& path) {
    TextFile file;
    if (!file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown)) return false;
    SectionReader reader;
    CStdString line;
    while (file.ReadString(line)) reader.AddLine(line);
    file.Close();
    return true;
}

void ScriptSectionFile::LoadText(const CStdString& text) {
    SectionReader reader;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == CStdString::npos) end = text.size();
        CStdString line = text.substr(start, end - start);
        if (!line.empty() && line[line.size() - 1] == '\r') line.erase(line.size() - 1);
        reader.AddLine(line);
        start = end + 1;
    }
}

ScriptSection* ScriptSectionFile::FindSection(const CStdString& name) {
    for (const auto& section : Sections())
        if (section->GetName().CompareNoCase(name.c_str()) == 0) return section.get();
    return nullptr;
}

ScriptSection* ScriptSectionFile::SectionAt(size_t index) {
    return index < Sections().size() ? Sections()[index].get() : nullptr;
}

void ScriptSectionFile::Clear() { Sections().clear(); }

size_t ScriptSectionFile::Count() { return Sections().size(); }
