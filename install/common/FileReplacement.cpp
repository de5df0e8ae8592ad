#include "FileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// As many as GetTempFileName has: far more than writers at once.
const unsigned kMaxNumber = 0xFFFF;

// The names that writers of this process picked and have not made yet (by
// their lower case, as picked): two writers of one target never pick the
// same.
std::mutex g_pickedMutex;
std::map<CStdString, CStdString> g_picked;
// The names picked (or noted) on this thread that no write of the journal
// carried yet.
thread_local std::vector<CStdString> g_unannounced;
std::atomic<FileReplacement::Announcer> g_announcer{nullptr};
// Names were written down without a flush after them yet.
std::atomic<bool> g_announcedUnflushed{false};
// The AnnounceNow running on this thread leaves the flush to its caller.
thread_local bool g_flushFollows = false;

CStdString Lower(CStdString text) { return text.MakeLower(); }

bool EndsWithNoCase(const CStdString& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.Right(static_cast<int>(n)).EqualsNoCase(tail);
}

}  // namespace

FileReplacement::FileReplacement(const CStdString& target) : target(target) {}

CStdString FileReplacement::FolderOf(const CStdString& path) {
    const int slash = path.ReverseFind("\\");
    return slash < 0 ? CStdString() : path.Left(slash + 1);
}

FileReplacement::~FileReplacement() { Abandon(); }

void FileReplacement::SetAnnouncer(Announcer announcer) { g_announcer = announcer; }

std::vector<CStdString> FileReplacement::TakeUnannounced() {
    std::vector<CStdString> names;
    names.swap(g_unannounced);
    return names;
}

void FileReplacement::StillUnannounced(const std::vector<CStdString>& names) {
    g_unannounced.insert(g_unannounced.end(), names.begin(), names.end());
}

bool FileReplacement::AnnounceNow(bool flushFollows) {
    const std::vector<CStdString> names = TakeUnannounced();
    const Announcer announcer = g_announcer;
    if (!announcer || (names.empty() && !g_announcedUnflushed)) return true;
    g_flushFollows = flushFollows;
    const bool done = announcer(names);
    g_flushFollows = false;
    return done;
}

bool FileReplacement::FlushFollows() { return g_flushFollows; }

std::vector<CStdString> FileReplacement::PickedNames() {
    std::vector<CStdString> names;
    std::lock_guard<std::mutex> lock(g_pickedMutex);
    for (const auto& name : g_picked) names.push_back(name.second);
    return names;
}

void FileReplacement::SetAnnouncedUnflushed(bool unflushed) { g_announcedUnflushed = unflushed; }

bool FileReplacement::AnnouncedUnflushed() { return g_announcedUnflushed; }

void FileReplacement::NoteStaged(const CStdString& target) {
    const CStdString staged = target + ".~new";
    if (GetFileAttributesA(staged.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) g_unannounced.push_back(staged);
}

bool FileReplacement::IsTemporaryName(const CStdString& path) {
    const CStdString name = path.Mid(static_cast<int>(FolderOf(path).size()));
    if (name.size() > 5 && EndsWithNoCase(name, ".~new")) return true;
    const size_t marker = name.rfind(".~");
    if (marker == CStdString::npos || marker == 0 || name.size() < marker + 7 || !EndsWithNoCase(name, ".tmp"))
        return false;
    for (size_t i = marker + 2; i < name.size() - 4; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

CStdString FileReplacement::TargetOf(const CStdString& path) {
    if (!IsTemporaryName(path)) return CStdString();
    if (EndsWithNoCase(path, ".~new")) return path.Left(static_cast<int>(path.size()) - 5);
    return path.Left(static_cast<int>(path.rfind(".~")));
}

bool FileReplacement::HeldByWriter(const CStdString& path) {
    // Every writer holds its temporary sharing everything, so an open that
    // shares nothing is refused; one that asks for everything, sharing
    // everything, is refused only where another program holds it without
    // sharing all of it: one that reads it (a scanner, an indexer), which
    // keeps no writer alive.
    HANDLE alone = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (alone != INVALID_HANDLE_VALUE) {
        CloseHandle(alone);
        return false;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    HANDLE shared = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (shared != INVALID_HANDLE_VALUE) {
        CloseHandle(shared);
        return true;
    }
    return GetLastError() != ERROR_SHARING_VIOLATION;
}

const CStdString& FileReplacement::Pick() {
    if (!picked.empty()) return picked;
    std::lock_guard<std::mutex> lock(g_pickedMutex);
    for (unsigned n = 1; n <= kMaxNumber; ++n) {
        const CStdString candidate = target + ".~" + std::to_string(n).c_str() + ".tmp";
        if (g_picked.count(Lower(candidate))) continue;
        // Whatever is there is another's: a writer's at work, one that a
        // stopped run left (its own journal names it), or the user's.
        if (GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD error = GetLastError();
        // A name that cannot be there at all (too long, refused) is no
        // better with another number: no temporary, the error left.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return picked;
        g_picked.emplace(Lower(candidate), candidate);
        picked = candidate;
        g_unannounced.push_back(picked);
        return picked;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return picked;
}

void FileReplacement::Unpick() {
    if (picked.empty()) return;
    {
        std::lock_guard<std::mutex> lock(g_pickedMutex);
        g_picked.erase(Lower(picked));
    }
    // Not made: nothing to announce.
    for (size_t i = g_unannounced.size(); i-- > 0;)
        if (g_unannounced[i] == picked) g_unannounced.erase(g_unannounced.begin() + static_cast<std::ptrdiff_t>(i));
    picked.clear();
}

bool FileReplacement::Begin(bool writable, bool mayAnnounce) {
    const DWORD error = GetLastError();
    Drop();
    SetLastError(error);
    const DWORD access = writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    for (;;) {
        if (Pick().empty()) return false;
        // Written down, on the disk, before it is made (also when a write
        // of the journal that no flush followed carried it); one that cannot
        // be is not made, but by a writer that may go unannounced. A thread
        // that may not write the journal makes only what its caller's
        // thread announced and brought to the disk.
        if (mayAnnounce && !AnnounceNow() && !mayGoUnannounced) {
            const DWORD failed = GetLastError();
            Unpick();
            SetLastError(failed ? failed : ERROR_GEN_FAILURE);
            return false;
        }
        held = CreateFileA(picked.c_str(), access, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held != INVALID_HANDLE_VALUE) {
            temporary = picked;
            writableHold = writable;
            std::lock_guard<std::mutex> lock(g_pickedMutex);
            g_picked.erase(Lower(picked));
            picked.clear();
            return true;
        }
        // No place for one at all (its folder missing, no descriptor): the
        // name stays picked and announced for a try again.
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
        // Taken meanwhile by another: a new name, announced again.
        Unpick();
        if (!mayAnnounce) {
            SetLastError(ERROR_FILE_EXISTS);
            return false;
        }
    }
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
    Drop();
    Unpick();
    SetLastError(error);
}

void FileReplacement::Drop() {
    Release();
    if (!temporary.empty()) DeleteFileA(temporary.c_str());
    temporary.clear();
    restoredAttributes = 0;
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
