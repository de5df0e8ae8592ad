// Positions in a list of names, found by name without regard to case (only
// A-Z fold, as INI names compare: equal when of the same length and equal
// once folded). The index keeps no copy of the names: its owner hands it a
// function from a position to the name there (a text or a view of one). Open addressing, so that a
// look-up is one hash and a probe or two, with nothing allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>


class NoCaseIndex {
public:
    // The hash under which a name is found: the same for names that are equal.
    static uint32_t Hash(const char* text, size_t length) {
        // Eight bytes at a time, folded all at once.
        uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
        size_t i = 0;
        for (; i + 8 <= length; i += 8) hash = Mix(hash, FoldWord(Load(text + i, 8)));
        if (i < length) hash = Mix(hash, FoldWord(Load(text + i, length - i)));
        return static_cast<uint32_t>(hash ^ (hash >> 32));
    }

    // The position of the name, -1 when it is not indexed.
    template <typename NameAt>
    int Find(const char* name, size_t length, NameAt nameAt) const {
        return Find(name, length, Hash(name, length), nameAt);
    }
    // The same with the name's hash made already.
    template <typename NameAt>
    int Find(const char* name, size_t length, uint32_t hash, NameAt nameAt) const {
        if (m_slots.empty()) return -1;
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.position < 0) return -1;
            if (slot.hash == hash) {
                const auto& other = nameAt(slot.position);
                if (EqualNoCase(other.data(), other.size(), name, length)) return slot.position;
            }
        }
    }

    // Indexes the name at position; the caller makes sure that no equal name
    // is indexed already.
    template <typename NameAt>
    void Add(int position, NameAt nameAt) {
        const auto& name = nameAt(position);
        Add(position, Hash(name.data(), name.size()));
    }
    void Add(int position, uint32_t hash) {
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        Place(Slot{hash, position});
        ++m_count;
    }

    // Takes the position out, the name at it hashed to hash; with shift
    // every later position moves one down (the indexed list lost that
    // element: one pass over the slots, no name hashed or compared).
    void Erase(int position, uint32_t hash, bool shift = true) {
        if (m_slots.empty()) return;
        const size_t mask = m_slots.size() - 1;
        size_t hole = hash & mask;
        while (m_slots[hole].position != position) {
            if (m_slots[hole].position < 0) return;
            hole = (hole + 1) & mask;
        }
        // Linear probing: each later slot of the same run moves into the
        // hole unless its home lies cyclically after the hole.
        for (size_t next = (hole + 1) & mask; m_slots[next].position >= 0; next = (next + 1) & mask) {
            const size_t home = m_slots[next].hash & mask;
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot{0, -1};
        --m_count;
        if (!shift) return;
        for (Slot& slot : m_slots)
            if (slot.position > position) --slot.position;
    }

    // Whether two names are equal as the index compares them.
    static bool Equal(const char* a, size_t lengthA, const char* b, size_t lengthB) {
        return EqualNoCase(a, lengthA, b, lengthB);
    }

    void Clear() {
        m_slots.clear();
        m_count = 0;
    }

private:
    struct Slot {
        uint32_t hash;
        int32_t position;  // -1: empty
    };

    static unsigned char Fold(char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
    }
    // Up to eight bytes as one little-endian word, zeros after them.
    static uint64_t Load(const char* text, size_t count) {
        uint64_t word = 0;
        std::memcpy(&word, text, count);
        return word;
    }
    // A-Z of every byte of the word to a-z; other bytes stay.
    static uint64_t FoldWord(uint64_t word) {
        const uint64_t low = word & 0x7F7F7F7F7F7F7F7Full;
        const uint64_t fromA = low + 0x3F3F3F3F3F3F3F3Full;     // high bit set from 'A' on
        const uint64_t afterZ = low + 0x2525252525252525ull;    // high bit set after 'Z'
        const uint64_t upper = fromA & ~afterZ & ~word & 0x8080808080808080ull;
        return word | (upper >> 2);
    }
    static uint64_t Mix(uint64_t hash, uint64_t word) {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 29);
    }
    static bool EqualNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
        if (lengthA != lengthB) return false;
        for (size_t i = 0; i < lengthA; ++i)
            if (Fold(a[i]) != Fold(b[i])) return false;
        return true;
    }

    void Place(const Slot& slot) {
        const size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].position >= 0) i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 8 : old.size() * 2, Slot{0, -1});
        for (const Slot& slot : old)
            if (slot.position >= 0) Place(slot);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};
