/*
 * Test helpers that reach a Windows path two ways: straight through the host folder that stands
 * for its drive (Put, Get, Exists, MakeFolder, MakeLink), or through the Windows calls of the
 * layer (ReadThroughLayer, FolderNames, CurrentFolder). HostPath is the mapping that every
 * host-side helper goes through. LogCapture points the debug log at a file and reads its lines
 * back, and ChangesBesideTheLog filters a snapshot diff so that the log's own traces do not count
 * as changes.
 */
#include "ImageFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "DebugLog.h"
#include "FileUtil.h"
#include "win32.h"
#include "winshim/image.h"

namespace imagefiles {

// Keeps the drive letter in lower case and swaps backslashes for slashes, so "C:\dir\a.txt"
// becomes ImageRoot + "/drive_c/dir/a.txt".
std::string HostPath(const std::string& windowsPath) {
    // "C:\..." only: the tests keep their files on drive C.
    std::string host = winshim::ImageRoot() + "/drive_" +
                       static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath.at(0))));
    // Drops "C:" but keeps the backslash after it, which becomes the slash before the rest.
    std::string rest = windowsPath.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return host + rest;
}

// Makes any missing parent folders, then replaces whatever the file held.
void Put(const std::string& windowsPath, const std::string& bytes) {
    std::filesystem::path host(HostPath(windowsPath));
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Get(const std::string& windowsPath) { return testsupport::ReadFileBytes(HostPath(windowsPath)); }

// Host names are matched case-insensitively, as Windows matches them, one part at a time; a part
// with no match keeps its own spelling. True only when something was removed.
bool RemoveBehindWindows(const std::string& windowsPath) {
    // "C:\" maps to the drive's host folder.
    std::filesystem::path host = HostPath(windowsPath.substr(0, 3));
    size_t start = 3;
    while (start < windowsPath.size()) {
        size_t end = windowsPath.find('\\', start);
        if (end == std::string::npos) end = windowsPath.size();
        const std::string name = windowsPath.substr(start, end - start);
        start = end + 1;
        // Doubled or trailing backslashes give empty parts, which are skipped.
        if (name.empty()) continue;
        std::string found = name;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
            const std::string there = entry.path().filename().string();
            if (there.size() == name.size() &&
                std::equal(there.begin(), there.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                found = there;
        }
        host /= found;
    }
    std::error_code ec;
    return std::filesystem::remove_all(host, ec) > 0;
}

bool Exists(const std::string& windowsPath) { return testsupport::FileExists(HostPath(windowsPath)); }

// True once the file opens; bytes then holds what was read until a read fails or the end is
// reached.
bool ReadThroughLayer(const std::string& windowsPath, std::string& bytes) {
    bytes.clear();
    HANDLE file =
        CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return true;
}

void MakeFolder(const std::string& windowsPath) { std::filesystem::create_directories(HostPath(windowsPath)); }

bool MakeLink(const std::string& link, const std::string& target, bool relative) {
    const std::filesystem::path host(HostPath(link));
    std::error_code ec;
    std::filesystem::create_directories(host.parent_path(), ec);
    std::filesystem::path to(HostPath(target));
    // A relative link stores the target's path from the link's folder, so link C:\a\l to C:\b\t
    // stores "../b/t".
    if (relative) to = to.lexically_relative(host.parent_path());
    std::filesystem::create_symlink(to, host, ec);
    return !ec;
}

bool LinkExists(const std::string& link) {
    std::error_code ec;
    return std::filesystem::is_symlink(HostPath(link), ec);
}

// Each unit is written low byte first: u"A" gives 0x41 0x00, after FF FE when a mark is asked for.
std::string Utf16Le(const std::u16string& text, bool byteOrderMark) {
    std::string bytes = byteOrderMark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

LogCapture::LogCapture(const std::string& windowsPath) : m_windowsPath(windowsPath) {
    std::filesystem::path host(HostPath(windowsPath));
    std::filesystem::create_directories(host.parent_path());
    std::error_code ec;
    // An earlier log is removed, so Lines gives only what was written during this capture.
    std::filesystem::remove(host, ec);
    GetDebugLog().SetFileName(windowsPath);
}

LogCapture::~LogCapture() { GetDebugLog().SetFileName(""); }

std::vector<std::string> LogCapture::Lines() const { return testsupport::SplitCrLfLines(Get(m_windowsPath)); }

std::vector<std::string> FolderNames(const std::string& windowsFolder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((windowsFolder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    // Sorted so that tests can compare against a fixed list, whatever order the search returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ChangesBesideTheLog(const testsupport::ImageSnapshot& before, const std::string& logPath) {
    std::string log = logPath;
    std::transform(log.begin(), log.end(), log.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<std::string> changes;
    for (const std::string& line : testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The log's own folder appears when the capture made it.
        const std::string logFolder = log.substr(0, log.rfind('\\'));
        // The changed path starts after the line's second blank and ends before " (".
        const size_t path = lower.find(' ', lower.find(' ') + 1) + 1;
        const std::string changed = lower.substr(path, lower.find(" (", path) - path);
        if (changed != log && changed != logFolder) changes.push_back(line);
    }
    return changes;
}

CurrentFolder::CurrentFolder(const std::string& windowsPath) {
    char previous[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, previous);
    // A current folder that cannot be read or does not fit MAX_PATH leaves everything as it is,
    // and the destructor then restores nothing.
    if (length == 0 || length >= MAX_PATH) return;
    m_previous.assign(previous, length);
    m_entered = SetCurrentDirectoryA(windowsPath.c_str()) != 0;
}

CurrentFolder::~CurrentFolder() {
    if (m_entered) SetCurrentDirectoryA(m_previous.c_str());
}

}  // namespace imagefiles
