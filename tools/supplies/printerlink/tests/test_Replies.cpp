// The printer's replies read into the link's supply information: template
// blocks, the supply map and details, both alert lists and their mappings,
// and every reply cut short or lying about its lengths.
#include <gtest/gtest.h>

#include <memory>

#include "PrinterLink.h"
#include "ReplyBytes.h"
#include "TemplateReader.h"

using namespace replybytes;

namespace {

// A supply container (ID 1, DT 0) holding the index (ID 2, one byte), capacity (12), level (13),
// the type (8) and, if given, a serial bytes item (5). NE is 4 or 5 to match. For Supply(1, 10, 5)
// the body is 5 + 3 × 8 = 29 bytes, so LD is 29 and the whole item 34.
Bytes Supply(uint8_t index, uint32_t capacity, uint32_t level, const std::string& serial = "", int32_t type = 0) {
    Bytes fields = Cat({Num(2, index, 1), Num(12, capacity), Num(13, level), Num(8, static_cast<uint32_t>(type))});
    if (!serial.empty()) fields = Cat({fields, Data(5, serial)});
    Bytes body = fields;
    const uint8_t count = static_cast<uint8_t>(serial.empty() ? 4 : 5);
    return Cat({{1, 0, count}, Big(static_cast<uint32_t>(body.size()), 2), body});
}

// Both passes of a parser, on a copy of exactly the bytes received.
template <typename Entry>
std::vector<Entry> ReadTwoPasses(void (*parse)(const uint8_t*, size_t, Entry*, size_t&), const Bytes& reply,
                                 size_t length) {
    // Only the first length bytes are copied, so nothing the parser reads lies beyond what was
    // received; the extra byte is left unset.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
    std::copy(reply.begin(), reply.begin() + length, copy.get());
    size_t count = 0;
    // The first pass, with a null array, only counts; the second fills an array of that size and
    // gives back the count it filled.
    parse(copy.get(), length, nullptr, count);
    std::vector<Entry> entries(count);
    parse(copy.get(), length, entries.data(), count);
    EXPECT_EQ(count, entries.size()) << "the two passes agree";
    entries.resize(count);
    return entries;
}

std::vector<SupplyEntry> ReadTable(const Bytes& reply, size_t length) {
    return ReadTwoPasses(&CPrinterLink::ParseSupplyTable, reply, length);
}

std::vector<AlertEntry> ReadAlerts(const Bytes& reply, size_t length) {
    return ReadTwoPasses(&CPrinterLink::ParseAlertList, reply, length);
}

// Three supplies come out in block order: two under root 1 / 2 / 1 and one reached through 1 / 2 /
// 8 / 2. A level of 0xFFFFFFFF reads as -1 and is stored as 0.
TEST(SupplyTable, TwoPassesCountAndFillEveryPathToASupply) {
    // Root 1 / 2 / 8 / 2 / supply, beside root 1 / 2 / 1 / supply.
    const Bytes viaEight = Box(1, {Box(2, {Box(8, {Box(2, {Supply(9, 500, 0)})})})});
    const Bytes reply = SupplyTableReply(Block(Cat({SupplyTree({Supply(1, 1000, 450, "SER-0001", 1),
                                                                Supply(2, 2000, 0xFFFFFFFF)}),
                                                    viaEight})));
    const std::vector<SupplyEntry> table = ReadTable(reply, reply.size());
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].index, 1);
    EXPECT_EQ(table[0].capacity, 1000u);
    EXPECT_EQ(table[0].level, 450u);
    EXPECT_EQ(table[0].typeCode, 1);
    EXPECT_TRUE(table[0].hasSerial);
    EXPECT_EQ(table[0].serial, "SER-0001");
    EXPECT_EQ(table[1].level, 0u) << "a negative level is stored as 0";
    EXPECT_FALSE(table[1].hasSerial);
    EXPECT_EQ(table[2].index, 9);
}

