/*
 * Parses an AVI file held in memory and decodes its video frames into a red-green-blue picture.
 * Load keeps a copy of the bytes and walks the top-level chunks. It hands the "hdrl" list to
 * ReadHeaders, which takes the frame time, the first video stream's format and palette, and that
 * stream's two-digit tag. It then hands the "movi" list to ReadMovie, which records where each
 * chunk of that stream lies. DecodeFrame replays frames from m_next up to the one asked for
 * through DecodeRle8 or DecodeRgb, and PaintIndices turns 8-bit indices into colours. The recorded
 * offsets index into m_bytes, so they stay valid only while that copy is unchanged.
 */
#include "AviFile.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t kRgb = 0, kRle8 = 1;

// Little-endian reads with no bounds check: callers first make sure four bytes (or two, for U16)
// lie inside the buffer. The top byte is widened before the shift by 24 so that the shift stays
// unsigned.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
bool Is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

int AviFile::GetFrameMilliseconds() const {
    const uint32_t ms = m_microSecPerFrame / 1000;
    // Whole milliseconds, clamped to 10..10000. For example, 66667 µs gives 66, 0 gives 10 and
    // 20000000 gives 10000.
    return static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(ms, 10), 10000));
}

bool AviFile::Load(const std::vector<uint8_t>& bytes) {
    *this = AviFile();
    // The reset above ensures that a repeated or failed Load keeps nothing from an earlier file.
    // The copy is needed because the frame chunks are later read straight from m_bytes.
    m_bytes = bytes;
    const size_t n = m_bytes.size();
    bool ok = n >= 12 && Is(&m_bytes[0], "RIFF") && Is(&m_bytes[8], "AVI ");
    if (ok) {
        // The RIFF size counts from byte 8, and the end is capped at the real length. A header
        // claiming 1000 bytes in a 500-byte buffer gives an end of 500.
        const size_t end = std::min<size_t>(n, 8 + static_cast<size_t>(U32(&m_bytes[4])));
        bool headers = false, movie = false;
        // The top-level chunks: the header list and the frames' list.
        for (size_t at = 12; ok && at + 8 <= end;) {
            const uint8_t* chunk = &m_bytes[at];
            const size_t size = U32(chunk + 4);
            // The loop condition keeps end - at - 8 from wrapping. A chunk claiming more than
            // remains ends the walk quietly.
            if (size > end - at - 8) break;
            if (Is(chunk, "LIST") && size >= 4) {
                // "movi" is only read after "hdrl", because ReadMovie matches chunks against the
                // stream tag that ReadHeaders sets.
                if (Is(chunk + 8, "hdrl")) headers = ok = ReadHeaders(at + 12, at + 8 + size);
                else if (Is(chunk + 8, "movi") && headers) movie = ok = ReadMovie(at + 12, at + 8 + size);
            }
            // Chunks are padded to an even length: a 5-byte chunk advances 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
        ok = ok && headers && movie && !m_frames.empty();
    }
    if (!ok) {
        *this = AviFile();
        return false;
    }
    // Both pictures start black, sized once per file. At 320x240 they hold 76800 indices and
    // 230400 colour bytes.
    m_indices.assign(static_cast<size_t>(m_width) * m_height, 0);
    m_rgb.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
    return true;
}

// Unlike Load, any chunk that overruns its list fails the whole file here. Success needs an "avih"
// header and one accepted video format.
bool AviFile::ReadHeaders(size_t start, size_t end) {
    bool mainHeader = false, video = false, format = false;
    int streams = 0;
    for (size_t at = start; at + 8 <= end;) {
        const uint8_t* chunk = &m_bytes[at];
        const size_t size = U32(chunk + 4);
        if (size > end - at - 8) return false;
        const uint8_t* body = chunk + 8;
        if (Is(chunk, "avih") && size >= 40) {
            m_microSecPerFrame = U32(body);
            mainHeader = true;
        } else if (Is(chunk, "LIST") && size >= 4 && Is(body, "strl")) {
            // The first video stream is the one played; its number names its frames.
            bool isVideo = false;
            // Walks the sub-chunks of one "strl" list. isVideo starts false for each list, so one
            // stream's "strh" never applies to another stream's "strf".
            for (size_t s = at + 12; s + 8 <= at + 8 + size;) {
                const uint8_t* sub = &m_bytes[s];
                const size_t subSize = U32(sub + 4);
                if (subSize > at + 8 + size - s - 8) return false;
                if (Is(sub, "strh") && subSize >= 4) isVideo = Is(sub + 8, "vids");
                // The !video test keeps only the first video stream's format, even when later
                // streams are video too.
                if (Is(sub, "strf") && isVideo && !video && subSize >= 40) {
                    const uint8_t* info = sub + 8;
                    const uint32_t headerSize = U32(info);
                    const int32_t width = static_cast<int32_t>(U32(info + 4));
                    const int32_t height = static_cast<int32_t>(U32(info + 8));
                    m_bitCount = U16(info + 14);
                    m_compression = U32(info + 16);
                    uint32_t colours = U32(info + 32);
                    // The header must fit inside the chunk, because the palette is read from the
                    // byte just after it.
                    if (headerSize < 40 || headerSize > subSize) return false;
                    if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
                        return false;
                    m_width = width;
                    m_height = height < 0 ? -height : height;
                    // A negative height means rows are stored top-down. For example, -120 gives a
                    // height of 120 with m_bottomUp false.
                    m_bottomUp = height > 0;
                    if (static_cast<size_t>(m_width) * m_height > kMaxPixels) return false;
                    // RLE8 is only accepted for bottom-up 8-bit frames, since DecodeRle8 always
                    // counts rows from the bottom.
                    const bool rle = m_compression == kRle8 && m_bitCount == 8 && m_bottomUp;
                    const bool rgb = m_compression == kRgb && (m_bitCount == 8 || m_bitCount == 24 || m_bitCount == 32);
                    if (!rle && !rgb) return false;
                    if (m_bitCount == 8) {
                        if (colours == 0 || colours > 256) colours = 256;
                        const size_t room = (subSize - headerSize) / 4;
                        // A count of 0 or above 256 means 256, and it is then limited to the
                        // four-byte entries that fit after the header. With 64 such bytes, only 16
                        // colours are read and the rest stay black.
                        colours = static_cast<uint32_t>(std::min<size_t>(colours, room));
                        m_palette.assign(256 * 3, 0);
                        const uint8_t* quad = info + headerSize;
                        for (uint32_t c = 0; c < colours; ++c) {
                            // Each palette entry is stored as blue, green, red, spare; it is
                            // reordered to red, green, blue.
                            m_palette[c * 3] = quad[c * 4 + 2];
                            m_palette[c * 3 + 1] = quad[c * 4 + 1];
                            m_palette[c * 3 + 2] = quad[c * 4];
                        }
                    }
                    // streams counts the "strl" lists before this one, so the third stream gets
                    // tag "02" and its frames are "02db" or "02dc". Numbers above 99 keep only
                    // their last two digits.
                    m_streamTag[0] = static_cast<uint8_t>('0' + streams / 10 % 10);
                    m_streamTag[1] = static_cast<uint8_t>('0' + streams % 10);
                    video = format = true;
                }
                s += 8 + subSize + (subSize & 1);
            }
            // Every "strl" list counts, whether or not it is video, so the tag matches the
            // stream's position.
            ++streams;
        }
        at += 8 + size + (size & 1);
    }
    return mainHeader && video && format;
}

bool AviFile::ReadMovie(size_t start, size_t end) {
    for (size_t at = start; at + 8 <= end;) {
        const uint8_t* chunk = &m_bytes[at];
        const size_t size = U32(chunk + 4);
        if (size > end - at - 8) break;
        if (Is(chunk, "LIST") && size >= 4 && Is(chunk + 8, "rec ")) {
            // Frames grouped in records: their chunks follow the list's type.
            if (!ReadMovie(at + 12, at + 8 + size)) return false;
        } else if (chunk[0] == m_streamTag[0] && chunk[1] == m_streamTag[1] && chunk[2] == 'd' &&
                   (chunk[3] == 'b' || chunk[3] == 'c')) {
            // Frames beyond kMaxFrames are dropped rather than failing the file.
            if (m_frames.size() >= kMaxFrames) break;
            // The offset skips the 8-byte chunk header and points at the frame data.
            m_frames.push_back({at + 8, size});
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

bool AviFile::DecodeFrame(size_t index) {
    if (!IsOk() || index >= m_frames.size()) return false;
    // RLE8 frames only draw what changed, so going back clears the picture and replays from frame
    // 0. At m_next 5, asking for 2 decodes 0, 1 and 2; asking for 7 decodes 5, 6 and 7.
    if (index < m_next) {
        std::fill(m_indices.begin(), m_indices.end(), 0);
        m_next = 0;
    }
    bool ok = true;
    // Each frame from the next one up to the one asked for is drawn.
    for (; m_next <= index; ++m_next) {
        const Chunk& c = m_frames[m_next];
        const uint8_t* data = m_bytes.data() + c.offset;
        // ok ends as the result of the last frame decoded, which is the one asked for.
        ok = m_compression == kRle8 ? DecodeRle8(data, c.size) : DecodeRgb(data, c.size);
    }
    // 24-bit and 32-bit frames write m_rgb directly; 8-bit frames need the palette pass.
    if (m_bitCount == 8) PaintIndices();
    return ok;
}

void AviFile::PaintIndices() {
    // An index is at most 255, so it always falls inside the 768-byte palette.
    for (size_t i = 0; i < m_indices.size(); ++i)
        std::memcpy(&m_rgb[i * 3], &m_palette[m_indices[i] * 3], 3);
}

bool AviFile::DecodeRgb(const uint8_t* data, size_t size) {
    const size_t bytesPerPixel = static_cast<size_t>(m_bitCount) / 8;
    // Rows are rounded up to four bytes. Width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes.
    const size_t stride = (static_cast<size_t>(m_width) * m_bitCount + 31) / 32 * 4;
    if (size == 0) return true;  // an empty chunk repeats the frame before
    // A chunk shorter than a whole picture is refused; extra bytes are ignored.
    if (size < stride * m_height) return false;
    for (int y = 0; y < m_height; ++y) {
        // Bottom-up files store the lowest row first, so output row y reads stored row height-1-y.
        const uint8_t* row = data + stride * static_cast<size_t>(m_bottomUp ? m_height - 1 - y : y);
        for (int x = 0; x < m_width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * m_width + x;
            if (m_bitCount == 8) {
                m_indices[pixel] = row[x];
            } else {
                // For 32 bits, only the first three of each four bytes are used.
                const uint8_t* bgr = row + x * bytesPerPixel;
                m_rgb[pixel * 3] = bgr[2];
                m_rgb[pixel * 3 + 1] = bgr[1];
                m_rgb[pixel * 3 + 2] = bgr[0];
            }
        }
    }
    return true;
}

bool AviFile::DecodeRle8(const uint8_t* data, size_t size) {
    // Rows count from the bottom; (x, row) is where the next pixel goes.
    int x = 0, row = 0;
    // Pixels beyond the right edge are dropped; x stays there.
    const auto put = [&](uint8_t index) {
        if (x >= m_width) return;
        // Rows at or past the height are not drawn, but x still advances.
        if (row < m_height) m_indices[static_cast<size_t>(m_height - 1 - row) * m_width + x] = index;
        ++x;
    };
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move by (dx, dy)
            if (at + 2 > size) return false;
            // A move can never push x past the width, so later pixels on that row are dropped by
            // put.
            x = std::min(x + data[at], m_width);
            row += data[at + 1];
            at += 2;
        } else {  // a run of single pixels, padded to a whole word
            if (at + value > size) return false;
            for (int i = 0; i < value; ++i) put(data[at + i]);
            // A literal run is padded to an even length: 3 pixels consume 4 bytes.
            at += value + (value & 1);
        }
        // Once the row passes the height, nothing more can land, so decoding stops early.
        if (row > m_height) return true;
    }
    // Data that runs out without an end-of-picture code still counts as a decoded frame.
    return true;
}
