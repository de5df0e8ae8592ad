/*
 * Turns registry writes into uninstall-log entries and back, and reads and puts raw registry
 * values for them. ItemOf writes an entry as escaped root, key and name joined by commas, then
 * order, after, the bytes before and the bytes written, separated by '|', with an optional "u" or
 * "g" mark; Parse accepts only that form. Read and BytesOf give values as a type and raw bytes, so
 * what a value holds can be compared with what an action writes, and Put writes such bytes back or
 * deletes the value. WritesOf and WritesIn gather the listed writes of one value from the record.
 */
#include "RegistryHistory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include "ItemPlace.h"
#include "Tokenizer.h"

namespace {

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
typedef std::unique_ptr<std::remove_pointer<HKEY>::type, KeyCloser> OpenedKey;

// Besides letters and digits, only these bytes pass Escape as they are; ',', '|', '%', space and
// '=' are not among them, so they never appear unescaped inside a field.
const char kSafe[] = "\\_-.+()[]{}~!$&'*/:;<>?@^`#";
// Upper-case only; ParseBytes accepts only these digits, so bytes read back exactly as written.
const char kHex[] = "0123456789ABCDEF";

bool IsSafe(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c != 0 && std::strchr(kSafe, c) != nullptr);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Example: "My Value" becomes "My%20Value", and "a,b" becomes "a%2Cb".
CStdString Escape(const CStdString& text) {
    CStdString out;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (IsSafe(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// False for a "%" without two hex digits, or a byte that Escape writes
// escaped written as it is: the entry would not be the writer's.
bool Unescape(const CStdString& text, CStdString& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            if (!IsSafe(static_cast<unsigned char>(text[i]))) return false;
            out += text[i];
            continue;
        }
        // Two characters must follow the '%': "%4" at the end fails, "%41" gives "A".
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

CStdString BytesText(const RegistryHistory::Bytes& bytes) {
    // An absent value is written as "-", which ParseBytes reads back as absent.
    if (!bytes.there) return "-";
    char type[16];
    // Example: REG_SZ (1) holding "A" with its NUL gives "1:4100".
    std::snprintf(type, sizeof type, "%lu:", static_cast<unsigned long>(bytes.type));
    CStdString out = type;
    for (char c : bytes.data) {
        const unsigned char byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

bool ParseNumber(const CStdString& text, unsigned long& out) {
    // At most ten characters, all decimal digits; an empty field or a sign fails.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

bool ParseBytes(const CStdString& text, RegistryHistory::Bytes& out) {
    out = RegistryHistory::Bytes();
    if (text == "-") return true;
    const int colon = text.Find(":");
    unsigned long type = 0;
    // The colon must follow at least one digit: "-" alone means absent, ":41" fails.
    if (colon <= 0 || !ParseNumber(text.Left(colon), type) || type > 0xFFFFFFFFul) return false;
    const CStdString hex = text.Mid(colon + 1);
    // Hex digits come in pairs; "1:" with nothing after it is a present value of type 1 with no
    // bytes.
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        // The comparison with kHex refuses lower-case digits, so "1:4a" fails although it would
        // decode.
        if (high < 0 || low < 0 || hex[i] != kHex[high] || hex[i + 1] != kHex[low]) return false;
        out.data += static_cast<char>(high * 16 + low);
    }
    out.there = true;
    out.type = static_cast<DWORD>(type);
    return true;
}

}  // namespace

CStdString RegistryHistory::ItemOf(const Write& write) {
    char numbers[32];
    // Example: root HKLM, key Software\X, name V, order 2, after 1, nothing before, REG_SZ "A"
    // written gives "HKLM,Software\X,V|2|1|-|1:4100".
    std::snprintf(numbers, sizeof numbers, "|%u|%u|", write.order, write.after);
    return Escape(write.root) + "," + Escape(write.key) + "," + Escape(write.name) + numbers +
           BytesText(write.before) + "|" + BytesText(write.own) + (write.covered ? "|u" : write.givingBack ? "|g" : "");
}

bool RegistryHistory::Parse(const CStdString& item, Write& out) {
    out = Write();
    std::vector<CStdString> fields;
    for (size_t start = 0;;) {
        const size_t bar = item.find('|', start);
        fields.push_back(item.substr(start, bar == CStdString::npos ? CStdString::npos : bar - start));
        if (bar == CStdString::npos) break;
        start = bar + 1;
    }
    // Five fields, or six whose last is exactly "u" or "g".
    if (fields.size() != 5 && !(fields.size() == 6 && (fields[5] == "u" || fields[5] == "g"))) return false;
    std::vector<CStdString> names;
    for (size_t start = 0;;) {
        const size_t comma = fields[0].find(',', start);
        names.push_back(fields[0].substr(start, comma == CStdString::npos ? CStdString::npos : comma - start));
        if (comma == CStdString::npos) break;
        start = comma + 1;
    }
    unsigned long order = 0, after = 0;
    // Root and key must be non-empty, but the name may be empty, as for a key's default value;
    // order is at least 1, after lies below order, and the written bytes must be present.
    if (names.size() != 3 || !Unescape(names[0], out.root) || !Unescape(names[1], out.key) ||
        !Unescape(names[2], out.name) || out.root.empty() || out.key.empty() || !ParseNumber(fields[1], order) ||
        !ParseNumber(fields[2], after) || order == 0 || order > 0xFFFFFFFFul || after >= order ||
        !ParseBytes(fields[3], out.before) || !ParseBytes(fields[4], out.own) || !out.own.there)
        return false;
    out.order = static_cast<unsigned>(order);
    out.after = static_cast<unsigned>(after);
    out.covered = fields.size() == 6 && fields[5] == "u";
    out.givingBack = fields.size() == 6 && fields[5] == "g";
    return true;
}

// Unescaped, the same text addKey uses for its value item.
CStdString RegistryHistory::ValueItemOf(const Write& write) { return write.root + "," + write.key + "," + write.name; }

CStdString RegistryHistory::PlaceOf(const ItemPlace& places, const CStdString& item) {
    Write write;
    // One that does not read as a write compares by its text alone.
    if (!Parse(item, write)) return "#?\n" + ItemPlace::Fold(item);
    // The "#" and "#?" prefixes keep a parsed entry's place from ever equalling a text-only place.
    return "#\n" + places.OfValue(write.root, write.key, write.name);
}

Registry::Presence RegistryHistory::Read(const CStdString& root, const CStdString& key, const CStdString& name,
                                         Bytes& out) {
    out = Bytes();
    Registry registry;
    LONG opened = ERROR_SUCCESS;
    OpenedKey handle(registry.openKey(root.c_str(), key.c_str(), KEY_QUERY_VALUE, opened));
    // A key that is not there makes the value Missing; any other open failure is Unknown, and
    // listWrite then refuses to write.
    if (!handle.get()) return opened == ERROR_FILE_NOT_FOUND ? Registry::Presence::Missing : Registry::Presence::Unknown;
    // A value that grows between the two reads is read again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE, size = 0;
        LONG rc = RegQueryValueExA(handle.get(), name.c_str(), nullptr, &type, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return Registry::Presence::Missing;
        if (rc != ERROR_SUCCESS) return Registry::Presence::Unknown;
        // One byte over the reported size keeps the buffer non-empty for a value with no data;
        // only size bytes are offered to the read.
        std::vector<BYTE> data(size + 1);
        DWORD got = size;
        rc = RegQueryValueExA(handle.get(), name.c_str(), nullptr, &type, data.data(), &got);
        // The value grew after the size query: start over with its new size, at most four times
        // before giving Unknown.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc == ERROR_FILE_NOT_FOUND) return Registry::Presence::Missing;
        if (rc != ERROR_SUCCESS || got > size) return Registry::Presence::Unknown;
        out.there = true;
        out.type = type;
        out.data.assign(reinterpret_cast<const char*>(data.data()), got);
        return Registry::Presence::There;
    }
    return Registry::Presence::Unknown;
}

RegistryHistory::Bytes RegistryHistory::BytesOf(const RegistryValue& value) {
    Bytes bytes;
    bytes.there = true;
    switch (value.kind) {
        case RegistryValue::Number:
            bytes.type = REG_DWORD;
            // The number's four bytes in memory order, little-endian on Windows, as REG_DWORD
            // holds them: 5 gives "4:05000000".
            bytes.data.assign(reinterpret_cast<const char*>(&value.number), sizeof value.number);
            break;
        case RegistryValue::Text:
        case RegistryValue::ExpandText:
            bytes.type = value.kind == RegistryValue::Text ? REG_SZ : REG_EXPAND_SZ;
            // The bytes include the terminating NUL: "A" becomes 41 00.
            bytes.data.assign(value.text.c_str(), value.text.size() + 1);
            break;
        case RegistryValue::BinaryHex: {
            DWORD count = 0;
            std::unique_ptr<BYTE[]> data(Registry::hexToBinary(value.text, count));
            bytes.type = REG_BINARY;
            bytes.data.assign(reinterpret_cast<const char*>(data.get()), count);
            break;
        }
        default:
            // A kind with no case here gives absent Bytes.
            bytes.there = false;
            break;
    }
    return bytes;
}

bool RegistryHistory::Put(const CStdString& root, const CStdString& key, const CStdString& name, const Bytes& bytes) {
    Registry registry;
    // Absent bytes mean the value was not there, so putting them back deletes it.
    if (!bytes.there) return registry.DeleteValue(root.c_str(), key.c_str(), name.c_str());
    // A key that went since (the user took it) is made again for the value.
    if (!registry.KeyExists(root.c_str(), key.c_str()) && !registry.CreateKey(root.c_str(), key.c_str(), true))
        return false;
    OpenedKey handle(registry.openKey(root.c_str(), key.c_str(), KEY_SET_VALUE));
    if (!handle.get()) return false;
    // Writes the raw type and bytes as they were read, without going through RegistryValue.
    return RegSetValueExA(handle.get(), name.c_str(), 0, bytes.type, reinterpret_cast<const BYTE*>(bytes.data.data()),
                          static_cast<DWORD>(bytes.data.size())) == ERROR_SUCCESS;
}

std::vector<std::pair<UninstallLog::ItemReference, RegistryHistory::Write>> RegistryHistory::WritesOf(
    UninstallLog& record, const CStdString& valueItem) {
    std::vector<std::pair<UninstallLog::ItemReference, Write>> writes;
    std::set<std::string> seen;
    // An entry that does not parse is skipped, and the same entry listed twice for one component
    // and product is kept once.
    auto add = [&](const UninstallLog::ItemReference& who, const CStdString& item) {
        Write write;
        if (!Parse(item, write)) return;
        const std::string id = std::string(CStdString(who.component).MakeLower().c_str()) + '\n' +
                               CStdString(who.product).MakeLower().c_str() + '\n' + item.c_str();
        if (!seen.insert(id).second) return;
        writes.emplace_back(who, write);
    };
    CStdString root, key, name;
    ItemPlace::SplitRegistryItem(valueItem, root, key, name);
    Write probe;
    probe.root = root;
    probe.key = key;
    probe.name = name;
    // Order 1 and a present own make the probe parse, so ItemOf(probe), here
    // "root,key,name|1|0|-|0:", maps to the value's place and not to a text-only place.
    probe.order = 1;
    probe.own.there = true;
    std::vector<UninstallLog::ItemReference> who;
    record.WhoLists(UninstallLog::ItemRegWrite, ItemOf(probe), who);
    // Each reference's own item text is what is parsed, not the probe's.
    for (const UninstallLog::ItemReference& by : who) add(by, by.item);
    // The component whose set runs, reached by no walk yet.
    const CStdString component = record.GetCurrentComponent();
    if (component.empty()) return writes;
    CStdStringList own;
    record.GetItems(UninstallLog::ItemRegWrite, component, own);
    // Only the component's own entries at the probe's place, that is of this same value, are
    // added.
    const CStdString place = record.PlaceOf(UninstallLog::ItemRegWrite, ItemOf(probe));
    for (const CStdString& item : own) {
        if (record.PlaceOf(UninstallLog::ItemRegWrite, item) != place) continue;
        UninstallLog::ItemReference me;
        me.component = component;
        me.product = record.GetProductKey();
        me.shared = record.IsShared(component);
        me.itemType = UninstallLog::ItemRegWrite;
        me.item = item;
        add(me, item);
    }
    return writes;
}

std::vector<RegistryHistory::Found> RegistryHistory::WritesIn(UninstallLog& record, const CStdString& root,
                                                              const CStdString& key, const CStdString& name,
                                                              const CStdString& ownSection) {
    std::vector<Found> found;
    const CStdString place = record.Places().OfValue(root, key, name);
    // The entry's fields before its first "|" end with "," and the value's
    // name as ItemOf writes it.
    const CStdString tail = "," + Escape(name);
    const CStdString code = UninstallLog::CodeOf(UninstallLog::ItemRegWrite);
    for (IniSection* section : record.GetSections()) {
        if (!section) continue;
        CStdString base = section->GetName();
        const int comma = base.Find(",");
        if (comma >= 0) base = base.Left(comma);
        // Only sections whose name, before any comma, ends in "_Reg" hold these entries.
        if (base.size() < 4 || !base.Right(4).EqualsNoCase("_Reg")) continue;
        // own marks entries of the section named ownSection, which listWrite passes as the current
        // component's.
        const bool own = CStdString(section->GetName()).EqualsNoCase(ownSection.c_str());
        CStdString entry, value;
        for (bool more = section->Reset(); more && section->GetCurrentValue(entry, value); section->Next()) {
            if (value != code) continue;
            const size_t bar = entry.find('|');
            // A quick test before Parse: for name V the text just before the first '|' must be
            // ",V"; commas inside names are escaped, so this is the name field.
            if (bar == CStdString::npos || bar < tail.size() ||
                !CStdString(entry.substr(bar - tail.size(), tail.size())).EqualsNoCase(tail.c_str()))
                continue;
            Found one;
            // The quick test compares text only; the full parse and the place comparison decide
            // whether the entry is this value's.
            if (!Parse(entry, one.write) || record.Places().OfValue(one.write.root, one.write.key, one.write.name) != place)
                continue;
            one.own = own;
            one.item = entry;
            found.push_back(one);
        }
    }
    return found;
}
