// Stand-in for the printer-communication library "statlink.dll": printers
// simulated from "statlink.ini" beside the library, read at every call; each
// call is appended to "statlink.log" beside it.
//
//   [Library]
//   RefuseServers=SRV2,...   servers whose registration is refused
//   RefuseApp=1              the local registration is refused
//   [Printer <anything>]     one printer, in file order
//   Name=, Unc=              the record's texts (bytes 6 and 100)
//   DeviceId=, Capability=, PortWord=   (numbers, "0x" for hexadecimal)
//   Server=                  the print server that lists it (empty: this computer)
//   Port=, PortTypes=2,4     what QxrEnumSpecificPort delivers it for
//   Specific=1               QxrEnumSpecific delivers it for Port
//   Name2=, Name4=, Name20=  QxrGetPrinterName's answers by name type
//   Level=                   protocol level (device information byte 3)
//   TonerName=               "TONER:black" unless given
//   TonerCapacity=, TonerLevel=, TonerRated=, TonerType=, TonerSerial=
//   DrumCapacity=, DrumLevel=, DrumRated=
//   Alerts=black-low,...     the alert list (black-low, black-empty,
//                            drum-warning, drum-exhausted, yellow-low ...)
//   SimpleAlerts=...         the simple alert list, same names
//   Offline=1                every request fails
//   ServiceTag=              the tag; none: the request fails
//   Fail=0x93,...            commands that fail
//   Throw=0xAD,...           commands that raise an exception
//   Reply93=0a0b...          raw reply bytes (hexadecimal) for a command
//
// Enumerations with the flags 0x26 deliver the printers of the registration's
// server, with 0x19 every printer. A callback's 0 stops an enumeration.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "StatLinkApi.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Each character goes through unsigned char before std::tolower, so bytes above 127 are never
// passed as negative values; only single-byte case mapping happens.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An all-blank line gives "", and otherwise both ends are cut, so "  Name = a b \r" becomes "Name
// = a b".
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Items are split on commas and trimmed, and empty ones are dropped, so " SRV2, ,srv3" gives
// {"SRV2", "srv3"}.
std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!Trim(item).empty()) out.push_back(Trim(item));
    return out;
}

// One bracketed block of the ini. Keys are lower-cased when read and in Get, so lookups ignore
// case, and a missing key reads as "".
struct Section {
    std::string name;
    std::map<std::string, std::string> values;  // lower-case keys
    std::string Get(const std::string& key) const {
        auto it = values.find(Lower(key));
        return it == values.end() ? "" : it->second;
    }
    // Base 0 lets "0x93" read as hexadecimal, "017" as octal and anything else as decimal. An
    // absent or empty value gives def, while text that is not a number gives 0.
    unsigned long Number(const std::string& key, unsigned long def = 0) const {
        const std::string v = Get(key);
        return v.empty() ? def : std::strtoul(v.c_str(), nullptr, 0);
    }
    // Each comma item is parsed with base 0, so a list "0x93,173" matches both 147 and 0xAD.
    bool HasNumber(const std::string& key, unsigned long number) const {
        for (const std::string& item : List(Get(key)))
            if (std::strtoul(item.c_str(), nullptr, 0) == number) return true;
        return false;
    }
};

// dladdr on a function of this library finds the library's own file, so the ini and log sit beside
// it whatever the process's working directory. If that fails, the bare name is used relative to
// the current directory.
fs::path Beside(const char* file) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Beside), &info) || !info.dli_fname) return file;
    return fs::path(info.dli_fname).parent_path() / file;
}

// The file is reread on every call, so edits take effect at once, and a missing file gives no
// sections. Lines starting with ';' are skipped, key lines before the first section are ignored,
// and a repeated key keeps its last value.
std::vector<Section> ReadIni() {
    std::vector<Section> sections;
    std::ifstream in(Beside("statlink.ini"));
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // "[Printer A]" gives "Printer A". Without a closing bracket, find returns npos and
            // the rest of the line becomes the name.
            sections.push_back({Trim(line.substr(1, line.find(']') - 1)), {}});
        } else if (!sections.empty()) {
            const size_t eq = line.find('=');
            // Lines without '=' are ignored; both key and value are trimmed.
            if (eq != std::string::npos) sections.back().values[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
        }
    }
    return sections;
}

// The first section named "library" in any case wins. With none, an empty section makes every
// Number fall back to its default.
Section LibrarySection(const std::vector<Section>& sections) {
    for (const Section& s : sections)
        if (Lower(s.name) == "library") return s;
    return {};
}

