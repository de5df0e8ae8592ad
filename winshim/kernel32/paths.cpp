// Windows paths into the machine image, and the process's current directory.
#include "winshim/kernel32/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "connections.h"
#include "folder_index.h"
#include "files_internal.h"
#include "inifile.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/image.h"
#include "winshim/nls.h"
#include "winshim/registry.h"

namespace fs = std::filesystem;

namespace winshim {

namespace {

// The current directory belongs to the process, as on Windows, and is kept
// per image: a process that switches images (tests do) starts afresh. Windows
// also remembers a current directory per drive, for "D:" and "D:name".
struct CurrentDirectory {
    std::string image;
    std::string dir;  // full Windows path, no final backslash except at a drive root
    std::map<char, std::string> perDrive;
};

std::mutex g_cwdMutex;
CurrentDirectory g_cwd;

bool IsDriveSpec(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

char DriveLetter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Removes "." and "..", empty names and, as Windows does, one final period
// of a name ("name." is "name"; "..." is a name). The last name, unless a
// backslash follows it, loses all its trailing periods and blanks; never
// above the root.
std::string Normalize(const std::string& root, const std::string& rest) {
    std::vector<std::string> names;
    bool trailing = false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        std::string name = rest.substr(start, end - start);
        const bool last = end == rest.size();
        start = end + 1;
        trailing = false;
        if (name == ".") continue;
        if (name == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        if (last) {
            size_t keep = name.find_last_not_of(". ");
            name.erase(keep == std::string::npos ? 0 : keep + 1);
        } else if (name.size() >= 2 && name.back() == '.' && name[name.size() - 2] != '.') {
            name.pop_back();
        }
        if (name.empty()) {
            trailing = true;
            continue;
        }
        names.push_back(name);
    }
    std::string full = root + "\\";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) full += "\\";
        full += names[i];
    }
    if (trailing && !names.empty()) full += "\\";
    return full;
}

// The current directory, after starting it for the image in use: from
// WINSHIM_CWD when that is a full path with a drive, else "C:\".
CurrentDirectory& Cwd() {
    const std::string& image = ImageRoot();
    if (g_cwd.image != image) {
        g_cwd = CurrentDirectory();
        g_cwd.image = image;
        g_cwd.dir = "C:\\";
        if (const char* start = std::getenv("WINSHIM_CWD")) {
            std::string p = start;
            for (char& c : p)
                if (c == '/') c = '\\';
            if (p.size() >= 3 && IsDriveSpec(p) && p[2] == '\\')
                g_cwd.dir = Normalize(std::string(1, DriveLetter(p[0])) + ":", p.substr(3));
        }
        if (g_cwd.dir.size() > 3 && g_cwd.dir.back() == '\\') g_cwd.dir.pop_back();
    }
    return g_cwd;
}

// The root ("C:" or "\\server\share") and the rest of a full path.
void SplitRoot(const std::string& full, std::string& root, std::string& rest) {
    if (IsDriveSpec(full)) {
        root = full.substr(0, 2);
        rest = full.size() > 3 ? full.substr(3) : std::string();
        return;
    }
    size_t server = full.find('\\', 2);
    size_t share = server == std::string::npos ? std::string::npos : full.find('\\', server + 1);
    root = full.substr(0, share);
    rest = share == std::string::npos ? std::string() : full.substr(share + 1);
}

bool IsInvalidNameChar(unsigned char c, bool wildcards) {
    if (c < 0x20) return true;
    switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '|': return true;
        case '*':
        case '?': return !wildcards;
        default: return false;
    }
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

std::vector<std::string> SplitNames(const std::string& rest) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        if (end > start) names.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The canonical host folders of an image's drives: where links may lead.
std::vector<std::string> DriveFolders(const std::string& imageRoot) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(imageRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() != 7 || name.compare(0, 6, "drive_") != 0) continue;
        fs::path canonical = fs::weakly_canonical(it->path(), ec);
        if (!ec) out.push_back(canonical.string());
    }
    return out;
}

// The host name in folder dir of a Windows name, as FindHostName gives it,
// asked of the folder index first when there is one. st: the lstat when the
// lookup made it, else S_IFDIR for a folder or S_IFLNK for not known.
bool LookUp(detail::IndexedWalk* index, const std::string& imageRoot, const std::string& dir,
            const std::string& name, bool last, std::string& hostName, struct stat& st) {
    if (index) {
        bool isDir = false;
        switch (index->Find(dir, detail::HostName(name), hostName, isDir)) {
            case detail::IndexedName::kAbsent:
                // 8.3 aliases are given out by the store, not kept in the index.
                if (name.find('~') == std::string::npos || !detail::IsShortName(name)) return false;
                break;
            case detail::IndexedName::kFound:
                // What a folder needs of its stat is that it is one.
                if (!last && isDir) {
                    st.st_mode = S_IFDIR;
                    return true;
                }
                if (lstat((dir + "/" + hostName).c_str(), &st) == 0) return true;
                st.st_mode = S_IFLNK;
                break;
            case detail::IndexedName::kUnknown: break;
        }
    }
    return detail::FindHostName(imageRoot, dir, name, hostName, &st);
}

