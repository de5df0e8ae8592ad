/*
 * Imports and exports registry text in the regedit format. ImportRegFile reads a host file's bytes
 * and passes them to ImportRegText. ImportRegText decodes them to UTF-8 (DecodeText), joins
 * continued lines (LogicalLines), checks the header, and then applies the key and value lines to
 * the RegistryStore inside one InTransaction call. ParseData turns each value's data into a
 * registry type and the bytes to store. ExportRegKey resolves a key under the store's mutex and
 * walks it recursively with ExportKey, writing quoted strings, dwords and wrapped hex lines with
 * CRLF ends, and RegTextToUtf16File turns that UTF-8 text into UTF-16 bytes behind an FF FE mark.
 */
#include "winshim/advapi32/regfile.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "registry_internal.h"
#include "security_internal.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/nls.h"
#include "winshim/registry.h"

namespace winshim {

namespace {

using detail::RegistryStore;

const char kHeader5[] = "Windows Registry Editor Version 5.00";
// These are the two accepted headers; DecodeText reads text under the REGEDIT4 one as
// ANSI-code-page text, not UTF-8.
const char kHeader4[] = "REGEDIT4";

// Empty text counts as valid, because MultiByteToWideChar returns 0 both for empty input and for
// invalid bytes, so n alone cannot tell them apart.
bool IsValidUtf8(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
    return s.empty() || n > 0;
}

// The text as UTF-8, whatever encoding it came in.
std::string DecodeText(const std::string& bytes, bool& ansiHeader) {
    // There are three cases, chosen by the first bytes. FF FE means little-endian UTF-16, decoded
    // pair by pair, with a trailing odd byte dropped. EF BB BF is a UTF-8 mark and is stripped.
    // Anything else is kept as it is.
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string w;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            w.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        text = detail::Utf16ToUtf8(w.data(), w.size());
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    // ansiHeader goes back to the caller, so ParseData also converts hex(...) string data from the
    // ANSI code page.
    ansiHeader = text.compare(0, sizeof kHeader4 - 1, kHeader4) == 0;
    // Text under a REGEDIT4 header, or text that is not valid UTF-8, is read as the ANSI code
    // page. Text whose first byte was FF came as UTF-16 and is already UTF-8 here, so it is left
    // alone.
    if ((ansiHeader || !IsValidUtf8(text)) && !(bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF))
        text = detail::AnsiToUtf8(text, GetACP());
    return text;
}

// Trims blanks, tabs and line ends at the end, which also drops the CR of CRLF lines; TrimLeft
// trims only blanks and tabs.
std::string TrimRight(const std::string& s) {
    size_t e = s.find_last_not_of(" \t\r\n");
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string TrimLeft(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// A logical line keeps the number of its first physical line, so a LineError for a continued value
// points at the line where it begins.
struct Line {
    int number;
    std::string text;
};

// Logical lines: a value whose text ends with a backslash goes on in the next line.
std::vector<Line> LogicalLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    bool continuing = false;
    while (std::getline(in, raw)) {
        ++number;
        std::string t = TrimRight(raw);
        if (continuing) {
            lines.back().text += TrimLeft(t);
        } else {
            lines.push_back(Line{number, TrimLeft(t)});
        }
        // A line continues when it ends with a backslash and is not a key line, so a key path
        // ending in a backslash is never joined to the next line. The backslash is dropped and the
        // next line is left-trimmed: "hex:01,02,\" followed by "  03" becomes "hex:01,02,03".
        continuing = !lines.back().text.empty() && lines.back().text.back() == '\\' && lines.back().text[0] != '[';
        if (continuing) lines.back().text.pop_back();
    }
    return lines;
}

// Reads a quoted string with \\ and \" escapes starting at pos (on the quote).
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '\\' && pos + 1 < s.size()) {
            out.push_back(s[++pos]);
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out.push_back(c);
        }
    }
    return false;
}

