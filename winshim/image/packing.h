// Enumerations that fill a caller's buffer as Windows does: the records one
// after the other from its start, their texts from its end backwards.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "winshim/types.h"

namespace winshim::detail {

template <typename T>
struct PackedRecord {
    T record{};
    // Text members to point at copies of these texts; others stay as set.
    std::vector<std::pair<LPSTR T::*, std::string>> texts;
    void Text(LPSTR T::*member, const std::string& text) { texts.emplace_back(member, text); }
};

template <typename T>
size_t PackedSize(const std::vector<PackedRecord<T>>& items) {
    size_t size = items.size() * sizeof(T);
    for (const PackedRecord<T>& item : items)
        for (const auto& text : item.texts) size += text.second.size() + 1;
    return size;
}

// The buffer holds at least PackedSize(items) bytes.
template <typename T>
void PackInto(const std::vector<PackedRecord<T>>& items, BYTE* buffer, size_t size) {
    size_t textEnd = size;
    for (size_t i = 0; i < items.size(); ++i) {
        T record = items[i].record;
        for (const auto& text : items[i].texts) {
            textEnd -= text.second.size() + 1;
            std::memcpy(buffer + textEnd, text.second.c_str(), text.second.size() + 1);
            record.*(text.first) = reinterpret_cast<LPSTR>(buffer + textEnd);
        }
        std::memcpy(buffer + i * sizeof(T), &record, sizeof(T));
    }
}

}  // namespace winshim::detail
