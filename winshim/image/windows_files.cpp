/*
 * Answers whether a host path in an image is one of its Windows version's own files, and how that
 * version guards it. A record is built per image from the machine profile for that image's OS. The
 * record holds the files, their host paths, a map from the comparable host path to an index, and a
 * set of folded final names. FreshRecordOf caches the record. Look-ups check the final name first
 * and resolve folders only when that name matches.
 */
#include "windows_files.h"

#include <filesystem>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "machine_profiles.h"
#include "text.h"
#include "winshim/image.h"

namespace fs = std::filesystem;

namespace winshim::detail {

namespace {

// files and hosts are parallel vectors, and byHost values index both.
struct FileRecord {
    FileKeeping keeping = FileKeeping::kNone;
    std::vector<ImageFile> files;
    std::vector<std::string> hosts;
    std::unordered_map<std::string, size_t> byHost;  // ComparableHost -> index
    std::unordered_set<std::string> names;          // folded final names, asked first
};

std::string FoldedFinalName(const std::string& host) {
    const size_t slash = host.find_last_of('/');
    return FoldName(slash == std::string::npos ? host : host.substr(slash + 1));
}

std::shared_ptr<const FileRecord> BuildRecord(const std::string& imageDir, const MachineFacts& facts) {
    MachineProfile profile;
    std::string error;
    if (!BuildMachineProfile(facts.os, profile, error)) return nullptr;
    auto record = std::make_shared<FileRecord>();
    // Non-NT versions and NT before 5 keep kNone.
    if (profile.facts.nt && profile.facts.major >= 6)
        record->keeping = FileKeeping::kRefused;
    else if (profile.facts.nt && profile.facts.major == 5)
        record->keeping = FileKeeping::kRestored;
    for (ImageFile& file : profile.files) {
        const std::string host = HostFolder(imageDir, file.path);
        // A file with no host folder is left out of every index.
        if (host.empty()) continue;
        // The index is taken before push_back, so it equals the new element's position. If two
        // files have the same comparable host, emplace keeps the first.
        record->byHost.emplace(ComparableHost(host), record->files.size());
        record->names.insert(FoldedFinalName(host));
        record->hosts.push_back(host);
        record->files.push_back(std::move(file));
    }
    return record;
}

}  // namespace

bool ImageFacts(const std::string& imageDir, MachineFacts& facts) {
    // Only the image in use takes its facts from Machine(); any other directory reads them from
    // its own files.
    if (imageDir != ImageRoot()) return ReadMachineFacts(imageDir, facts);
    facts = Machine();
    return true;
}

std::string ComparableHost(const std::string& host) {
    const fs::path path(host);
    std::error_code ec;
    // Resolves the parent's links and ".." even for parts that do not exist. On error, the
    // unresolved parent is used. The final name is never resolved, so a link is compared as
    // itself.
    fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    if (ec) parent = path.parent_path();
    return FoldName((parent / path.filename()).string());
}

namespace {

std::shared_ptr<const FileRecord> RecordOf(const std::string& imageRoot) {
    return FreshRecordOf<FileRecord>(imageRoot,
                                     [&](const MachineFacts& facts) { return BuildRecord(imageRoot, facts); });
}

}  // namespace

bool MayBeAWindowsFileName(const std::string& imageRoot, const std::string& name) {
    std::shared_ptr<const FileRecord> record = RecordOf(imageRoot);
    // With no record, this answers true and leaves the decision to the full look-up.
    return !record || record->names.count(FoldName(name)) != 0;
}

bool FindWindowsFile(const std::string& imageRoot, const std::string& host, WindowsFile& out) {
    std::shared_ptr<const FileRecord> record = RecordOf(imageRoot);
    // Most files a program writes are no file of Windows: their final name
    // tells, before any folder is resolved.
    if (!record || record->names.count(FoldedFinalName(host)) == 0) return false;
    // The costlier folder resolution runs only after the name check has passed.
    auto found = record->byHost.find(ComparableHost(host));
    if (found == record->byHost.end()) return false;
    out.keeping = record->keeping;
    out.windowsPath = record->files[found->second].path;
    out.host = record->hosts[found->second];
    out.original = record->files[found->second].bytes;
    return true;
}

}  // namespace winshim::detail
