/*
 * Copies, replaces and removes installation files and folders, and falls back to a change at the
 * next restart when a target is locked. A copy first goes through ShouldCopy, which compares
 * versions and times. It then goes through CopyWhole, which checks that the target can be replaced
 * and writes through FileReplacement. On an in-use error, Copy parks the old file under a
 * temporary name and tries again; as a last step it parks the new copy for replaceOnReboot.
 * replaceOnReboot uses delayed moves where it can, and otherwise adds to PendingRenameList or to a
 * self-deleting batch under RunOnce. Both of these set the shared RebootRequired flag. Removals go
 * through GuardedRemoval, and its refusals are logged.
 */
#include "FileOp.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "DebugLog.h"
#include "FileReplacement.h"
#include "FindFile.h"
#include "GuardedRemoval.h"
#include "Registry.h"
#include "RestartList.h"
#include "SystemPath.h"
#include "TextFile.h"
#include "Tokenizer.h"
#include "win32.h"

// Set by each path in this file that leaves work for the restart. Nothing here clears it.
bool RebootRequired = false;
// Holds entries "target=source" in short names, with "NUL" as the target of a deletion, for
// systems without delayed moves. An entry already present is not added again.
CStdStringList PendingRenameList;

namespace {

const int kPathBuffer = 260;
const DWORD kShortNameBuffer = 250;
const char kRebootBatName[] = "unsttmp0.bat";
const char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRunOnceValue[] = "TavTmpDelBat";

// A version field read as C's atoi reads it, without its overflow.
int VersionField(const CStdString& field) {
    // strtol clamps overflow to the long range, and the checks below bring the value into int. For
    // example, "99999999999" gives INT_MAX. As with atoi, text without leading digits gives 0 and
    // leading spaces are skipped.
    long value = std::strtol(field.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::vector<CStdString> VersionFields(const PathObject& file) {
    std::vector<CStdString> fields;
    Tokenizer(FileOp::GetFileVersion(file).c_str(), '.').GetAllTokens(fields);
    return fields;
}

bool CopyInUse(DWORD error, int flags) {
    // A lock violation always counts as in use. A sharing violation counts only when the caller
    // passes SharingViolationIsInUse.
    return error == ERROR_LOCK_VIOLATION ||
           (error == ERROR_SHARING_VIOLATION && (flags & FileOp::SharingViolationIsInUse));
}

// A free "tmp" name beside dst: the file that reserved it is deleted again,
// so that a copy or a move can take the name.
PathObject ReserveTempName(const PathObject& dst) {
    // GetTempFileName creates the file in order to reserve the name. Deleting it frees the name
    // for MoveFileA or a copy.
    PathObject tmp = get_temp_name(dst);
    DeleteFileA(tmp.GetFullPath().c_str());
    return tmp;
}

// A copy parked for a rename at the restart that the list could not take:
// nothing would ever take it, so it goes now. False, the error kept.
bool DropParked(const CStdString& parked) {
    // The error is saved across DeleteFileA so that the caller still sees the failure of the
    // restart rename.
    const DWORD error = GetLastError();
    DeleteFileA(parked.c_str());
    SetLastError(error);
    return false;
}

// The 8.3 form of a path, or the path itself when it has none.
CStdString ShortName(const char* path) {
    char buffer[kShortNameBuffer] = "";
    DWORD length = GetShortPathNameA(path, buffer, kShortNameBuffer);
    // A return at or above the buffer size is the size needed, not a written name, so the long
    // path is used.
    if (length == 0 || length >= kShortNameBuffer) return CStdString(path);
    return CStdString(buffer, length);
}

PathObject RebootBatFile() {
    PathObject batch(SystemPath(SystemPathTemp, false));
    batch.SetName(kRebootBatName);
    return batch;
}

// The directory part alone, as RemoveEmptyDir and WipeOutDirectory take it.
bool IsDirectoryParameter(const PathObject& directory, const char* caller) {
    // "C:\Temp\" with no file name is accepted. "C:\Temp\a.txt" is refused and logged.
    if (directory.HasDir() && !directory.HasName()) return true;
    GetDebugLog() << caller << ": the parameter must be a directory!  Passed: " << directory.GetFullPath()
                  << std::endl;
    return false;
}

// The part of a directory taken as existing: the server part of a UNC path,
// or the drive. ok becomes false for a UNC path without a server part.
CStdString PathRoot(const CStdString& dir, bool& ok) {
    ok = true;
    // Examples: "\\server\share\dir" gives "\\server\" (the second backslash found from index 2),
    // "C:\dir" gives "C:\", and "C:dir" gives "C:". "\\server" with no further backslash sets ok
    // to false.
    if (!dir.empty() && dir[0] == '\\') {
        size_t end = dir.size() > 2 ? dir.find('\\', 2) : CStdString::npos;
        if (end == CStdString::npos) {
            ok = false;
            return CStdString();
        }
        return dir.Left(static_cast<int>(end) + 1);
    }
    if (dir.size() >= 2 && dir[1] == ':') return dir.Left(dir.size() >= 3 && dir[2] == '\\' ? 3 : 2);
    return CStdString();
}

// A directory that does not start at a drive root or a server is taken from
// the current directory, so that entering each of its folders in turn does
// not move the rest of it.
CStdString AbsoluteDir(const CStdString& dir) {
    // A drive-relative "C:dir" does not count as rooted, so it is resolved against the current
    // directory.
    const bool rooted = (!dir.empty() && dir[0] == '\\') || (dir.size() >= 3 && dir[1] == ':' && dir[2] == '\\');
    if (dir.empty() || rooted) return dir;
    char buffer[kPathBuffer] = "";
    DWORD length = GetFullPathNameA(dir.c_str(), kPathBuffer, buffer, nullptr);
    // A result that does not fit is the size needed, so the directory is then used as given.
    if (length == 0 || length >= static_cast<DWORD>(kPathBuffer)) return dir;
    return CStdString(buffer, length);
}

bool MakeFolders(const CStdString& dir) {
    bool result = true;
    const CStdString root = PathRoot(dir, result);
    CStdString rest = dir.Mid(static_cast<int>(root.size()));
    // The check applies only to the part after the root.
    if (rest.Find(",") >= 0) {
        GetDebugLog() << "FileOp::MakePath: Invalid MakePath request with either comma(,) or a prefixed period(.) in path"
                      << std::endl;
        return false;
    }
    CStdString accumulated = root;
    // Each pass adds one folder with its trailing backslash, so "C:\a\b" yields "C:\a\" and then
    // "C:\a\b". Entering a folder tests that it exists, and a not-found error creates it. Any
    // other error stops the walk. Entering folders moves the process's current directory, which
    // MakePath restores.
    while (!rest.empty()) {
        int separator = rest.Find("\\");
        int take = separator < 0 ? static_cast<int>(rest.size()) : separator + 1;
        accumulated += rest.Left(take);
        rest = rest.Mid(take);
        if (SetCurrentDirectoryA(accumulated.c_str())) continue;
        DWORD code = GetLastError();
        if (code != ERROR_PATH_NOT_FOUND && code != ERROR_FILE_NOT_FOUND) {
            GetDebugLog() << "FileOp::MakePath: could not switch to directory " << accumulated << " (Error code: " << code
                          << ")" << std::endl;
            return false;
        }
        if (!CreateDirectoryA(accumulated.c_str(), nullptr)) {
            GetDebugLog() << "FileOp::MakePath: tried to create directory " << accumulated
                          << " but failed.  (Error code: " << GetLastError() << ")" << std::endl;
            return false;
        }
    }
    // For a UNC path without a server part, the folders are still worked through, but the result
    // is false.
    return result;
}

}  // namespace

bool FileOp::ShouldCopy(const PathObject& src, const PathObject& dst, int flags) {
    // With no comparison flag, the copy always happens, and a missing target is always copied
    // onto. With both flags, either kind of difference is enough.
    if (!(flags & (CopyIfVersionDiffers | CopyIfTimeDiffers))) return true;
    if (!FileExists(dst)) return true;
    if ((flags & CopyIfVersionDiffers) && CompareVersions(src, dst) != 0) return true;
    if ((flags & CopyIfTimeDiffers) && IsNewerTime(src, dst) != 0) return true;
    return false;
}

int FileOp::CompareVersions(const PathObject& src, const PathObject& dst) {
    const std::vector<CStdString> a = VersionFields(src);
    const std::vector<CStdString> b = VersionFields(dst);
    // Fields are compared as numbers, in order. When all shared fields are equal, more fields
    // counts as newer. For example, a = [1,2] and b = [1,2,0]: at i = 2 only dst has a field, so
    // the result is -1.
    for (size_t i = 0;; ++i) {
        const bool srcHas = i < a.size();
        const bool dstHas = i < b.size();
        if (!srcHas && !dstHas) return 0;
        if (!dstHas) return 1;
        if (!srcHas) return -1;
        const int x = VersionField(a[i]);
        const int y = VersionField(b[i]);
        if (x != y) return x > y ? 1 : -1;
    }
}

CStdString FileOp::GetFileVersion(const PathObject& file) {
    if (!file.HasName()) return CStdString();
    const CStdString path = file.GetFullPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return CStdString();
    // The extra zero byte ends the block even if the data does not.
    std::vector<char> block(size + 1, '\0');
    if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return CStdString();
    LPVOID data = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &data, &length) || !data || length < 4)
        return CStdString();
    DWORD translation = 0;
    std::memcpy(&translation, data, sizeof translation);
    // The sub-block names the language first, the code page second.
    const DWORD swapped = (translation << 16) | (translation >> 16);
    CStdString subBlock;
    subBlock.Format("\\StringFileInfo\\%08lx\\FileVersion", static_cast<unsigned long>(swapped));
    data = nullptr;
    length = 0;
    if (!VerQueryValueA(block.data(), subBlock.c_str(), &data, &length) || !data) return CStdString();
    // strnlen stops at the reported length in case the value has no terminator within it.
    CStdString version(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), length));
    // "1, 2, 3, 4" becomes "1. 2. 3. 4". VersionField's strtol skips the spaces after each dot.
    version.Replace(",", ".");
    return version;
}

