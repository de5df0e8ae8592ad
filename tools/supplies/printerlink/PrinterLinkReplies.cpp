// CPrinterLink: the request sequences, the reply parsers and the supply
// figures. Every read is bounded by the length the printer sent.
#include <algorithm>
#include <cstring>
#include <vector>

#include "PrinterLink.h"
#include "TemplateReader.h"

namespace {

// These request bodies are sent exactly as they are written.
const uint8_t kSupplyTableRequest[] = {0xE0, 0x21, 0x01, 0x00, 0x00, 0x01, 0x08};
const uint8_t kSupplyMapRequest[] = {0xE0, 0x21, 0x01, 0x80, 0x00};
const uint8_t kSupplyDetailsRequest[] = {0x00};
const uint8_t kServiceTagRequest[] = {0xA5, 0x00, 0x0F, 0x50, 0xE0, 0xB2, 0x02, 0x00, 0x00,
                                      0x01, 0x00, 0x03, 0x11, 0x09, 0x01, 0x5A, 0x00, 0x88};

// The supply template starts three bytes into the reply. The alert template starts at byte 20, and
// byte 14 must have bit 0 or bit 1 set for it to be read. The service tag is up to eight
// characters at byte 25.
constexpr size_t kSupplyBlockOffset = 3;
constexpr size_t kAlertBlockOffset = 20;
constexpr size_t kAlertGateByte = 14;
constexpr size_t kServiceTagOffset = 25;
constexpr size_t kServiceTagLength = 8;

struct NamedSupply {
    uint16_t code;
    const char* name;
};
// Names are matched in full and are case-sensitive. A name that is not in this table gives code 0.
const NamedSupply kSupplyNames[] = {
    {kTonerBlack, "TONER:black"},   {kTonerYellow, "TONER:yellow"},
    {kTonerCyan, "TONER:cyan"},     {kTonerMagenta, "TONER:magenta"},
    {kDrumBlack, "DRUM:black"},     {kDrumYellow, "DRUM:yellow"},
    {kDrumCyan, "DRUM:cyan"},       {kDrumMagenta, "DRUM:magenta"},
    {kTonerQuorbelline, "TONER:Quorbelline"}, {kColorPrintHead, "COLORPRINTHEAD"},
    {kBlackPrintHead, "BLACKPRINTHEAD"},
};

// The bytes are read big-endian, so {0x00, 0x00, 0x01, 0x2C} gives 300.
uint32_t Big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// One entry per level-5 container: the supply tree.
class SupplyWalker : public TemplateWalker {
public:
    SupplyWalker(SupplyEntry* table, size_t capacity) : table_(table), capacity_(capacity) {}
    size_t count = 0;

    // Descend returns the level of the child container, or -1 to skip it. The accepted path is 0,
    // 1, 2, then 4 either directly (id 1 or 2) or through 3 (id 8), and finally 5. Entering level
    // 5 starts a fresh entry.
    int Descend(int level, const TemplateReader::Item& item) override {
        switch (level) {
            case 0: return item.id == 1 ? 1 : -1;
            case 1: return item.id == 2 ? 2 : -1;
            case 2: return item.id == 8 ? 3 : (item.id == 1 || item.id == 2) ? 4 : -1;
            case 3: return item.id == 1 || item.id == 2 ? 4 : -1;
            case 4:
                if (item.id != 1) return -1;
                current_ = SupplyEntry();
                return 5;
            default: return -1;
        }
    }
    // The count keeps rising past the capacity, so a pass with no table still counts every entry.
    void ContainerEnded(int childLevel) override {
        if (childLevel != 5) return;
        if (table_ && count < capacity_) table_[count] = current_;
        ++count;
    }
    void Value(int level, const TemplateReader::Item& item, const TemplateReader& reader) override {
        if (level != 5) return;
        switch (item.id) {
            case 2: current_.index = static_cast<uint16_t>(item.number); break;
            case 5:
                if (item.dt == TemplateReader::kBytes) {
                    const char* text = reinterpret_cast<const char*>(reader.Data(item.dataOffset));
                    // A serial stops at its first NUL or at the item's data length, whichever
                    // comes first.
                    current_.serial = std::string(text, strnlen(text, item.dataLength));
                    current_.hasSerial = true;
                }
                break;
            case 8: current_.typeCode = item.number; break;
            case 12: current_.capacity = static_cast<uint32_t>(item.number); break;
            // A negative level is stored as 0.
            case 13: current_.level = item.number < 0 ? 0 : static_cast<uint32_t>(item.number); break;
            default: break;
        }
    }

private:
    SupplyEntry* table_;
    size_t capacity_;
    SupplyEntry current_;
};

// One entry per level-4 container: the alert tree. Level 5 is split by the
// kind of its container (52 for kind 2, 54 for kind 4).
class AlertWalker : public TemplateWalker {
public:
    AlertWalker(AlertEntry* alerts, size_t capacity) : alerts_(alerts), capacity_(capacity) {}
    size_t count = 0;