// Empty items, as after a trailing comma, are skipped. An item longer than two digits, or with a
// non-hex character, fails the whole list. Example: "01, ff," gives the bytes 01 and ff.
bool ParseHexBytes(const std::string& s, std::vector<BYTE>& out) {
    out.clear();
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, ',')) {
        std::string t = TrimLeft(TrimRight(item));
        if (t.empty()) continue;
        if (t.size() > 2) return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(t.c_str(), &end, 16);
        if (*end != '\0') return false;
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

// Each UTF-16 unit is written low byte first.
std::vector<BYTE> Utf16Bytes(const std::u16string& w) {
    std::vector<BYTE> out;
    for (char16_t c : w) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

// Parses the data part of a value line into a type and stored bytes.
bool ParseData(const std::string& s, bool ansiFile, DWORD& type, std::vector<BYTE>& data) {
    // A quoted string becomes REG_SZ, stored as UTF-16 with a terminating zero; anything but
    // blanks after the closing quote makes the data malformed.
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        std::string value;
        if (!ReadQuoted(s, pos, value) || !TrimLeft(s.substr(pos)).empty()) return false;
        type = REG_SZ;
        std::u16string w = detail::Utf8ToUtf16(value);
        w.push_back(0);
        data = Utf16Bytes(w);
        return true;
    }
    // Takes one to eight hex digits, stored low byte first: "dword:0000002a" gives 2a 00 00 00.
    if (s.compare(0, 6, "dword:") == 0) {
        std::string digits = s.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0') return false;
        type = REG_DWORD;
        data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
        return true;
    }
    if (s.compare(0, 4, "hex:") == 0) {
        type = REG_BINARY;
        return ParseHexBytes(s.substr(4), data);
    }
    // The type sits in hex between the parentheses: "hex(7):41,00,00,00" gives type 7 with those
    // four bytes. An empty type, as in "hex():", fails because close is then 4.
    if (s.compare(0, 4, "hex(") == 0) {
        size_t close = s.find("):");
        if (close == std::string::npos || close == 4) return false;
        std::string typeDigits = s.substr(4, close - 4);
        char* end = nullptr;
        unsigned long t = std::strtoul(typeDigits.c_str(), &end, 16);
        if (*end != '\0') return false;
        type = static_cast<DWORD>(t);
        if (!ParseHexBytes(s.substr(close + 2), data)) return false;
        // REGEDIT4 gives string types in the ANSI code page.
        if (ansiFile && detail::IsStringType(type)) {
            std::u16string w = detail::AnsiToUtf16(reinterpret_cast<const char*>(data.data()), data.size(), GetACP());
            data = Utf16Bytes(w);
        }
        return true;
    }
    return false;
}

std::string LineError(int number, const std::string& what) { return "line " + std::to_string(number) + ": " + what; }

// Puts a backslash before each backslash and quote, so ReadQuoted reads the same text back.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// "hex:..." wrapped as regedit wraps it: at most 80 columns, continued lines
// indented by two blanks.
std::string HexLine(const std::string& prefix, const std::vector<BYTE>& data) {
    // An item moves to a fresh line when it would pass column 78, which leaves room for the
    // trailing backslash. Each item is two digits and a comma, three columns, so a continued line
    // starting at column 2 holds up to 25 items. The last byte never wraps.
    std::string out = prefix;
    size_t column = prefix.size();
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        bool last = i + 1 == data.size();
        std::string item = std::string(buf) + (last ? "" : ",");
        if (column + item.size() > 78 && !last) {
            out += "\\\r\n  ";
            column = 2;
        }
        out += item;
        column += item.size();
    }
    return out;
}

// A REG_SZ that is plain text with exactly one terminator is written as a
// quoted string; anything else keeps its exact bytes in hex(1).
bool PlainString(const std::vector<BYTE>& data, std::string& text) {
    // Data of odd size, or shorter than one UTF-16 unit, cannot hold a terminated string. Text
    // with embedded zeros, CR or LF could not survive a quoted line, so it falls back to hex(1).
    if (data.size() < 2 || data.size() % 2) return false;
    std::u16string w;
    for (size_t i = 0; i + 1 < data.size(); i += 2) w.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (w.back() != 0) return false;
    w.pop_back();
    for (char16_t c : w)
        if (c == 0 || c == '\r' || c == '\n') return false;
    text = detail::Utf16ToUtf8(w.data(), w.size());
    // The round trip rejects text that does not come back through UTF-8 as exactly the same UTF-16
    // units.
    return detail::Utf8ToUtf16(text) == w;
}