// Resolves the names below a volume's host folder into out.host. volumeSt:
// the drive folder's stat, for the folder index (none for a share).
bool Walk(const std::vector<std::string>& names, bool wildcards, const struct stat* volumeSt,
          detail::ResolvedPath& out, DWORD& error) {
    std::string cur = out.volume;
    bool curExists = true;
    out.isRoot = names.empty();
    if (names.empty()) {
        out.host = cur;
        out.parentExists = true;
        out.exists = stat(cur.c_str(), &out.st) == 0;
        return true;
    }
    std::optional<detail::IndexedWalk> index;
    if (volumeSt) index.emplace(out.volume, *volumeSt);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool last = i + 1 == names.size();
        for (unsigned char c : name)
            if (IsInvalidNameChar(c, wildcards && last)) {
                error = ERROR_INVALID_NAME;
                return false;
            }
        std::string hostName;
        struct stat st {};
        st.st_mode = S_IFLNK;  // not known yet
        if (!curExists || (last && HasWildcard(name)) ||
            !LookUp(index ? &*index : nullptr, out.imageRoot, cur, name, last, hostName, st)) {
            cur += "/" + detail::HostName(name);
            if (last) out.parentExists = curExists;
            curExists = false;
            continue;
        }
        cur += "/" + hostName;
        // What is not a link stats as it lstats: asked once.
        const bool known = !S_ISLNK(st.st_mode);
        const bool link = !known && lstat(cur.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (link && !detail::LinkStaysInside(out.imageRoot, cur)) {
            // A link that loops or leads out of the image is never gone
            // through; named itself, it is there as a link leading nowhere,
            // to be removed like any other.
            if (!last) {
                error = ERROR_ACCESS_DENIED;
                return false;
            }
            out.parentExists = true;
            out.reparseTag = detail::LinkTag(cur, true);
            curExists = false;
            continue;
        }
        if (!known && stat(cur.c_str(), &st) != 0) {
            // A dangling link inside the image: there, but leading nowhere.
            if (last) out.parentExists = true;
            if (last && link) out.reparseTag = detail::LinkTag(cur, true);
            curExists = false;
            continue;
        }
        if (last) {
            out.parentExists = true;
            if (out.trailingSeparator && !S_ISDIR(st.st_mode)) {
                // "file\" names a folder that is not there.
                out.parentExists = false;
                out.parentIsFile = true;
            } else {
                out.exists = true;
                out.st = st;
                if (link) out.reparseTag = detail::LinkTag(cur, S_ISDIR(st.st_mode));
            }
        } else if (!S_ISDIR(st.st_mode)) {
            out.parentIsFile = true;
            curExists = false;
        }
    }
    out.host = cur;
    return true;
}

