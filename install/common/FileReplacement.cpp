#include "FileReplacement.h"

#include <string>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// As many as GetTempFileName has: far more than writers at once.
const unsigned kMaxNumber = 0xFFFF;

// The folder part with its separator ("C:\dir\", "C:\"), "" for a bare name.
CStdString FolderPart(const CStdString& path) {
    const int slash = path.ReverseFind("\\");
    return slash < 0 ? CStdString() : path.Left(slash + 1);
}

// Deletes a temporary that nobody holds: an open that shares nothing is
// refused while its writer holds it.
void RemoveUnheld(const CStdString& path) {
    HANDLE h = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

}  // namespace

FileReplacement::FileReplacement(const CStdString& target) : target(target) {}

FileReplacement::~FileReplacement() { Abandon(); }

CStdString FileReplacement::TemporaryPattern(const CStdString& target) { return target + ".~*.tmp"; }

bool FileReplacement::Begin() {
    Abandon();
    const CStdString folder = FolderPart(target);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(TemporaryPattern(target).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) RemoveUnheld(folder + data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        const CStdString candidate = target + ".~" + std::to_string(n).c_str() + ".tmp";
        held = CreateFileA(candidate.c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (held != INVALID_HANDLE_VALUE) {
            temporary = candidate;
            return true;
        }
        // Another writer's, or no place for one at all.
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool FileReplacement::Commit() {
    if (temporary.empty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    BOOL moved = MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!moved && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        // Windows 95, 98 and Me have no MoveFileEx: replace in two steps.
        const DWORD attributes = GetFileAttributesA(target.c_str());
        moved = (attributes == INVALID_FILE_ATTRIBUTES || DeleteFileA(target.c_str())) &&
                MoveFileA(temporary.c_str(), target.c_str());
    }
    if (!moved) {
        Abandon();
        return false;
    }
    // The temporary's name is the target's now.
    temporary.clear();
    Release();
    return true;
}

void FileReplacement::Abandon() {
    const DWORD error = GetLastError();
    Release();
    if (!temporary.empty()) DeleteFileA(temporary.c_str());
    temporary.clear();
    SetLastError(error);
}

void FileReplacement::Release() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}