// Writes the key's section, then its values in enumeration order, then each subkey recursively
// with a backslash added to the path. Each loop stops at the first index the store rejects, and a
// subkey that FindKey cannot resolve is skipped.
void ExportKey(RegistryStore& store, int64_t id, const std::string& path, std::string& out) {
    out += "\r\n[" + path + "]\r\n";
    for (DWORD i = 0;; ++i) {
        std::string name;
        DWORD type = 0;
        std::vector<BYTE> data;
        if (store.EnumValue(id, i, name, type, data) != 0) break;
        // A value with an empty name is written as @, which the import reads back as the empty
        // name.
        std::string lhs = name.empty() ? "@=" : "\"" + Escape(name) + "\"=";
        std::string text;
        if (type == REG_SZ && PlainString(data, text)) {
            out += lhs + "\"" + Escape(text) + "\"\r\n";
        } else if (type == REG_DWORD && data.size() == 4) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x",
                          static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                                (static_cast<unsigned>(data[3]) << 24)));
            out += lhs + buf + "\r\n";
        } else if (type == REG_BINARY) {
            out += HexLine(lhs + "hex:", data) + "\r\n";
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(type));
            out += HexLine(lhs + buf, data) + "\r\n";
        }
    }
    for (DWORD i = 0;; ++i) {
        std::string name, cls;
        int64_t modified = 0, child = 0;
        if (store.EnumKey(id, i, name, cls, modified) != 0) break;
        if (store.FindKey(id, {name}, child) != 0) continue;
        ExportKey(store, child, path + "\\" + name, out);
    }
}

// "HKLM\x" -> "HKEY_LOCAL_MACHINE\x"
std::string CanonicalPath(const std::string& path) {
    size_t sep = path.find('\\');
    std::string hive = detail::CanonicalHiveName(path.substr(0, sep));
    // An unknown hive gives an empty string, which ExportRegKey reports as an unknown root key.
    if (hive.empty()) return "";
    return sep == std::string::npos ? hive : hive + path.substr(sep);
}

}  // namespace

