// The private-profile reader of kernel32 (see profile.h).
#include "winshim/kernel32/profile.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "inifile.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/paths.h"

namespace {

using winshim::detail::EqualsNoCaseAscii;

// One bracketed section of a profile, with its entries in file order and duplicates kept; lookups
// take the first match.
struct ProfileSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Strips spaces, tabs, CR and LF from both ends, so "  a b \r" gives "a b"; an all-blank text
// gives an empty string.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Drops one pair of matching outer quotes, double or single: "\"x\"" gives x, "\"x'" is left as it
// is, and a text shorter than two characters stays unchanged.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// Reads the whole file afresh on each call; false when the name is null or empty, the path cannot
// be mapped or the file does not open.
bool LoadProfile(LPCSTR fileName, std::vector<ProfileSection>& sections) {
    if (!fileName || !*fileName) return false;
    std::string path = fileName;
    // A bare name with no separator or drive colon is looked for in the Windows directory, so
    // "app.ini" becomes the Windows directory, a backslash, then "app.ini".
    if (path.find_first_of("\\/:") == std::string::npos) {
        char windows[MAX_PATH] = "";
        GetWindowsDirectoryA(windows, sizeof windows);
        path = std::string(windows) + "\\" + path;
    }
    std::string host;
    DWORD error = 0;
    if (!winshim::MapWindowsPath(path, host, error)) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::string line;
    ProfileSection* current = nullptr;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        if (text.empty()) continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            // The name runs to the first ']' or, when there is none, to the line's end, so "[ Main
            // ]x" names section "Main".
            sections.push_back({Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
            current = &sections.back();
            continue;
        }
        // Lines before the first section header are ignored.
        if (!current) continue;
        const size_t eq = text.find('=');
        // A line without '=' becomes a key with an empty value, which is how comment lines stay
        // findable by their name.
        if (eq == std::string::npos) current->entries.emplace_back(text, "");
        else current->entries.emplace_back(Trim(text.substr(0, eq)), Unquote(Trim(text.substr(eq + 1))));
    }
    return true;
}

// Copies text cut to nSize - 1 characters; the length copied.
DWORD CopyValue(const std::string& text, LPSTR out, DWORD nSize) {
    // A null buffer or a zero size copies nothing and writes no terminator.
    if (!out || nSize == 0) return 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), nSize - 1));
    text.copy(out, n);
    out[n] = '\0';
    return n;
}

// The names as a list of NUL-terminated texts ending in a second NUL.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD nSize) {
    if (!out || nSize == 0) return 0;
    if (nSize == 1) {
        out[0] = '\0';
        return 0;
    }
    DWORD used = 0;
    for (const std::string& name : names) {
        // The check keeps the buffer's last byte free for the list's closing NUL.
        if (used + name.size() + 1 > nSize - 1) {
            // What fits of this name, then the two closing NULs.
            const DWORD room = nSize - 2 - used;
            name.copy(out + used, room);
            out[nSize - 2] = '\0';
            out[nSize - 1] = '\0';
            return nSize - 2;
        }
        name.copy(out + used, name.size());
        used += static_cast<DWORD>(name.size());
        out[used++] = '\0';
    }
    out[used] = '\0';
    return used ? used : 0;
}

}  // namespace

extern "C" DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                 LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    std::vector<ProfileSection> sections;
    const bool loaded = LoadProfile(lpFileName, sections);
    // A null section name lists every section name, duplicates included; when the file did not
    // load, the list is empty.
    if (!lpAppName) {
        std::vector<std::string> names;
        for (const ProfileSection& s : sections) names.push_back(s.name);
        return CopyList(names, lpReturnedString, nSize);
    }
    const ProfileSection* section = nullptr;
    for (const ProfileSection& s : sections)
        if (!section && EqualsNoCaseAscii(s.name, lpAppName)) section = &s;
    // A null key with no matching section falls through to the default value.
    if (!lpKeyName) {
        std::vector<std::string> names;
        if (section) {
            // Comments are kept as keys (found by their name) but not listed.
            for (const auto& entry : section->entries)
                if (entry.first[0] != ';') names.push_back(entry.first);
            return CopyList(names, lpReturnedString, nSize);
        }
    }
    if (loaded && section && lpKeyName)
        for (const auto& entry : section->entries)
            if (EqualsNoCaseAscii(entry.first, lpKeyName)) return CopyValue(entry.second, lpReturnedString, nSize);
    // Trailing spaces of the default are dropped before it is copied, so "x  " gives "x".
    std::string fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    return CopyValue(fallback, lpReturnedString, nSize);
}
