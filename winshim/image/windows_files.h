// Windows' own files of an image, as a fresh image of its Windows version
// holds them (what `winshim init` writes), and how that Windows keeps them
// against programs' writes: Windows Resource Protection answers from here
// (winshim/sfc), and the file calls (winshim/kernel32) keep them at write
// time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "text.h"
#include "winshim/image.h"

namespace winshim::detail {

// The facts of an image: the one in use as the layer knows them, another
// from its machine.ini. False when it has none.
bool ImageFacts(const std::string& imageDir, MachineFacts& facts);

// What a fresh image of an image's version holds, made by build(facts) once
// per image, version and user, and kept; null when build gives none (an
// unknown version) or the image has no facts.
template <typename Record, typename Build>
std::shared_ptr<const Record> FreshRecordOf(const std::string& imageDir, Build build) {
    MachineFacts facts;
    if (!ImageFacts(imageDir, facts)) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Record>> records;
    const std::string id = imageDir + '\n' + FoldName(facts.os) + '\n' + facts.userSid;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = records.find(id);
    if (found != records.end()) return found->second;
    std::shared_ptr<const Record> record = build(facts);
    if (record) records.emplace(id, record);
    return record;
}

enum class FileKeeping {
    // 95 to Me and NT 4.0: a program may replace and delete them.
    kNone,
    // Vista and later: the files belong to TrustedInstaller, so a program's
    // write, rename or deletion is refused (ERROR_ACCESS_DENIED).
    kRefused,
    // 2000, XP and 2003: Windows File Protection lets the write happen and
    // puts the original back from its cache as soon as the file was changed.
    kRestored,
};

struct WindowsFile {
    FileKeeping keeping = FileKeeping::kNone;
    std::string windowsPath;  // as a fresh image names it: "C:\WINDOWS\system32\expand.exe"
    std::string host;         // where a fresh image writes it
    std::string original;     // its bytes on a fresh image
};

// A host path with the folders above its final name resolved (links, "..")
// and its final name kept, folded for comparison: removing or replacing a
// link takes the link alone.
std::string ComparableHost(const std::string& host);

// Whether the file at host in the image at imageRoot is one of the files of
// a fresh image of that image's Windows; out then says what it is and how
// that Windows keeps it. False for an image of an unknown version.
bool FindWindowsFile(const std::string& imageRoot, const std::string& host, WindowsFile& out);

// False when no file of a fresh image of that image's Windows bears the
// final name (a host name): asked before a path is resolved, since most
// names a program asks about are no file of Windows. True for an image of an
// unknown version, which leaves the answer to the full look-up.
bool MayBeAWindowsFileName(const std::string& imageRoot, const std::string& name);

}  // namespace winshim::detail
