// Version information of files: the RT_VERSION resource of PE images, or a
// version that the image gives a file (set by a test hook), in the layout
// that the version calls hand out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "text.h"
#include "version_resource.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/nls.h"
#include "winshim/testing.h"

namespace {

using namespace winshim::detail;

// The resource type id of RT_VERSION, looked for in the root directory of the resource tree.
const uint32_t kRtVersion = 16;
// Resources larger than this are not version resources.
const uint32_t kMaxResource = 1u << 24;
// Written after the resource when the caller's buffer has the room that the
// size call asked for, as Windows marks it: the room behind it takes the ANSI
// forms of the strings.
const char kSpareMark[] = "FE2X";

// Little-endian reads from a string the caller has already read long enough; U32 joins two U16s,
// e.g. bytes 01 00 02 00 give 0x00020001.
uint16_t U16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | static_cast<uint32_t>(U16(b, at + 2)) << 16; }

// Reads size bytes at offset; false when the file is shorter.
bool ReadAt(int fd, uint64_t offset, size_t size, std::string& out) {
    out.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, &out[done], size - done, static_cast<off_t>(offset + done));
        // End of file and read errors both count as a file too short.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Fields of one 40-byte section header, read from its offsets 12, 8, 16 and 20.
struct Section {
    uint32_t rva, virtualSize, rawSize, rawOffset;
};