    int Descend(int level, const TemplateReader::Item& item) override {
        switch (level) {
            case 0: return item.id == 1 ? 1 : -1;
            case 1: return item.id == 2 ? 2 : -1;
            // Level 2 accepts a container with any id.
            case 2: return 3;
            case 3: return item.id == 1 ? 4 : -1;
            case 4: return item.id == 2 ? 52 : item.id == 4 ? 54 : -1;
            default: return -1;
        }
    }
    // The entry is reset after each level-4 container is stored, so values never carry over into
    // the next alert.
    void ContainerEnded(int childLevel) override {
        if (childLevel != 4) return;
        if (alerts_ && count < capacity_) alerts_[count] = current_;
        ++count;
        current_ = AlertEntry();
    }
    void Value(int level, const TemplateReader::Item& item, const TemplateReader&) override {
        const int32_t n = item.number;
        if (level == 3 && item.id == 4) current_.value16 = static_cast<uint16_t>(n);
        if (level == 4 && item.id == 1) current_.group = static_cast<uint8_t>(n);
        if (level == 4 && item.id == 3) current_.code = static_cast<uint8_t>(n);
        if (level == 52 && item.id == 1) current_.numberA = n;
        if (level == 52 && item.id == 2) current_.supplyIndex = n;
        if (level == 54) {
            // Ids 1 to 5 of a kind-4 container fill c to g in that order. Slot 0 is never used.
            uint8_t* values[] = {nullptr, &current_.c, &current_.d, &current_.e, &current_.f, &current_.g};
            if (item.id >= 1 && item.id <= 5) *values[item.id] = static_cast<uint8_t>(n);
        }
    }

private:
    AlertEntry* alerts_;
    size_t capacity_;
    AlertEntry current_;
};

}  // namespace

uint16_t SupplyCodeOfName(const char* name, size_t length) {
    const std::string text(name, strnlen(name, length));
    for (const NamedSupply& supply : kSupplyNames)
        if (text == supply.name) return supply.code;
    return 0;
}

void CPrinterLink::ParseDeviceInfo(const uint8_t* reply, size_t length) {
    // The protocol level is reply byte 3. A shorter reply leaves the old value in place.
    if (length > 3) m_info.protocolLevel = reply[3];
}

void CPrinterLink::ParseSupplyMap(const uint8_t* reply, size_t length) {
    m_info.map.clear();
    if (length <= 3) return;
    // Byte 3 holds the record count. Each record is an unused byte, an index, a name length and
    // then the name, and a record is read only when all of it fits inside the length.
    const unsigned n = reply[3];
    size_t pos = 4;
    for (unsigned i = 0; i < n; ++i) {
        if (pos + 3 > length) break;
        const size_t nameLength = reply[pos + 2];
        if (pos + 3 + nameLength > length) break;
        SupplyMapEntry entry;
        // A record with an empty name is still added, with default values, so the map keeps one
        // entry per record.
        if (nameLength) {
            entry.index = reply[pos + 1];
            // For example, a record {x, 2, 11, "TONER:black"} maps index 2 to kTonerBlack and
            // moves pos on by 14.
            entry.code = SupplyCodeOfName(reinterpret_cast<const char*>(reply + pos + 3), nameLength);
        }
        m_info.map.push_back(entry);
        pos += 3 + nameLength;
    }
}

