// Cabinets of one folder, written without checksums: the driver cabinet
// that `winshim init` puts into a fresh image's driver cache, and the
// cabinets that tests make. Standard C++ only, so that the conformance cases
// built for Windows share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace winshim::cabinet {

inline void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

struct Entry {
    std::string name;
    std::string data;
};

// Compresses one block of at most 32768 bytes for a CFDATA record; null
// stores the blocks as they are.
using BlockCoder = std::string (*)(const std::string& block);

// The header, the folder record, the file records and the data blocks of a
// cabinet holding the files in order. compression is the folder's type: 0
// stored, 1 MSZIP (with coder).
inline std::string Write(const std::vector<Entry>& files, uint16_t compression = 0, BlockCoder coder = nullptr) {
    std::string all;
    for (const Entry& f : files) all += f.data;
    std::vector<std::string> blocks;
    for (size_t at = 0; at < all.size() || (at == 0 && blocks.empty()); at += 32768)
        blocks.push_back(all.substr(at, 32768));

    std::string fileRecords;
    uint32_t offset = 0;
    for (const Entry& f : files) {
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

}  // namespace winshim::cabinet