// The RT_VERSION resource of a PE image. Errors as Windows reports them for
// files without one.
DWORD PeVersionResource(int fd, std::string& out) {
    std::string dos, header, sections;
    if (!ReadAt(fd, 0, 64, dos) || dos.compare(0, 2, "MZ") != 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // The DOS header's field at 0x3C holds the file offset of the PE signature, which the 20-byte
    // file header follows.
    const uint32_t pe = U32(dos, 0x3C);
    if (!ReadAt(fd, pe, 24, header) || header.compare(0, 4, std::string("PE\0\0", 4)) != 0)
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    const uint16_t sectionCount = U16(header, 6);
    const uint16_t optionalSize = U16(header, 20);
    std::string optional;
    if (optionalSize < 2 || !ReadAt(fd, pe + 24, optionalSize, optional)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    const uint16_t magic = U16(optional, 0);
    // The data directories start at 112 in a PE32+ optional header (magic 0x20B) and at 96 in a
    // PE32 one (0x10B); the DWORD just before them is their count, which must reach 3 because the
    // resource directory is the third 8-byte entry, at dirs + 16.
    const size_t dirs = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (!dirs || optional.size() < dirs || U32(optional, dirs - 4) < 3 || optional.size() < dirs + 24)
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    const uint32_t resourceRva = U32(optional, dirs + 16);
    // Section headers follow the optional header, 40 bytes each.
    if (!resourceRva || !ReadAt(fd, pe + 24 + optionalSize, sectionCount * 40u, sections))
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    std::vector<Section> table;
    for (uint16_t i = 0; i < sectionCount; ++i)
        table.push_back({U32(sections, i * 40u + 12), U32(sections, i * 40u + 8), U32(sections, i * 40u + 16),
                         U32(sections, i * 40u + 20)});
    // Maps an RVA to a file offset only when it lies inside a section's raw data, e.g. section RVA
    // 0x2000 with raw offset 0x400 maps RVA 0x2010 to 0x410; an RVA in the zero-filled tail past
    // the raw size has no bytes in the file.
    auto offsetOf = [&](uint32_t rva, uint64_t& offset) {
        for (const Section& s : table) {
            uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            if (rva >= s.rva && rva - s.rva < span && rva - s.rva < s.rawSize) {
                offset = static_cast<uint64_t>(s.rawOffset) + (rva - s.rva);
                return true;
            }
        }
        return false;
    };
    uint64_t root = 0;
    if (!offsetOf(resourceRva, root)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // One directory level: the entry with the id wanted, or the first one.
    auto entry = [&](uint32_t dirOffset, bool anyId, uint32_t wantedId, uint32_t& target, bool& empty) {
        std::string dir;
        empty = true;
        if (!ReadAt(fd, root + dirOffset, 16, dir)) return false;
        // Named and id entries are counted together; entries whose name has the top bit set are
        // names, which never match a wanted id.
        const uint32_t count = U16(dir, 12) + static_cast<uint32_t>(U16(dir, 14));
        empty = count == 0;
        std::string entries;
        // More than 4096 entries are taken as damage; a directory that cannot be read leaves empty
        // set, which the caller reports as no resources at all.
        if (count > 4096 || !ReadAt(fd, root + dirOffset + 16, count * 8u, entries)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t name = U32(entries, i * 8u);
            if (anyId || (!(name & 0x80000000u) && name == wantedId)) {
                target = U32(entries, i * 8u + 4);
                return true;
            }
        }
        return false;
    };
    uint32_t target = 0;
    bool empty = false;
    // An empty or unreadable root reports ERROR_RESOURCE_DATA_NOT_FOUND; resources without a
    // version report ERROR_RESOURCE_TYPE_NOT_FOUND.
    if (!entry(0, false, kRtVersion, target, empty))
        return empty ? ERROR_RESOURCE_DATA_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The name and language levels each take their first entry, which must point to a further
    // directory (top bit set); after them, target is the offset of a data entry.
    for (int level = 0; level < 2; ++level) {
        if (!(target & 0x80000000u) || !entry(target & 0x7FFFFFFFu, true, 0, target, empty))
            return ERROR_RESOURCE_TYPE_NOT_FOUND;
    }
    std::string data;
    uint64_t offset = 0;
    // The data entry holds the data's RVA at 0 and its size at 4.
    if ((target & 0x80000000u) || !ReadAt(fd, root + target, 16, data)) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    const uint32_t size = U32(data, 4);
    // At least the 6 bytes of a node header, and no more than kMaxResource.
    if (size < 6 || size > kMaxResource || !offsetOf(U32(data, 0), offset) || !ReadAt(fd, offset, size, out))
        return ERROR_RESOURCE_TYPE_NOT_FOUND;
    // The tree says how long it is; what follows is padding.
    const uint16_t length = U16(out, 0);
    if (length < 6 || length > size) return ERROR_RESOURCE_TYPE_NOT_FOUND;
    out.resize(length);
    return ERROR_SUCCESS;
}

DWORD VersionResource(LPCSTR fileName, std::string& out) {
    ResolvedPath path;
    // On failure ResolveExisting leaves its error in the last error, which is passed on.
    if (!ResolveExisting(fileName, path)) return GetLastError();
    FileMeta m;
    // A version set through the test hook wins over anything in the file, images included.
    if (meta::Get(path.imageRoot, path.host, path.st, m) && !m.version.empty()) {
        out = VersionTree(m.version);
        return ERROR_SUCCESS;
    }
    // Folders carry no version and are not opened.
    if (S_ISDIR(path.st.st_mode)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    int fd = open(path.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    DWORD rc = PeVersionResource(fd, out);
    close(fd);
    return rc;
}

// A node of a version tree held in a caller's block.
struct TreeNode {
    // Offsets into the block: value and children are where the node's value and first child start.
    size_t start = 0, end = 0;  // the node's bytes
    uint16_t valueLength = 0, type = 0;
    std::string key;  // UTF-8
    size_t value = 0, children = 0;
};

// Reads one node: its length, value length and type, a zero-ended UTF-16 key, then the value and
// the children, each aligned to 4 bytes; e.g. the root key VS_VERSION_INFO (15 characters) ends at
// 36, so the value starts at 40 and, after a 52-byte value, the children at 92.
bool ReadNode(const BYTE* block, size_t at, size_t limit, TreeNode& node) {
    if (at + 6 > limit) return false;
    const size_t length = block[at] | block[at + 1] << 8;
    if (length < 6 || at + length > limit) return false;
    node.start = at;
    node.end = at + length;
    node.valueLength = static_cast<uint16_t>(block[at + 2] | block[at + 3] << 8);
    node.type = static_cast<uint16_t>(block[at + 4] | block[at + 5] << 8);
    std::u16string key;
    size_t p = at + 6;
    for (; p + 1 < node.end; p += 2) {
        char16_t c = static_cast<char16_t>(block[p] | block[p + 1] << 8);
        if (c == 0) break;
        key.push_back(c);
    }
    // A key with no terminator inside the node is not a node.
    if (p + 1 >= node.end) return false;
    node.key = Utf16ToUtf8(key.data(), key.size());
    node.value = (p + 2 + 3) & ~static_cast<size_t>(3);
    // A text value (type 1) counts UTF-16 characters, so its bytes are twice its length.
    const size_t valueBytes = node.type == 1 ? node.valueLength * 2u : node.valueLength;
    node.children = (node.value + valueBytes + 3) & ~static_cast<size_t>(3);
    // A value reaching past the node is clamped or given length 0, so a query never hands out
    // bytes beyond the node.
    if (node.value > node.end) node.value = node.end;
    if (node.value + valueBytes > node.end) node.valueLength = 0;
    return true;
}

// Sets the last error and returns FALSE, for the BOOL calls below.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

}  // namespace

extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
    // The handle is cleared before anything else, so failures leave it 0 too.
    if (lpdwHandle) *lpdwHandle = 0;
    std::string resource;
    DWORD rc = VersionResource(lptstrFilename, resource);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return 0;
    }
    // Room for the tree, its mark and the ANSI forms of its strings.
    return static_cast<DWORD>(resource.size() * 2 + 4);
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
    if (!lpData) return Fail(ERROR_INVALID_PARAMETER);
    std::string resource;
    DWORD rc = VersionResource(lptstrFilename, resource);
    if (rc != ERROR_SUCCESS) return Fail(rc);
    BYTE* out = static_cast<BYTE*>(lpData);
    // At most dwLen bytes of the tree are copied; the mark is written only when the buffer has the
    // full room that the size call asked for, which also holds it.
    std::memcpy(out, resource.data(), resource.size() < dwLen ? resource.size() : dwLen);
    if (dwLen >= resource.size() * 2 + 4) std::memcpy(out + resource.size(), kSpareMark, 4);
    return TRUE;
}

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
    if (puLen) *puLen = 0;
    if (!pBlock || !lpSubBlock || !lplpBuffer) return Fail(ERROR_INVALID_PARAMETER);
    BYTE* block = static_cast<BYTE*>(const_cast<void*>(pBlock));
    TreeNode node;
    // The root's own length bounds every read of the walk below.
    const size_t total = block[0] | block[1] << 8;
    if (!ReadNode(block, 0, total, node) || node.key != "VS_VERSION_INFO")
        return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
    std::istringstream parts(lpSubBlock);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        // Empty parts are skipped, so leading, trailing or doubled backslashes change nothing, and
        // "\" stays at the root, whose value is the fixed part.
        if (part.empty()) continue;
        const std::string wanted = FoldName(HostName(part));
        TreeNode child;
        bool found = false;
        // Siblings follow one another at 4-byte aligned offsets, from the parent's first child up
        // to the parent's end.
        for (size_t at = node.children; !found && ReadNode(block, at, node.end, child);
             at = (child.end + 3) & ~static_cast<size_t>(3))
            found = FoldName(child.key) == wanted;
        if (!found) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
        node = child;
    }
    *lplpBuffer = block + node.value;
    // Binary values, and text of length 0, are handed out in place with their byte or character
    // count.
    if (node.type != 1 || node.valueLength == 0) {
        if (puLen) *puLen = node.valueLength;
        return TRUE;
    }
    // Text is handed out in the ANSI code page, in the room behind the tree,
    // at the place of its wide form: each string has its own.
    if (std::memcmp(block + total, kSpareMark, 4) != 0) return Fail(ERROR_INVALID_DATA);
    std::u16string wide;
    for (size_t i = 0; i < node.valueLength; ++i) {
        char16_t c = static_cast<char16_t>(block[node.value + 2 * i] | block[node.value + 2 * i + 1] << 8);
        if (c == 0) break;
        wide.push_back(c);
    }
    std::string ansi = Utf16ToAnsi(wide.data(), wide.size(), GetACP());
    // Text may use at most the bytes of its wide form, less one for the terminator: a value length
    // of 11 gives 22 bytes, room for 21 characters and the zero.
    ansi.resize(std::min<size_t>(ansi.size(), node.valueLength * 2u - 1));
    char* text = reinterpret_cast<char*>(block + total + 4 + node.value);
    std::memcpy(text, ansi.c_str(), ansi.size() + 1);
    *lplpBuffer = text;
    if (puLen) *puLen = static_cast<UINT>(ansi.size() + 1);
    return TRUE;
}

namespace winshim::testing {

// Stores the version with meta::SetVersion for the file the Windows path resolves to; fails only
// for a null version or a path that does not resolve to an existing file.
bool SetFileVersion(const char* windowsPath, const char* version) {
    ResolvedPath path;
    if (!version || !ResolveExisting(windowsPath, path)) return false;
    meta::SetVersion(path.imageRoot, path.host, path.st, version);
    return true;
}

}  // namespace winshim::testing
