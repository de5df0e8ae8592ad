// INI text held in memory: an ordered list of sections of name=value entries
// with case-insensitive look-up. Every configuration, description, script and
// record file of the system is read and written through it.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "CStdString.h"
#include "FileReplacement.h"
#include "NoCaseIndex.h"
#include "win32.h"

class TextFile;

// One section. Every line is kept in file order with duplicates; the
// distinct keys (without regard to case) are kept in the order they were
// first set, each with the line that set it first (its case) and the line
// that set it last (its value).
class IniSection {
public:
    IniSection();
    explicit IniSection(const CStdString& name);
    virtual ~IniSection();

    // A new key goes to the end of the key order; a key set again (in any
    // case) keeps the case in which it was first set and takes the new value.
    // Every call is recorded as a line, duplicates included.
    void AddValue(const CStdString& key, const CStdString& value);
    // False, with value left as it was, when the key is missing.
    virtual bool GetValue(const CStdString& key, CStdString& value) const;
    // Removes the key from the map and the key order; the line record stays.
    void RemoveValue(const CStdString& key);

    // Walks: Reset, then while GetCurrentValue (or ...WithDups) succeeds, use
    // the pair and call Next. Reset is true when the section has a key.
    bool Reset();
    void Next();
    // Each distinct key once, in file order, with its last value.
    virtual bool GetCurrentValue(CStdString& key, CStdString& value) const;
    // Every line in file order, duplicates included.
    virtual bool GetCurrentValueWithDups(CStdString& key, CStdString& value) const;
    // Each distinct key in file order with its last value (as GetCurrentValue
    // gives them), taken at once: the caller may change the section while it
    // goes through them. Moves the walk's cursor.
    std::vector<std::pair<CStdString, CStdString>> GetEntries();

    // Adds the other section's keys in descending case-insensitive order
    // (see StdStringLessNoCase), where overwrite is set or the key is missing
    // here.
    void Merge(const IniSection& other, bool overwrite);
    // The header, the entries in key order and a blank line. With generated
    // keys, keys holding '#' are written as the bare value. False when a
    // line could not be written.
    bool Write(TextFile& file, bool generateKeys) const;

    const CStdString& GetName() const { return m_name; }
    bool IsEmpty() const { return m_keys.size() == m_holes; }

private:
    friend class IniFile;

    // A line's key and value, as places in m_text. A distinct key has the
    // key of the line that set it first (its case) and the value of the line
    // that set it last.
    struct Line {
        size_t keyAt, keyLength;
        size_t valueAt, valueLength;
    };
    // AddValue without making texts of what the reader holds already.
    void Append(std::string_view key, std::string_view value);
    // -1 when missing.
    int FindKey(std::string_view key) const;
    void Reindex() const;
    // Closes the holes that removed keys left, and indexes again.
    void Compact() const;
    // The keys in order, without holes.
    const std::vector<Line>& Keys() const {
        if (m_holes > 0) Compact();
        return m_keys;
    }
    // The key place of a removed key's hole.
    static constexpr size_t kRemoved = static_cast<size_t>(-1);
    std::string_view KeyText(const Line& line) const { return std::string_view(m_text.data() + line.keyAt, line.keyLength); }
    std::string_view ValueText(const Line& line) const {
        return std::string_view(m_text.data() + line.valueAt, line.valueLength);
    }

    CStdString m_name;
    int m_valueCursor;
    int m_lineCursor;
    // The keys and values of every line, one after another: one buffer
    // rather than two texts a line.
    std::string m_text;
    // Nothing removes from the line record, so a vector numbers it.
    std::vector<Line> m_lines;
    // A removed key leaves a hole (its keyAt kRemoved) until the keys are
    // next walked or written, so that removing a section's keys one by one
    // does not move the whole list and its index each time.
    mutable std::vector<Line> m_keys;
    mutable size_t m_holes = 0;
    mutable NoCaseIndex m_index;  // over m_keys
};

class IniFile {
public:
    enum Encoding { EncodingAnsi = 1, EncodingUtf16 = 2 };

    explicit IniFile(bool generateKeys = false);
    // Reads the file; one that cannot be read leaves the object empty. Virtual
    // calls do not reach a subclass from here: subclasses that make their own
    // sections construct empty and call Read.
    explicit IniFile(const CStdString& path, bool generateKeys = false);
    explicit IniFile(const char* path, bool generateKeys = false);
    virtual ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Adds the file's sections and entries to what the object holds (a
    // first line read past a UTF-8 byte-order mark). False when the file
    // cannot be opened.
    bool Read(const CStdString& path);
    // Writes every section to path in the object's encoding, replacing the
    // file only after the whole text was written (through a FileReplacement);
    // false (and the old file untouched) on any failure.
    bool Write(const CStdString& path);
    // The same through a replacement of path already begun.
    bool Write(const CStdString& path, FileReplacement& replacement);

