#include "RegisterFontsAction.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "DebugLog.h"
#include "FileAction.h"
#include "FindFile.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "win32.h"

namespace {

// A font file read through bounds-checked big-endian fields: every offset,
// length and count in it comes from outside.
class FontReader {
public:
    explicit FontReader(FILE* file) : m_file(file) {
        if (std::fseek(m_file, 0, SEEK_END) == 0) {
            const long end = std::ftell(m_file);
            if (end > 0) m_size = static_cast<uint64_t>(end);
        }
    }
    // The bytes [offset, offset + count) when they all lie inside the file.
    bool Read(uint64_t offset, uint64_t count, std::vector<unsigned char>& out) {
        out.clear();
        if (offset > m_size || count > m_size - offset) return false;
        out.resize(static_cast<size_t>(count));
        if (count == 0) return true;
        return std::fseek(m_file, static_cast<long>(offset), SEEK_SET) == 0 &&
               std::fread(out.data(), 1, out.size(), m_file) == out.size();
    }

private:
    FILE* m_file;
    uint64_t m_size = 0;
};

uint32_t Big16(const std::vector<unsigned char>& b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }

uint32_t Big32(const std::vector<unsigned char>& b, size_t at) { return (Big16(b, at) << 16) | Big16(b, at + 2); }

// The first name record of the identifier stored in a single-byte encoding;
// found tells whether any record of it was there.
bool ReadName(FontReader& reader, int nameId, CStdString& out) {
    std::vector<unsigned char> bytes;
    if (!reader.Read(0, 12, bytes) || Big16(bytes, 0) != 1 || Big16(bytes, 2) != 0) return false;
    const uint32_t tables = Big16(bytes, 4);
    for (uint32_t t = 0; t < tables; ++t) {
        if (!reader.Read(12 + uint64_t{t} * 16, 16, bytes)) return false;
        const CStdString tag(std::string(bytes.begin(), bytes.begin() + 4));
        if (!tag.EqualsNoCase("name")) continue;
        const uint64_t table = Big32(bytes, 8);
        if (!reader.Read(table, 6, bytes)) return false;
        const uint32_t count = Big16(bytes, 2);
        const uint64_t storage = table + Big16(bytes, 4);
        bool found = false;
        for (uint32_t r = 0; r < count; ++r) {
            if (!reader.Read(table + 6 + uint64_t{r} * 12, 12, bytes)) return found;
            if (Big16(bytes, 6) != static_cast<uint32_t>(nameId)) continue;
            found = true;
            const uint32_t length = Big16(bytes, 8);
            std::vector<unsigned char> text;
            if (!reader.Read(storage + Big16(bytes, 10), length, text)) continue;
            const CStdString name(std::string(text.begin(), text.end()).c_str());
            // A UTF-16 name begins with a zero byte for Latin text: the next
            // record may hold it in one byte a character.
            if (!name.empty()) {
                out = name;
                return true;
            }
        }
        return found;
    }
    return false;
}

}  // namespace

RegisterFontsAction::RegisterFontsAction(std::vector<CStdString> arguments) {
    FitArguments(arguments, 2);
    source = arguments[0];
    destination = arguments[1];
    weight = 1;
}

bool RegisterFontsAction::IsEqual(const Action* other) {
    const auto* font = dynamic_cast<const RegisterFontsAction*>(other);
    return font && font->source.EqualsNoCase(source.c_str()) && font->displayName.EqualsNoCase(displayName.c_str());
}

bool RegisterFontsAction::Perform() {
    if (source.Find("*") < 0) {
        FindFile find{PathObject(source)};
        GetFontDisplayName(source, &displayName);
        return copyFont(source) && RegisterFont(source, find.GetFileName(), displayName);
    }
    FindFile find{PathObject(source)};
    if (!find.more) {
        GetDebugLog() << "RegisterFontsAction::Perform: Source path is invalid: " << source << std::endl;
        return false;
    }
    bool done = true;
    for (; find.more; find.Next()) {
        if (find.IsDots() || (find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const CStdString path = find.GetPath().GetFullPath();
        // Each file is copied on its own, so that only the fonts whose
        // copies were made are registered.
        if (!copyFont(path)) {
            done = false;
            continue;
        }
        GetFontDisplayName(path, &displayName);
        // A file of the pattern that is no font is copied, not registered;
        // a font whose entry could not be written is left undone.
        entryUnwritten = false;
        if (!RegisterFont(path, find.GetFileName(), displayName) && entryUnwritten) done = false;
    }
    return done;
}

bool RegisterFontsAction::copyFont(const CStdString& file) {
    // A font registered without its file in the font folder names nothing.
    if (FileAction({"COPY", file, destination}).Perform()) return true;
    GetDebugLog() << "RegisterFontsAction::Perform: the font file " << file << " was not copied to " << destination
                  << "; it is not registered." << std::endl;
    return false;
}

bool RegisterFontsAction::RegisterFont(CStdString fontPath, CStdString fileName, CStdString name) {
    // Without a family every such font would share one value name.
    if (name.empty() || name[0] == ' ') {
        GetDebugLog() << "RegisterFontsAction::RegisterFont: the font " << fontPath
                      << " has no family name; it is not registered." << std::endl;
        return false;
    }
    if (AddFontResourceA(fontPath.c_str()) == 0) {
        GetDebugLog() << "RegisterFontsAction::RegisterFont: failed to add font resource." << std::endl;
        return false;
    }
    const char* fontsKey = OSInfo().isWin9x() ? "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts"
                                              : "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    parseArguments({"add", "HKLM", fontsKey, name, "STR", fileName});
    if (!addKey()) {
        entryUnwritten = true;
        GetDebugLog() << "RegisterFontsAction::Perform: failed to make the registry " << " entry for the font " << name
                      << "." << std::endl;
        return false;
    }
    return true;
}

void RegisterFontsAction::GetFontDisplayName(CStdString fontFile, CStdString* out) {
    CStdString style;
    GetFontInfoFromFile(fontFile, 1, out);
    GetFontInfoFromFile(fontFile, 2, &style);
    if (!style.EqualsNoCase("Regular")) *out = *out + " " + style;
}

bool RegisterFontsAction::GetFontInfoFromFile(CStdString fontFile, int nameId, CStdString* out) {
    out->clear();
    if (fontFile.empty()) {
        GetDebugLog() << "RegisterFontsAction::GetFontInfoFromFile: fontFile is NULL.  Can't continue. " << std::endl;
        return false;
    }
    FILE* file = shim_fopen(fontFile.c_str(), "rb");
    if (!file) return false;
    FontReader reader(file);
    const bool found = ReadName(reader, nameId, *out);
    std::fclose(file);
    return found;
}