// The match is on a case-insensitive "printer" prefix. File order is kept, and it is the order in
// which enumerations deliver.
std::vector<Section> Printers(const std::vector<Section>& sections) {
    std::vector<Section> out;
    for (const Section& s : sections)
        if (Lower(s.name.substr(0, 7)) == "printer") out.push_back(s);
    return out;
}

// The file is opened per line and closed at once, so each call's line is on disk before the call
// returns. Binary mode writes "\r\n" unchanged.
void Log(const std::string& line) {
    std::ofstream out(Beside("statlink.log"), std::ios::app | std::ios::binary);
    out << line << "\r\n";
}

// Registrations of this load of the library: handle to server ("" local).
std::vector<std::string> g_registrations;

// Leading backslashes are removed, so "\\\\SRV2" gives "SRV2", and a null pointer gives "".
std::string StripServer(const char* server) {
    std::string s = server ? server : "";
    while (!s.empty() && s[0] == '\\') s.erase(0, 1);
    return s;
}

// A handle is an index into g_registrations. Unregistered slots stay in the vector, so their
// handles still pass this check.
bool Registered(int16_t handle) { return handle >= 0 && static_cast<size_t>(handle) < g_registrations.size(); }

// The printers an enumeration with these flags sees.
std::vector<Section> InScope(int16_t handle, int flags) {
    // An unknown handle sees nothing. Flags 0x19 take every printer; any other flags value takes
    // printers whose Server equals the registration's server, ignoring case, so a local
    // registration ("") gets the printers with no Server.
    std::vector<Section> out;
    if (!Registered(handle)) return out;
    for (const Section& p : Printers(ReadIni()))
        if (flags == 0x19 || Lower(p.Get("Server")) == Lower(g_registrations[handle])) out.push_back(p);
    return out;
}

// The field is zeroed and at most size-1 bytes are copied, so it always ends in a zero byte and
// longer text is cut; size must be at least 1.
void CopyText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::strncpy(field, text.c_str(), size - 1);
}

// Zeroing first clears padding and every field not set here. Capability defaults to 3, and numbers
// are cut to their field widths, e.g. DeviceId=0x12345 becomes 0x2345.
PrinterRecord RecordOf(const Section& p) {
    PrinterRecord r;
    std::memset(&r, 0, sizeof r);
    CopyText(r.name, sizeof r.name, p.Get("Name"));
    CopyText(r.unc, sizeof r.unc, p.Get("Unc"));
    r.deviceId = static_cast<uint16_t>(p.Number("DeviceId"));
    r.capability = static_cast<uint8_t>(p.Number("Capability", 3));
    r.portWord = static_cast<uint32_t>(p.Number("PortWord"));
    return r;
}

// Hands the printers to the callback until it answers 0.
void Deliver(const std::vector<Section>& printers, QxrEnumCallback callback, const std::string& call) {
    // The device ids collected for the log include the one whose callback answered 0. With a null
    // callback, every printer is only logged.
    std::string names;
    for (const Section& p : printers) {
        PrinterRecord record = RecordOf(p);
        names += " " + std::to_string(record.deviceId);
        if (callback && callback(&record) == 0) break;
    }
    Log(call + " ->" + names);
}

