/*
 * Records the registry and drive contents of the image named by WINSHIM_ROOT, and lists how two
 * such records differ. TakeSnapshot exports HKEY_LOCAL_MACHINE and HKEY_USERS through the layer's
 * .reg export, keeping each key's value lines, sorted, under its upper-cased path. It then walks
 * each drive_X folder, recording every entry's kind, attributes, size and content hash under its
 * upper-cased Windows path, while spelling keeps the written form for messages. DiffSnapshots
 * walks the union of both snapshots in that sorted order, keys first and then files.
 */
#include "ImageSnapshot.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "FileUtil.h"
#include "win32.h"
#include "winshim/advapi32/regfile.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The content's hash and size, read in large pieces and hashed a word at a
// time: a snapshot reads every file of the image, the programs' images
// among them, and tests take many.
std::string HashOfFile(const std::string& path, uint64_t& size) {
    // Multiply-and-xor mixing starts from these fixed seeds. An unreadable file keeps the seed and
    // size 0, so two unreadable files compare equal.
    uint64_t h = 1469598103934665603ull;
    size = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file) {
        std::vector<unsigned char> buffer(1 << 20);
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            size_t at = 0;
            for (; at + 8 <= got; at += 8) {
                uint64_t word;
                // memcpy reads the eight bytes at any alignment. Bytes past the last full word are
                // mixed in one at a time.
                std::memcpy(&word, buffer.data() + at, 8);
                h ^= word;
                h *= 1099511628211ull;
                h ^= h >> 29;
            }
            for (; at < got; ++at) {
                h ^= buffer[at];
                h *= 1099511628211ull;
            }
            size += got;
        }
        std::fclose(file);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    // For a 42-byte file this gives 16 hex digits followed by ":42".
    return std::string(text) + ":" + std::to_string(size);
}

// The layer keeps its own facts of the image (service timings, file facts)
// under this key; they are no part of the Windows machine.
const char kLayerKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\WINSHIM";

void AddRegistry(const std::string& hive, ImageSnapshot& snapshot) {
    std::string text, error;
    if (!winshim::ExportRegKey(hive, text, error)) {
        ADD_FAILURE() << "cannot export " << hive << ": " << error;
        return;
    }
    std::vector<std::string>* values = nullptr;
    std::string pending;  // a value line continued with "\" at its end
    for (const std::string& raw : SplitCrLfLines(text)) {
        std::string line = raw;
        if (!pending.empty()) {
            size_t start = line.find_first_not_of(' ');
            // A continuation's leading spaces are dropped before it joins the pending part, so a
            // value spread over several lines becomes one line.
            line = pending + (start == std::string::npos ? "" : line.substr(start));
            pending.clear();
        }
        // A header never counts as continued; a value line ending in "\" waits for the next line.
        if (!line.empty() && line.back() == '\\' && line.front() != '[') {
            pending = line.substr(0, line.size() - 1);
            continue;
        }
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const std::string path = line.substr(1, line.size() - 2);
            const std::string key = Upper(path);
            // Matches the layer key and anything below it, such as
            // HKEY_LOCAL_MACHINE\SYSTEM\WINSHIM\X. Setting values to null drops their value lines
            // too.
            if (key == kLayerKey || StartsWith(key, std::string(kLayerKey) + "\\")) {
                values = nullptr;
                continue;
            }
            // The key gets an entry even with no values, so an empty key that is added or removed
            // is still seen. Lines before the first header find values null and are dropped.
            values = &snapshot.keys[key];
            snapshot.spelling[key] = path;
            continue;
        }
        if (values && !line.empty()) values->push_back(line);
    }
    // Sorting lets the comparison ignore the export's order and gives set_difference the sorted
    // ranges it needs. Keys of an earlier hive are sorted again, which leaves them unchanged.
    for (auto& key : snapshot.keys) std::sort(key.second.begin(), key.second.end());
}

void AddDrive(const fs::path& drive, char letter, ImageSnapshot& snapshot) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec)) {
        // As listed: a link is an entry of its own, not the folder it leads to.
        const fs::path relative = it->path().lexically_relative(drive);
        // For example, drive_c/Windows/win.ini becomes C:\Windows\win.ini.
        std::string windowsPath = std::string(1, static_cast<char>(std::toupper(letter))) + ":";
        for (const fs::path& part : relative) windowsPath += "\\" + part.string();
        SnapshotFile entry;
        entry.folder = it->is_directory(ec);
        // Asked of the layer by the Windows path, so these are the attributes that programs on the
        // image see.
        entry.attributes = GetFileAttributesA(windowsPath.c_str());
        if (!entry.folder) {
            entry.hash = HashOfFile(it->path().string(), entry.size);
        }
        const std::string key = Upper(windowsPath);
        snapshot.files[key] = entry;
        snapshot.spelling[key] = windowsPath;
    }
}

