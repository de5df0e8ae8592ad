// What SetupAPI tells of an INF file (see infinfo.h).
#include "winshim/setupapi/infinfo.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/profile.h"

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// A value of the INF's [Version], as an INF reads: its comment and the
// quotes around it taken off.
std::string VersionValue(const std::string& inf, const char* key) {
    char buffer[MAX_PATH] = {};
    GetPrivateProfileStringA("Version", key, "", buffer, sizeof buffer, inf.c_str());
    std::string value = buffer;
    const size_t comment = value.find(';');
    if (comment != std::string::npos) value.erase(comment);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// The name of the INF that the one at path was copied from, as its
// companion's first "Source=" line that names a file gives it; its own name
// when it has none.
std::string OriginalName(const std::string& path) {
    const std::string own = FileName(path);
    if (LowerAscii(own.substr(own.size() < 4 ? 0 : own.size() - 4)) != ".inf") return own;
    const std::string companion = path.substr(0, path.size() - 4) + ".PNF";
    HANDLE h = CreateFileA(companion.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return own;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0 && text.size() < 65536) text.append(buffer, got);
    CloseHandle(h);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.compare(0, 7, "Source=") != 0) continue;
        // A line that names no file (a folder, nothing before a NUL) tells
        // nothing of where the copy came from.
        const std::string name = FileName(line.c_str() + 7);
        if (!name.empty()) return name;
    }
    return own;
}

// Where the INF named lies, by the search asked for; empty with the error
// set when it cannot be looked for or is not there.
std::string Find(const char* spec, DWORD search) {
    if (search == INFINFO_INF_NAME_IS_ABSOLUTE) {
        char buffer[MAX_PATH];
        const DWORD n = GetFullPathNameA(spec, sizeof buffer, buffer, nullptr);
        if (n == 0) return std::string();
        if (n >= sizeof buffer) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return std::string();
        }
        return std::string(buffer, n);
    }
    if (search != INFINFO_DEFAULT_SEARCH && search != INFINFO_REVERSE_DEFAULT_SEARCH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::string();
    }
    char windows[MAX_PATH] = {}, system[MAX_PATH] = {};
    const UINT w = GetWindowsDirectoryA(windows, sizeof windows);
    const UINT s = GetSystemDirectoryA(system, sizeof system);
    std::string first = std::string(windows, w < sizeof windows ? w : 0) + "\\inf\\" + spec;
    std::string second = std::string(system, s < sizeof system ? s : 0) + "\\" + spec;
    if (search == INFINFO_REVERSE_DEFAULT_SEARCH) first.swap(second);
    if (IsFile(first)) return first;
    if (IsFile(second)) return second;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::string();
}

// The layer's VersionData: the INF's path, its original name and its
// catalog, each closed by a zero.
const size_t kHeader = offsetof(SP_INF_INFORMATION, VersionData);

}  // namespace

extern "C" BOOL WINAPI SetupGetInfInformationA(LPCVOID InfSpec, DWORD SearchControl, PSP_INF_INFORMATION ReturnBuffer,
                                               DWORD ReturnBufferSize, PDWORD RequiredSize) {
    if (!InfSpec || SearchControl == INFINFO_INF_SPEC_IS_HINF) return Fail(ERROR_INVALID_PARAMETER);
    const std::string path = Find(static_cast<const char*>(InfSpec), SearchControl);
    if (path.empty()) return FALSE;
    // Opened as the call reads it: a missing or locked file gives its error.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(h);
    std::string data = path;
    data += '\0';
    data += OriginalName(path);
    data += '\0';
    data += VersionValue(path, "CatalogFile");
    data += '\0';
    const DWORD needed = static_cast<DWORD>(kHeader + data.size());
    if (RequiredSize) *RequiredSize = needed;
    if (!ReturnBuffer) {
        SetLastError(NO_ERROR);
        return TRUE;
    }
    if (ReturnBufferSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    ReturnBuffer->InfStyle = VersionValue(path, "Signature").empty() ? INF_STYLE_OLDNT : INF_STYLE_WIN4;
    ReturnBuffer->InfCount = 1;
    std::memcpy(ReturnBuffer->VersionData, data.data(), data.size());
    SetLastError(NO_ERROR);
    return TRUE;
}

extern "C" BOOL WINAPI SetupQueryInfOriginalFileInformationA(PSP_INF_INFORMATION InfInformation, UINT InfIndex,
                                                             PSP_ALTPLATFORM_INFO,
                                                             PSP_ORIGINAL_FILE_INFO_A OriginalFileInfo) {
    if (!InfInformation || !OriginalFileInfo || InfIndex >= InfInformation->InfCount)
        return Fail(ERROR_INVALID_PARAMETER);
    if (OriginalFileInfo->cbSize != sizeof(SP_ORIGINAL_FILE_INFO_A)) return Fail(ERROR_INVALID_USER_BUFFER);
    const char* path = reinterpret_cast<const char*>(InfInformation->VersionData);
    const char* original = path + std::strlen(path) + 1;
    const char* catalog = original + std::strlen(original) + 1;
    if (std::strlen(original) >= MAX_PATH || std::strlen(catalog) >= MAX_PATH) return Fail(ERROR_INVALID_DATA);
    std::strcpy(OriginalFileInfo->OriginalInfName, original);
    std::strcpy(OriginalFileInfo->OriginalCatalogName, catalog);
    SetLastError(NO_ERROR);
    return TRUE;
}
