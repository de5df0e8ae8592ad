// The GUI script file: named sections of statement lines, in file order.
#pragma once
#include <vector>

#include "CStdString.h"

class ScriptSection {
public:
    explicit ScriptSection(const CStdString& name) : m_name(name) {}
    const CStdString& GetName() const { return m_name; }
    const std::vector<CStdString>& GetLines() const { return m_lines; }
    void AddLine(const CStdString& line) { m_lines.push_back(line); }

private:
    CStdString m_name;
    std::vector<CStdString> m_lines;  // trimmed, without comments and empty lines
};

// The sections of the one script file the program loaded (process-wide).
class ScriptSectionFile {
public:
    // Appends the file's sections to those already loaded; false when the
    // file cannot be opened.
    static bool Load(const CStdString& path);
    // The same from text in memory (lines separated by line feeds).
    static void LoadText(const CStdString& text);
    // The first section of that name, without regard to case; null.
    static ScriptSection* FindSection(const CStdString& name);
    // The section at that position in file order; null past the end.
    static ScriptSection* SectionAt(size_t index);
    static void Clear();
    static size_t Count();
};
