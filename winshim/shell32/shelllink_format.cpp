/*
 * Turns ShellLinkData into the binary ".lnk" form and back, and works out the relative path from a
 * link file to its target. EncodeShellLink writes the fixed header, a LinkInfo block when there is
 * a target, the non-empty texts in one fixed order and a zero terminal block; ShellLinkFlags
 * decides which parts are present, and the decoder follows the same flags. DecodeShellLink reads
 * through a Reader that checks each read against the end of the bytes, skips any ID list and takes
 * the target from LinkInfo. All numbers are little-endian.
 */
#include "shelllink_format.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "text.h"

namespace winshim::detail {

namespace {

// {00021401-0000-0000-C000-000000000046} as it lies in the file.
const unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkInfo flags: the target is given either as a volume and local base path, or as a network
// share and a path below it.
constexpr DWORD kVolumeIdAndLocalBasePath = 0x1;
constexpr DWORD kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
// Seven DWORDs: size, header size, flags and four offsets, which EncodeLinkInfo patches at bytes 0
// to 24.
constexpr DWORD kLinkInfoHeaderSize = 0x1C;
// Four DWORDs before the label: size, drive type, serial and label offset.
constexpr DWORD kVolumeIdHeaderSize = 0x10;
// Five DWORDs before the share name: size, flags, net name offset, device name offset and provider
// type.
constexpr DWORD kNetworkLinkHeaderSize = 0x14;

// Low byte first.
void Put16(std::string& out, WORD v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutTime(std::string& out, const FILETIME& t) {
    Put32(out, t.dwLowDateTime);
    Put32(out, t.dwHighDateTime);
}

// Overwrites four bytes at a known offset, so a header can be filled in once the parts after it
// are written.
void Patch32(std::string& out, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutZ(std::string& out, const std::string& text) {
    out += text;
    out.push_back('\0');
}

// A text of StringData: its count of characters, then the characters.
void PutCounted(std::string& out, const std::string& text, bool unicode, UINT codePage) {
    if (unicode) {
        std::u16string w = AnsiToUtf16(text.data(), text.size(), codePage);
        if (w.size() > 0xFFFF) w.resize(0xFFFF);
        Put16(out, static_cast<WORD>(w.size()));
        for (char16_t c : w) Put16(out, static_cast<WORD>(c));
    } else {
        const size_t n = text.size() > 0xFFFF ? 0xFFFF : text.size();
        Put16(out, static_cast<WORD>(n));
        out.append(text, 0, n);
    }
}

// "\\server\share" and the rest after it; false for a path on a drive.
bool SplitShare(const std::string& path, std::string& share, std::string& rest) {
    if (path.size() < 3 || path[0] != '\\' || path[1] != '\\') return false;
    size_t server = path.find('\\', 2);
    if (server == std::string::npos) return false;
    size_t end = path.find('\\', server + 1);
    share = path.substr(0, end);
    rest = end == std::string::npos ? std::string() : path.substr(end + 1);
    return true;
}

// The path that a network location reads back as.
std::string JoinShare(const std::string& share, const std::string& suffix) {
    return suffix.empty() ? share : share + "\\" + suffix;
}

// A target is kept as a share and the path below it only when it has a
// server and a share name and reads back whole that way; any other path
// ("\\\name\", a share's root with its backslash) is kept whole as the
// local path, as Windows keeps it.
bool SplitNetworkTarget(const std::string& path, std::string& share, std::string& rest) {
    if (!SplitShare(path, share, rest)) return false;
    const size_t server = share.find('\\', 2);
    return server > 2 && server + 1 < share.size() && JoinShare(share, rest) == path;
}

// A 28-byte header is reserved and filled last, once the offsets, all counted from the block's
// start, are known; unused offsets stay 0. For a local target "C:\x" on a drive labelled "DATA",
// the VolumeID starts at 28 and takes 21 bytes, the base path starts at 49, the empty suffix at
// 54, and the block is 55 bytes.
std::string EncodeLinkInfo(const ShellLinkData& link) {
    std::string info(kLinkInfoHeaderSize, '\0');
    std::string share, rest;
    const bool network = SplitNetworkTarget(link.targetPath, share, rest);
    DWORD flags = 0, volumeAt = 0, baseAt = 0, networkAt = 0;
    if (network) {
        flags = kCommonNetworkRelativeLinkAndPathSuffix;
        networkAt = static_cast<DWORD>(info.size());
        // The block's size: 20 header bytes plus the share and its zero.
        Put32(info, static_cast<DWORD>(kNetworkLinkHeaderSize + share.size() + 1));
        Put32(info, 0);  // no device name, no provider type
        Put32(info, kNetworkLinkHeaderSize);
        Put32(info, 0);
        Put32(info, 0);
        PutZ(info, share);
    } else {
        flags = kVolumeIdAndLocalBasePath;
        volumeAt = static_cast<DWORD>(info.size());
        Put32(info, static_cast<DWORD>(kVolumeIdHeaderSize + link.volumeLabel.size() + 1));
        Put32(info, link.driveType);
        Put32(info, link.driveSerial);
        Put32(info, kVolumeIdHeaderSize);
        PutZ(info, link.volumeLabel);
        baseAt = static_cast<DWORD>(info.size());
        // The base path is the whole target, so the suffix written below is empty.
        PutZ(info, link.targetPath);
    }
    const DWORD suffixAt = static_cast<DWORD>(info.size());
    PutZ(info, network ? rest : std::string());
    Patch32(info, 0, static_cast<DWORD>(info.size()));
    Patch32(info, 4, kLinkInfoHeaderSize);
    Patch32(info, 8, flags);
    Patch32(info, 12, volumeAt);
    Patch32(info, 16, baseAt);
    Patch32(info, 20, networkAt);
    Patch32(info, 24, suffixAt);
    return info;
}

// Reads the file front to back; every read is checked against its end.
class Reader {
public:
    // Keeps a reference, so the bytes must outlive the Reader.
    explicit Reader(const std::string& bytes) : b_(bytes) {}
    // Checking at_ <= size first keeps the subtraction from wrapping.
    bool Has(size_t n) const { return at_ <= b_.size() && b_.size() - at_ >= n; }
    size_t At() const { return at_; }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        at_ += n;
        return true;
    }
    bool U16(WORD& v) {
        if (!Has(2)) return false;
        v = static_cast<WORD>(Byte(at_) | (Byte(at_ + 1) << 8));
        at_ += 2;
        return true;
    }
    bool U32(DWORD& v) { return U32At(at_, v) && Skip(4); }
    // Reads at an absolute position without moving; LinkInfo's offsets are followed this way.
    bool U32At(size_t pos, DWORD& v) const {
        if (pos > b_.size() || b_.size() - pos < 4) return false;
        v = static_cast<DWORD>(Byte(pos) | (Byte(pos + 1) << 8) | (Byte(pos + 2) << 16)) |
            (static_cast<DWORD>(Byte(pos + 3)) << 24);
        return true;
    }
    bool Time(FILETIME& t) { return U32(t.dwLowDateTime) && U32(t.dwHighDateTime); }
    // A zero-ended text at pos, not past limit.
    bool TextAt(size_t pos, size_t limit, std::string& out) const {
        if (limit > b_.size() || pos >= limit) return false;
        const void* end = std::memchr(b_.data() + pos, '\0', limit - pos);
        if (!end) return false;
        out.assign(b_.data() + pos, static_cast<const char*>(end));
        return true;
    }
    // The count is in characters, two bytes each when unicode, and all of them must be present
    // before any is taken.
    bool Counted(bool unicode, UINT codePage, std::string& out) {
        WORD count = 0;
        if (!U16(count)) return false;
        const size_t bytes = unicode ? 2u * count : count;
        if (!Has(bytes)) return false;
        if (unicode) {
            std::u16string w(count, u'\0');
            for (WORD i = 0; i < count; ++i) w[i] = static_cast<char16_t>(Byte(at_ + 2 * i) | (Byte(at_ + 2 * i + 1) << 8));
            out = Utf16ToAnsi(w.data(), w.size(), codePage);
        } else {
            out.assign(b_, at_, bytes);
        }
        at_ += bytes;
        return true;
    }

private:
    unsigned Byte(size_t pos) const { return static_cast<unsigned char>(b_[pos]); }
    const std::string& b_;
    size_t at_ = 0;
};

// Every offset is counted from the block's start, and every text must end before start + size. The
// volume and label are optional, and a label is taken only from offset 0x10; the suffix is
// appended to the base path or joined below the share. With neither location flag, the target
// stays empty.
bool DecodeLinkInfo(Reader& r, ShellLinkData& out) {
    const size_t start = r.At();
    DWORD size = 0, headerSize = 0, flags = 0, volumeAt = 0, baseAt = 0, networkAt = 0, suffixAt = 0;
    // The whole block must be present; size counts its own four bytes, which are already read.
    if (!r.U32(size) || size < kLinkInfoHeaderSize || !r.Has(size - 4)) return false;
    if (!r.U32(headerSize) || !r.U32(flags) || !r.U32(volumeAt) || !r.U32(baseAt) || !r.U32(networkAt) ||
        !r.U32(suffixAt))
        return false;
    const size_t limit = start + size;
    std::string suffix;
    if (suffixAt != 0 && !r.TextAt(start + suffixAt, limit, suffix)) return false;
    if (flags & kVolumeIdAndLocalBasePath) {
        std::string base;
        DWORD type = 0, serial = 0, labelAt = 0;
        if (!r.TextAt(start + baseAt, limit, base)) return false;
        if (r.U32At(start + volumeAt + 4, type) && r.U32At(start + volumeAt + 8, serial) &&
            r.U32At(start + volumeAt + 12, labelAt)) {
            out.driveType = type;
            out.driveSerial = serial;
            // A label that fails to read stays empty without failing the decode.
            if (labelAt == kVolumeIdHeaderSize) r.TextAt(start + volumeAt + labelAt, limit, out.volumeLabel);
        }
        out.targetPath = base + suffix;
    } else if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
        DWORD netNameAt = 0;
        std::string share;
        if (!r.U32At(start + networkAt + 8, netNameAt) || !r.TextAt(start + networkAt + netNameAt, limit, share))
            return false;
        out.targetPath = JoinShare(share, suffix);
    }
    // Seven DWORDs have been read, so the rest of the block is skipped to reach the texts.
    return r.Skip(size - 7 * 4);
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Empty parts are dropped, so "\a\\b\" gives {"a", "b"}.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// "C:" or "\\server\share": the volume of a full path.
std::string VolumeOf(const std::string& path) {
    std::string share, rest;
    if (SplitShare(path, share, rest)) return Upper(share);
    if (path.size() >= 2 && path[1] == ':') return Upper(path.substr(0, 2));
    return std::string();
}

}  // namespace

// Each text flag is set only for a non-empty text, so empty texts are never written; LinkInfo is
// flagged only when there is a target, and an ID list is never flagged.
DWORD ShellLinkFlags(const ShellLinkData& link, bool unicode) {
    DWORD flags = 0;
    if (!link.targetPath.empty()) flags |= kHasLinkInfo;
    if (!link.description.empty()) flags |= kHasName;
    if (!link.relativePath.empty()) flags |= kHasRelativePath;
    if (!link.workingDirectory.empty()) flags |= kHasWorkingDir;
    if (!link.arguments.empty()) flags |= kHasArguments;
    if (!link.iconLocation.empty()) flags |= kHasIconLocation;
    if (unicode) flags |= kIsUnicode;
    return flags;
}

// The header fields follow in a fixed order; iconIndex and showCommand are stored as their bit
// patterns and cast back by the decoder.
std::string EncodeShellLink(const ShellLinkData& link, bool unicode, UINT codePage) {
    const DWORD flags = ShellLinkFlags(link, unicode);
    std::string out;
    Put32(out, kLinkHeaderSize);
    out.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
    Put32(out, flags);
    Put32(out, link.fileAttributes);
    PutTime(out, link.creationTime);
    PutTime(out, link.accessTime);
    PutTime(out, link.writeTime);
    Put32(out, link.fileSize);
    Put32(out, static_cast<DWORD>(link.iconIndex));
    Put32(out, static_cast<DWORD>(link.showCommand));
    Put16(out, link.hotkey);
    out.append(10, '\0');  // reserved
    if (flags & kHasLinkInfo) out += EncodeLinkInfo(link);
    // This order must match the decoder's list, because the texts carry no tags.
    const struct {
        DWORD flag;
        const std::string* text;
    } strings[] = {{kHasName, &link.description},
                   {kHasRelativePath, &link.relativePath},
                   {kHasWorkingDir, &link.workingDirectory},
                   {kHasArguments, &link.arguments},
                   {kHasIconLocation, &link.iconLocation}};
    for (const auto& s : strings)
        if (flags & s.flag) PutCounted(out, *s.text, unicode, codePage);
    // A zero DWORD ends the blocks after the texts.
    Put32(out, 0);  // terminal block
    return out;
}

// out is reset first, so parts a file leaves out read as defaults; on false it may hold a partial
// decode.
bool DecodeShellLink(const std::string& bytes, UINT codePage, ShellLinkData& out) {
    out = ShellLinkData();
    Reader r(bytes);
    DWORD headerSize = 0, flags = 0, iconIndex = 0, showCommand = 0;
    // The header size must match exactly, and Has makes sure the whole header is there, so the
    // CLSID compare reads within the bytes.
    if (!r.U32(headerSize) || headerSize != kLinkHeaderSize || !r.Has(kLinkHeaderSize - 4)) return false;
    if (std::memcmp(bytes.data() + 4, kLinkClsid, sizeof kLinkClsid) != 0) return false;
    r.Skip(sizeof kLinkClsid);
    if (!r.U32(flags) || !r.U32(out.fileAttributes) || !r.Time(out.creationTime) || !r.Time(out.accessTime) ||
        !r.Time(out.writeTime) || !r.U32(out.fileSize) || !r.U32(iconIndex) || !r.U32(showCommand) ||
        !r.U16(out.hotkey) || !r.Skip(10))
        return false;
    out.iconIndex = static_cast<int>(iconIndex);
    out.showCommand = static_cast<int>(showCommand);
    // The ID list is skipped by its WORD size; only LinkInfo supplies the target.
    if (flags & kHasLinkTargetIDList) {
        WORD idListSize = 0;
        if (!r.U16(idListSize) || !r.Skip(idListSize)) return false;
    }
    if ((flags & kHasLinkInfo) && !DecodeLinkInfo(r, out)) return false;
    const bool unicode = (flags & kIsUnicode) != 0;
    const struct {
        DWORD flag;
        std::string* text;
    } strings[] = {{kHasName, &out.description},
                   {kHasRelativePath, &out.relativePath},
                   {kHasWorkingDir, &out.workingDirectory},
                   {kHasArguments, &out.arguments},
                   {kHasIconLocation, &out.iconLocation}};
    for (const auto& s : strings)
        if ((flags & s.flag) && !r.Counted(unicode, codePage, *s.text)) return false;
    // Bytes after the texts are not read.
    return true;
}

// The path from the link's folder to the target; it is empty when either path has no volume or the
// volumes differ. For "C:\Links\app.lnk" and "C:\Tools\app.exe", from is {"Links"} and to is
// {"Tools", "app.exe"}, so no part is shared and the result is "..\Tools\app.exe"; a target of
// "C:\Links\t.exe" gives ".\t.exe".
std::string RelativeTargetPath(const std::string& linkFile, const std::string& target) {
    const std::string volume = VolumeOf(linkFile);
    if (volume.empty() || volume != VolumeOf(target)) return std::string();
    std::vector<std::string> from = Split(linkFile.substr(volume.size()));
    std::vector<std::string> to = Split(target.substr(volume.size()));
    if (from.empty() || to.empty()) return std::string();
    from.pop_back();  // the link's own name
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && Upper(from[common]) == Upper(to[common])) ++common;
    std::string out;
    // When the link's whole folder is shared, the target lies in it or below it, and the path
    // starts with ".\".
    if (common == from.size()) out = ".\\";
    for (size_t i = common; i < from.size(); ++i) out += "..\\";
    for (size_t i = common; i < to.size(); ++i) out += (i > common ? "\\" : "") + to[i];
    return out;
}

}  // namespace winshim::detail