// The host folder of "\\server\share": a drive ("C$"), the Windows folder
// ("ADMIN$") or a folder the computer shares, of this computer's image or of
// another one's.
bool ResolveShare(const std::string& root, detail::ResolvedPath& out, DWORD& error) {
    size_t split = root.find('\\', 2);
    if (split == std::string::npos || split + 1 >= root.size()) {
        error = ERROR_BAD_PATHNAME;
        return false;
    }
    const std::string share = root.substr(split + 1);
    // "\\\C$" names no computer, not this one.
    if (split == 2) {
        error = ERROR_BAD_NETPATH;
        return false;
    }
    // This computer's shares by any of its names lead to its own drives.
    std::string server = root.substr(2, split - 2);
    if (ReachesThisComputer(server)) server.clear();
    out.imageRoot = ComputerImageRoot(server);
    if (out.imageRoot.empty()) {
        error = ERROR_BAD_NETPATH;
        return false;
    }
    if (!detail::RemoteAccessAllowed(out.imageRoot, error)) return false;
    char letter = 0;
    std::vector<std::string> below;
    if (share.size() == 2 && share[1] == '$' && std::isalpha(static_cast<unsigned char>(share[0]))) {
        letter = DriveLetter(share[0]);
    } else {
        const std::string folder = detail::EqualsNoCaseAscii(share, "ADMIN$") ? detail::WindowsFolder(server)
                                                                              : detail::SharedFolder(server, share);
        // A share leads to a folder of its own computer's drives, named from
        // the drive's root: its ".." never climbs above the drive, and a
        // share naming another share or a relative folder leads nowhere.
        if (IsDriveSpec(folder) && folder.size() >= 3 && folder[2] == '\\') {
            letter = DriveLetter(folder[0]);
            below = SplitNames(Normalize(folder.substr(0, 2), folder.substr(3)).substr(2));
        }
    }
    std::string drive = out.imageRoot + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    struct stat st {};
    if (!letter || stat(drive.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = ERROR_BAD_NET_NAME;
        return false;
    }
    out.volumeId = out.imageRoot + "|" + letter;
    out.volume = drive;
    for (const std::string& name : below) {
        std::string hostName;
        if (!detail::FindHostName(out.imageRoot, out.volume, name, hostName)) {
            error = ERROR_BAD_NET_NAME;
            return false;
        }
        out.volume += "/" + hostName;
    }
    return true;
}

bool ResolveDrive(char letter, detail::ResolvedPath& out, struct stat& st, DWORD& error) {
    out.imageRoot = ImageRoot();
    out.volume = out.imageRoot + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    out.volumeId = out.imageRoot + "|" + letter;
    if (stat(out.volume.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    // A drive that machine.ini knows but whose folder is missing holds no medium.
    for (const DriveFacts& d : Machine().drives)
        if (d.letter == letter) {
            error = ERROR_NOT_READY;
            return false;
        }
    error = ERROR_PATH_NOT_FOUND;
    return false;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

bool FullWindowsPath(const std::string& path, std::string& full, DWORD& error) {
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    // The literal-path prefixes name the same files here.
    if (p.compare(0, 8, "\\\\?\\UNC\\") == 0)
        p = "\\\\" + p.substr(8);
    else if (p.compare(0, 4, "\\\\?\\") == 0)
        p = p.substr(4);
    if (p.compare(0, 4, "\\\\.\\") == 0 || p.empty()) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    std::string root, rest;
    if (p.compare(0, 2, "\\\\") == 0) {
        SplitRoot(p, root, rest);
        if (root.size() <= 2) {
            error = ERROR_BAD_PATHNAME;
            return false;
        }
        // A share named without a backslash after it stays without one.
        if (rest.empty() && p.back() != '\\') {
            full = root;
            return true;
        }
    } else if (IsDriveSpec(p) && p.size() >= 3 && p[2] == '\\') {
        // A full path keeps the drive letter as written.
        root = p.substr(0, 2);
        rest = p.substr(3);
    } else {
        std::string base;
        {
            std::lock_guard<std::mutex> lock(g_cwdMutex);
            CurrentDirectory& cwd = Cwd();
            base = cwd.dir;
            if (IsDriveSpec(p)) {
                char letter = DriveLetter(p[0]);
                if (!IsDriveSpec(cwd.dir) || DriveLetter(cwd.dir[0]) != letter) {
                    auto it = cwd.perDrive.find(letter);
                    base = it != cwd.perDrive.end() ? it->second : std::string(1, letter) + ":\\";
                }
                p = p.substr(2);
            }
        }
        std::string baseRest;
        SplitRoot(base, root, baseRest);
        if (!p.empty() && p[0] == '\\')
            rest = p.substr(1);
        else
            rest = baseRest.empty() ? p : baseRest + "\\" + p;
        if (p.empty()) {
            full = base;
            return true;
        }
    }
    full = Normalize(root, rest);
    return true;
}

bool MapWindowsPath(const std::string& path, std::string& hostPath, DWORD& error) {
    detail::ResolvedPath resolved;
    if (!detail::ResolveWindowsPath(path, resolved, error)) return false;
    hostPath = resolved.host;
    return true;
}

namespace {

// A path that needs no normalizing: absolute, no empty, "." or ".." names,
// no separator at its end.
bool IsPlainAbsolute(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const size_t length = end - at;
        if (length == 0 || (length == 1 && path[at] == '.') || (length == 2 && path.compare(at, 2, "..") == 0))
            return false;
        at = end + 1;
    }
    return true;
}

// The names of a host path below the image's folder.
bool NamesBelowImage(const std::string& hostPath, std::vector<std::string>& parts) {
    const std::string& image = ImageRoot();
    // The common case, a plain path below a plain image folder, without
    // the file system's help.
    if (IsPlainAbsolute(image) && IsPlainAbsolute(hostPath) && hostPath.size() > image.size() + 1 &&
        hostPath.compare(0, image.size(), image) == 0 && hostPath[image.size()] == '/') {
        for (size_t at = image.size() + 1; at <= hostPath.size();) {
            size_t end = hostPath.find('/', at);
            if (end == std::string::npos) end = hostPath.size();
            parts.push_back(hostPath.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
    std::error_code ec;
    const fs::path root = fs::path(image).lexically_normal();
    fs::path host = fs::absolute(hostPath, ec).lexically_normal();
    if (ec) return false;
    fs::path rel = host.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") {
        rel = fs::weakly_canonical(host, ec).lexically_relative(fs::weakly_canonical(root, ec));
        if (ec || rel.empty() || *rel.begin() == "..") return false;
    }
    for (const fs::path& part : rel)
        if (!part.empty() && part != ".") parts.push_back(part.string());
    return true;
}

}  // namespace

bool HostToWindowsPath(const std::string& hostPath, std::string& windowsPath) {
    std::vector<std::string> parts;
    if (!NamesBelowImage(hostPath, parts)) return false;
    auto driveOf = [](const std::string& name) -> char {
        return name.size() == 7 && name.compare(0, 6, "drive_") == 0 && std::isalpha(static_cast<unsigned char>(name[6]))
                   ? DriveLetter(name[6])
                   : 0;
    };
    size_t first = 0;
    std::string prefix;
    if (!parts.empty() && driveOf(parts[0])) {
        prefix = std::string(1, driveOf(parts[0])) + ":";
        first = 1;
    } else if (parts.size() >= 3 && parts[0] == "network" && driveOf(parts[2])) {
        prefix = "\\\\" + detail::WindowsName(parts[1]) + "\\" + driveOf(parts[2]) + "$";
        first = 3;
    } else {
        return false;
    }
    std::string out = prefix;
    for (size_t i = first; i < parts.size(); ++i) out += "\\" + detail::WindowsName(parts[i]);
    if (first == parts.size()) out += "\\";
    windowsPath = out;
    return true;
}

namespace detail {

bool Within(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// A symbolic link found inside the image must lead back into one of its
// drives; dangling links are followed as far as they go.
bool LinkStaysInside(const std::string& imageRoot, const std::string& link) {
    std::error_code ec;
    fs::path at = link;
    for (int depth = 0; depth < 32; ++depth) {
        fs::path target = fs::read_symlink(at, ec);
        if (ec) return false;
        if (target.is_relative()) target = at.parent_path() / target;
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) return false;
        struct stat st {};
        if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            for (const std::string& drive : DriveFolders(imageRoot))
                if (Within(resolved.string(), drive)) return true;
            return false;
        }
        at = resolved;
    }
    return false;
}

DWORD LinkTag(const std::string& link, bool toFolder) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return !ec && target.is_absolute() && toFolder ? IO_REPARSE_TAG_MOUNT_POINT : IO_REPARSE_TAG_SYMLINK;
}

DWORD LinkAttributes(bool toFolder) {
    return FILE_ATTRIBUTE_REPARSE_POINT | (toFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
}

std::string WindowsFolder(const std::string& computer) {
    HKEY hklm = nullptr;
    if (RegConnectRegistryA(computer.c_str(), HKEY_LOCAL_MACHINE, &hklm) != ERROR_SUCCESS) return "";
    std::string folder;
    const char* keys[] = {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Software\\Microsoft\\Windows\\CurrentVersion"};
    for (const char* keyName : keys) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(hklm, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        char buf[MAX_PATH] = {};
        DWORD size = sizeof buf - 1, type = 0;
        if (RegQueryValueExA(key, "SystemRoot", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            folder = buf;
        RegCloseKey(key);
        if (!folder.empty()) break;
    }
    RegCloseKey(hklm);
    return folder;
}

std::string SharedFolder(const std::string& computer, const std::string& share) {
    HKEY hklm = nullptr;
    if (RegConnectRegistryA(computer.c_str(), HKEY_LOCAL_MACHINE, &hklm) != ERROR_SUCCESS) return "";
    HKEY key = nullptr;
    std::string folder;
    if (RegOpenKeyExA(hklm, kSharesKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
        std::vector<char> data(4096);
        DWORD size = static_cast<DWORD>(data.size() - 2), type = 0;
        if (RegQueryValueExA(key, share.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            // The strings of the value, each ended by a NUL: "Path=C:\dir" among them.
            for (const char* at = data.data(); at < data.data() + size && *at; at += std::strlen(at) + 1) {
                const std::string entry = at;
                if (entry.size() > 5 && detail::EqualsNoCaseAscii(entry.substr(0, 5), "Path=")) {
                    folder = entry.substr(5);
                    break;
                }
            }
        }
        RegCloseKey(key);
    }
    RegCloseKey(hklm);
    return folder;
}

DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

std::string HostName(const std::string& windowsName) {
    return IsAscii(windowsName) ? windowsName : AnsiToUtf8(windowsName, GetACP());
}

std::string WindowsName(const std::string& hostName) {
    return IsAscii(hostName) ? hostName : Utf8ToAnsi(hostName, GetACP());
}

namespace {

// FoldName(name) == fold, without making the fold of a plain ASCII name
// (which folds a-z only, byte for byte).
bool FoldsTo(const char* name, const std::string& fold) {
    const size_t length = std::strlen(name);
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii) return FoldName(name) == fold;
    if (length != fold.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != fold[i]) return false;
    }
    return true;
}

}  // namespace

bool FindHostName(const std::string& imageRoot, const std::string& hostDir, const std::string& windowsName,
                  std::string& hostName, struct stat* exact) {
    const std::string wanted = HostName(windowsName);
    struct stat st {};
    if (lstat((hostDir + "/" + wanted).c_str(), &st) == 0) {
        hostName = wanted;
        if (exact) *exact = st;
        return true;
    }
    const std::string fold = FoldName(wanted);
    bool found = false;
    NoteFolderRead();
    if (DIR* dir = opendir(hostDir.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            // Several host names may fold alike; the first in byte order wins, every time.
            if (FoldsTo(name, fold) && (!found || name < hostName)) {
                hostName = name;
                found = true;
            }
        }
        closedir(dir);
    }
    if (found || windowsName.find('~') == std::string::npos || !IsShortName(windowsName)) return found;
    for (const auto& entry : meta::ShortNames(imageRoot, hostDir))
        if (FoldName(entry.second) == fold) {
            hostName = entry.first;
            return true;
        }
    return false;
}

bool ResolveWindowsPath(const std::string& path, ResolvedPath& out, DWORD& error, bool wildcards) {
    out = ResolvedPath();
    if (path.size() >= MAX_PATH) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    if (!FullWindowsPath(path, out.full, error)) return false;
    std::string root, rest;
    SplitRoot(out.full, root, rest);
    out.trailingSeparator = !rest.empty() && rest.back() == '\\';
    struct stat volumeSt {};
    const bool drive = IsDriveSpec(root);
    if (drive) {
        if (!ResolveDrive(DriveLetter(root[0]), out, volumeSt, error)) return false;
    } else if (!ResolveShare(root, out, error)) {
        return false;
    }
    return Walk(SplitNames(rest), wildcards, drive ? &volumeSt : nullptr, out, error);
}

}  // namespace detail

}  // namespace winshim

// The current directory and full paths.

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(winshim::g_cwdMutex);
        dir = winshim::Cwd().dir;
    }
    return winshim::detail::CopyOut(dir, lpBuffer, nBufferLength);
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    winshim::detail::ResolvedPath path;
    DWORD error = 0;
    if (!winshim::detail::ResolveWindowsPath(lpPathName, path, error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!path.exists) {
        SetLastError(path.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISDIR(path.st.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    std::string dir = path.full;
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    std::lock_guard<std::mutex> lock(winshim::g_cwdMutex);
    winshim::CurrentDirectory& cwd = winshim::Cwd();
    cwd.dir = dir;
    if (winshim::IsDriveSpec(dir)) cwd.perDrive[winshim::DriveLetter(dir[0])] = dir;
    return TRUE;
}

extern "C" DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string full;
    DWORD error = 0;
    if (!*lpFileName) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // A literal-path prefix stays in front of the full path, as Windows keeps it.
    const std::string name = lpFileName;
    std::string prefix;
    if (name.compare(0, 8, "\\\\?\\UNC\\") == 0)
        prefix = "\\\\?\\UNC";
    else if (name.compare(0, 4, "\\\\?\\") == 0)
        prefix = "\\\\?\\";
    if (!winshim::FullWindowsPath(name, full, error)) {
        SetLastError(error);
        return 0;
    }
    // The UNC form's full path begins with the "\\" that its prefix replaces.
    if (!prefix.empty()) full = prefix + (prefix.size() > 4 ? full.substr(1) : full);
    DWORD length = winshim::detail::CopyOut(full, lpBuffer, nBufferLength);
    if (length > full.size()) return length;
    if (lpFilePart) {
        size_t slash = full.rfind('\\');
        *lpFilePart = slash + 1 < full.size() ? lpBuffer + slash + 1 : nullptr;
    }
    return length;
}