// Each block must end the parse. Unwanted IDs give no entry, zero-width templates read nothing,
// and unknown keys take their width. A -1 level at width 1 becomes 0, and an L or NE that is too
// large still yields the one supply present.
TEST(SupplyTable, OddBlocksGiveWhatTheyHoldAndNeverLoop) {
    struct Case {
        const char* name;
        Bytes reply;
        size_t count;
        uint32_t level;  // of the first entry
    } cases[] = {
        {"only unwanted ids", SupplyTableReply(Block(Cat({Box(3, {Num(1, 1)}), Num(1, 7), Box(1, {Box(5, {})})}))), 0,
         0},
        {"zero widths", SupplyTableReply(Block(SupplyTree({Supply(1, 10, 5)}), "P{ID:0,DT:0}C{NE:0,LD:0}D{LD:0,DA:0}")),
         0, 0},
        {"unknown keys skipped by width",
         SupplyTableReply(Block(Cat({{1, 0xEE, 0xEE, 0}, {1, 0, 0x00, 0x00}}),
                                "P{ID:1,QQ:2,DT:1}C{NE:1,ZZ:1,LD:2}D{LD:2,DA:0}")),
         0, 0},
        {"-1 at width 1 as the level",
         SupplyTableReply(Block(Box(1, {Box(2, {Box(1, {Box(1, {Num(2, 1, 1), Num(13, 0xFF, 1)})})})}))), 1, 0},
        {"L beyond the data", [] {
             Bytes r = SupplyTableReply(Block(SupplyTree({Supply(1, 10, 5)})));
             // Bytes 3 and 4 are L, after the three leading reply bytes. 0xFFFF claims more than
             // was received, and Open cuts the block to what is available.
             r[3] = 0xFF;
             r[4] = 0xFF;
             return r;
         }(), 1, 5},
        {"huge NE", [] {
             Bytes r = SupplyTableReply(Block(SupplyTree({Supply(1, 10, 5)})));
             // The root's child count: after L, header word, templates, ID and DT.
             r[3 + 4 + DefaultTemplates().size() + 2] = 0xFF;
             return r;
         }(), 1, 5},
    };
    for (const Case& c : cases) {
        // Every case must return; only the count and the first entry's level are checked.
        const std::vector<SupplyEntry> table = ReadTable(c.reply, c.reply.size());
        EXPECT_EQ(table.size(), c.count) << c.name;
        if (!table.empty()) {
            EXPECT_EQ(table[0].level, c.level) << c.name;
        }
    }
}

TEST(SupplyTable, UnknownKeysInsideItemsAreSkippedByTheirWidth) {
    // The walker must skip 2 bytes for QQ and 1 for XX so that the known fields still line up.
    const std::string templates = "P{ID:1,QQ:2,DT:1}C{NE:1,LD:2}D{LD:2,XX:1,DA:0}";
    // A number item under these templates: ID, two QQ bytes, DT 1, LD 4, one XX byte, then the
    // four-byte value.
    auto num = [](uint8_t id, uint32_t value) { return Cat({{id, 0xAA, 0xAA, 1}, Big(4, 2), {0xBB}, Big(value, 4)}); };
    // A container under these templates: ID, two QQ bytes, DT 0, NE n, a two-byte LD and the body.
    auto box = [](uint8_t id, const Bytes& body, uint8_t n) {
        return Cat({{id, 0xAA, 0xAA, 0, n}, Big(static_cast<uint32_t>(body.size()), 2), body});
    };
    const Bytes supply = box(1, Cat({num(2, 4), num(12, 80), num(13, 20)}), 3);
    // This builds the nested root 1 / 2 / 1 / supply path, the same one SupplyTree builds.
    const Bytes reply = SupplyTableReply(Block(box(1, box(2, box(1, supply, 1), 1), 1), templates));
    const std::vector<SupplyEntry> table = ReadTable(reply, reply.size());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].index, 4);
    EXPECT_EQ(table[0].capacity, 80u);
    EXPECT_EQ(table[0].level, 20u);
}

TEST(SupplyTable, EveryCutLengthReadsWithinTheReply) {
    const Bytes reply = SupplyTableReply(Block(SupplyTree({Supply(1, 1000, 450, "SER-0001"), Supply(2, 20, 10)})));
    // Every prefix gives at most two entries, and serials never exceed the eight characters of
    // SER-0001.
    for (size_t length = 0; length <= reply.size(); ++length) {
        const std::vector<SupplyEntry> table = ReadTable(reply, length);
        EXPECT_LE(table.size(), 2u) << length;
        for (const SupplyEntry& e : table) EXPECT_LE(e.serial.size(), 8u) << length;
    }
    EXPECT_EQ(ReadTable(reply, reply.size()).size(), 2u);
    EXPECT_EQ(ReadTable(reply, reply.size() - 1).size(), 1u) << "a supply cut short is not counted";
}

