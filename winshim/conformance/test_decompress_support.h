// Compressed distribution files made by the tests: the Lempel-Ziv (SZDD)
// format that COMPRESS writes and single-folder cabinets. Shared by the
// conformance cases and the layer's own tests; standard C++ only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../image/cabinet_writer.h"

namespace decompress_support {

using winshim::cabinet::PutLe;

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

using CabFile = winshim::cabinet::Entry;
using BlockCoder = winshim::cabinet::BlockCoder;

// A cabinet of one folder holding the files in order (no checksums).
// compression is the folder's type: 0 stored, 1 MSZIP (with coder).
inline std::string Cabinet(const std::vector<CabFile>& files, uint16_t compression = 0, BlockCoder coder = nullptr) {
    return winshim::cabinet::Write(files, compression, coder);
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