void CPrinterLink::ParseSupplyTable(const uint8_t* reply, size_t length, SupplyEntry* table, size_t& count) {
    // On entry, count is the table's capacity. It is 0 on any failure, and otherwise the number of
    // entries found, capped at the capacity when a table is given.
    const size_t capacity = count;
    count = 0;
    TemplateReader reader;
    if (length <= kSupplyBlockOffset || !reader.Open(reply + kSupplyBlockOffset, length - kSupplyBlockOffset) ||
        !reader.ReadTemplates())
        return;
    SupplyWalker walker(table, table ? capacity : 0);
    walker.WalkRoots(reader);
    count = table ? std::min(walker.count, capacity) : walker.count;
}

void CPrinterLink::ParseSupplyDetails(const uint8_t* reply, size_t length, SupplyEntry* table, size_t& count) {
    if (length <= 2 || !table) return;
    // After two skipped bytes, d[0] is the length k of a field to skip, d[k+1] is the number of
    // details and d[k+4] is the format. The entries begin at k+5.
    const uint8_t* d = reply + 2;
    const size_t available = length - 2;
    const size_t k = d[0];
    if (k + 5 > available) return;
    const size_t details = d[k + 1];
    const unsigned format = d[k + 4];
    if (format < 1 || format > 3) return;
    size_t pos = k + 5;
    // Only as many entries as both the table and the reply hold are read. count becomes that
    // number even when a short entry stops the loop early.
    const size_t n = std::min(count, details);
    for (size_t i = 0; i < n; ++i) {
        SupplyEntry& entry = table[i];
        const uint8_t* e = d + pos;
        size_t entryLength;
        uint32_t capacity, level;
        if (format == 1) {
            // A format-1 entry has a variable length of 35 + t, where t is byte 20. Capacity and
            // level are single bytes, and the rated size follows after the t bytes.
            if (pos + 21 > available) break;
            const size_t t = e[20];
            entryLength = 35 + t;
            if (pos + 25 + t > available) break;
            capacity = e[17];
            level = e[18];
            entry.ratedSize = Big32(e + 21 + t);
        } else if (format == 2) {
            entryLength = 14;
            if (pos + entryLength > available) break;
            capacity = Big32(e + 2);
            level = Big32(e + 6);
            entry.ratedSize = Big32(e + 10);
        } else {
            // A format-3 entry is 9 bytes with no rated size. For example, {1, 0,0,0,100,
            // 0,0,0,40} gives index 1, capacity 100 and level 40.
            entryLength = 9;
            if (pos + entryLength > available) break;
            capacity = Big32(e + 1);
            level = Big32(e + 5);
        }
        // The index is overwritten by the detail's own, but capacity and level keep any nonzero
        // value that came from the supply table.
        entry.index = e[0];
        if (!entry.capacity) entry.capacity = capacity;
        if (!entry.level) entry.level = level;
        pos += entryLength;
    }
    count = n;
}

void CPrinterLink::ParseAlertList(const uint8_t* reply, size_t length, AlertEntry* alerts, size_t& count) {
    const size_t capacity = count;
    count = 0;
    // With neither gate bit set, the list counts as empty and nothing is parsed.
    if (length <= kAlertBlockOffset || !(reply[kAlertGateByte] & 3)) return;
    TemplateReader reader;
    if (!reader.Open(reply + kAlertBlockOffset, length - kAlertBlockOffset) || !reader.ReadTemplates()) return;
    AlertWalker walker(alerts, alerts ? capacity : 0);
    walker.WalkRoots(reader);
    count = alerts ? std::min(walker.count, capacity) : walker.count;
}