// The after-spelling wins, then the before one; a key with neither is shown upper-cased.
std::string Spelled(const ImageSnapshot& a, const ImageSnapshot& b, const std::string& key) {
    auto found = a.spelling.find(key);
    if (found != a.spelling.end()) return found->second;
    found = b.spelling.find(key);
    return found != b.spelling.end() ? found->second : key;
}

}  // namespace

bool SnapshotFile::operator==(const SnapshotFile& other) const {
    return folder == other.folder && size == other.size && attributes == other.attributes && hash == other.hash;
}

ImageSnapshot TakeSnapshot() {
    ImageSnapshot snapshot;
    AddRegistry("HKEY_LOCAL_MACHINE", snapshot);
    AddRegistry("HKEY_USERS", snapshot);
    const char* root = std::getenv("WINSHIM_ROOT");
    if (!root) {
        ADD_FAILURE() << "no image in use";
        return snapshot;
    }
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        const std::string name = entry.path().filename().string();
        // Only seven-character names of "drive_" plus one letter count; that letter is the drive,
        // upper-cased in AddDrive.
        if (entry.is_directory() && name.size() == 7 && StartsWith(name, "drive_"))
            AddDrive(entry.path(), name[6], snapshot);
    }
    return snapshot;
}

std::vector<std::string> DiffSnapshots(const ImageSnapshot& before, const ImageSnapshot& after) {
    std::vector<std::string> out;
    std::set<std::string> keys;
    for (const auto& k : before.keys) keys.insert(k.first);
    for (const auto& k : after.keys) keys.insert(k.first);
    for (const std::string& key : keys) {
        const std::string path = Spelled(after, before, key);
        auto was = before.keys.find(key);
        auto is = after.keys.find(key);
        if (was == before.keys.end()) {
            out.push_back("+ key " + path);
            continue;
        }
        if (is == after.keys.end()) {
            out.push_back("- key " + path);
            continue;
        }
        // Equal sorted lines mean no change. Otherwise removed lines are listed before added ones:
        // a value "V"="1" changed to "2" gives "- "V"="1"" then "+ "V"="2"".
        if (was->second == is->second) continue;
        std::vector<std::string> gone, added;
        std::set_difference(was->second.begin(), was->second.end(), is->second.begin(), is->second.end(),
                            std::back_inserter(gone));
        std::set_difference(is->second.begin(), is->second.end(), was->second.begin(), was->second.end(),
                            std::back_inserter(added));
        for (const std::string& line : gone) out.push_back("~ key " + path + ": - " + line);
        for (const std::string& line : added) out.push_back("~ key " + path + ": + " + line);
    }
    std::set<std::string> files;
    for (const auto& f : before.files) files.insert(f.first);
    for (const auto& f : after.files) files.insert(f.first);
    for (const std::string& file : files) {
        const std::string path = Spelled(after, before, file);
        auto was = before.files.find(file);
        auto is = after.files.find(file);
        // The kind comes from before when the entry existed then, so a file replaced by a folder
        // reads "~ file P (kind ...)".
        const bool folder = (was != before.files.end() ? was->second : is->second).folder;
        const std::string kind = folder ? "folder " : "file ";
        if (was == before.files.end()) {
            out.push_back("+ " + kind + path);
        } else if (is == after.files.end()) {
            out.push_back("- " + kind + path);
        } else if (!(was->second == is->second)) {
            std::string what;
            if (was->second.folder != is->second.folder) what += " kind";
            if (was->second.size != is->second.size) what += " size";
            if (was->second.attributes != is->second.attributes) what += " attributes";
            if (was->second.hash != is->second.hash) what += " content";
            // Entries that differ do so in at least one field, so what is never empty. substr(1)
            // drops its leading space, so " size content" becomes "(size content)".
            out.push_back("~ " + kind + path + " (" + what.substr(1) + ")");
        }
    }
    return out;
}

}  // namespace testsupport