    CStdString GetFileName() const { return m_fileName; }
    void SetFileName(const CStdString& name) { m_fileName = name; }
    // 1 ANSI, 2 UTF-16LE: the encoding of the last file read, 1 for a new object.
    int GetEncoding() const { return m_encoding; }
    bool GetGenerateKeys() const { return m_generateKeys; }
    // The code page that UTF-16 files are converted to and from: CP_ACP
    // unless the text is in another language's code page.
    void SetCodePage(UINT codePage) { m_codePage = codePage; }

    // The first section, in file order, of that name (without regard to case).
    IniSection* GetSection(const CStdString& name) const;
    // The existing section or a new one appended; subclasses make their own
    // section class here.
    virtual IniSection* GetOrCreateSection(const CStdString& name);
    // Appends the section and takes ownership; null is refused with a log line.
    void AddSection(IniSection* section);
    // Takes the first section of that name out: with detach the caller owns
    // it, else it is deleted and the result is null.
    IniSection* RemoveSection(const CStdString& name, bool detach);
    void Clear();
    // The sections in file order; the file owns them.
    const std::vector<IniSection*>& GetSections() const {
        if (m_holes > 0) Compact();
        return m_sections;
    }

    // Empty when the section or the key is missing.
    CStdString GetValue(const CStdString& section, const CStdString& key) const;
    // Creates a plain section when it is missing.
    void SetValue(const CStdString& section, const CStdString& key, const CStdString& value);

    // INF queries: the install section that serves a device id on the running
    // platform, following [Manufacturer] and the decorated models sections.
    CStdString GetDeviceInstallSection(const CStdString& deviceId);
    CStdString FindModelInstallSection(const CStdString& deviceId);
    // The install section of the models section's line that serves the device,
    // decorated for the architecture text ("x86", "amd64", "IA64") when the
    // INF has such a section.
    CStdString FindInstallSection(const CStdString& modelsSection, const CStdString& deviceId,
                                  const CStdString& architecture);

private:
    void IndexSection(size_t position) const;
    // Closes the holes that removed sections left, and indexes again.
    void Compact() const;

    CStdString m_fileName;
    // A removed section leaves a hole (null) until the list is next handed
    // out or written, so that removing sections one by one does not move
    // the whole list and its index each time.
    mutable std::vector<IniSection*> m_sections;
    mutable size_t m_holes = 0;
    // The first section of each name, so that look-ups and reopened headers
    // do not scan the whole list.
    mutable NoCaseIndex m_index;
    // How many sections a first one of the same name hides from the index.
    mutable size_t m_shadowed = 0;
    int m_encoding;
    UINT m_codePage = CP_ACP;
    bool m_generateKeys;
    int m_keyCounter;
};

// Splits at the first '=': no '=' gives the whole line as name and an empty
// value; a line beginning with '=' fails. The name loses trailing, the value
// leading white space and enclosing double quotes.
bool SplitNameValue(const CStdString& line, CStdString& name, CStdString& value);
// Trims both ends, then removes one pair of enclosing double quotes.
void StripQuotes(CStdString& text);
// True when the line that a section writes for key and value is read back as
// that key with that value: false for a line break (CR or LF) in either, a key that is
// empty, holds "=", begins with ";" or "#" or has blanks at either end, a
// value with blanks at either end or in double quotes, and a line that reads
// as a section header.
bool EntryReadsBack(const CStdString& key, const CStdString& value);
// "KEY#" and n with at least three digits: KEY#001, KEY#042, KEY#1000.
CStdString MakeGeneratedKey(int n);
// The key under which a name is indexed: equal for names that ssicmp finds
// equal (only A-Z fold).
std::string FoldedName(const CStdString& name);
// The processor as INF decorations name it: "x86", "amd64" or "IA64".
CStdString ArchitectureText();
// The target decorations of the running platform, the narrowest first:
// architecture with version, architecture alone, version alone, then none.
std::vector<CStdString> PlatformDecorations(const CStdString& architecture, int major, int minor);
// The first value of key in section, read without building the model.
bool QuickReadIniString(const CStdString& path, const CStdString& section, const CStdString& key,
                        CStdString& value);
