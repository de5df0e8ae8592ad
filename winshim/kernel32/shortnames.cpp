// 8.3 names of paths: GetShortPathNameA and GetLongPathNameA.
#include <string>
#include <vector>

#include "files_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"

namespace {

using namespace winshim::detail;

// The long form of a full path whose every name exists, resolved once rather
// than name by name: the host names that the walk finds are the long names.
// False (out untouched past root) where the path is not that plain - "." or
// "..", empty names, a drive-relative form, something missing - and the
// names are then rewritten one by one, which also gives the error.
bool LongNamesAtOnce(const std::string& p, size_t start, std::string& out) {
    if (start == 0 || start >= p.size() || p.back() == '\\' || (p[1] == ':' && start != 3)) return false;
    size_t names = 0;
    for (size_t at = start; at <= p.size();) {
        size_t end = p.find('\\', at);
        if (end == std::string::npos) end = p.size();
        const size_t length = end - at;
        if (length == 0 || (length <= 2 && p.compare(at, length, std::string(length, '.')) == 0)) return false;
        ++names;
        at = end + 1;
    }
    ResolvedPath resolved;
    DWORD error = 0;
    if (!ResolveWindowsPath(p, resolved, error) || !resolved.exists || resolved.isRoot ||
        resolved.host.size() <= resolved.volume.size() || resolved.host.compare(0, resolved.volume.size(), resolved.volume) != 0)
        return false;
    std::vector<std::string> hostNames;
    for (size_t at = resolved.volume.size() + 1; at <= resolved.host.size();) {
        size_t end = resolved.host.find('/', at);
        if (end == std::string::npos) end = resolved.host.size();
        hostNames.push_back(resolved.host.substr(at, end - at));
        at = end + 1;
    }
    if (hostNames.size() != names) return false;
    for (size_t i = 0; i < hostNames.size(); ++i) {
        if (i) out += "\\";
        out += WindowsName(hostNames[i]);
    }
    return true;
}

// Rewrites each name of an existing path by its 8.3 name (short) or its long
// name; what comes before the first name (drive, share, a leading backslash)
// and "." and ".." stay as written. Empty with the error set when a name is
// missing.
bool Rewrite(const std::string& path, bool shortNames, std::string& out) {
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    // A literal-path prefix is kept as written, with the drive or share after it.
    size_t prefix = 0;
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0)
        prefix = 8;
    else if (path.compare(0, 4, "\\\\?\\") == 0)
        prefix = 4;
    size_t start = 0;
    if (prefix == 8 || (prefix == 0 && p.compare(0, 2, "\\\\") == 0)) {
        size_t server = p.find('\\', prefix == 8 ? 8 : 2);
        size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        start = share == std::string::npos ? p.size() : share + 1;
    } else if (p.size() >= prefix + 2 && p[prefix + 1] == ':') {
        start = prefix + (p.size() > prefix + 2 && p[prefix + 2] == '\\' ? 3 : 2);
    } else if (!p.empty() && p[0] == '\\') {
        start = 1;
    }
    out = p.substr(0, start);
    if (!shortNames && prefix == 0 && LongNamesAtOnce(p, start, out)) return true;
    size_t at = start;
    while (at < p.size()) {
        size_t end = p.find('\\', at);
        if (end == std::string::npos) end = p.size();
        const std::string name = p.substr(at, end - at);
        const std::string sofar = out + name;
        std::string replacement = name;
        if (!name.empty() && name != "." && name != "..") {
            ResolvedPath resolved;
            DWORD error = 0;
            if (!ResolveWindowsPath(sofar, resolved, error)) {
                SetLastError(error);
                return false;
            }
            if (!resolved.exists) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return false;
            }
            const std::string folder = resolved.host.substr(0, resolved.host.rfind('/'));
            const std::string hostName = resolved.host.substr(folder.size() + 1);
            if (resolved.isRoot) {
                // A share or drive named by the path: nothing to rewrite.
            } else if (!shortNames) {
                replacement = WindowsName(hostName);
            } else if (!IsShortName(name)) {
                for (const auto& entry : meta::ShortNames(resolved.imageRoot, folder))
                    if (entry.first == hostName)
                        replacement = entry.second.empty() ? WindowsName(hostName) : entry.second;
            }
        }
        out += replacement;
        if (end < p.size()) out += "\\";
        at = end + 1;
    }
    return true;
}

DWORD PathCall(LPCSTR path, LPSTR buffer, DWORD size, bool shortNames) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!*path) {
        SetLastError(shortNames ? ERROR_BAD_PATHNAME : ERROR_PATH_NOT_FOUND);
        return 0;
    }
    std::string out;
    if (!Rewrite(path, shortNames, out)) return 0;
    return CopyOut(out, buffer, size);
}

}  // namespace

extern "C" DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer) {
    return PathCall(lpszLongPath, lpszShortPath, cchBuffer, true);
}

extern "C" DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer) {
    return PathCall(lpszShortPath, lpszLongPath, cchBuffer, false);
}