uint16_t CPrinterLink::SupplyCodeOfIndex(int32_t index) const {
    uint16_t code = 0;
    // The last map entry with that index wins, and an index that is not in the map gives 0.
    for (const SupplyMapEntry& entry : m_info.map)
        if (entry.index == index) code = entry.code;
    return code;
}

namespace {

void SetSupplyFlag(uint16_t code, bool blackQuorbelline, int drumFlagKind, SupplyAlerts& alerts, bool& set) {
    int* flag = nullptr;
    switch (code) {
        case kTonerBlack: flag = &alerts.blackLow; break;
        // A Quorbelline toner counts as black only when the caller asks for it. Drum kind 1 sets
        // the warning flag and kind 2 sets the exhausted flag. Other codes set nothing.
        case kTonerQuorbelline: flag = blackQuorbelline ? &alerts.blackLow : nullptr; break;
        case kTonerYellow: flag = &alerts.yellowLow; break;
        case kTonerCyan: flag = &alerts.cyanLow; break;
        case kTonerMagenta: flag = &alerts.magentaLow; break;
        case kDrumBlack:
            flag = drumFlagKind == 1 ? &alerts.drumWarning : drumFlagKind == 2 ? &alerts.drumExhausted : nullptr;
            break;
        default: break;
    }
    if (flag) {
        *flag = 1;
        set = true;
    }
}

}  // namespace

bool CPrinterLink::MapAlertEntries(const AlertEntry* entries, size_t count, SupplyAlerts& alerts) const {
    bool set = false;
    for (size_t i = 0; entries && i < count; ++i) {
        const AlertEntry& entry = entries[i];
        // Only group-8 entries are used. Codes 4 and 42 map as kind 1 and codes 5 and 41 as kind
        // 2, and Quorbelline is never counted here.
        if (entry.group != 8) continue;
        const uint16_t code = SupplyCodeOfIndex(entry.supplyIndex);
        switch (entry.code) {
            case 4:
            case 42: SetSupplyFlag(code, false, 1, alerts, set); break;
            case 5:
            case 41: SetSupplyFlag(code, false, 2, alerts, set); break;
            default: break;
        }
    }
    return set;
}

bool CPrinterLink::MapSimpleAlerts(const uint8_t* reply, size_t length, SupplyAlerts& alerts) const {
    bool set = false;
    if (length <= 1) return false;
    // Byte 1 is the record count. A group-8 record is [group, index, code, extra length, extra].
    // Any other record is [group, length, data].
    const unsigned n = reply[1];
    size_t pos = 2;
    for (unsigned i = 0; i < n; ++i) {
        if (pos + 2 > length) break;
        if (reply[pos] == 8) {
            if (pos + 4 > length) break;
            const uint16_t code = SupplyCodeOfIndex(reply[pos + 1]);
            switch (reply[pos + 2]) {
                case 4:
                case 49:
                // For example, a reply {x, 1, 8, 3, 4, 0} holds one record: index 3 with code 4
                // sets the flag for that index's supply, then pos moves on by 4.
                case 50: SetSupplyFlag(code, true, 1, alerts, set); break;
                case 42:
                    if (code == kDrumBlack) SetSupplyFlag(code, true, 1, alerts, set);
                    break;
                case 5:
                case 41:
                    if (code == kDrumBlack) SetSupplyFlag(code, true, 2, alerts, set);
                    break;
                default: break;
            }
            pos += 4 + reply[pos + 3];
        } else {
            pos += 2 + reply[pos + 1];
        }
    }
    return set;
}

