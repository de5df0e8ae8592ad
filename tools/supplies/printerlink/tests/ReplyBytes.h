// Hand-written printer replies for the tests: template blocks built item by
// item, with the templates
//   head   "P{ID:1,DT:1}"
//   counts "C{NE:1,LD:2}"
//   data   "D{LD:2,DA:0}"
// unless a test gives its own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace replybytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Big(uint32_t value, unsigned width) {
    Bytes out;
    for (unsigned i = width; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// A number item: head, LD = width, the data.
inline Bytes Num(uint8_t id, uint32_t value, unsigned width = 4) {
    return Cat({{id, 1}, Big(width, 2), Big(value, width)});
}

// A bytes item.
inline Bytes Data(uint8_t id, const std::string& text) {
    return Cat({{id, 2}, Big(static_cast<uint32_t>(text.size()), 2), Text(text)});
}

// A container of the children given.
inline Bytes Box(uint8_t id, std::initializer_list<Bytes> children) {
    Bytes body;
    for (const Bytes& c : children) body.insert(body.end(), c.begin(), c.end());
    return Cat({{id, 0, static_cast<uint8_t>(children.size())}, Big(static_cast<uint32_t>(body.size()), 2), body});
}

inline const std::string& DefaultTemplates() {
    static const std::string templates = "P{ID:1,DT:1}C{NE:1,LD:2}D{LD:2,DA:0}";
    return templates;
}

// A block: L, the header word, the templates, the items.
inline Bytes Block(const Bytes& items, const std::string& templates = DefaultTemplates()) {
    const Bytes body = Cat({{0x12, 0x34}, Text(templates), items});
    return Cat({Big(static_cast<uint32_t>(body.size()), 2), body});
}

// One supply the way the printer nests it: root 1 / 2 / 1 / supply 1.
inline Bytes SupplyTree(std::initializer_list<Bytes> supplies) {
    Bytes level4;
    for (const Bytes& s : supplies) level4.insert(level4.end(), s.begin(), s.end());
    // The level-2 container with ID 1 holds the supplies directly.
    Bytes level2 = Cat({{1, 0, static_cast<uint8_t>(supplies.size())}, Big(static_cast<uint32_t>(level4.size()), 2),
                        level4});
    return Box(1, {Box(2, {level2})});
}

// The reply to the supply-table request: three bytes, then the block.
inline Bytes SupplyTableReply(const Bytes& block) { return Cat({{0, 0, 0}, block}); }

// The reply to the alert-list request: byte 11 set, byte 14 the gate, the
// block at byte 20.
inline Bytes AlertListReply(const Bytes& block, uint8_t gate = 1) {
    Bytes head(20, 0);
    head[11] = 1;
    head[14] = gate;
    return Cat({head, block});
}

// The supply map: byte 3 the count, then unused byte, index, length, name.
inline Bytes SupplyMapReply(std::initializer_list<std::pair<uint8_t, std::string>> entries) {
    Bytes out = {0, 0, 0, static_cast<uint8_t>(entries.size())};
    for (const auto& e : entries) {
        out.push_back(0);
        out.push_back(e.first);
        out.push_back(static_cast<uint8_t>(e.second.size() + 1));
        out.insert(out.end(), e.second.begin(), e.second.end());
        out.push_back(0);
    }
    return out;
}

}  // namespace replybytes
