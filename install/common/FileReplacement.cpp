#include "FileReplacement.h"

#include <cctype>
#include <string>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// As many as GetTempFileName has: far more than writers at once.
const unsigned kMaxNumber = 0xFFFF;

// Deletes a temporary that nobody holds: an open that shares nothing is
// refused while its writer holds it.
void RemoveUnheld(const CStdString& path) {
    HANDLE h = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// Whether a writer at work holds the temporary. Every writer holds its
// temporary sharing everything, so an open that shares nothing is refused;
// one that asks for everything, sharing everything, is refused only where
// another program holds it without sharing all of it: one that reads it (a
// scanner, an indexer), which keeps no writer alive: the temporary is left.
bool HeldByWriter(const CStdString& path) {
    HANDLE alone = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone != INVALID_HANDLE_VALUE) {
        CloseHandle(alone);
        return false;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    HANDLE shared = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (shared != INVALID_HANDLE_VALUE) {
        CloseHandle(shared);
        return true;
    }
    return GetLastError() != ERROR_SHARING_VIOLATION;
}

// The target's name of a temporary's ("name.~12.tmp": "name"); empty for a
// name of another form.
CStdString TargetOfTemporary(const CStdString& name) {
    const size_t marker = name.rfind(".~");
    if (marker == CStdString::npos || name.size() < marker + 7) return CStdString();
    const CStdString tail = name.substr(name.size() - 4);
    if (!tail.EqualsNoCase(".tmp")) return CStdString();
    size_t digits = 0;
    for (size_t i = marker + 2; i < name.size() - 4; ++i, ++digits)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return CStdString();
    return digits == 0 ? CStdString() : name.substr(0, marker);
}

}  // namespace

FileReplacement::FileReplacement(const CStdString& target) : target(target) {}

CStdString FileReplacement::FolderOf(const CStdString& path) {
    const int slash = path.ReverseFind("\\");
    return slash < 0 ? CStdString() : path.Left(slash + 1);
}

FileReplacement::~FileReplacement() { Abandon(); }

CStdString FileReplacement::TemporaryPattern(const CStdString& target) { return target + ".~*.tmp"; }

std::map<CStdString, std::vector<CStdString>> FileReplacement::TemporariesIn(const CStdString& folder) {
    std::map<CStdString, std::vector<CStdString>> found;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*.~*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const CStdString name = data.cFileName;
        const CStdString owner = TargetOfTemporary(name);
        if (!owner.empty()) found[CStdString(owner).MakeLower()].push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return found;
}

bool FileReplacement::Begin(bool writable) {
    const CStdString name = target.Mid(static_cast<int>(FolderOf(target).size()));
    std::vector<CStdString> found;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(TemporaryPattern(target).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        // The pattern also matches names of another form ("name.~x.tmp",
        // another target's "name.~1.tmp.~1.tmp"): only this target's own
        // temporaries are taken, as a batch judges them.
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                TargetOfTemporary(data.cFileName).EqualsNoCase(name.c_str()))
                found.push_back(data.cFileName);
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return Begin(found, writable);
}

bool FileReplacement::Begin(const std::vector<CStdString>& found, bool writable) {
    Abandon();
    const CStdString folder = FolderOf(target);
    for (const CStdString& name : found) RemoveUnheld(folder + name);
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        const CStdString candidate = target + ".~" + std::to_string(n).c_str() + ".tmp";
        held = CreateFileA(candidate.c_str(), access, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held != INVALID_HANDLE_VALUE) {
            temporary = candidate;
            writableHold = writable;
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
    const DWORD attributes = copied ? GetFileAttributesA(temporary.c_str()) : INVALID_FILE_ATTRIBUTES;
    // A read-only temporary could not be held to be flushed.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesA(temporary.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
            return false;
        restoredAttributes = attributes;
    }
    if (!Hold(true) || !copied) {
        if (!copied) SetLastError(error);
        return false;
    }
    return true;
}

bool FileReplacement::Flush() {
    if (temporary.empty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    if (held != INVALID_HANDLE_VALUE && writableHold) return FlushFileBuffers(held) != FALSE;
    // A hold that reads only (the caller wrote through a handle of its own),
    // or none any more: flushed through a handle that may write.
    const bool wasHeld = held != INVALID_HANDLE_VALUE;
    Release();
    if (!Hold(true)) return false;
    const bool flushed = FlushFileBuffers(held) != FALSE;
    if (!wasHeld) {
        const DWORD error = GetLastError();
        Release();
        SetLastError(error);
    }
    return flushed;
}

bool FileReplacement::Commit() {
    // On the disk before it has the target's name: renamed first, a power
    // loss could leave the name over data that never reached the disk.
    if (!Flush()) {
        Abandon();
        return false;
    }
    // Written through: the new name is on the disk when the call returns,
    // before anything that follows it is done.
    return PutInPlace(true);
}

bool FileReplacement::PutInPlace(bool writeThrough, bool* renamed) {
    if (renamed) *renamed = false;
    if (temporary.empty()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // A written handle marks its file when it closes: it closes under the
    // temporary's name, before the rename.
    Release();
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (writeThrough ? MOVEFILE_WRITE_THROUGH : 0);
    BOOL moved = MoveFileExA(temporary.c_str(), target.c_str(), flags);
    if (!moved && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        // Windows 95, 98 and Me have no MoveFileEx: replace in two steps.
        const DWORD attributes = GetFileAttributesA(target.c_str());
        moved = (attributes == INVALID_FILE_ATTRIBUTES || DeleteFileA(target.c_str())) &&
                MoveFileA(temporary.c_str(), target.c_str());
    }
    if (!moved) {
        // A rename written through may have been made and only not be on
        // the disk: the temporary is gone then.
        const DWORD error = GetLastError();
        const bool made = GetFileAttributesA(temporary.c_str()) == INVALID_FILE_ATTRIBUTES &&
                          GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (renamed) *renamed = made;
        if (made) temporary.clear();
        SetLastError(error);
        Abandon();
        return false;
    }
    // The temporary's name is the target's now.
    temporary.clear();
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
    const CStdString folder = FolderOf(target);
    const CStdString name = target.Mid(static_cast<int>(folder.size()));
    // A pattern names no one file.
    if (name.empty() || name.find_first_of("*?") != CStdString::npos) return left;
    // Looked for by name, not by a search of the folder: a removal asks this
    // of every file it takes, and a folder may hold thousands. Whether it
    // is there, and whether a writer at work holds it.
    auto look = [&](const CStdString& temporary) {
        const CStdString path = folder + temporary;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        if (!HeldByWriter(path)) left.push_back(temporary);
        return true;
    };
    look(name + ".~new");
    // Each writer takes the first number free: what stopped writers left
    // lies from 1 on.
    for (unsigned n = 1; n <= kMaxNumber && look(name + ".~" + std::to_string(n).c_str() + ".tmp"); ++n) {
    }
    return left;
}

bool FileReplacement::Hold(bool writable) {
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    held = CreateFileA(temporary.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    writableHold = writable && held != INVALID_HANDLE_VALUE;
    return held != INVALID_HANDLE_VALUE;
}

void FileReplacement::Release() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    writableHold = false;
}