// A block whose L does not even cover its header word holds nothing, however
// many bytes follow it in the reply.
TEST(TemplateBlock, LengthShorterThanTheHeaderHoldsNothing) {
    const Bytes whole = Block(SupplyTree({Supply(1, 1000, 450)}));
    // body is the block without its L, so each case can put its own L in front.
    const Bytes body(whole.begin() + 2, whole.end());
    const struct Case {
        const char* name;
        Bytes block;
        bool opens;
        size_t left;
    } cases[] = {
        {"L 0", Cat({{0, 0}, body}), true, 0},
        {"L 1", Cat({{0, 1}, body}), true, 0},
        {"L 2: the header word only", Cat({{0, 2}, body}), true, 0},
        {"L 3: one byte after the header", Cat({{0, 3}, body}), true, 1},
        {"L 0, two bytes received", {0, 0}, false, 0},
        {"L 1, three bytes received", {0, 1, 0x12}, false, 0},
        {"the whole block", whole, true, whole.size() - 4},
    };
    // Open needs four bytes, L and the header word, and then leaves max(0, min(L + 2, available) −
    // 4) bytes. For example, L 3 leaves 1. Only the whole block holds the templates, whose 36
    // bytes ReadTemplates then consumes.
    for (const Case& c : cases) {
        TemplateReader reader;
        EXPECT_EQ(reader.Open(c.block.data(), c.block.size()), c.opens) << c.name;
        EXPECT_EQ(reader.BytesLeft(), c.left) << c.name;
        EXPECT_EQ(reader.ReadTemplates(), c.left == whole.size() - 4) << c.name;
        EXPECT_EQ(reader.BytesLeft(), c.left == whole.size() - 4 ? whole.size() - 4 - DefaultTemplates().size() : c.left)
            << c.name;

        // The same block goes behind both reply headers, and no supply or alert comes out unless
        // the templates were read.
        const Bytes table = SupplyTableReply(c.block);
        const Bytes alerts = AlertListReply(c.block);
        const size_t supplies = c.left == whole.size() - 4 ? 1 : 0;
        EXPECT_EQ(ReadTable(table, table.size()).size(), supplies) << c.name;
        if (supplies == 0) {
            EXPECT_TRUE(ReadAlerts(alerts, alerts.size()).empty()) << c.name;
        }
    }
}

// Names match only in exact case: "TONER:black" gets 7408 and "toner:black" gets 0.
TEST(SupplyMap, NamesMapByTheTableWithRegardToCase) {
    CPrinterLink link;
    Bytes reply = SupplyMapReply({{1, "TONER:black"}, {2, "toner:black"}, {3, "DRUM:black"}, {4, "TONER:Quorbelline"},
                                  {5, "BLACKPRINTHEAD"}});
    // An entry of length 0 stays index 0, code 0.
    reply[3] = 6;
    reply.insert(reply.end(), {0, 9, 0});
    link.ParseSupplyMap(reply.data(), reply.size());
    const std::vector<std::pair<uint16_t, uint16_t>> wanted = {{1, 7408}, {2, 0},    {3, 7412},
                                                               {4, 7416}, {5, 7418}, {0, 0}};
    ASSERT_EQ(link.Info().map.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(link.Info().map[i].index, wanted[i].first) << i;
        EXPECT_EQ(link.Info().map[i].code, wanted[i].second) << i;
    }
    // Cut anywhere: only whole entries, names compared within their bytes.
    for (size_t length = 0; length < reply.size(); ++length) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
        std::copy(reply.begin(), reply.begin() + length, copy.get());
        // ParseSupplyMap replaces the map on each call, which is why each prefix can fall below
        // the six entries loaded before.
        link.ParseSupplyMap(copy.get(), length);
        EXPECT_LT(link.Info().map.size(), wanted.size()) << length;
    }
    // A name without its NUL is compared within its length.
    Bytes unterminated = {0, 0, 0, 1, 0, 7, 11};
    const std::string name = "TONER:black";
    unterminated.insert(unterminated.end(), name.begin(), name.end());
    link.ParseSupplyMap(unterminated.data(), unterminated.size());
    ASSERT_EQ(link.Info().map.size(), 1u);
    EXPECT_EQ(link.Info().map[0].code, 7408);
}

// The reply to the supply-details request: two bytes, k, k bytes, count, two
// bytes, format, entries.
Bytes DetailsReply(uint8_t format, uint8_t count, const Bytes& entries) {
    // Here k is 2, so 0xAA and 0xBB are skipped, the count is byte 5, the format is byte 8, and
    // the entries start at byte 9.
    return Cat({{0, 0, 2, 0xAA, 0xBB, count, 0, 0, format}, entries});
}