void CPrinterLink::ReadSuppliesConfig() {
    m_info.Clear();
    std::vector<uint8_t> reply(kReplyCapacity, 0);
    uint32_t length = kReplyCapacity;
    // A failed device-info request marks the printer offline and leaves the rest of the
    // information cleared.
    if (SendRequest(m_connection, kRequestDeviceInfo, reply.data(), length, nullptr, 0) != kLinkOk) {
        m_info.offline = true;
        return;
    }
    // The reported length is capped at the buffer size, so a larger claim never lets a parser read
    // past the buffer.
    ParseDeviceInfo(reply.data(), std::min<uint32_t>(length, kReplyCapacity));
    m_info.offline = false;
    // The supply map is requested only from protocol level 12 up. Below that it stays empty, and
    // every supply figure reads 0.
    if (m_info.protocolLevel < 12) return;
    std::fill(reply.begin(), reply.end(), 0);
    length = kReplyCapacity;
    if (SendRequest(m_connection, kRequestSupplyMap, reply.data(), length, kSupplyMapRequest,
                    sizeof kSupplyMapRequest) == kLinkOk)
        ParseSupplyMap(reply.data(), std::min<uint32_t>(length, kReplyCapacity));
}

bool CPrinterLink::ReadAlertList(int selector, uint8_t* reply, uint32_t& length) {
    // The selector goes in byte 3 of the request. A reply counts only when its length is more than
    // 11 and less than the buffer size and byte 11 is nonzero.
    const uint8_t request[] = {0x08, 0x00, 0x00, static_cast<uint8_t>(selector), 0x00, 0x00, 0x00, 0x00, 0x00};
    std::memset(reply, 0, kReplyCapacity);
    length = kReplyCapacity;
    return SendRequest(m_connection, kRequestAlertList, reply, length, request, sizeof request) == kLinkOk &&
           length > 2 && length < kReplyCapacity && length > 11 && reply[11] != 0;
}

void CPrinterLink::Refresh() {
    m_info.table.clear();
    std::vector<uint8_t> reply(kReplyCapacity, 0);
    uint32_t length = kReplyCapacity;
    // The table is fetched only from protocol level 9 up. It is parsed once to count the entries
    // and once more to fill a table of that size.
    if (m_info.protocolLevel >= 9) {
        if (SendRequest(m_connection, kRequestSupplyTable, reply.data(), length, kSupplyTableRequest,
                        sizeof kSupplyTableRequest) == kLinkOk) {
            const size_t received = std::min<uint32_t>(length, kReplyCapacity);
            size_t count = 0;
            ParseSupplyTable(reply.data(), received, nullptr, count);
            m_info.table.assign(count, SupplyEntry());
            ParseSupplyTable(reply.data(), received, m_info.table.data(), count);
            m_info.table.resize(count);
            std::fill(reply.begin(), reply.end(), 0);
            length = kReplyCapacity;
            if (SendRequest(m_connection, kRequestSupplyDetails, reply.data(), length, kSupplyDetailsRequest,
                            sizeof kSupplyDetailsRequest) == kLinkOk) {
                // The details update the table in place, and the table is cut to the number of
                // entries the details covered.
                ParseSupplyDetails(reply.data(), std::min<uint32_t>(length, kReplyCapacity), m_info.table.data(),
                                   count);
                m_info.table.resize(count);
            }
        }
    }
    if (ReadAlertList(1, reply.data(), length)) {
        size_t count = 0;
        ParseAlertList(reply.data(), length, nullptr, count);
        // The error flag is set from whether the alert list holds any entries. When that request
        // fails, the flag keeps its earlier value.
        m_info.error = count > 0;
    }
    if (!m_info.error) {
        std::fill(reply.begin(), reply.end(), 0);
        length = kReplyCapacity;
        // If no error was found yet, a nonzero count byte in the simple alert reply also sets the
        // error flag.
        if (SendRequest(m_connection, kRequestSimpleAlerts, reply.data(), length, nullptr, 0) == kLinkOk &&
            std::min<uint32_t>(length, kReplyCapacity) > 1 && reply[1] != 0)
            m_info.error = true;
    }
}

