/*
 * Decodes a length-prefixed block. After a four-byte header come text templates for the head,
 * counts and data parts, naming each field by a two-letter key with its byte width, and then items
 * laid out by those templates. TemplateReader holds a copy of the block, a cursor and the bytes
 * left. Calls go Open, then ReadTemplates, then for each item ReadHead followed by ReadCounts for
 * a container or ReadData for a value. TemplateWalker runs that order recursively and lets Descend
 * choose whether to enter a container.
 */
#include "TemplateReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kKeyNames[] = {"ID", "DT", "NE", "SE", "LD", "DA", "TD", "DL", "TL", "VN", "BF", "DD"};

enum Part { kHead = 0, kCounts = 1, kData = 2 };

}  // namespace

bool TemplateReader::Open(const uint8_t* block, size_t available) {
    block_.clear();
    cursor_ = left_ = 0;
    if (!block || available < 4) return false;
    // The first two bytes are a big-endian length that excludes themselves: 00 10 gives 16 + 2 =
    // 18, cut to what is available, so the cursor starts at 4 with 14 bytes left.
    const size_t length = std::min((static_cast<size_t>(block[0]) << 8 | block[1]) + 2, available);
    // A length of 0 or 1 does not even cover the header word: such a block
    // holds nothing.
    block_.assign(block, block + std::max<size_t>(length, 4));
    cursor_ = 4;
    left_ = length > 4 ? length - 4 : 0;
    return true;
}

std::vector<TemplateReader::Field> TemplateReader::ParseTemplate(const char* text, size_t length) {
    std::vector<Field> fields;
    const std::string all(text, length);
    size_t start = 0;
    // Splits on commas into KEY:width pairs and drops empty ones, so ID:2,,DT:1 gives ID with
    // width 2 and DT with width 1.
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        const std::string pair = all.substr(start, comma - start);
        start = comma + 1;
        if (pair.empty()) continue;
        Field field;
        size_t nameLength = 0;
        for (int k = 0; k < static_cast<int>(sizeof kKeyNames / sizeof *kKeyNames); ++k) {
            const size_t n = std::strlen(kKeyNames[k]);
            if (pair.compare(0, n, kKeyNames[k]) == 0) {
                field.key = k;
                nameLength = n;
                break;
            }
        }
        // A key not in the table keeps its width, so that its field is skipped.
        if (field.key == kUnknown) nameLength = std::min(pair.find(':'), pair.size());
        if (nameLength + 1 < pair.size()) field.width = static_cast<unsigned>(std::atoi(pair.c_str() + nameLength + 1));
        fields.push_back(field);
    }
    return fields;
}

bool TemplateReader::ReadTemplates() {
    for (std::vector<Field>& fields : templates_) {
        if (left_ < 3) return false;
        // Each template is two leading bytes, its text and a closing brace, so the text ID:2
        // spends 4 + 3 = 7 bytes. If no brace is found in what is left, the read fails.
        const uint8_t* text = block_.data() + cursor_ + 2;
        const void* close = std::memchr(text, '}', left_ - 2);
        if (!close) return false;
        const size_t textLength = static_cast<const uint8_t*>(close) - text;
        fields = ParseTemplate(reinterpret_cast<const char*>(text), textLength);
        cursor_ += textLength + 3;
        left_ -= textLength + 3;
    }
    return true;
}

bool TemplateReader::Skip(size_t count) {
    const size_t n = std::min(count, left_);
    cursor_ += n;
    left_ -= n;
    return n == count;
}

bool TemplateReader::ReadNumber(unsigned width, int32_t& value) {
    value = 0;
    if (width > left_) {
        Skip(left_);
        return false;
    }
    const uint8_t* p = block_.data() + cursor_;
    // Numbers are big-endian. Width 1 is sign-extended (FF gives -1) and width 2 is not (FF FE
    // gives 65534). Any width other than 1, 2 or 4 yields 0 but still consumes its bytes.
    switch (width) {
        case 1: value = static_cast<int8_t>(p[0]); break;
        case 2: value = static_cast<int32_t>(p[0] << 8 | p[1]); break;
        case 4:
            value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                         static_cast<uint32_t>(p[2]) << 8 | p[3]);
            break;
        default: break;
    }
    return Skip(width);
}