int FileOp::IsNewerTime(const PathObject& src, const PathObject& dst) {
    FILETIME times[2] = {};
    const PathObject* files[2] = {&src, &dst};
    for (int i = 0; i < 2; ++i) {
        const CStdString path = files[i]->GetFullPath();
        // Attribute rights only: no data access, so any sharing of the file's
        // other users allows the look.
        HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only the last write time is compared.
        const bool read = h != INVALID_HANDLE_VALUE && GetFileTime(h, nullptr, nullptr, &times[i]);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (!read) {
            GetDebugLog() << "FileOp::IsNewerTime: could not get file time for " << path << std::endl;
            // An unreadable time gives 0, as if equal, so a time difference alone never triggers a
            // copy then.
            return 0;
        }
    }
    // The result is negative, zero or positive. ShouldCopy copies on any non-zero result, so an
    // older source also replaces a newer target.
    return CompareFileTime(&times[0], &times[1]);
}

bool FileOp::CopyWhole(const CStdString& from, const CStdString& to) {
    // A refused target fails before FileReplacement starts. GetLastError keeps the reason for
    // Copy's in-use test.
    if (!CanReplace(to)) return false;
    FileReplacement copy(to);
    return copy.Begin() && copy.CopyFrom(from) && copy.Commit();
}

