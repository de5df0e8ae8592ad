/*
 * Reads and writes text files line by line, in the ANSI code page or in UTF-16 little-endian with
 * a byte-order mark. Open settles the encoding, from the caller or from the file's first two
 * bytes, then opens the file in binary mode and handles the mark. ReadString pulls lines through a
 * 64 KB read-ahead buffer that NextByte refills, choosing the ANSI or UTF-16 reader. WriteString
 * turns LF into CR LF and, for UTF-16, converts from m_codePage. Open must succeed before reading
 * or writing. Close reports any stream error and releases the buffer.
 */
#include "TextFile.h"

#include <cstring>

#include "DebugLog.h"
#include "win32.h"

namespace {

// Bytes fetched by each fread when the read-ahead runs dry.
const size_t kReadAhead = 64 * 1024;
const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};

// The text with every line feed turned into CR LF (a carriage return already
// in front of it stays, giving two).
std::string WithCrLf(const char* text) {
    // The 16 spare bytes cover the first few added carriage returns; the string grows past them
    // when more are needed.
    std::string out;
    out.reserve(std::strlen(text) + 16);
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out.push_back('\r');
        out.push_back(*p);
    }
    return out;
}

}  // namespace

TextFile::TextFile()
    : m_encoding(EncodingUnknown), m_codePage(CP_ACP), m_file(nullptr), m_bufferPos(0), m_bufferEnd(0) {}

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const CStdString& path, int mode, int encoding) {
    // An empty path is refused without closing the file already open.
    if (path.empty()) return false;
    Close();

    // Detection opens the file, so a file that does not exist yet can be written only when the
    // caller names the encoding.
    m_encoding = encoding == EncodingUnknown ? DetectTextEncoding(path) : encoding;
    // Appending to a missing file becomes writing, so a UTF-16 file created this way still gets
    // its byte-order mark.
    if (mode == ModeAppend && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) mode = ModeWrite;
    // Detection failed: the file cannot be read.
    if (m_encoding == EncodingUnknown) return false;

    const char* crtMode = nullptr;
    switch (mode) {
    case ModeRead: crtMode = "rb"; break;
    case ModeWrite: crtMode = "wb"; break;
    case ModeAppend: crtMode = "ab"; break;
    default:
        GetDebugLog() << "TextFile::Open: file " << path << ": attempted to open with an unknown mode: " << mode
                      << std::endl;
        return false;
    }

    m_file = shim_fopen(path.c_str(), crtMode);
    if (!m_file) {
        GetDebugLog() << "TextFile::Open: open of " << path << " failed." << std::endl;
        return false;
    }
    m_bufferPos = m_bufferEnd = 0;

    if (m_encoding == EncodingUtf16) {
        if (mode == ModeRead) {
            // The first two bytes are taken as the mark and dropped unread, whatever they hold.
            // Append mode writes no mark, since the file it extends already starts with one.
            NextByte();
            NextByte();
        } else if (mode == ModeWrite && !WriteBytes(kByteOrderMark, sizeof kByteOrderMark)) {
            Close();
            return false;
        }
    }
    return true;
}

bool TextFile::Close() {
    if (!m_file) return true;
    // The error flag is read before fclose releases the stream. The result is true only when
    // neither the earlier writes nor the close failed.
    bool ok = std::ferror(m_file) == 0;
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    m_buffer.clear();
    // Returns the read-ahead memory at once rather than keeping 64 KB per closed file.
    m_buffer.shrink_to_fit();
    m_bufferPos = m_bufferEnd = 0;
    return ok;
}

int TextFile::NextByte() {
    if (m_bufferPos == m_bufferEnd) {
        // Returns -1 at end of file, on a read error and when no file is open.
        if (!m_file) return -1;
        if (m_buffer.size() < kReadAhead) m_buffer.resize(kReadAhead);
        m_bufferEnd = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
        m_bufferPos = 0;
        if (m_bufferEnd == 0) return -1;
    }
    return static_cast<unsigned char>(m_buffer[m_bufferPos++]);
}

