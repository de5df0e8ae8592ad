// OEM INF copies into the INF folder of the image (see oeminf.h).
#include "winshim/setupapi/oeminf.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/image_files.h"

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The whole file, read through the layer; false with the error set.
bool ReadWhole(const std::string& path, std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[16384];
    DWORD got = 0;
    BOOL ok;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr)) && got > 0) bytes.append(buffer, got);
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok != FALSE;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string InfFolder() {
    char windows[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    return n == 0 || n >= sizeof windows ? std::string() : std::string(windows, n) + "\\inf";
}

// The name of an "oem*.inf" of the folder with exactly these bytes; empty
// when there is none.
std::string IdenticalOemInf(const std::string& folder, const std::string& bytes) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\oem*.inf").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    std::string name;
    do {
        std::string other;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            ReadWhole(folder + "\\" + found.cFileName, other) && other == bytes)
            name = found.cFileName;
    } while (name.empty() && FindNextFileA(search, &found));
    FindClose(search);
    return name;
}

// The first "oem<N>" for which neither the INF nor its companion exists.
std::string FreeOemName(const std::string& folder) {
    for (unsigned n = 0;; ++n) {
        const std::string base = "oem" + std::to_string(n);
        if (!Exists(folder + "\\" + base + ".inf") && !Exists(folder + "\\" + base + ".PNF")) return base;
    }
}

// The precompiled companion. Its form is the layer's own: it tells where the
// INF came from, which is what Windows keeps in it for later file copies.
bool WriteCompanion(const std::string& path, const std::string& source, const std::string& media) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::string text = "Precompiled INF\r\nSource=" + source + "\r\nMedia=" + media + "\r\n";
    DWORD done = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok && done == text.size();
}

// Hands the destination's path to the caller's buffer; false with the error
// set when it does not fit.
bool ReturnPath(const std::string& path, PSTR buffer, DWORD size, PDWORD required, PSTR* component) {
    const DWORD needed = static_cast<DWORD>(path.size() + 1);
    if (required) *required = needed;
    if (!buffer) return true;
    if (size < needed) return Fail(ERROR_INSUFFICIENT_BUFFER) != FALSE;
    std::memcpy(buffer, path.c_str(), needed);
    if (component) *component = buffer + path.rfind('\\') + 1;
    return true;
}

}  // namespace

extern "C" BOOL WINAPI SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation,
                                        DWORD OEMSourceMediaType, DWORD CopyStyle, PSTR DestinationInfFileName,
                                        DWORD DestinationInfFileNameSize, PDWORD RequiredSize,
                                        PSTR* DestinationInfFileNameComponent) {
    if (!SourceInfFileName || OEMSourceMediaType >= SPOST_MAX || (!DestinationInfFileName && DestinationInfFileNameSize))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string full;
    {
        char buffer[MAX_PATH];
        const DWORD n = GetFullPathNameA(SourceInfFileName, sizeof buffer, buffer, nullptr);
        if (n == 0) return FALSE;
        if (n >= sizeof buffer) return Fail(ERROR_FILENAME_EXCED_RANGE);
        full.assign(buffer, n);
    }
    std::string bytes;
    if (!ReadWhole(full, bytes)) return FALSE;
    const winshim::MachineFacts& machine = winshim::Machine();
    if (machine.nt && !machine.administrator) return Fail(ERROR_ACCESS_DENIED);
    const std::string folder = InfFolder();
    if (folder.empty()) return Fail(ERROR_PATH_NOT_FOUND);

    const std::string identical = IdenticalOemInf(folder, bytes);
    if (!identical.empty()) {
        if (!ReturnPath(folder + "\\" + identical, DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                        DestinationInfFileNameComponent))
            return FALSE;
        if (CopyStyle & SP_COPY_NOOVERWRITE) return Fail(ERROR_FILE_EXISTS);
        SetLastError(NO_ERROR);
        return TRUE;
    }
    if (CopyStyle & SP_COPY_REPLACEONLY) return Fail(ERROR_FILE_NOT_FOUND);

    const std::string base = FreeOemName(folder);
    const std::string target = folder + "\\" + base + ".inf";
    // The size is known before anything is copied: a buffer too small leaves
    // the folder as it was.
    if (!ReturnPath(target, DestinationInfFileName, DestinationInfFileNameSize, RequiredSize,
                    DestinationInfFileNameComponent))
        return FALSE;
    std::string media = OEMSourceMediaLocation ? OEMSourceMediaLocation : "";
    if (media.empty() && OEMSourceMediaType == SPOST_PATH) media = full.substr(0, full.rfind('\\'));
    // The copy and its companion are written beside their names and put in
    // place together, whole and on the disk: a copy stopped anywhere, even
    // by a power loss, leaves neither name holding a part of its file.
    const std::string companion = folder + "\\" + base + ".PNF";
    const std::vector<std::pair<std::string, std::string>> staged = {{target + ".~new", target},
                                                                      {companion + ".~new", companion}};
    for (const auto& file : staged) {
        SetFileAttributesA(file.first.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(file.first.c_str());
    }
    if (!CopyFileA(full.c_str(), staged[0].first.c_str(), TRUE)) return FALSE;
    if (!WriteCompanion(staged[1].first, full, media)) {
        const DWORD error = GetLastError();
        DeleteFileA(staged[0].first.c_str());
        return Fail(error);
    }
    if (!winshim::detail::PutStagedInPlace(staged)) return FALSE;
    if (CopyStyle & SP_COPY_DELETESOURCE) DeleteFileA(full.c_str());
    SetLastError(NO_ERROR);
    return TRUE;
}
