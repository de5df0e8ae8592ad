// Small AVI files written for the tests: one video stream of the given
// frames (chunks "00dc"), with a palette for 8-bit pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace avitest {

// Four bytes, lowest first: Le32(0x12345678) gives 0x78, 0x56, 0x34, 0x12.
inline std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
}
inline std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// The size counts the body alone; an odd body gets one zero byte after it so the next chunk starts
// on an even offset, so Chunk("00dc", "abc") is 12 bytes.
inline std::string Chunk(const std::string& tag, const std::string& body) {
    std::string out = tag + Le32(static_cast<uint32_t>(body.size())) + body;
    if (body.size() & 1) out += '\0';
    return out;
}
// The LIST chunk's size also counts the four-byte list type ahead of the body.
inline std::string List(const std::string& type, const std::string& body) { return Chunk("LIST", type + body); }

// palette: (red, green, blue) triples.
inline std::string Avi(int width, int height, int bitCount, uint32_t compression,
                       const std::vector<uint32_t>& palette, const std::vector<std::string>& frames,
                       uint32_t microSecPerFrame = 50000) {
    // The AVI main header: microseconds per frame, three zeroed fields, the frame count, no
    // initial frames, one stream, no buffer size, the picture size and 16 reserved bytes.
    std::string avih = Le32(microSecPerFrame) + std::string(12, '\0') + Le32(static_cast<uint32_t>(frames.size())) +
                       Le32(0) + Le32(1) + Le32(0) + Le32(static_cast<uint32_t>(width)) +
                       Le32(static_cast<uint32_t>(height)) + std::string(16, '\0');
    // Only the stream type, video, is set; every other field is zero.
    std::string strh = "vids" + std::string(52, '\0');
    // A 40-byte bitmap info header with one plane, the bit count, the compression, three zeroed
    // fields and the palette size as the count of colours used.
    std::string strf = Le32(40) + Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) +
                       Le16(static_cast<uint16_t>(bitCount)) + Le32(compression) + std::string(12, '\0') +
                       Le32(static_cast<uint32_t>(palette.size())) + Le32(0);
    // Entries are stored blue, green, red, zero, so Rgb's low byte goes first.
    for (uint32_t rgb : palette)
        strf += std::string{static_cast<char>(rgb & 0xFF), static_cast<char>((rgb >> 8) & 0xFF),
                            static_cast<char>((rgb >> 16) & 0xFF), '\0'};
    std::string movi;
    for (const std::string& f : frames) movi += Chunk("00dc", f);
    const std::string body =
        "AVI " + List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf))) +
        List("movi", movi);
    // The RIFF size counts everything after it, from the "AVI " form type on.
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return r << 16 | g << 8 | b; }

}  // namespace avitest