bool TextFile::ReadAnsiLine(CStdString& out, bool& lineFeed) {
    // Scan the read-ahead directly: this is the path that every INI file takes.
    bool cut = false;
    for (;;) {
        if (m_bufferPos == m_bufferEnd) {
            int c = NextByte();
            // End of file still returns true. ReadString decides from what was read whether there
            // was a line.
            if (c < 0) return true;
            // NextByte consumed the first byte of the refilled buffer; stepping back puts it into
            // the scanned window. This works because a refill always starts at position 0.
            --m_bufferPos;
        }
        const char* start = m_buffer.data() + m_bufferPos;
        size_t available = m_bufferEnd - m_bufferPos;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', available));
        size_t length = end ? static_cast<size_t>(end - start) : available;
        // The cut state lasts across refills: after a NUL, the rest of the line is skipped up to
        // its line feed, however many buffers that takes.
        if (!cut) {
            // The line ends at its first NUL byte.
            const char* nul = static_cast<const char*>(std::memchr(start, '\0', length));
            out.append(start, nul ? static_cast<size_t>(nul - start) : length);
            cut = nul != nullptr;
        }
        m_bufferPos += length;
        if (end) {
            ++m_bufferPos;
            lineFeed = true;
            return true;
        }
    }
}

bool TextFile::ReadUtf16Line(CStdString& out, bool& lineFeed) {
    std::u16string units;
    for (;;) {
        int low = NextByte();
        if (low < 0) break;
        int high = NextByte();
        if (high < 0) break;  // a last odd byte is ignored
        // Low byte first, so the file is read as little-endian on any host.
        char16_t unit = static_cast<char16_t>(low | (high << 8));
        if (unit == u'\n') {
            lineFeed = true;
            break;
        }
        units.push_back(unit);
    }
    // As with ANSI lines, a NUL ends the text.
    size_t nul = units.find(u'\0');
    if (nul != std::u16string::npos) units.resize(nul);
    if (units.empty()) return true;
    int count = static_cast<int>(units.size());
    // Converts into m_codePage with the usual size-then-fill pair of calls. A conversion failure
    // leaves the line empty.
    int size = WideCharToMultiByte(m_codePage, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return true;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(m_codePage, 0, units.data(), count, &out[0], size, nullptr, nullptr);
    return true;
}

bool TextFile::ReadString(CStdString& out) {
    out.clear();
    bool lineFeed = false;
    if (m_encoding == EncodingUtf16) {
        ReadUtf16Line(out, lineFeed);
    } else if (m_encoding == EncodingAnsi) {
        ReadAnsiLine(out, lineFeed);
    } else {
        GetDebugLog() << "TextFile::ReadString: unsupported encoding type!" << std::endl;
        return false;
    }
    // Drops one trailing carriage return, so "abc\r\n" and "abc\n" both read as "abc".
    if (!out.empty() && out.back() == '\r') out.pop_back();
    // False only when nothing was read and no line feed was seen, i.e. at end of file. An empty
    // line in the middle returns true with empty text.
    return !out.empty() || lineFeed;
}

bool TextFile::WriteBytes(const void* data, size_t size) {
    if (!m_file) return false;
    return std::fwrite(data, 1, size, m_file) == size;
}

bool TextFile::WriteString(const char* text) {
    if (m_encoding != EncodingAnsi && m_encoding != EncodingUtf16) {
        GetDebugLog() << "TextFile::WriteString: unsupported encoding type!" << std::endl;
        return false;
    }
    // An empty or null text writes nothing and returns false.
    if (!text || !*text) return false;
    std::string bytes = WithCrLf(text);
    if (m_encoding == EncodingAnsi) return WriteBytes(bytes.data(), bytes.size());

    int count = static_cast<int>(bytes.size());
    // Converts from m_codePage after the CR LF expansion, so the carriage returns are converted
    // too.
    int units = MultiByteToWideChar(m_codePage, 0, bytes.data(), count, nullptr, 0);
    if (units <= 0) return false;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(m_codePage, 0, bytes.data(), count, &wide[0], units);
    // Little-endian whatever the host's byte order.
    std::string raw;
    raw.reserve(wide.size() * 2);
    for (char16_t unit : wide) {
        raw.push_back(static_cast<char>(unit & 0xFF));
        raw.push_back(static_cast<char>(unit >> 8));
    }
    return WriteBytes(raw.data(), raw.size());
}

int DetectTextEncoding(const CStdString& path) {
    FILE* file = shim_fopen(path.c_str(), "rb");
    if (!file) return TextFile::EncodingUnknown;
    unsigned char head[2] = {0, 0};
    size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Only FF FE marks UTF-16. A shorter or empty file, or any other start, including a UTF-8
    // mark, counts as ANSI.
    if (n == 2 && head[0] == kByteOrderMark[0] && head[1] == kByteOrderMark[1]) return TextFile::EncodingUtf16;
    return TextFile::EncodingAnsi;
}