bool FileOp::CanReplace(const CStdString& to) {
    const DWORD present = GetFileAttributesA(to.c_str());
    if (present != INVALID_FILE_ATTRIBUTES) {
        // What a copy onto the target refuses, a rename over it need not:
        // refused alike, before anything is written.
        if (present & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // A copy opens its target to write, sharing nothing: one in use
        // refuses it with its own error.
        HANDLE target = CreateFileA(to.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        // The open's error, such as a sharing violation for a file in use, is what Copy tests
        // next.
        if (target == INVALID_HANDLE_VALUE) return false;
        CloseHandle(target);
    }
    return true;
}

bool FileOp::Copy(const PathObject& src, const PathObject& dst, int flags) {
    // A copy skipped by the flags counts as success.
    if (!ShouldCopy(src, dst, flags)) return true;
    const CStdString from = src.GetFullPath();
    const CStdString to = dst.GetFullPath();
    if (CopyWhole(from, to)) return true;
    const DWORD error = GetLastError();
    if (!CopyInUse(error, flags)) {
        GetDebugLog() << "FileOp::Copy: CopyFile failed with code " << error << std::endl;
        return false;
    }
    // With RetestInUse, a locked target that already matches the source by version and time needs
    // nothing.
    if ((flags & RetestInUse) && !ShouldCopy(src, dst, CopyIfVersionDiffers | CopyIfTimeDiffers)) return true;
    GetDebugLog() << "FileOp::Copy: destination file " << to << " is in use.  Trying to rename it..." << std::endl;
    const PathObject tmp = ReserveTempName(dst);
    const CStdString parked = tmp.GetFullPath();
    if (MoveFileA(to.c_str(), parked.c_str())) {
        if (CopyWhole(from, to)) {
            // The parked old file is removed once the new copy stands under the real name.
            deleteFile(tmp);
            return true;
        }
        GetDebugLog() << "FileOp::Copy: second CopyFile try failed with code " << GetLastError() << std::endl;
        // The old file goes back under its name: the destination is never left
        // missing, whatever the copy left there.
        if (!MoveFileExA(parked.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            GetDebugLog() << "FileOp::Copy: could not move " << parked << " back to " << to << " (Error code: "
                          << GetLastError() << ")" << std::endl;
            return false;
        }
    }
    // Reached when the rename failed, or when the old file was moved back. Either way the parked
    // name is free and now receives the new copy, which waits for the restart.
    GetDebugLog() << "FileOp::Copy: that sucker just won't budge.  Replacing " << to << " with " << parked
                  << " after reboot." << std::endl;
    if (!CopyWhole(from, parked)) {
        GetDebugLog() << "FileOp::Copy: third CopyFile try failed with code " << GetLastError() << std::endl;
        return false;
    }
    // If the restart cannot take the parked copy, it is deleted and false is returned with the
    // error kept.
    if (!replaceOnReboot(parked.c_str(), to.c_str())) return DropParked(parked);
    GetDebugLog() << "! Reboot Required: To replace locked file. Inside FileOp::Copy." << std::endl;
    RebootRequired = true;
    return true;
}

bool FileOp::CopyOnReboot(const PathObject& src, const PathObject& dst, int flags) {
    if (!ShouldCopy(src, dst, flags)) return true;
    // The flags are weighed against the target now, not at the restart.
    const CStdString parked = ReserveTempName(dst).GetFullPath();
    if (!CopyWhole(src.GetFullPath(), parked)) {
        GetDebugLog() << "FileOp::CopyOnReboot: failed to copy file " << src.GetFullPath()
                      << " to temp; error:" << GetLastError() << std::endl;
        return false;
    }
    // The || keeps DropParked's false as the result.
    return replaceOnReboot(parked.c_str(), dst.GetFullPath().c_str()) || DropParked(parked);
}

bool FileOp::FileExists(const PathObject& path) {
    return path.HasName() && GetFileAttributesA(path.GetFullPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileOp::FlushToDisk(const CStdString& path) {
    // Full sharing lets the flush open a file that others hold. A missing file has nothing to
    // flush and counts as flushed.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    // The flush's error is kept across CloseHandle.
    SetLastError(error);
    return flushed != FALSE;
}

bool FileOp::DirectoryExists(const PathObject& path, bool create) {
    if (!path.HasDir()) return false;
    // With create set, MakePath runs first. The result is true only if a directory stands there
    // afterwards.
    if (create && !MakePath(path)) return false;
    const DWORD attributes = GetFileAttributesA(path.GetDir().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileOp::MakePath(const PathObject& path) {
    char saved[kPathBuffer] = "";
    // Saved because MakeFolders moves the current directory. A current directory too long for the
    // buffer is not restored.
    const DWORD savedLength = GetCurrentDirectoryA(kPathBuffer, saved);
    const bool result = MakeFolders(AbsoluteDir(path.GetDir()));
    if (savedLength > 0 && savedLength < static_cast<DWORD>(kPathBuffer)) SetCurrentDirectoryA(saved);
    return result;
}

std::vector<CStdString> FileOp::MissingFolders(const PathObject& path) {
    std::vector<CStdString> missing;
    // Walks upward from the deepest folder and collects the missing ones, deepest first. It stops
    // at the first folder that exists or at the drive or share root.
    for (CStdString folder = path.GetDir();;) {
        const int slash = folder.ReverseFind("\\");
        // "C:", or "\\server\share".
        if (slash < 0 || (folder.Left(2) == "\\\\" && (slash < 2 || folder.Find("\\", 2) == slash))) break;
        PathObject level;
        level.SetDir(folder);
        if (DirectoryExists(level, false)) break;
        missing.push_back(folder);
        folder = folder.Left(slash);
    }
    return missing;
}

bool FileOp::Remove(const PathObject& path) {
    // When the path has a file name, only the file is removed and the directory is left alone.
    if (path.HasName()) return deleteFile(path);
    if (path.HasDir()) return deleteDir(path);
    GetDebugLog() << "FileOp::Remove: nothing to remove, the path has neither a directory nor a file name" << std::endl;
    return false;
}

// Logs what the guard refused of what a caller named; result passes through.
static bool Logged(const char* caller, const CStdString& path, GuardedRemoval& removal, bool result) {
    // An empty refusal means the guard refused nothing.
    if (!removal.Refusal().empty())
        GetDebugLog() << caller << ": not removing " << path << ":" << std::endl << "\t" << removal.Refusal() << std::endl;
    return result;
}

bool FileOp::deleteFile(const PathObject& path) {
    GuardedRemoval removal;
    const CStdString full = path.GetFullPath();
    return Logged("FileOp::Remove", full, removal, removal.RemoveFile(full));
}

bool FileOp::replaceOnReboot(const char* from, const char* to) {
    // A null or empty source fails before anything is logged.
    if (!from || !*from) return false;
    GetDebugLog() << "Attempting to move " << from << " to " << (to ? to : "NULL") << " on reboot." << std::endl;
    // The target of a replacement usually exists (it is the locked file):
    // without the replace flag the restart would leave it in place.
    DWORD flags = MOVEFILE_DELAY_UNTIL_REBOOT | (to ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(from, to, flags)) {
        // A null target means deletion at the restart, and RestartList records it.
        if (!to) RestartList::NoteDeletionEntered(from);
        GetDebugLog() << "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call."
                      << std::endl;
        RebootRequired = true;
        return true;
    }
    // The list could not be written (a registry store that is full or
    // failing): the file stays, and saying that it goes at the restart
    // would be false. Only a system that has no delayed moves, or refuses
    // them, takes the older ways.
    const DWORD error = GetLastError();
    if (error == ERROR_CANTWRITE || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
        error == ERROR_IO_DEVICE) {
        GetDebugLog() << "FileOp::replaceOnReboot: the renames at restart could not be written (error " << error
                      << ")." << std::endl;
        return false;
    }
    // Windows 95, 98 and Me have no delayed move.
    PathObject source(from);
    // A folder alone cannot go into the rename list, so it becomes an rmdir line in the batch.
    if (source.HasDir() && !source.HasName()) {
        addToRebootBatFile(source.GetDir().c_str());
    } else {
        // Each side falls back to its long form when it has no short name. "NUL=source" deletes
        // the source.
        CStdString entry = (to ? ShortName(to) : CStdString("NUL")) + "=" + ShortName(from);
        if (!PendingRenameList.Contains(entry)) PendingRenameList.Add(entry);
    }
    GetDebugLog() << "! Reboot Required: To replace file on reboot. Inside FileOp::replaceOnReboot; wininit.ini change."
                  << std::endl;
    RebootRequired = true;
    return true;
}

bool deleteDir(const PathObject& path) {
    const CStdString dir = path.GetDir();
    // A path without a directory has nothing to remove and counts as done.
    if (dir.empty()) return true;
    GuardedRemoval removal;
    return Logged("FileOp::Remove", dir, removal, removal.RemoveFolder(dir));
}

bool RemoveEmptyDir(const PathObject& directory, bool recurse) {
    if (!IsDirectoryParameter(directory, "RemoveEmptyDir")) return false;
    GuardedRemoval removal;
    return Logged("RemoveEmptyDir", directory.GetDir(), removal, removal.RemoveEmptyFolders(directory.GetDir(), recurse));
}

bool WipeOutDirectory(const PathObject& directory) {
    if (!IsDirectoryParameter(directory, "WipeOutDirectory")) return false;
    GuardedRemoval removal;
    return Logged("WipeOutDirectory", directory.GetDir(), removal, removal.RemoveTree(directory.GetDir()));
}

void addToRebootBatFile(const char* directory) {
    const CStdString batch = RebootBatFile().GetFullPath();
    std::vector<CStdString> lines;
    TextFile file;
    // Earlier lines are read back so that requests from earlier calls survive.
    if (file.Open(batch, TextFile::ModeRead, TextFile::EncodingUnknown)) {
        CStdString line;
        while (file.ReadString(line)) lines.push_back(line);
        file.Close();
    }
    // The batch deletes itself last, once.
    if (!lines.empty() && lines.back().Find("del") >= 0) lines.pop_back();
    CStdString line;
    line.Format("rmdir \"%s\"", directory ? directory : "");
    lines.push_back(line);
    line.Format("del \"%s\"", batch.c_str());
    lines.push_back(line);
    if (!file.Open(batch, TextFile::ModeWrite, TextFile::EncodingAnsi)) {
        GetDebugLog() << "addToRebootBatFile: file " << batch << " could not be saved!" << std::endl;
        return;
    }
    for (const CStdString& text : lines) file.WriteString((text + "\n").c_str());
    file.Close();

    // The value name is fixed, so each call rewrites the same RunOnce entry, which runs the batch
    // through command.com /C.
    PathObject shell(SystemPath(SystemPathWindows, false));
    shell.SetName("command.com");
    RegistryValue value;
    value.kind = RegistryValue::Text;
    value.text.Format("%s /C \"%s\"", shell.GetFullPath().c_str(), batch.c_str());
    Registry().WriteValue("HKLM", kRunOnceKey, kRunOnceValue, value);
}

PathObject get_temp_name(const PathObject& folder) {
    char buffer[kPathBuffer] = "";
    const CStdString dir = folder.GetDir();
    // Unique number 0 makes GetTempFileName pick a free "tmp" name and create the empty file. On
    // failure an empty PathObject is returned.
    if (!GetTempFileNameA(dir.c_str(), "tmp", 0, buffer)) {
        GetDebugLog() << "get_temp_name: GetTempFileName in directory " << dir << " failed with code " << GetLastError()
                      << std::endl;
        return PathObject();
    }
    return PathObject(CStdString(buffer));
}

// A reserved temporary name in the system's temporary folder.
PathObject get_temp_name_in_temp_dir() { return get_temp_name(SystemPath(SystemPathTemp, false)); }
