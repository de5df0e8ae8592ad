/*
 * Builds version resources byte by byte. TreeWriter emits the nested VS_VERSION_INFO nodes, each
 * with its key, its aligned value and its children. A node's length word is patched in only after
 * its children have been written. VersionTree parses "a.b.c.d" into the fixed binary part and two
 * string nodes. PeImageWithVersion wraps that tree in a minimal i386 PE file. The file has one
 * .rsrc section holding a three-level resource directory, a data entry and the tree. All fields
 * are little-endian and written at fixed offsets.
 */
#include "version_resource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace winshim::detail {

namespace {

// Writes one node of a version tree; children are written by the callback.
class TreeWriter {
public:
    // The length word starts as 0. The key follows as UTF-16 units, one per byte, then a NUL.
    // Example: "Translation" gives 6 header bytes plus 12 units of 2 bytes each, which is 30,
    // padded to 32, plus a 4-byte value, so 36.
    template <typename Children>
    void Node(const std::string& key, uint16_t valueLength, uint16_t type, const std::string& value,
              Children children) {
        Align();
        const size_t start = out.size();
        Word(0);
        Word(valueLength);
        Word(type);
        for (unsigned char c : key) Word(c);
        Word(0);
        Align();
        out += value;
        children();
        // Patched last because the children's size is known only now. The length covers the node
        // from its header to the end of its children, excluding any padding before it. Bits above
        // 16 are dropped.
        out[start] = static_cast<char>((out.size() - start) & 0xFF);
        out[start + 1] = static_cast<char>((out.size() - start) >> 8);
    }
    // Always two bytes, low byte first.
    void Word(uint32_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    // Padding is counted from the start of this writer's buffer, so nested nodes share one 4-byte
    // grid.
    void Align() {
        while (out.size() % 4) out.push_back('\0');
    }
    std::string out;
};

void PutWord(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutDword(std::string& b, size_t at, uint32_t v) {
    PutWord(b, at, v & 0xFFFF);
    PutWord(b, at + 2, v >> 16);
}

// For example, AlignUp(0x150, 0x200) is 0x200, and AlignUp(0x200, 0x200) stays 0x200.
uint32_t AlignUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

}  // namespace

std::string VersionTree(const std::string& version) {
    uint16_t parts[4] = {0, 0, 0, 0};
    std::istringstream in(version);
    std::string part;
    // Takes up to four dot-separated decimals, so "1.2" gives 1,2,0,0. A non-number parses as 0,
    // and each part is cut to 16 bits.
    for (int i = 0; i < 4 && std::getline(in, part, '.'); ++i)
        parts[i] = static_cast<uint16_t>(std::strtoul(part.c_str(), nullptr, 10));
    TreeWriter fixed;
    const uint32_t ms = static_cast<uint32_t>(parts[0]) << 16 | parts[1];
    const uint32_t ls = static_cast<uint32_t>(parts[2]) << 16 | parts[3];
    // The thirteen VS_FIXEDFILEINFO fields, in this order: signature, structure version, file
    // version high and low, product version high and low, flags mask, flags, OS, type, subtype,
    // and the two date words. Together they make 52 bytes.
    const uint32_t words[] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
    for (uint32_t w : words) fixed.Dword(w);
    // A NUL-terminated UTF-16 string, one unit per byte.
    auto text = [](const std::string& s) {
        TreeWriter w;
        for (unsigned char c : s) w.Word(c);
        w.Word(0);
        return w.out;
    };
    TreeWriter tree;
    // The root's value length is in bytes (52), while each string node gives its length in
    // characters including the NUL. The type is 0 for binary and 1 for text.
    tree.Node("VS_VERSION_INFO", static_cast<uint16_t>(fixed.out.size()), 0, fixed.out, [&] {
        tree.Node("StringFileInfo", 0, 1, "", [&] {
            // The key is the language 0409 and code page 04b0 in hex, the same pair written to
            // Translation.
            tree.Node("040904b0", 0, 1, "", [&] {
                for (const char* key : {"FileVersion", "ProductVersion"})
                    tree.Node(key, static_cast<uint16_t>(version.size() + 1), 1, text(version), [] {});
            });
        });
        tree.Node("VarFileInfo", 0, 1, "", [&] {
            TreeWriter translation;
            translation.Word(0x0409);
            translation.Word(0x04B0);
            tree.Node("Translation", 4, 0, translation.out, [] {});
        });
    });
    return tree.out;
}

std::string PeImageWithVersion(const std::string& stub, const std::string& version) {
    const uint32_t kFileAlignment = 0x200, kSectionAlignment = 0x1000, kSectionRva = 0x1000;
    const uint32_t peOffset = 0x80;
    // 96 bytes of standard fields plus 16 directories of 8 bytes each.
    const uint32_t optionalSize = 224;  // PE32 with its 16 data directories
    // 0x80 + 4 (signature) + 20 (COFF header) + 224 + 40 (section header) = 416, which aligns up
    // to 512.
    const uint32_t headersSize = AlignUp(peOffset + 24 + optionalSize + 40, kFileAlignment);

    // The resource section: type 16 (RT_VERSION), name 1, language 0x0409,
    // each a directory of one entry, then the data entry and the tree.
    const std::string tree = VersionTree(version);
    TreeWriter rsrc;
    // Each directory is a 16-byte header plus one 8-byte entry, so 24 bytes. That places the
    // directories at offsets 0, 24 and 48, the data entry at 72 and the tree at 88. The high bit
    // marks a subdirectory; 72 lacks it, so it points at the data entry.
    auto directory = [&](uint32_t id, uint32_t target) {
        for (int i = 0; i < 3; ++i) rsrc.Dword(0);  // characteristics, time, version
        rsrc.Word(0);                               // named entries
        rsrc.Word(1);                               // id entries
        rsrc.Dword(id);
        rsrc.Dword(target);
    };
    directory(16, 0x80000000u | 24);
    directory(1, 0x80000000u | 48);
    directory(0x0409, 72);
    // Unlike the directory offsets, which count from the section start, the data entry holds an
    // RVA.
    rsrc.Dword(kSectionRva + 88);  // data entry: the tree's address and size
    rsrc.Dword(static_cast<uint32_t>(tree.size()));
    rsrc.Dword(0);
    rsrc.Dword(0);
    rsrc.out += tree;
    const uint32_t rsrcSize = static_cast<uint32_t>(rsrc.out.size());
    const uint32_t rawSize = AlignUp(rsrcSize, kFileAlignment);

    // The image is zero-filled, so every field not set below stays 0.
    std::string image(headersSize + rawSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    PutDword(image, 0x3C, peOffset);
    // The stub is cut to 64 bytes so it ends before the PE header at 0x80. The replaced range and
    // the text have the same length, so the image size is unchanged.
    image.replace(64, std::min<size_t>(stub.size(), peOffset - 64), stub.substr(0, peOffset - 64));
    image.replace(peOffset, 4, std::string("PE\0\0", 4));
    const size_t coff = peOffset + 4;
    PutWord(image, coff, 0x14C);                // i386
    PutWord(image, coff + 2, 1);                // one section
    PutWord(image, coff + 16, optionalSize);
    PutWord(image, coff + 18, 0x0102);          // an executable image for 32-bit machines
    const size_t opt = coff + 20;
    PutWord(image, opt, 0x10B);                 // PE32
    PutDword(image, opt + 8, rawSize);          // initialized data
    PutDword(image, opt + 28, 0x400000);        // image base
    PutDword(image, opt + 32, kSectionAlignment);
    PutDword(image, opt + 36, kFileAlignment);
    PutWord(image, opt + 40, 4);                // operating system 4.0
    PutWord(image, opt + 48, 4);                // subsystem 4.0
    // The section's RVA plus its size rounded up to 0x1000.
    PutDword(image, opt + 56, kSectionRva + AlignUp(rsrcSize, kSectionAlignment));  // image size
    PutDword(image, opt + 60, headersSize);
    PutWord(image, opt + 68, 3);                // console
    PutDword(image, opt + 72, 0x100000);        // stack reserve
    PutDword(image, opt + 76, 0x1000);          // stack commit
    PutDword(image, opt + 80, 0x100000);        // heap reserve
    PutDword(image, opt + 84, 0x1000);          // heap commit
    PutDword(image, opt + 92, 16);              // data directories
    // Data directory index 2, the resource table. Each directory is 8 bytes, starting at opt + 96.
    PutDword(image, opt + 96 + 2 * 8, kSectionRva);  // the resource directory
    PutDword(image, opt + 96 + 2 * 8 + 4, rsrcSize);
    const size_t section = opt + optionalSize;
    image.replace(section, 5, ".rsrc");
    PutDword(image, section + 8, rsrcSize);
    PutDword(image, section + 12, kSectionRva);
    PutDword(image, section + 16, rawSize);
    PutDword(image, section + 20, headersSize);
    PutDword(image, section + 36, 0x40000040);  // initialized data, readable
    // The section's bytes go at headersSize, its file offset.
    image.replace(headersSize, rsrcSize, rsrc.out);
    return image;
}

}  // namespace winshim::detail