// Formats 1 to 3 overwrite the index, capacity and level of the first table entry, and formats 1
// and 2 also its rated size. The second entry of each reply leaves table[1]'s own capacity and
// level as they were.
TEST(SupplyDetails, EachFormatFillsWhatTheTableLacks) {
    // Format 1: index 5, 16 zero bytes, capacity 40 and level 30 as one byte each, bytes 0 and 3,
    // three characters, the rated size 6000 in four bytes, then ten zero bytes.
    const Bytes format1 = Cat({{5}, Bytes(16, 0), {40, 30, 0, 3}, Text("abc"), Big(6000, 4), Bytes(10, 0)});
    // Format 2: bytes 6 and 0 for the index, then capacity, level and rated size in four bytes
    // each.
    const Bytes format2 = Cat({{6, 0}, Big(900, 4), Big(300, 4), Big(8000, 4)});
    // Format 3: the index byte, then capacity and level only.
    const Bytes format3 = Cat({{7}, Big(700, 4), Big(70, 4)});
    struct Case {
        uint8_t format;
        Bytes entry;
        uint16_t index;
        uint32_t capacity, level, rated;
    } cases[] = {
        {1, format1, 5, 40, 30, 6000},
        {2, format2, 6, 900, 300, 8000},
        {3, format3, 7, 700, 70, 1234},  // format 3 leaves the rated size
        {9, format3, 1, 0, 0, 1234},     // an unknown format changes nothing
    };
    for (const Case& c : cases) {
        std::vector<SupplyEntry> table(2);
        table[0].index = 1;
        table[0].ratedSize = 1234;
        table[1].capacity = 55;  // its own figures stay
        table[1].level = 11;
        size_t count = table.size();
        const Bytes reply = DetailsReply(c.format, 2, Cat({c.entry, c.entry}));
        CPrinterLink::ParseSupplyDetails(reply.data(), reply.size(), table.data(), count);
        EXPECT_EQ(table[0].index, c.index) << int(c.format);
        EXPECT_EQ(table[0].capacity, c.capacity) << int(c.format);
        EXPECT_EQ(table[0].level, c.level) << int(c.format);
        EXPECT_EQ(table[0].ratedSize, c.rated) << int(c.format);
        if (c.format <= 3) {
            EXPECT_EQ(table[1].capacity, 55u) << int(c.format);
            EXPECT_EQ(table[1].level, 11u) << int(c.format);
        }
        // Cut at every length: nothing read beyond the reply.
        for (size_t length = 0; length < reply.size(); ++length) {
            std::vector<SupplyEntry> cut(2);
            size_t n = 2;
            std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
            std::copy(reply.begin(), reply.begin() + length, copy.get());
            CPrinterLink::ParseSupplyDetails(copy.get(), length, cut.data(), n);
            // Whatever the cut, the count may only stay the same or drop.
            EXPECT_LE(n, 2u);
        }
    }
    // The table keeps the smaller of the two counts.
    std::vector<SupplyEntry> table(3);
    size_t count = 3;
    const Bytes reply = DetailsReply(3, 1, format3);
    CPrinterLink::ParseSupplyDetails(reply.data(), reply.size(), table.data(), count);
    // With one entry in the reply for a three-entry table, the count comes back as 1.
    EXPECT_EQ(count, 1u);
}

// An alert entry: level 3 container 1 holding group, code and the kind-2
// container with the supply index.
Bytes Alert(uint8_t group, uint8_t code, uint8_t supplyIndex) {
    // Group (ID 1) and code (ID 3) are one-byte numbers. Container 2 holds a four-byte 77, the
    // supply index and a zero. Container 4's values 1 and 5 land in the entry's c and g.
    return Box(1, {Num(1, group, 1), Num(3, code, 1), Box(2, {Num(1, 77), Num(2, supplyIndex, 1), Num(3, 0, 1)}),
                   Box(4, {Num(1, 1, 1), Num(5, 5, 1)})});
}

Bytes AlertBlock(std::initializer_list<Bytes> alerts) {
    // The level-3 list starts with a two-byte number, ID 4, whose 0xBEEF every entry reports as
    // value16. NE counts the alerts plus this number.
    Bytes level3 = Num(4, 0xBEEF, 2);
    for (const Bytes& a : alerts) level3 = Cat({level3, a});
    // The level-2 container has ID 9 here, where a supply tree uses ID 1.
    Bytes level2 = Cat({{9, 0, static_cast<uint8_t>(alerts.size() + 1)}, Big(static_cast<uint32_t>(level3.size()), 2),
                        level3});
    return Block(Box(1, {Box(2, {level2})}));
}

