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

bool FileReplacement::CopyFrom(const CStdString& source) {
    if (temporary.empty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // The copy opens its target sharing nothing: the hold waits meanwhile.
    Release();
    const BOOL copied = CopyFileA(source.c_str(), temporary.c_str(), FALSE);
    const DWORD error = GetLastError();
    if (!Hold() || !copied) {
        if (!copied) SetLastError(error);
        return false;
    }
    const DWORD attributes = GetFileAttributesA(temporary.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesA(temporary.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
            return false;
        restoredAttributes = attributes;
    }
    return true;
}

bool FileReplacement::Commit() {
    if (temporary.empty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // On the disk before it has the target's name: renamed first, a power
    // loss could leave the name over data that never reached the disk.
    HANDLE data = CreateFileA(temporary.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = data != INVALID_HANDLE_VALUE && FlushFileBuffers(data);
    if (data != INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(data);
        SetLastError(error);
    }
    if (!flushed) {
        Abandon();
        return false;
    }
    // Written through: the new name is on the disk when the call returns,
    // before anything that follows it is done.
    BOOL moved = MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
    const DWORD attributes = restoredAttributes;
    restoredAttributes = 0;
    return !attributes || SetFileAttributesA(target.c_str(), attributes);
}

void FileReplacement::Abandon() {
    const DWORD error = GetLastError();
    Release();
    if (!temporary.empty()) DeleteFileA(temporary.c_str());
    temporary.clear();
    restoredAttributes = 0;
    SetLastError(error);
}

std::vector<CStdString> FileReplacement::LeftBeside(const CStdString& target) {
    std::vector<CStdString> left;
    const CStdString folder = FolderPart(target);
    const CStdString name = target.Mid(static_cast<int>(folder.size()));
    // A pattern names no one file.
    if (name.empty() || name.find_first_of("*?") != CStdString::npos) return left;
    // Looked for by name, not by a search of the folder: a removal asks this
    // of every file it takes, and a folder may hold thousands. Whether it
    // is there; a file that its writer holds (sharing all but this: an open
    // that shares nothing is refused) is not left.
    auto look = [&](const CStdString& temporary) {
        const CStdString path = folder + temporary;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) return true;
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        left.push_back(temporary);
        return true;
    };
    look(name + ".~new");
    // Each writer takes the first number free: what stopped writers left
    // lies from 1 on.
    for (unsigned n = 1; n <= kMaxNumber && look(name + ".~" + std::to_string(n).c_str() + ".tmp"); ++n) {
    }
    return left;
}

bool FileReplacement::Hold() {
    held = CreateFileA(temporary.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    return held != INVALID_HANDLE_VALUE;
}

void FileReplacement::Release() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}
