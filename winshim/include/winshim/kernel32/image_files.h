// Files of the image as kernel32 resolves them, for the libraries above it
// that work on files by the layer's own rules (the C runtime, the version
// calls): Windows paths resolved into the image, and what the image keeps
// about a file beside its contents.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "winshim/errors.h"
#include "winshim/types.h"

namespace winshim::detail {

// A Windows path resolved into the image.
struct ResolvedPath {
    std::string full;       // full Windows form ("C:\dir\file", "\\NAME\C$\dir")
    std::string imageRoot;  // the image that holds the file (ours or a network computer's)
    std::string volume;     // host folder of the drive or share root
    std::string volumeId;   // same text for the same volume: moves between volumes are copies
    std::string host;       // host path; existing names in their host case
    bool isRoot = false;    // the path names the volume root itself
    bool exists = false;    // the final name exists
    bool parentExists = false;  // every folder above the final name exists
    bool parentIsFile = false;  // a name above the final one is a file
    bool trailingSeparator = false;  // written with a final backslash
    struct stat st {};      // of the final name when it exists
    // The final name is a link of the image (IO_REPARSE_TAG_MOUNT_POINT or
    // IO_REPARSE_TAG_SYMLINK). st is its target's when that exists; when it
    // does not, exists is false, but the link is there to be removed.
    DWORD reparseTag = 0;
};

// A file written beside its final name (staged) put in its place whole, as
// Windows' own programs put files they write into a folder of the system:
// flushed, then renamed over target with the rename written through, so that
// a write stopped anywhere, even by a power loss, leaves the old file or
// none under the name. A staged read-only file gets its attribute back once
// in place. False (the error left, staged gone, target untouched) when it
// cannot be.
bool PutStagedInPlace(const std::string& staged, const std::string& target);
// Several staged files (staged, target) put in place together: all flushed
// first, then each renamed over its target, the last rename into each folder
// written through (which brings the folder's earlier renames to the disk as
// well). False at the first that cannot be put in place: its error left, it
// and the staged files after it gone, those before it in place.
bool PutStagedInPlace(const std::vector<std::pair<std::string, std::string>>& files);

// Resolves a Windows path. With wildcards, '*' and '?' are accepted in the
// final name (which is then not looked up). Errors as MapWindowsPath, plus
// ERROR_NOT_READY for a drive without medium and ERROR_PATH_NOT_FOUND for an
// empty path.
bool ResolveWindowsPath(const std::string& path, ResolvedPath& out, DWORD& error, bool wildcards = false);

// The error for a path that names nothing: the final name or a folder above it missing.
inline DWORD MissingError(const ResolvedPath& path) {
    return path.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Resolves a path that must name an existing entry; false with the error set
// (SetLastError) otherwise.
bool ResolveExisting(const char* path, ResolvedPath& out);

// What the image keeps about a file beside its contents: the attributes that
// the host has no place for, the creation time and a version given to a file
// without a version resource. Kept as extended attributes of the host file,
// else (where the host cannot keep them) in the image's registry.db, table
// "files", one row per (folder, name) relative to the image root; a row whose
// identity (inode and birth time) differs from the file's is left over from a
// file removed behind the layer's back, and ignored. The table also holds the
// 8.3 names that the folders gave out.
struct FileMeta {
    bool hasAttributes = false;
    DWORD attributes = 0;  // without FILE_ATTRIBUTE_DIRECTORY
    bool hasCreated = false;
    int64_t created = 0;
    std::string version;
};

namespace meta {

bool Get(const std::string& imageRoot, const std::string& host, const struct stat& st, FileMeta& out);
void SetVersion(const std::string& imageRoot, const std::string& host, const struct stat& st,
                const std::string& version);

}  // namespace meta

// Attributes as Windows reports them: the stored ones, else the default
// (ARCHIVE for files, nothing for folders), with DIRECTORY for folders and
// NORMAL when nothing else is set.
DWORD AttributesOf(const std::string& imageRoot, const std::string& host, const struct stat& st);

// Host name (UTF-8) from a Windows name (ANSI code page) and back.
std::string HostName(const std::string& windowsName);
std::string WindowsName(const std::string& hostName);

// Windows error for an errno value of a host call.
DWORD ErrorFromErrno(int err);

// Sharing between handles of every process of one image. Access bits; the
// last is no access an open holds but what a check asks for when the file is
// to go for good (deleted, deleted on close, replaced by a move): a program
// image or module in use refuses it with ERROR_ACCESS_DENIED, while a
// rename, which needs kShareDelete alone, passes. Write access to an image
// in use meets ERROR_SHARING_VIOLATION.
enum ShareAccess : DWORD { kShareRead = 1, kShareWrite = 2, kShareDelete = 4, kShareUnlink = 8 };

// Runs op while no open of the file can start, if an open with the given
// access and sharing would be allowed now; else the error it meets
// (ERROR_SHARING_VIOLATION, or ERROR_ACCESS_DENIED as said above).
template <typename Op>
DWORD WithShareCheck(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share, Op op);

// Untemplated core of WithShareCheck: calls back through a function pointer.
DWORD ShareCheck(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share,
                 DWORD (*op)(void*), void* context);

template <typename Op>
DWORD WithShareCheck(const std::string& imageRoot, const struct stat& st, DWORD access, DWORD share, Op op) {
    return ShareCheck(imageRoot, st, access, share, [](void* c) -> DWORD { return (*static_cast<Op*>(c))(); }, &op);
}

}  // namespace winshim::detail
