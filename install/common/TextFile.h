// Line-oriented text files in the two encodings that the system's files use:
// ANSI text in the current code page, and UTF-16 little-endian text marked by
// the byte-order mark FF FE. Lines are handed out as ANSI strings without
// their line breaks, whatever the file's encoding; lines are written with
// CR LF.
#pragma once

#include <cstdio>
#include <vector>

#include "CStdString.h"
#include "win32.h"

class TextFile {
public:
    enum Mode { ModeRead = 0, ModeWrite = 1, ModeAppend = 2 };
    enum Encoding { EncodingUnknown = 0, EncodingAnsi = 1, EncodingUtf16 = 2 };

    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Encoding 0 detects it from the file. Write empties the file; writing or
    // appending in UTF-16 to a new file starts it with FF FE.
    bool Open(const CStdString& path, int mode, int encoding);
    // The next line without its line feed and one carriage return before it.
    // False only at the end of the file with nothing read.
    bool ReadString(CStdString& out);
    // Every line feed reaches the file as CR LF. False for an empty text or
    // when the bytes could not be written.
    bool WriteString(const char* text);
    // False when buffered bytes could not be written out; a closed object may
    // be opened again.
    bool Close();

    // The code page of the ANSI side of UTF-16 text: CP_ACP unless texts of
    // another language's code page are read or written.
    void SetCodePage(UINT codePage) { m_codePage = codePage; }

    // The encoding of the last open; it stays after closing.
    int GetEncoding() const { return m_encoding; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    bool ReadAnsiLine(CStdString& out, bool& lineFeed);
    bool ReadUtf16Line(CStdString& out, bool& lineFeed);
    // The next byte of the file, or -1 at its end.
    int NextByte();
    bool WriteBytes(const void* data, size_t size);

    int m_encoding;
    UINT m_codePage;
    FILE* m_file;
    bool m_writeFailed;
    // Read-ahead of the file, so that lines are not read a byte per call.
    std::vector<char> m_buffer;
    size_t m_bufferPos;
    size_t m_bufferEnd;
};

// 2 when the file begins with FF FE, 1 for any other file (also one shorter
// than two bytes), 0 when it cannot be opened.
int DetectTextEncoding(const CStdString& path);
