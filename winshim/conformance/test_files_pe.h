// A minimal 32-bit PE image with one version resource, built byte by byte,
// for the cases of GetFileVersionInfoA and VerQueryValueA. Plain C++: no
// Win32 types, so that the layer's tests and the Windows build share it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pe_fixture {

struct Version {
    uint16_t major = 1, minor = 0, build = 0, revision = 0;
};

// Little-endian writing into a byte string.
class Bytes {
public:
    void U16(uint32_t v) {
        out_.push_back(static_cast<char>(v & 0xFF));
        out_.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Raw(const std::string& s) { out_ += s; }
    // ASCII text as UTF-16 code units with a terminator.
    void Wide(const std::string& s) {
        for (unsigned char c : s) U16(c);
        U16(0);
    }
    void Align(size_t n) {
        while (out_.size() % n) out_.push_back('\0');
    }
    void PadTo(size_t n) {
        if (out_.size() < n) out_.resize(n, '\0');
    }
    void Put16(size_t at, uint32_t v) {
        out_[at] = static_cast<char>(v & 0xFF);
        out_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    size_t size() const { return out_.size(); }
    const std::string& str() const { return out_; }

private:
    std::string out_;
};

// One node of the version tree: header, key, value, children; wLength is
// filled in once the children are written.
template <typename Children>
void Node(Bytes& b, const std::string& key, uint16_t valueLength, uint16_t type, const std::string& value,
          Children children) {
    b.Align(4);
    const size_t start = b.size();
    b.U16(0);
    b.U16(valueLength);
    b.U16(type);
    b.Wide(key);
    b.Align(4);
    b.Raw(value);
    children(b);
    b.Put16(start, static_cast<uint32_t>(b.size() - start));
}

inline std::string WideValue(const std::string& text) {
    Bytes b;
    b.Wide(text);
    return b.str();
}

// VS_VERSION_INFO with the fixed part, one string table (language 0409,
// code page 04b0) and the translation list.
inline std::string VersionResource(Version file, Version product,
                                   const std::vector<std::pair<std::string, std::string>>& strings) {
    Bytes fixed;
    fixed.U32(0xFEEF04BD);
    fixed.U32(0x00010000);
    fixed.U32(static_cast<uint32_t>(file.major) << 16 | file.minor);
    fixed.U32(static_cast<uint32_t>(file.build) << 16 | file.revision);
    fixed.U32(static_cast<uint32_t>(product.major) << 16 | product.minor);
    fixed.U32(static_cast<uint32_t>(product.build) << 16 | product.revision);
    fixed.U32(0x3F);       // flags mask
    fixed.U32(0);          // flags
    fixed.U32(0x00040004); // NT, Win32
    fixed.U32(2);          // a library
    fixed.U32(0);
    fixed.U32(0);
    fixed.U32(0);
    Bytes b;
    Node(b, "VS_VERSION_INFO", static_cast<uint16_t>(fixed.size()), 0, fixed.str(), [&](Bytes& c) {
        Node(c, "StringFileInfo", 0, 1, "", [&](Bytes& t) {
            Node(t, "040904b0", 0, 1, "", [&](Bytes& s) {
                for (const auto& entry : strings)
                    Node(s, entry.first, static_cast<uint16_t>(entry.second.size() + 1), 1, WideValue(entry.second),
                         [](Bytes&) {});
            });
        });
        Node(c, "VarFileInfo", 0, 1, "", [&](Bytes& v) {
            Bytes translation;
            translation.U16(0x0409);
            translation.U16(0x04B0);
            Node(v, "Translation", 4, 0, translation.str(), [](Bytes&) {});
        });
    });
    return b.str();
}

// A library image whose only content is a resource section holding the
// given RT_VERSION resource (name 1, language 0409); with an empty resource,
// a library without any.
inline std::string LibraryWithVersion(const std::string& resource) {
    const uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000, kRva = 0x1000;
    Bytes rsrc;
    if (!resource.empty()) {
        // Type 16 -> name 1 -> language 0409 -> data.
        const uint32_t levels[][2] = {{16, 0x80000000u | 24}, {1, 0x80000000u | 48}, {0x409, 72}};
        for (const auto& level : levels) {
            for (int i = 0; i < 3; ++i) rsrc.U32(0);  // characteristics, time, version
            rsrc.U16(0);                               // named entries
            rsrc.U16(1);                               // id entries
            rsrc.U32(level[0]);
            rsrc.U32(level[1]);
        }
        rsrc.U32(kRva + 88);
        rsrc.U32(static_cast<uint32_t>(resource.size()));
        rsrc.U32(0);
        rsrc.U32(0);
        rsrc.Raw(resource);
    } else {
        for (int i = 0; i < 4; ++i) rsrc.U32(0);
    }
    const uint32_t rawSize = static_cast<uint32_t>((rsrc.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
    const uint32_t imageSize = kRva + (rawSize + kSectionAlign - 1) / kSectionAlign * kSectionAlign;

    Bytes pe;
    pe.Raw("MZ");
    pe.PadTo(0x3C);
    pe.U32(0x40);
    pe.Raw(std::string("PE\0\0", 4));
    pe.U16(0x14C);   // i386
    pe.U16(1);       // sections
    pe.U32(0);
    pe.U32(0);
    pe.U32(0);
    pe.U16(0xE0);    // optional header size
    pe.U16(0x2102);  // executable, 32-bit, library
    pe.U16(0x10B);   // PE32
    pe.U16(0x0600);  // linker version
    pe.U32(0);       // code size
    pe.U32(rawSize); // initialised data
    pe.U32(0);
    pe.U32(0);       // entry point: none
    pe.U32(kRva);    // base of code
    pe.U32(kRva);    // base of data
    pe.U32(0x10000000);
    pe.U32(kSectionAlign);
    pe.U32(kFileAlign);
    pe.U16(4);
    pe.U16(0);  // OS version
    pe.U16(0);
    pe.U16(0);  // image version
    pe.U16(4);
    pe.U16(0);  // subsystem version
    pe.U32(0);
    pe.U32(imageSize);
    pe.U32(kFileAlign);  // headers
    pe.U32(0);           // checksum
    pe.U16(2);           // GUI
    pe.U16(0);
    pe.U32(0x100000);
    pe.U32(0x1000);
    pe.U32(0x100000);
    pe.U32(0x1000);
    pe.U32(0);
    pe.U32(16);  // data directories
    for (int i = 0; i < 16; ++i) {
        pe.U32(i == 2 ? kRva : 0);
        pe.U32(i == 2 ? static_cast<uint32_t>(rsrc.size()) : 0);
    }
    pe.Raw(std::string(".rsrc\0\0\0", 8));
    pe.U32(static_cast<uint32_t>(rsrc.size()));
    pe.U32(kRva);
    pe.U32(rawSize);
    pe.U32(kFileAlign);
    pe.U32(0);
    pe.U32(0);
    pe.U16(0);
    pe.U16(0);
    pe.U32(0x40000040);  // initialised data, readable
    pe.PadTo(kFileAlign);
    pe.Raw(rsrc.str());
    pe.PadTo(kFileAlign + rawSize);
    return pe.str();
}

}  // namespace pe_fixture
