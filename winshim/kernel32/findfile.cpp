// Searching folders: FindFirstFileA, FindNextFileA, FindClose.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "files_internal.h"
#include "handles.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/testing.h"

namespace winshim::detail {

namespace {

// The wildcards of the old file system that Windows turns '?', '*' and '.'
// into where they stand next to a dot: DOS_STAR matches up to the final dot
// of a name, DOS_QM matches one character or nothing before a dot or the end,
// DOS_DOT matches a dot or the end.
constexpr char16_t kDosStar = u'<';
constexpr char16_t kDosQm = u'>';
constexpr char16_t kDosDot = u'"';

std::u16string DosPattern(const std::u16string& p) {
    std::u16string out;
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t next = i + 1 < p.size() ? p[i + 1] : u'\0';
        if (p[i] == u'?')
            out += kDosQm;
        else if (p[i] == u'.' && (next == u'?' || next == u'*' || next == u'\0'))
            out += kDosDot;
        else if (p[i] == u'*' && next == u'.')
            out += kDosStar;
        else
            out += p[i];
    }
    return out;
}

// Whether the pattern matches the whole name, settled for every pair of
// positions once, row by row from the pattern's end: a run of stars then
// costs a row each instead of a retry of every split of the name. With dos,
// the wildcards of the old file system count as well (see DosPattern);
// without, '*' is any run of characters and '?' exactly one, which is how
// "." and ".." are matched.
bool PatternMatch(const std::u16string& p, const std::u16string& n, bool dos) {
    const size_t end = n.size();
    const size_t lastDot = n.rfind(u'.');
    // next[ni]: the pattern after the current position matches n from ni on.
    std::vector<char> next(end + 1, 0), row(end + 1, 0);
    next[end] = 1;
    for (size_t pi = p.size(); pi-- > 0;) {
        const char16_t c = p[pi];
        for (size_t ni = end + 1; ni-- > 0;) {
            const bool more = ni < end;
            bool match;
            if (c == u'*' || (dos && c == kDosStar)) {
                // DOS_STAR stops at the final dot while it stands before it.
                size_t limit = end;
                if (c == kDosStar && lastDot != std::u16string::npos && ni <= lastDot) limit = lastDot;
                match = next[ni] || (ni < limit && row[ni + 1]);
            } else if (dos && c == kDosQm) {
                match = next[more && n[ni] != u'.' ? ni + 1 : ni];
            } else if (dos && c == kDosDot) {
                match = more ? n[ni] == u'.' && next[ni + 1] : next[ni];
            } else {
                match = more && (c == n[ni] || (!dos && c == u'?')) && next[ni + 1];
            }
            row[ni] = match;
        }
        std::swap(row, next);
    }
    return next[0];
}

// pattern and name already folded.
bool Matches(const std::u16string& pattern, const std::u16string& name) {
    if (name.empty()) return false;
    return PatternMatch(pattern, name, false) || PatternMatch(DosPattern(pattern), name, true);
}

std::u16string Folded(const std::string& hostName) { return Utf8ToUtf16(FoldName(hostName)); }

FILETIME ToFileTime(int64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

void CopyName(const std::string& name, CHAR* out, size_t capacity) {
    size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

// Folders (host paths) whose next listing fails, with the error it gives.
std::mutex failingMutex;
std::map<std::string, DWORD> failingListings;

bool TakeFailingListing(const std::string& hostFolder, DWORD& error) {
    std::lock_guard<std::mutex> lock(failingMutex);
    auto it = failingListings.find(hostFolder);
    if (it == failingListings.end()) return false;
    error = it->second;
    failingListings.erase(it);
    return true;
}


// Fills in what a search reports of an entry; false for one it does not
// show: gone, or a name too long. A link is shown as itself: its kind, its
// tag and its own times, no size; one whose target is missing, or that loops
// or leads out of the image, as a link to a folder.
bool Describe(const std::string& imageRoot, const std::string& host, const std::string& windowsName,
              const std::string& shortName, WIN32_FIND_DATAA& data) {
    struct stat linkSt {};
    const bool link = lstat(host.c_str(), &linkSt) == 0 && S_ISLNK(linkSt.st_mode);
    struct stat st {};
    // A link whose target is missing is still there, as a link to a folder;
    // so is one that loops or leads out of the image, which is never followed.
    const bool leads = (!link || LinkStaysInside(imageRoot, host)) && stat(host.c_str(), &st) == 0;
    if ((!leads && !link) || windowsName.size() >= MAX_PATH) return false;
    data = WIN32_FIND_DATAA();
    if (link) {
        const bool toFolder = !leads || S_ISDIR(st.st_mode);
        data.dwFileAttributes = LinkAttributes(toFolder);
        data.dwReserved0 = LinkTag(host, toFolder);
        data.ftCreationTime = ToFileTime(TicksFromTimespec(linkSt.st_ctim));
        data.ftLastAccessTime = ToFileTime(TicksFromTimespec(linkSt.st_atim));
        data.ftLastWriteTime = ToFileTime(TicksFromTimespec(linkSt.st_mtim));
    } else {
        data.dwFileAttributes = AttributesOf(imageRoot, host, st);
        data.ftCreationTime = ToFileTime(CreationTicks(imageRoot, host, st));
        data.ftLastAccessTime = ToFileTime(TicksFromTimespec(st.st_atim));
        data.ftLastWriteTime = ToFileTime(TicksFromTimespec(st.st_mtim));
        if (!S_ISDIR(st.st_mode)) {
            uint64_t size = static_cast<uint64_t>(st.st_size);
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        }
    }
    CopyName(windowsName, data.cFileName, sizeof data.cFileName);
    CopyName(shortName, data.cAlternateFileName, sizeof data.cAlternateFileName);
    return true;
}

// What a search found: each entry is described when the search reaches it,
// so that the first costs no description of all the others.
class SearchHandle : public HandleObject {
public:
    struct Found {
        std::string host;
        std::string windowsName;
        std::string shortName;
    };
    std::string imageRoot;
    std::vector<Found> found;
    size_t next = 0;
    // A search of every name that has given out only the first name of the
    // folder (by the order of the listing, below): the rest is listed when
    // asked for, from after that name on.
    std::string pendingFolder;
    std::string firstName;  // host name of the first

    // The next entry still there; false when none is left.
    bool Next(WIN32_FIND_DATAA& data) {
        for (;;) {
            while (next < found.size()) {
                const Found& entry = found[next++];
                if (Describe(imageRoot, entry.host, entry.windowsName, entry.shortName, data)) return true;
            }
            if (pendingFolder.empty()) return false;
            ListRest();
        }
    }

private:
    void ListRest() {
        const std::string folder = pendingFolder;
        pendingFolder.clear();
        const std::string firstFold = FoldName(WindowsName(firstName));
        for (const auto& entry : meta::ShortNames(imageRoot, folder)) {
            const std::string fold = FoldName(WindowsName(entry.first));
            if (fold < firstFold || (fold == firstFold && entry.first <= firstName)) continue;
            found.push_back({folder + "/" + entry.first, WindowsName(entry.first), entry.second});
        }
    }
};

std::string Parent(const std::string& host) { return host.substr(0, host.rfind('/')); }

// A pattern that every name matches: "*", and "*.*" as the old file system
// reads it.
bool MatchesEveryName(const std::string& pattern) { return pattern == "*" || pattern == "*.*"; }

// The host name that comes first in a listing of the folder (by folded
// Windows name, then by host name); false for a folder without names.
bool FirstName(const std::string& hostDir, std::string& first) {
    DIR* dir = opendir(hostDir.c_str());
    if (!dir) return false;
    std::string firstFold;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string fold = FoldName(WindowsName(name));
        if (!found || fold < firstFold || (fold == firstFold && name < first)) {
            first = name;
            firstFold = fold;
            found = true;
        }
    }
    closedir(dir);
    return found;
}

// The 8.3 name of one entry of a folder, as a listing of the folder gives it.
std::string ShortNameIn(const std::string& imageRoot, const std::string& hostDir, const std::string& hostName) {
    std::string shortName;
    if (IsShortName(WindowsName(hostName)) || meta::KnownShortName(imageRoot, hostDir, hostName, shortName))
        return shortName;
    for (const auto& entry : meta::ShortNames(imageRoot, hostDir))
        if (entry.first == hostName) return entry.second;
    return std::string();
}

// A drive's root has no "." and ".." entries.
bool IsDriveRoot(const std::string& imageRoot, const std::string& hostDir) {
    return Parent(hostDir) == imageRoot && hostDir.compare(imageRoot.size() + 1, 6, "drive_") == 0;
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
    if (!lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    ResolvedPath path;
    DWORD error = 0;
    if (!ResolveWindowsPath(lpFileName, path, error, true)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    if (!path.parentExists && !path.parentIsFile) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Nothing to search for: a root, or a name ending in a backslash.
    if (path.isRoot || path.trailingSeparator || path.parentIsFile) {
        SetLastError(path.parentIsFile && !path.trailingSeparator ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<SearchHandle>();
    find->imageRoot = path.imageRoot;
    const std::string folder = Parent(path.host);
    const std::string patternName = path.full.substr(path.full.rfind('\\') + 1);
    const std::u16string pattern = Folded(HostName(patternName));
    if (patternName.find_first_of("*?") == std::string::npos) {
        // No wildcards: the one entry, under its name as it is stored.
        const std::string hostName = path.host.substr(folder.size() + 1);
        // A link whose target is missing is there too.
        if (path.exists || path.reparseTag)
            find->found.push_back({path.host, WindowsName(hostName), ShortNameIn(path.imageRoot, folder, hostName)});
    } else {
        DWORD failure = 0;
        if (TakeFailingListing(folder, failure)) {
            SetLastError(failure);
            return INVALID_HANDLE_VALUE;
        }
        if (!IsDriveRoot(path.imageRoot, folder)) {
            const char* dots[] = {".", ".."};
            const std::string hosts[] = {folder, Parent(folder)};
            for (int i = 0; i < 2; ++i)
                if (PatternMatch(pattern, Folded(dots[i]), false)) find->found.push_back({hosts[i], dots[i], ""});
        }
        // Listed in the order of the folded names, as NTFS lists them; the
        // 8.3 name matches too, as on Windows. A search of every name gives
        // its first entry after one pass over the folder's names, without
        // their 8.3 names: a caller that only asks whether the folder holds
        // anything pays no more.
        std::string firstName;
        if (MatchesEveryName(patternName)) {
            if (FirstName(folder, firstName)) {
                find->found.push_back({folder + "/" + firstName, WindowsName(firstName),
                                       ShortNameIn(path.imageRoot, folder, firstName)});
                find->pendingFolder = folder;
                find->firstName = firstName;
            }
        } else {
            for (const auto& entry : meta::ShortNames(path.imageRoot, folder)) {
                if (!Matches(pattern, Folded(entry.first)) &&
                    (entry.second.empty() || !Matches(pattern, Folded(entry.second))))
                    continue;
                find->found.push_back({folder + "/" + entry.first, WindowsName(entry.first), entry.second});
            }
        }
    }
    WIN32_FIND_DATAA first;
    if (!find->Next(first)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = first;
    return AddHandle(find);
}

extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
    std::shared_ptr<SearchHandle> find = HandleAs<SearchHandle>(hFindFile);
    if (!find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!find->Next(*lpFindFileData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
    if (!HandleAs<SearchHandle>(hFindFile) || !RemoveHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

bool winshim::testing::FailNextListing(const char* windowsFolder, unsigned long error) {
    ResolvedPath path;
    DWORD resolveError = 0;
    if (!windowsFolder || !ResolveWindowsPath(windowsFolder, path, resolveError) || !path.exists ||
        !S_ISDIR(path.st.st_mode))
        return false;
    std::lock_guard<std::mutex> lock(failingMutex);
    failingListings[path.host] = static_cast<DWORD>(error);
    return true;
}
