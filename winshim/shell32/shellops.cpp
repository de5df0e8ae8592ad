// The shell's file operation (deletion), change notification and
// ShellExecute.
#include <cctype>
#include <string>
#include <vector>

#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"
#include "winshim/process.h"
#include "winshim/shell32/shell.h"
#include "winshim/winspool/printimage.h"

namespace {

// True only for the "." and ".." entries that a folder listing returns; names such as ".x" or
// "..." count as real entries.
bool IsDots(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Keeps the trailing backslash, so "C:\Work\*.tmp" gives "C:\Work\" and a match can be appended
// directly. A name without any backslash gives an empty folder, so its matches stay bare names.
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Deletes a file or a folder with everything in it; 0 or the Windows error
// of the first entry that stays. A link to a folder goes alone: what it
// leads to is not the folder's to lose.
DWORD DeleteEntry(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError();
    // The read-only bit is cleared first because Windows refuses to delete read-only files. This
    // applies to files and to folders alike.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileA(path.c_str()) ? 0 : GetLastError();
    // A folder that is a reparse point, such as a symbolic link, is removed as an entry without
    // being listed. The entries it leads to are never visited.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveDirectoryA(path.c_str()) ? 0 : GetLastError();
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder whose contents cannot be seen is left as it is.
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return error;
    } else {
        // Names are collected and the search handle is closed before any recursion, so no listing
        // stays open while its entries are being deleted.
        std::vector<std::string> names;
        do {
            if (!IsDots(data.cFileName)) names.push_back(data.cFileName);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        // The first child that fails stops the walk. That child's folder and the siblings not yet
        // reached stay on disk.
        for (const std::string& name : names)
            if (DWORD error = DeleteEntry(path + "\\" + name)) return error;
    }
    return RemoveDirectoryA(path.c_str()) ? 0 : GetLastError();
}

// The entries that one name of the list designates: itself, or what its
// wildcards match in its folder.
DWORD Expand(const std::string& name, std::vector<std::string>& out) {
    // A name without wildcards passes through even if it does not exist; DeleteEntry then reports
    // the error.
    if (name.find_first_of("*?") == std::string::npos) {
        out.push_back(name);
        return 0;
    }
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(name.c_str(), &data);
    // A pattern that matches nothing returns the find error, which ends the whole list in
    // DeleteListed.
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    do {
        if (!IsDots(data.cFileName)) out.push_back(Folder(name) + data.cFileName);
    } while (FindNextFileA(h, &data));
    FindClose(h);
    return 0;
}

DWORD DeleteListed(const char* list) {
    // The list is a run of NUL-terminated names that ends at an empty name, i.e. a double NUL.
    for (const char* name = list; *name; name += std::char_traits<char>::length(name) + 1) {
        char full[MAX_PATH];
        // On success n is the length without the terminator; when the buffer is too small n is the
        // size needed. So n >= MAX_PATH means the path does not fit.
        const DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
        if (n == 0 || n >= sizeof full) return n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        std::string path(full, n);
        // "C:\Work\" becomes "C:\Work", while "C:\" keeps its backslash. In the root test below,
        // "\\HOST\share" has no backslash after the share name and is refused, while
        // "\\HOST\share\x" passes.
        if (path.size() > 3 && path.back() == '\\') path.pop_back();
        // A drive or a share itself is never deleted.
        if ((path.size() <= 3 && path.size() >= 2 && path[1] == ':') ||
            (path.rfind("\\\\", 0) == 0 && path.find('\\', path.find('\\', 2) + 1) == std::string::npos))
            return ERROR_ACCESS_DENIED;
        std::vector<std::string> entries;
        // The first failing name ends the operation, and the names after it are left untouched.
        if (DWORD error = Expand(path, entries)) return error;
        for (const std::string& entry : entries)
            if (DWORD error = DeleteEntry(entry)) return error;
    }
    return 0;
}

// Compares byte by byte ignoring ASCII case, and the lengths must match: "Open" equals "open", but
// "opener" does not.
bool EqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

bool IsUrl(const std::string& file) {
    const size_t colon = file.find(':');
    // "C:..." is a drive; a URL scheme has at least two letters.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(file[i])) && file[i] != '+' && file[i] != '-' && file[i] != '.')
            return false;
    return true;
}

// ShellExecute reports its outcome as an HINSTANCE: values of 32 or below are errors, and anything
// larger means success.
HINSTANCE Result(INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); }

bool IsProgram(const std::string& file) {
    const size_t dot = file.rfind('.');
    // The extension counts only when no backslash follows the last dot, so "C:\dir.x\file" is not
    // a program.
    if (dot == std::string::npos || file.find('\\', dot) != std::string::npos) return false;
    std::string ext = file.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "exe" || ext == "com" || ext == "bat" || ext == "cmd";
}

// Starts a program of the image as its own process, without waiting.
HINSTANCE Start(const std::string& program, LPCSTR parameters, LPCSTR directory, INT show) {
    // The program is quoted so a path with spaces stays one token in the command line; any
    // parameters follow after a single space.
    std::string line = "\"" + program + "\"";
    if (parameters && *parameters) line += std::string(" ") + parameters;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION info = {};
    // &line[0] is passed because CreateProcessA may write into the command line buffer. An empty
    // directory becomes null, so the new process inherits the caller's current folder.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                        directory && *directory ? directory : nullptr, &startup, &info)) {
        switch (const DWORD error = GetLastError()) {
            case ERROR_FILE_NOT_FOUND: return Result(SE_ERR_FNF);
            case ERROR_PATH_NOT_FOUND:
            case ERROR_DIRECTORY: return Result(SE_ERR_PNF);
            case ERROR_ACCESS_DENIED: return Result(SE_ERR_ACCESSDENIED);
            case ERROR_BAD_EXE_FORMAT: return Result(ERROR_BAD_FORMAT);
            // Error codes of 32 or below pass through unchanged; larger ones become SE_ERR_OOM, so
            // a failure can never look like success.
            default: return Result(error <= 32 ? static_cast<INT_PTR>(error) : SE_ERR_OOM);
        }
    }
    // Nothing waits for the process, so both handles are closed at once. 42 is simply a value
    // above 32.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return Result(42);
}

}  // namespace

