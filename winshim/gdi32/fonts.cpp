// Font files: the header of a TrueType or OpenType font, or of a collection,
// tells how many fonts the file holds.
#include <cstdint>
#include <string>

#include "winshim/gdi32/gdi.h"
#include "winshim/kernel32/files.h"
#include "winshim/errors.h"

namespace {

uint32_t Big32(const unsigned char* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The file's first bytes (at most count) and its size; false when it cannot
// be opened.
bool ReadHead(const char* path, unsigned char* head, DWORD count, DWORD& read, DWORD& size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size = GetFileSize(file, nullptr);
    read = 0;
    const bool ok = ReadFile(file, head, count, &read, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

}  // namespace

extern "C" int WINAPI AddFontResourceA(LPCSTR lpFileName) {
    if (!lpFileName || !*lpFileName) return 0;
    unsigned char head[12];
    DWORD read = 0, size = 0;
    if (!ReadHead(lpFileName, head, sizeof head, read, size) || read < sizeof head) return 0;
    const uint32_t tag = Big32(head);
    if (tag == 0x74746366u) {  // "ttcf": the count follows the version
        const uint32_t fonts = Big32(head + 8);
        // Each font has a 4-byte offset after the header.
        if (fonts == 0 || fonts > (size - 12) / 4) return 0;
        return static_cast<int>(fonts);
    }
    const bool sfnt = tag == 0x00010000u || tag == 0x4F54544Fu /* "OTTO" */ || tag == 0x74727565u /* "true" */;
    if (!sfnt) return 0;
    const uint32_t tables = (uint32_t{head[4]} << 8) | head[5];
    if (tables == 0 || uint64_t{tables} * 16 + 12 > size) return 0;
    return 1;
}