TEST(AlertList, TheTreeGivesOneEntryPerAlertBehindTheGate) {
    const Bytes block = AlertBlock({Alert(8, 4, 1), Alert(3, 5, 2)});
    // Gates 1, 2 and 3 each yield both alerts with all their fields. The gate is byte 14, so a
    // 14-byte reply lacks it and yields nothing.
    for (uint8_t gate : {1, 2, 3}) {
        const Bytes reply = AlertListReply(block, gate);
        const std::vector<AlertEntry> entries = ReadAlerts(reply, reply.size());
        ASSERT_EQ(entries.size(), 2u) << int(gate);
        EXPECT_EQ(entries[0].group, 8);
        EXPECT_EQ(entries[0].code, 4);
        EXPECT_EQ(entries[0].supplyIndex, 1);
        EXPECT_EQ(entries[0].numberA, 77);
        EXPECT_EQ(entries[0].value16, 0xBEEF);
        EXPECT_EQ(entries[0].c, 1);
        EXPECT_EQ(entries[0].g, 5);
        EXPECT_EQ(entries[1].group, 3);
        EXPECT_EQ(entries[1].supplyIndex, 2);
    }
    const Bytes closed = AlertListReply(block, 4);
    EXPECT_TRUE(ReadAlerts(closed, closed.size()).empty()) << "neither bit 0 nor bit 1 of byte 14";
    const Bytes reply = AlertListReply(block);
    for (size_t length = 0; length <= reply.size(); ++length) EXPECT_LE(ReadAlerts(reply, length).size(), 2u);
    EXPECT_TRUE(ReadAlerts(reply, 14).empty()) << "the gate byte not received";
}

CPrinterLink* LinkWithMap() {
    // The caller owns the returned link. Its map covers indexes 1 to 6: four toner colours, the
    // black drum at 5 and "TONER:Quorbelline" at 6.
    auto* link = new CPrinterLink;
    const Bytes map = SupplyMapReply({{1, "TONER:black"}, {2, "TONER:yellow"}, {3, "TONER:cyan"},
                                      {4, "TONER:magenta"}, {5, "DRUM:black"}, {6, "TONER:Quorbelline"}});
    link->ParseSupplyMap(map.data(), map.size());
    return link;
}

// Flag i sets bit i in FlagBits, in the order of the enum below. For example, blackLow with
// drumWarning gives 1 | 16 = 17.
int SupplyAlerts::*const kFlags[] = {&SupplyAlerts::blackLow,   &SupplyAlerts::cyanLow,
                                     &SupplyAlerts::magentaLow, &SupplyAlerts::yellowLow,
                                     &SupplyAlerts::drumWarning, &SupplyAlerts::drumExhausted};
enum { B = 1, C = 2, M = 4, Y = 8, W = 16, X = 32 };

int FlagBits(const SupplyAlerts& a) {
    int bits = 0;
    for (int i = 0; i < 6; ++i)
        if (a.*kFlags[i]) bits |= 1 << i;
    return bits;
}

// Black toner codes 4, 5, 41 and 42 all set low. Code 4 on indexes 2, 3 and 4 sets yellow, cyan
// and magenta. On the drum, 4 and 42 warn while 5 and 41 mean exhausted. Code 49, index 6, unknown
// index 9 and group 7 set nothing, and the result is true only when a flag was set.
TEST(AlertMapping, TemplateEntriesOfGroupEight) {
    std::unique_ptr<CPrinterLink> link(LinkWithMap());
    struct Case {
        uint8_t group, code, index;
        int flags;
    } cases[] = {
        {8, 4, 1, B},  {8, 5, 1, B},  {8, 41, 1, B}, {8, 42, 1, B}, {8, 4, 2, Y},  {8, 4, 3, C},  {8, 4, 4, M},
        {8, 4, 5, W},  {8, 42, 5, W}, {8, 5, 5, X},  {8, 41, 5, X}, {8, 49, 1, 0}, {8, 4, 6, 0},  {7, 4, 1, 0},
        {8, 4, 9, 0},
    };
    for (const Case& c : cases) {
        AlertEntry entry;
        entry.group = c.group;
        entry.code = c.code;
        entry.supplyIndex = c.index;
        SupplyAlerts alerts;
        EXPECT_EQ(link->MapAlertEntries(&entry, 1, alerts), c.flags != 0) << int(c.code) << "/" << int(c.index);
        EXPECT_EQ(FlagBits(alerts), c.flags) << int(c.code) << "/" << int(c.index);
    }
}

