// Compressed distribution files made by the tests: the Lempel-Ziv (SZDD)
// format that COMPRESS writes and single-folder cabinets. Shared by the
// conformance cases and the layer's own tests; standard C++ only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace decompress_support {

inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An SZDD file of data: the 14-byte header (with the last character of the
// original name, 0 for none, and the expanded length), then LZSS with a
// 4096-byte window that starts filled with blanks at position 4080. Matches
// are found greedily in what was already written, so the output exercises
// literals, matches and overlapping copies.
inline std::string Szdd(const std::string& data, char missing) {
    std::string out("SZDD\x88\xF0\x27\x33", 8);
    out.push_back('A');
    out.push_back(missing);
    PutLe(out, static_cast<uint32_t>(data.size()), 4);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t controlAt = out.size();
        out.push_back(0);
        unsigned char control = 0;
        for (int bit = 0; bit < 8 && pos < data.size(); ++bit) {
            size_t bestLen = 0, bestFrom = 0;
            size_t start = pos > 4096 - 18 ? pos - (4096 - 18) : 0;
            for (size_t from = start; from < pos; ++from) {
                size_t len = 0;
                while (len < 18 && pos + len < data.size() && data[from + len] == data[pos + len]) ++len;
                if (len > bestLen) bestLen = len, bestFrom = from;
            }
            if (bestLen >= 3) {
                uint32_t at = static_cast<uint32_t>((4080 + bestFrom) & 0xFFF);
                out.push_back(static_cast<char>(at & 0xFF));
                out.push_back(static_cast<char>(((at >> 4) & 0xF0) | (bestLen - 3)));
                pos += bestLen;
            } else {
                control |= static_cast<unsigned char>(1u << bit);
                out.push_back(data[pos++]);
            }
        }
        out[controlAt] = static_cast<char>(control);
    }
    return out;
}

struct CabFile {
    std::string name;
    std::string data;
};

// Compresses one block of at most 32768 bytes for a CFDATA record; null
// stores the blocks as they are.
using BlockCoder = std::string (*)(const std::string& block);

// A cabinet of one folder holding the files in order: the header, the folder
// record, the file records and the data blocks (no checksums). compression is
// the folder's type: 0 stored, 1 MSZIP (with coder).
inline std::string Cabinet(const std::vector<CabFile>& files, uint16_t compression = 0, BlockCoder coder = nullptr) {
    std::string all;
    for (const CabFile& f : files) all += f.data;
    std::vector<std::string> blocks;
    for (size_t at = 0; at < all.size() || (at == 0 && blocks.empty()); at += 32768)
        blocks.push_back(all.substr(at, 32768));

    std::string fileRecords;
    uint32_t offset = 0;
    for (const CabFile& f : files) {
        PutLe(fileRecords, static_cast<uint32_t>(f.data.size()), 4);
        PutLe(fileRecords, offset, 4);
        PutLe(fileRecords, 0, 2);       // folder 0
        PutLe(fileRecords, 0x3C21, 2);  // 2010-01-01
        PutLe(fileRecords, 0x6000, 2);  // 12:00:00
        PutLe(fileRecords, 0x20, 2);    // archive
        fileRecords += f.name;
        fileRecords.push_back('\0');
        offset += static_cast<uint32_t>(f.data.size());
    }
    std::string dataRecords;
    for (const std::string& block : blocks) {
        std::string stored = coder ? coder(block) : block;
        PutLe(dataRecords, 0, 4);
        PutLe(dataRecords, static_cast<uint32_t>(stored.size()), 2);
        PutLe(dataRecords, static_cast<uint32_t>(block.size()), 2);
        dataRecords += stored;
    }
    const uint32_t headerSize = 36, folderSize = 8;
    uint32_t dataStart = headerSize + folderSize + static_cast<uint32_t>(fileRecords.size());
    std::string out = "MSCF";
    PutLe(out, 0, 4);
    PutLe(out, dataStart + static_cast<uint32_t>(dataRecords.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, headerSize + folderSize, 4);
    PutLe(out, 0, 4);
    out.push_back(3);  // version 1.3
    out.push_back(1);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<uint32_t>(files.size()), 2);
    PutLe(out, 0, 2);       // no flags
    PutLe(out, 0x1234, 2);  // set id
    PutLe(out, 0, 2);       // first cabinet of the set
    PutLe(out, dataStart, 4);
    PutLe(out, static_cast<uint32_t>(blocks.size()), 2);
    PutLe(out, compression, 2);
    return out + fileRecords + dataRecords;
}

// Text that compresses: repeated phrases with some variety.
inline std::string SampleText(size_t size) {
    std::string out;
    for (unsigned i = 0; out.size() < size; ++i)
        out += "Line " + std::to_string(i % 37) + " of the driver file, repeated; ";
    out.resize(size);
    return out;
}

}  // namespace decompress_support