extern "C" int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp) {
    // Only FO_DELETE is handled, and fFlags is not read. The result is a Windows error code, 0
    // when every entry has gone.
    if (!lpFileOp || !lpFileOp->pFrom || lpFileOp->wFunc != FO_DELETE) return ERROR_INVALID_PARAMETER;
    lpFileOp->fAnyOperationsAborted = FALSE;
    return static_cast<int>(DeleteListed(lpFileOp->pFrom));
}

// Does nothing, so a call leaves no trace in the journal.
extern "C" void WINAPI SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID) {}

extern "C" HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                          LPCSTR lpDirectory, INT nShowCmd) {
    if (!lpFile || !*lpFile) return Result(SE_ERR_FNF);
    // Windows' own tools that the image has no program for (the printer
    // test page) act on the image's state instead.
    if (winshim::RunSystemProgram(lpFile, lpParameters ? lpParameters : "")) return Result(42);
    // A null or empty verb is treated as "open".
    const std::string verb = lpOperation && *lpOperation ? lpOperation : "open";
    std::string file = lpFile;
    if (!IsUrl(file)) {
        if (lpDirectory && *lpDirectory) {
            const DWORD folder = GetFileAttributesA(lpDirectory);
            if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
                return Result(SE_ERR_PNF);
            // A name is relative unless it has a drive colon or starts with "\\". With "C:\Work",
            // "readme.txt" becomes "C:\Work\readme.txt".
            const bool relative = !(file.size() >= 2 && (file[1] == ':' || (file[0] == '\\' && file[1] == '\\')));
            const std::string dir = lpDirectory;
            if (relative) file = dir + (dir.back() == '\\' ? "" : "\\") + file;
        }
        // Existence is checked only after joining the name to the directory. A missing folder maps
        // to SE_ERR_PNF and anything else to SE_ERR_FNF.
        if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            return Result(error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF : SE_ERR_FNF);
        }
    }
    // Programs are started only for "open" or for no verb; "print" on an .exe goes to the journal
    // instead.
    if (!IsUrl(file) && IsProgram(file) && (!lpOperation || !*lpOperation || EqualNoCase(verb, "open")))
        return Start(file, lpParameters, lpDirectory, nShowCmd);
    // Every request that is not started is recorded as a journal line. The result is 42 when the
    // line was written.
    std::string line = "ShellExecute: " + verb + " " + file;
    if (lpParameters && *lpParameters) line += std::string(" ") + lpParameters;
    return Result(winshim::AppendJournal(line) ? 42 : SE_ERR_OOM);
}