// In the simple list, toner codes 4, 49 and 50 mean low, and index 6 counts as black. The drum
// codes 4 and 42 warn and 5 and 41 mean exhausted, while 42, 5 and 41 set nothing on a toner.
TEST(AlertMapping, SimpleListEntries) {
    std::unique_ptr<CPrinterLink> link(LinkWithMap());
    struct Case {
        uint8_t code, index;
        int flags;
    } cases[] = {
        {4, 1, B},  {49, 1, B}, {50, 1, B}, {4, 6, B},  {49, 6, B}, {4, 2, Y},  {50, 3, C}, {49, 4, M},
        {4, 5, W},  {42, 5, W}, {42, 1, 0}, {5, 5, X},  {41, 5, X}, {5, 1, 0},  {41, 2, 0}, {7, 1, 0},
    };
    for (const Case& c : cases) {
        // An entry of another group with 3 bytes, then the group-8 entry.
        const Bytes reply = {0, 2, 3, 3, 0xFF, 0xFF, 0xFF, 8, c.index, c.code, 2, 0xAA, 0xAA};
        SupplyAlerts alerts;
        EXPECT_EQ(link->MapSimpleAlerts(reply.data(), reply.size(), alerts), c.flags != 0) << int(c.code);
        EXPECT_EQ(FlagBits(alerts), c.flags) << int(c.code) << "/" << int(c.index);
        for (size_t length = 0; length < reply.size(); ++length) {
            std::unique_ptr<uint8_t[]> copy(new uint8_t[length + 1]);
            std::copy(reply.begin(), reply.begin() + length, copy.get());
            SupplyAlerts cut;
            link->MapSimpleAlerts(copy.get(), length, cut);
            // Prefixes of 11 bytes or more reach the byte after the code and give the full result
            // even without the last two bytes; shorter ones set no flag.
            EXPECT_EQ(FlagBits(cut), length >= 11 ? c.flags : 0) << length;
        }
    }
}

// The toner getters answer from index 3, the later toner entry of the map, rather than index 1.
// Index 3 appears twice in the table, and the first one wins: capacity is 1000, not 999. Clearing
// the map makes the figures 0 and empties the serial.
TEST(Getters, TheLastMapEntryOfTheCodeAndTheFirstTableEntryOfItsIndex) {
    CPrinterLink link;
    const Bytes map = SupplyMapReply({{1, "TONER:black"}, {3, "TONER:Quorbelline"}, {4, "DRUM:black"}});
    link.ParseSupplyMap(map.data(), map.size());
    std::vector<SupplyEntry>& table = link.Info().table;
    table.resize(4);
    table[0].index = 1;
    table[0].capacity = 111;
    table[1].index = 3;
    table[1].capacity = 1000;
    table[1].level = 450;
    table[1].ratedSize = 6000;
    table[1].typeCode = 255;
    table[1].hasSerial = true;
    table[1].serial = "SER";
    table[2].index = 3;
    table[2].capacity = 999;
    table[3].index = 4;
    table[3].capacity = 20000;
    table[3].level = 5000;
    table[3].ratedSize = 25000;
    EXPECT_EQ(link.GetTonerCapacity(), 1000u);
    EXPECT_EQ(link.GetTonerLevel(), 450u);
    EXPECT_EQ(link.GetTonerRatedSize(), 6000u);
    EXPECT_EQ(link.GetTonerTypeCode(), 255);
    CStdString serial = "old";
    link.GetBlackCartridgeSerial(serial);
    EXPECT_EQ(serial, "SER");
    EXPECT_EQ(link.GetDrumCapacity(), 20000u);
    EXPECT_EQ(link.GetDrumLevel(), 5000u);
    EXPECT_EQ(link.GetDrumRatedSize(), 25000u);
    link.Info().map.clear();
    EXPECT_EQ(link.GetTonerCapacity(), 0u);
    EXPECT_EQ(link.GetDrumLevel(), 0u);
    link.GetBlackCartridgeSerial(serial);
    EXPECT_EQ(serial, "");
}

}  // namespace
