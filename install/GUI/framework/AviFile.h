// The animations that the AVI window plays: AVI files with one video stream
// of uncompressed (8, 24 or 32 bits per pixel) or RLE8 frames, the kinds the
// system's animation control plays. Everything read is checked against the
// file's bounds and a frame-size limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class AviFile {
public:
    // Larger pictures are refused, whatever the header says.
    static const int kMaxSide = 4096;
    static const size_t kMaxPixels = 4u * 1024u * 1024u;
    static const size_t kMaxFrames = 100000;

    // False (and an empty file) for anything that is not such an AVI.
    bool Load(const std::vector<uint8_t>& bytes);
    bool IsOk() const { return m_width > 0; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    size_t GetFrameCount() const { return m_frames.size(); }
    // Time per frame in milliseconds, at least 10.
    int GetFrameMilliseconds() const;

    // Decodes frame i into the picture, top row first, three bytes (red,
    // green, blue) per pixel. RLE8 frames only draw what changes, so frames
    // are decoded in order: going back starts again from the first. False
    // for a frame that cannot be decoded; the picture then keeps what was
    // decoded before.
    bool DecodeFrame(size_t index);
    const std::vector<uint8_t>& GetPicture() const { return m_rgb; }

private:
    struct Chunk {
        size_t offset;
        size_t size;
    };
    bool ReadHeaders(size_t start, size_t end);
    bool ReadMovie(size_t start, size_t end);
    bool DecodeRle8(const uint8_t* data, size_t size);
    bool DecodeRgb(const uint8_t* data, size_t size);
    void PaintIndices();

    std::vector<uint8_t> m_bytes;
    int m_width = 0;
    int m_height = 0;
    bool m_bottomUp = true;
    uint32_t m_microSecPerFrame = 0;
    uint32_t m_compression = 0;
    int m_bitCount = 0;
    uint8_t m_streamTag[2] = {'0', '0'};
    std::vector<uint8_t> m_palette;  // 256 x (red, green, blue)
    std::vector<Chunk> m_frames;
    std::vector<uint8_t> m_indices;  // the palette picture that RLE8 draws into
    std::vector<uint8_t> m_rgb;
    size_t m_next = 0;  // the frame that follows the one decoded last
};