void CPrinterLink::ReadAlerts(SupplyAlerts& alerts) {
    alerts = SupplyAlerts();
    std::vector<uint8_t> reply(kReplyCapacity, 0);
    uint32_t length = 0;
    // The sources are tried in this order: alert lists 1 and 2, then the two simple alert
    // requests. The first source that sets any flag ends the search.
    for (int selector : {1, 2}) {
        if (!ReadAlertList(selector, reply.data(), length)) continue;
        size_t count = 0;
        ParseAlertList(reply.data(), length, nullptr, count);
        if (!count) continue;
        std::vector<AlertEntry> entries(count);
        ParseAlertList(reply.data(), length, entries.data(), count);
        if (MapAlertEntries(entries.data(), count, alerts)) return;
    }
    std::fill(reply.begin(), reply.end(), 0);
    length = kReplyCapacity;
    const bool sent = SendRequest(m_connection, kRequestSimpleAlerts, reply.data(), length, nullptr, 0) == kLinkOk;
    if (sent && MapSimpleAlerts(reply.data(), std::min<uint32_t>(length, kReplyCapacity), alerts)) return;
    std::fill(reply.begin(), reply.end(), 0);
    length = kReplyCapacity;
    if (SendRequest(m_connection, kRequestSimpleAlerts2, reply.data(), length, nullptr, 0) == kLinkOk)
        MapSimpleAlerts(reply.data(), std::min<uint32_t>(length, kReplyCapacity), alerts);
}

void CPrinterLink::ReadServiceTag(CStdString& tag) {
    std::vector<uint8_t> reply(kReplyCapacity, 0);
    uint32_t length = kReplyCapacity;
    if (SendRawPacket(m_connection, reply.data(), length, kServiceTagRequest, sizeof kServiceTagRequest) != kLinkOk)
        return;
    length = std::min<uint32_t>(length, kReplyCapacity);
    // At most eight characters are taken, stopping at a NUL or at the received length. For
    // example, a 30-byte reply gives at most five.
    if (length <= kServiceTagOffset) return;
    const char* text = reinterpret_cast<const char*>(reply.data() + kServiceTagOffset);
    tag = std::string(text, strnlen(text, std::min<size_t>(kServiceTagLength, length - kServiceTagOffset)));
}

const SupplyEntry* CPrinterLink::FindSupply(uint16_t code, uint16_t alternative) const {
    int index = -1;
    for (const SupplyMapEntry& entry : m_info.map)
        if (entry.code == code || (alternative && entry.code == alternative)) index = entry.index;
    if (index < 0) return nullptr;
    for (const SupplyEntry& entry : m_info.table)
        if (entry.index == index) return &entry;
    return nullptr;
}

const SupplyEntry* CPrinterLink::FindBlackToner() const { return FindSupply(kTonerBlack, kTonerQuorbelline); }

uint32_t CPrinterLink::GetTonerCapacity() const {
    const SupplyEntry* e = FindBlackToner();
    return e ? e->capacity : 0;
}
uint32_t CPrinterLink::GetTonerLevel() const {
    const SupplyEntry* e = FindBlackToner();
    return e ? e->level : 0;
}
uint32_t CPrinterLink::GetTonerRatedSize() const {
    const SupplyEntry* e = FindBlackToner();
    return e ? e->ratedSize : 0;
}
int32_t CPrinterLink::GetTonerTypeCode() const {
    const SupplyEntry* e = FindBlackToner();
    return e ? e->typeCode : 0;
}
uint32_t CPrinterLink::GetDrumCapacity() const {
    const SupplyEntry* e = FindSupply(kDrumBlack, 0);
    return e ? e->capacity : 0;
}
uint32_t CPrinterLink::GetDrumLevel() const {
    const SupplyEntry* e = FindSupply(kDrumBlack, 0);
    return e ? e->level : 0;
}
uint32_t CPrinterLink::GetDrumRatedSize() const {
    const SupplyEntry* e = FindSupply(kDrumBlack, 0);
    return e ? e->ratedSize : 0;
}
void CPrinterLink::GetBlackCartridgeSerial(CStdString& serial) const {
    const SupplyEntry* e = FindBlackToner();
    // A toner entry with no serial in the table gives an empty string.
    serial = e && e->hasSerial ? e->serial : CStdString();
}
