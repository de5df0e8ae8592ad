// 8.3 names of paths: GetShortPathNameA and GetLongPathNameA.
#include <string>
#include <vector>

#include "files_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"

namespace {

using namespace winshim::detail;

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