bool TemplateReader::ReadPart(int which, Item& item) {
    for (const Field& field : templates_[which]) {
        int32_t value = 0;
        // DA takes the LD read so far, from the counts part or an earlier data field, so an LD
        // placed after DA in the data template does not size it.
        if (which == kData && field.key == kDA) {
            // The data is as long as its LD says, whatever the template's width.
            if (item.dt == kNumber) {
                if (!ReadNumber(item.ld, value)) return false;
                item.number = value;
            } else {
                // Non-numeric data is not copied: its offset into the block and its length, capped
                // at the bytes left, are kept for the caller.
                item.dataOffset = cursor_;
                item.dataLength = std::min<size_t>(item.ld, left_);
                if (!Skip(item.ld)) return false;
            }
            continue;
        }
        const bool wanted = (which == kHead && (field.key == kID || field.key == kDT)) ||
                            (which == kCounts && (field.key == kNE || field.key == kLD)) ||
                            (which == kData && field.key == kLD);
        if (!wanted) {
            if (!Skip(field.width)) return false;
            continue;
        }
        if (!ReadNumber(field.width, value)) return false;
        switch (field.key) {
            case kID: item.id = value; break;
            case kDT: item.dt = value; break;
            case kNE: item.ne = static_cast<uint32_t>(value); break;
            default: item.ld = static_cast<uint32_t>(value); break;
        }
    }
    return true;
}

bool TemplateReader::ReadHead(Item& item) {
    // Only ReadHead resets the item. ReadCounts and ReadData add to it, so they must follow the
    // ReadHead of the same item.
    item = Item();
    return ReadPart(kHead, item);
}

bool TemplateReader::ReadCounts(Item& item) { return ReadPart(kCounts, item); }

bool TemplateReader::ReadData(Item& item) { return ReadPart(kData, item); }

bool TemplateReader::SkipItem(Item& item) {
    if (item.dt == kContainer) return ReadCounts(item) && Skip(item.ld);
    return ReadData(item);
}

void TemplateWalker::WalkRoots(TemplateReader& reader) { WalkItems(reader, 0, reader.BytesLeft(), UINT64_MAX); }

bool TemplateWalker::WalkItems(TemplateReader& reader, int level, size_t limit, uint64_t maxItems) {
    const size_t start = reader.BytesLeft();
    // The byte limit is checked only before each item, so an item that crosses it is still read
    // whole.
    for (uint64_t n = 0; n < maxItems && start - reader.BytesLeft() < limit && reader.BytesLeft() > 0; ++n) {
        const size_t before = reader.BytesLeft();
        TemplateReader::Item item;
        if (!reader.ReadHead(item)) return false;
        if (item.dt == TemplateReader::kContainer) {
            if (!reader.ReadCounts(item)) return false;
            // A negative level skips the children; otherwise at most NE of them are walked and
            // ContainerEnded follows.
            const int childLevel = Descend(level, item);
            if (childLevel >= 0) {
                // The children stop where the container's bytes run out.
                const size_t childLimit = std::min<size_t>(item.ld, reader.BytesLeft());
                if (!WalkItems(reader, childLevel, childLimit, item.ne)) return false;
                ContainerEnded(childLevel);
            } else if (!reader.Skip(item.ld)) {
                return false;
            }
        } else {
            if (!reader.ReadData(item)) return false;
            Value(level, item, reader);
        }
        // An item that consumed no bytes, as with zero-width templates, would repeat forever, so
        // the walk fails instead.
        if (reader.BytesLeft() == before) return false;
    }
    return true;
}
