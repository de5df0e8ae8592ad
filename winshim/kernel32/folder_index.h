// The names of the image's folders as this process last read them, kept true
// by the host's change notifications, so that resolving a path in a folder
// already read costs no host call per name (names are case-insensitive: a
// name not there as written would otherwise cost a read of the whole folder).
#pragma once

#include <sys/stat.h>

#include <string>

namespace winshim::detail {

// What the index says of one name in a folder.
enum class IndexedName {
    kUnknown,  // the index cannot answer: ask the host
    kAbsent,   // no name of the folder folds like it
    kFound,    // hostName is the name the host lookup would give
};

// Resolving one path through the index: each folder from the volume down is
// read (and watched) once, then answered from memory while no change of it
// is reported. Once a folder cannot be answered for, the walk asks the host
// for the rest of the path.
class IndexedWalk {
public:
    // volume: the drive's host folder and its stat (just taken).
    IndexedWalk(const std::string& volume, const struct stat& volumeSt);
    ~IndexedWalk();
    IndexedWalk(const IndexedWalk&) = delete;
    IndexedWalk& operator=(const IndexedWalk&) = delete;

    // The host name in folder dir (the volume, or a folder found by the last
    // call) for a name in host form (UTF-8). isDir: a folder, not a link.
    IndexedName Find(const std::string& dir, const std::string& name, std::string& hostName, bool& isDir);

private:
    std::string m_volume;
    struct stat m_volumeSt;
    bool m_active;
};

// A folder read by the host lookup in this process: after a few, the process
// keeps an index of its folders.
void NoteFolderRead();

}  // namespace winshim::detail