// Replies.
Bytes Big(uint32_t value, unsigned width) {
    // Writes width bytes, most significant first: Big(0x1234, 4) gives 00 00 12 34, and higher
    // bytes beyond width are dropped.
    Bytes out;
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Each number item is 8 bytes: the id, type 1, length 4 in two bytes, then the value. For example,
// NumberItem(13, 50) gives 0D 01 00 04 00 00 00 32.
Bytes NumberItem(uint8_t id, uint32_t value) {
    Bytes out = {id, 1};
    Append(out, Big(4, 2));
    Append(out, Big(value, 4));
    return out;
}
// A text item has the id, type 2, a two-byte length, then the text with no terminating zero.
Bytes TextItem(uint8_t id, const std::string& text) {
    Bytes out = {id, 2};
    Append(out, Big(static_cast<uint32_t>(text.size()), 2));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
// The header holds the id, type 0, the child count in one byte (more than 255 children wraps) and
// the two-byte body length.
Bytes Container(uint8_t id, const std::vector<Bytes>& children) {
    Bytes body;
    for (const Bytes& c : children) Append(body, c);
    Bytes out = {id, 0, static_cast<uint8_t>(children.size())};
    Append(out, Big(static_cast<uint32_t>(body.size()), 2));
    Append(out, body);
    return out;
}
// The leading two-byte length counts the two zero bytes, the template text and the items, but not
// itself.
Bytes TemplateBlock(const Bytes& items) {
    const std::string templates = "P{ID:1,DT:1}C{NE:1,LD:2}D{LD:2,DA:0}";
    Bytes body = {0, 0};
    body.insert(body.end(), templates.begin(), templates.end());
    Append(body, items);
    Bytes out = Big(static_cast<uint32_t>(body.size()), 2);
    Append(out, body);
    return out;
}

// These indices are shared by SupplyMap, SupplyTable, SupplyDetails and kAlertNames, so an alert
// points at the same supply the map names.
constexpr uint8_t kTonerIndex = 1;
constexpr uint8_t kDrumIndex = 2;

struct AlertName {
    const char* name;
    uint8_t index, code;
};
// Each alert name maps to a supply index and an alert code; AlertsOf drops names not listed here.
const AlertName kAlertNames[] = {
    {"black-low", kTonerIndex, 4},   {"black-empty", kTonerIndex, 5}, {"drum-warning", kDrumIndex, 42},
    {"drum-exhausted", kDrumIndex, 41}, {"yellow-low", 3, 4},        {"cyan-low", 4, 4},
    {"magenta-low", 5, 4},
};

// List order and duplicates are kept, and items match regardless of case.
std::vector<AlertName> AlertsOf(const std::string& list) {
    std::vector<AlertName> out;
    for (const std::string& item : List(list))
        for (const AlertName& a : kAlertNames)
            if (Lower(item) == a.name) out.push_back(a);
    return out;
}

// The reply is three zero bytes and a count of 5, then per supply: 0, index, text length plus one,
// the text and a zero. For example, "DRUM:black" gives 00 02 0B, the ten characters, then 00.
Bytes SupplyMap(const Section& p) {
    const std::vector<std::pair<uint8_t, std::string>> names = {
        {kTonerIndex, p.Get("TonerName").empty() ? "TONER:black" : p.Get("TonerName")},
        {kDrumIndex, "DRUM:black"}, {3, "TONER:yellow"}, {4, "TONER:cyan"}, {5, "TONER:magenta"}};
    Bytes out = {0, 0, 0, static_cast<uint8_t>(names.size())};
    for (const auto& n : names) {
        out.push_back(0);
        out.push_back(n.first);
        out.push_back(static_cast<uint8_t>(n.second.size() + 1));
        out.insert(out.end(), n.second.begin(), n.second.end());
        out.push_back(0);
    }
    return out;
}

// The reply is three zero bytes, then a template block nesting toner and drum records. The toner
// record carries a serial text item only when TonerSerial is set.
Bytes SupplyTable(const Section& p) {
    std::vector<Bytes> toner = {NumberItem(2, kTonerIndex), NumberItem(12, static_cast<uint32_t>(p.Number("TonerCapacity"))),
                                NumberItem(13, static_cast<uint32_t>(p.Number("TonerLevel"))),
                                NumberItem(8, static_cast<uint32_t>(p.Number("TonerType")))};
    if (!p.Get("TonerSerial").empty()) toner.push_back(TextItem(5, p.Get("TonerSerial")));
    const std::vector<Bytes> drum = {NumberItem(2, kDrumIndex), NumberItem(12, static_cast<uint32_t>(p.Number("DrumCapacity"))),
                                     NumberItem(13, static_cast<uint32_t>(p.Number("DrumLevel")))};
    const Bytes supplies = Container(1, {Container(1, toner), Container(1, drum)});
    Bytes out = {0, 0, 0};
    Append(out, TemplateBlock(Container(1, {Container(2, {supplies})})));
    return out;
}

// The reply is a 7-byte header, then two 14-byte entries (index, 0 and three 4-byte numbers): 35
// bytes in all.
Bytes SupplyDetails(const Section& p) {
    // Format 2: index, unused, capacity, level, rated size.
    Bytes out = {0, 0, 0, 2, 0, 0, 2};
    auto entry = [&](uint8_t index, const char* what) {
        out.push_back(index);
        out.push_back(0);
        Append(out, Big(static_cast<uint32_t>(p.Number(std::string(what) + "Capacity")), 4));
        Append(out, Big(static_cast<uint32_t>(p.Number(std::string(what) + "Level")), 4));
        Append(out, Big(static_cast<uint32_t>(p.Number(std::string(what) + "Rated")), 4));
    };
    entry(kTonerIndex, "Toner");
    entry(kDrumIndex, "Drum");
    return out;
}

// Byte 11 is always 1. Only selector 1 reads Alerts, so any other selector, or an empty list,
// returns the bare 20 bytes; byte 14 becomes 1 only when entries follow.
Bytes AlertList(const Section& p, int selector) {
    Bytes out(20, 0);
    const std::vector<AlertName> alerts = selector == 1 ? AlertsOf(p.Get("Alerts")) : std::vector<AlertName>();
    out[11] = 1;
    if (alerts.empty()) return out;
    out[14] = 1;
    std::vector<Bytes> entries;
    for (const AlertName& a : alerts)
        entries.push_back(Container(1, {NumberItem(1, 8), NumberItem(3, a.code),
                                        Container(2, {NumberItem(1, 0), NumberItem(2, a.index)})}));
    Append(out, TemplateBlock(Container(1, {Container(2, {Container(1, entries)})})));
    return out;
}

// A zero, the count (cut to 8 bits), then four bytes per alert: 8, the supply index, the code and
// 0.
Bytes SimpleAlerts(const Section& p) {
    const std::vector<AlertName> alerts = AlertsOf(p.Get("SimpleAlerts"));
    Bytes out = {0, static_cast<uint8_t>(alerts.size())};
    for (const AlertName& a : alerts) Append(out, {8, a.index, a.code, 0});
    return out;
}

// Characters that are not hex digits are skipped, so "0a 0b" and "0a:0b" both give 0A 0B, and a
// lone last digit is dropped. The result is true for any non-empty text, even one with no digits,
// which yields an empty reply.
bool HexBytes(const std::string& text, Bytes& out) {
    out.clear();
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return !text.empty();
}

// Upper-case with at least two digits, so command 0x93 looks up "Reply93" and 0xAD "ReplyAD",
// matched in lower case by Get.
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Returns the first match. The pointer refers into printers and is valid only while that vector
// lives.
const Section* PrinterById(const std::vector<Section>& printers, uint16_t id) {
    for (const Section& p : printers)
        if (p.Number("DeviceId") == id) return &p;
    return nullptr;
}

}  // namespace

extern "C" {

// The argument is ignored. Each accepted call appends a local ("") registration, so handles count
// up from 0 for this load of the library.
int16_t QxrRegisterApp(int) {
    const bool refused = LibrarySection(ReadIni()).Number("RefuseApp") != 0;
    int16_t handle = -1;
    if (!refused) {
        g_registrations.push_back("");
        handle = static_cast<int16_t>(g_registrations.size() - 1);
    }
    Log("QxrRegisterApp -> " + std::to_string(handle));
    return handle;
}

// A null or empty server is refused. Refusal names are compared, ignoring case, with the
// backslash-stripped name, so they must be listed without leading backslashes.
int16_t QxrRegisterWithRpcServer(const char* server, int) {
    const std::string name = StripServer(server);
    bool refused = name.empty();
    for (const std::string& s : List(LibrarySection(ReadIni()).Get("RefuseServers"))) refused = refused || Lower(s) == Lower(name);
    int16_t handle = -1;
    if (!refused) {
        g_registrations.push_back(name);
        handle = static_cast<int16_t>(g_registrations.size() - 1);
    }
    Log("QxrRegisterWithRpcServer " + std::string(server ? server : "") + " -> " + std::to_string(handle));
    return handle;
}

// The slot is replaced, not erased, so later handles keep their numbers. Afterwards, 0x19
// enumerations still deliver every printer, while other flags find only printers whose Server
// equals the marker.
void QxrUnregisterApp(int16_t handle) {
    Log("QxrUnregisterApp " + std::to_string(handle));
    if (Registered(handle)) g_registrations[handle] = "\x01unregistered";
}

// The unc argument is only logged; every in-scope printer with a non-empty Unc is delivered.
void QxrEnumByUNC(int16_t handle, int flags, const char* unc, QxrEnumCallback callback) {
    std::vector<Section> printers;
    for (const Section& p : InScope(handle, flags))
        if (!p.Get("Unc").empty()) printers.push_back(p);
    Deliver(printers, callback, "QxrEnumByUNC " + Hex(flags) + " " + (unc ? unc : ""));
}

void QxrEnumPrinters(int16_t handle, int flags, QxrEnumCallback callback) {
    Deliver(InScope(handle, flags), callback, "QxrEnumPrinters " + Hex(flags));
}

// The port is read up to the field's size without needing a zero byte. Scope is always the
// registration's server, and the last argument is ignored.
void QxrEnumSpecific(int16_t handle, SpecificFilter* filter, QxrEnumCallback callback, int) {
    const std::string port = filter ? std::string(filter->port, strnlen(filter->port, sizeof filter->port)) : "";
    std::vector<Section> printers;
    for (const Section& p : InScope(handle, 0x26))
        if (p.Number("Specific") && Lower(p.Get("Port")) == Lower(port)) printers.push_back(p);
    Deliver(printers, callback, "QxrEnumSpecific " + port);
}

// Both conditions must hold: portType must appear in PortTypes and Port must equal port, ignoring
// case. A null port matches printers with no Port.
void QxrEnumSpecificPort(int16_t handle, int portType, const char* port, QxrEnumCallback callback) {
    std::vector<Section> printers;
    for (const Section& p : InScope(handle, 0x26))
        if (p.HasNumber("PortTypes", static_cast<unsigned long>(portType)) && Lower(p.Get("Port")) == Lower(port ? port : ""))
            printers.push_back(p);
    Deliver(printers, callback, "QxrEnumSpecificPort " + Hex(portType) + " " + (port ? port : ""));
}

// No registration is needed. An unknown device leaves both buffers empty and returns 1; otherwise
// it returns 0.
int QxrGetPrinterName(uint16_t deviceId, int nameType, char* first, char* second) {
    const std::vector<Section> printers = Printers(ReadIni());
    const Section* p = PrinterById(printers, deviceId);
    char key[16];
    // The key is built in hexadecimal, so nameType 2 reads Name2 and 0x20 reads Name20.
    std::snprintf(key, sizeof key, "Name%x", nameType);
    const std::string name = p ? p->Get(key) : "";
    if (first) CopyText(first, kQxrNameBufferSize, p ? p->Get("Name") : "");
    if (second) CopyText(second, kQxrNameBufferSize, name);
    Log("QxrGetPrinterName " + std::to_string(deviceId) + " " + Hex(nameType) + " -> " + name);
    return p ? 0 : 1;
}

int QxrSendBidi(int16_t handle, uint16_t deviceId, int, uint8_t command, uint8_t* reply, uint32_t* replyLength,
                const uint8_t* request, uint32_t requestLength) {
    const std::vector<Section> printers = Printers(ReadIni());
    const Section* p = Registered(handle) ? PrinterById(printers, deviceId) : nullptr;
    const std::string call = "QxrSendBidi " + std::to_string(handle) + " " + std::to_string(deviceId) + " " + Hex(command);
    // These checks run before Throw, so a command listed in both Fail and Throw fails instead of
    // raising.
    if (!p || !reply || !replyLength || p->Number("Offline") || p->HasNumber("Fail", command)) {
        Log(call + " -> failed");
        return 1;
    }
    if (p->HasNumber("Throw", command)) {
        Log(call + " -> exception");
        throw std::runtime_error("statlink: request failed");
    }
    Bytes data;
    // A Reply<command> value overrides every built-in reply, including the failure of 0xAA without
    // a ServiceTag.
    if (!HexBytes(p->Get("Reply" + Hex(command)), data)) {
        switch (command) {
            // Level sits in byte 3 of the 8 bytes and is cut to 8 bits.
            case 0x10: data = {0, 0, 0, static_cast<uint8_t>(p->Number("Level")), 0, 0, 0, 0}; break;
            case 0x93:
                // Only a request whose byte 3 is 0x80 gets the supply names; shorter requests get
                // the table.
                data = requestLength > 3 && request && request[3] == 0x80 ? SupplyMap(*p) : SupplyTable(*p);
                break;
            case 0x9A: data = SupplyDetails(*p); break;
            // A request shorter than four bytes gives selector 0, so the alert list comes back
            // empty.
            case 0xAD: data = AlertList(*p, requestLength > 3 && request ? request[3] : 0); break;
            case 0x07: data = SimpleAlerts(*p); break;
            case 0x08: data = {0, 0}; break;
            case 0xAA:
                if (p->Get("ServiceTag").empty()) {
                    Log(call + " -> failed");
                    return 1;
                }
                // The reply is 25 zero bytes, the tag and a zero, so tag "ABC" gives 29 bytes.
                data.assign(25, 0);
                for (char c : p->Get("ServiceTag")) data.push_back(static_cast<uint8_t>(c));
                data.push_back(0);
                break;
            default: data = {0}; break;
        }
    }
    // On entry, *replyLength is the buffer's capacity; on return, it is the count copied. A
    // 10-byte buffer takes only the first 10 of SupplyDetails' 35 bytes.
    const uint32_t n = std::min<uint32_t>(*replyLength, static_cast<uint32_t>(data.size()));
    std::memcpy(reply, data.data(), n);
    *replyLength = n;
    Log(call + " -> " + std::to_string(n) + " bytes");
    return 0;
}

}
