// Reads the self-describing template block in which the printer sends its
// supply table and its alert list: a length, a header word, three templates
// (head, counts, data) naming the fields of an item, then the items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TemplateReader {
public:
    // Field keys of the key table.
    enum Key { kUnknown = -1, kID = 0, kDT, kNE, kSE, kLD, kDA, kTD, kDL, kTL, kVN, kBF, kDD };
    enum DataType { kContainer = 0, kNumber = 1, kBytes = 2 };

    struct Field {
        int key = kUnknown;
        unsigned width = 0;
    };

    struct Item {
        int32_t id = 0;
        int32_t dt = 0;
        uint32_t ne = 0;      // containers: number of children
        uint32_t ld = 0;      // length of the children or of the data
        int32_t number = 0;   // DT 1: the data as a number
        size_t dataOffset = 0;  // DT 2: where the data lies in the block
        size_t dataLength = 0;
    };

    // Copies the block (its L + 2 bytes, cut to what is available). False when
    // not even the length and the header word are there.
    bool Open(const uint8_t* block, size_t available);
    // Parses the three templates; false when one has no closing "}" inside
    // the block.
    bool ReadTemplates();

    // Each part of an item, field by field; false when a field would pass the
    // end of the block (the cursor then stands at the end).
    bool ReadHead(Item& item);
    bool ReadCounts(Item& item);
    bool ReadData(Item& item);
    // Skips an item whose head was read: a container by its counts and its LD
    // bytes, anything else by its data.
    bool SkipItem(Item& item);

    // Skips count bytes (cut to what is left); false when they were not all there.
    bool Skip(size_t count);

    // Width 1: a signed byte; 2: 16 bits big-endian, unsigned; 4: 32 bits
    // big-endian; any other width 0 (the bytes still skipped).
    bool ReadNumber(unsigned width, int32_t& value);

    size_t BytesLeft() const { return left_; }
    const uint8_t* Data(size_t offset) const { return block_.data() + offset; }

    const std::vector<Field>& Template(int which) const { return templates_[which]; }

private:
    bool ReadPart(int which, Item& item);
    static std::vector<Field> ParseTemplate(const char* text, size_t length);

    std::vector<uint8_t> block_;
    size_t cursor_ = 0;
    size_t left_ = 0;
    std::vector<Field> templates_[3];
};

// Walks the items of a block, level by level, telling a visitor about them.
class TemplateWalker {
public:
    virtual ~TemplateWalker() = default;
    // The level of a container's children, or -1 to skip the container.
    virtual int Descend(int level, const TemplateReader::Item& item) = 0;
    // A container walked at childLevel has ended.
    virtual void ContainerEnded(int childLevel) = 0;
    // A number or bytes item at this level, its data read.
    virtual void Value(int level, const TemplateReader::Item& item, const TemplateReader& reader) = 0;

    // Root items until the block's bytes run out. Ends at an item that
    // consumes no bytes, or at the first item that passes the end.
    void WalkRoots(TemplateReader& reader);

private:
    bool WalkItems(TemplateReader& reader, int level, size_t limit, uint64_t maxItems);
};