bool ImportRegText(const std::string& bytes, std::string& error) {
    bool ansiFile = false;
    std::string text = DecodeText(bytes, ansiFile);
    std::vector<Line> lines = LogicalLines(text);
    // Blank lines before the header are skipped; the header must be the first non-empty logical
    // line and must match after trimming.
    size_t first = 0;
    while (first < lines.size() && lines[first].text.empty()) ++first;
    if (first == lines.size() || (lines[first].text != kHeader5 && lines[first].text != kHeader4)) {
        error = "not a registry file: the first line must be \"" + std::string(kHeader5) + "\"";
        return false;
    }
    std::shared_ptr<RegistryStore> store = RegistryStore::Open(ImageRoot(), error);
    if (!store) return false;
    std::string user = detail::CurrentUserSidString(), owner = detail::DefaultOwnerSidString();
    // All lines are applied in one InTransaction call; the first failing line returns its code
    // from the lambda, and that code becomes rc.
    LONG rc = store->InTransaction([&]() -> LONG {
        // This is the key that value lines write to; 0 means no key, as before the first key line
        // or after a deletion line.
        int64_t current = 0;
        for (size_t i = first + 1; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::string& t = line.text;
            // Blank lines and lines starting with ';' are skipped.
            if (t.empty() || t[0] == ';') continue;
            if (t[0] == '[') {
                if (t.back() != ']') {
                    error = LineError(line.number, "a key line must end with ']'");
                    return ERROR_INVALID_DATA;
                }
                // "[-path]" deletes the key's tree and "[path]" resolves the key, with true passed
                // to ResolveFullKeyPath only for the second form. For "[-HKEY_CURRENT_USER\A]",
                // path is "HKEY_CURRENT_USER\A" with remove set. A key that is not found there is
                // not an error.
                bool remove = t.size() > 1 && t[1] == '-';
                std::string path = t.substr(remove ? 2 : 1, t.size() - (remove ? 3 : 2));
                int64_t id = 0;
                LONG r = detail::ResolveFullKeyPath(*store, path, user, owner, !remove, id);
                if (remove) {
                    current = 0;
                    if (r == ERROR_FILE_NOT_FOUND) continue;
                    if (r == 0) r = store->DeleteKeyTree(id);
                }
                if (r != 0) {
                    error = LineError(line.number, "cannot " + std::string(remove ? "delete" : "create") + " key " +
                                                       path + " (error " + std::to_string(r) + ")");
                    return r;
                }
                current = remove ? 0 : id;
                continue;
            }
            std::string name;
            size_t pos = 0;
            // '@' names the default value, which is stored under the empty name.
            if (t[0] == '@') {
                pos = 1;
            } else if (!ReadQuoted(t, pos, name)) {
                error = LineError(line.number, "expected a quoted value name or @");
                return ERROR_INVALID_DATA;
            }
            while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
            if (pos >= t.size() || t[pos] != '=') {
                error = LineError(line.number, "expected '=' after the value name");
                return ERROR_INVALID_DATA;
            }
            std::string rhs = TrimLeft(t.substr(pos + 1));
            // The name and '=' are checked first, so a malformed line reports its syntax error
            // even when no key is open.
            if (!current) {
                error = LineError(line.number, "a value outside of any key");
                return ERROR_INVALID_DATA;
            }
            // "name=-" deletes the value; deleting a value that is already missing is not an
            // error.
            if (rhs == "-") {
                LONG r = store->DeleteValue(current, name);
                if (r != 0 && r != ERROR_FILE_NOT_FOUND) return r;
                continue;
            }
            DWORD type = 0;
            std::vector<BYTE> data;
            if (!ParseData(rhs, ansiFile, type, data)) {
                error = LineError(line.number, "malformed value data: " + rhs);
                return ERROR_INVALID_DATA;
            }
            LONG r = store->SetValue(current, name, type, data);
            if (r != 0) {
                error = LineError(line.number, "cannot write value (error " + std::to_string(r) + ")");
                return r;
            }
        }
        return 0;
    });
    return rc == 0;
}

// The file is read in binary mode, so DecodeText sees the byte order mark and the CR bytes as they
// are; any error is prefixed with the host path.
bool ImportRegFile(const std::string& hostPath, std::string& error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        error = "cannot read " + hostPath;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!ImportRegText(bytes, error)) {
        error = hostPath + ": " + error;
        return false;
    }
    return true;
}

bool ExportRegKey(const std::string& keyPath, std::string& text, std::string& error) {
    // Trailing backslashes are stripped, so "HKCU\Software\" and "HKCU\Software" export the same
    // key.
    std::string path = CanonicalPath(keyPath);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.empty()) {
        error = "unknown root key in " + keyPath;
        return false;
    }
    std::shared_ptr<RegistryStore> store = RegistryStore::Open(ImageRoot(), error);
    if (!store) return false;
    // The lock is held from resolution through the whole recursive walk, because ExportKey
    // enumerates by index and resolves subkeys as it goes.
    std::lock_guard<std::recursive_mutex> lock(store->mutex());
    int64_t id = 0;
    // Any resolution failure is reported as the key not being found.
    LONG rc = detail::ResolveFullKeyPath(*store, path, detail::CurrentUserSidString(), detail::DefaultOwnerSidString(), false, id);
    if (rc != 0) {
        error = "key not found: " + keyPath;
        return false;
    }
    // The output starts with the version 5 header and ends with a blank line; ExportKey begins
    // each key section with its own blank line.
    text = std::string(kHeader5) + "\r\n";
    ExportKey(*store, id, path, text);
    text += "\r\n";
    return true;
}

// Writes FF FE and then each UTF-16 unit low byte first; DecodeText reads this form back through
// its FF FE branch.
std::string RegTextToUtf16File(const std::string& utf8Text) {
    std::u16string w = detail::Utf8ToUtf16(utf8Text);
    std::string out = "\xFF\xFE";
    for (char16_t c : w) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

}  // namespace winshim
