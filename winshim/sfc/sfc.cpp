// Windows Resource Protection over the record of a fresh image: the files
// (winshim/image/windows_files.h), keys and values that `winshim init` writes
// for the image's Windows version.
// The record is made from the version's profile on first use, so an image
// made before the record existed, or a test's image, is answered the same.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "machine_profiles.h"
#include "registry_internal.h"
#include "security_internal.h"
#include "text.h"
#include "windows_files.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/kernel32/paths.h"
#include "winshim/nls.h"
#include "winshim/sfc/sfc.h"

namespace winshim::detail {

namespace {

const char kCurrentUserPrefix[] = "HKEY_CURRENT_USER\\";
// The list of renames at the next restart that every program adds to.
const char kSessionManager[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CURRENTCONTROLSET\\CONTROL\\SESSION MANAGER";
const char kPendingRenames[] = "PENDINGFILERENAMEOPERATIONS";

// What a fresh image of one version holds, in comparable forms.
struct FreshRecord {
    std::unordered_set<std::string> keys;    // folded full paths, with every key above them
    std::unordered_set<std::string> values;  // folded full key path, '\n', folded value name
};

void SplitNames(const std::string& path, std::vector<std::string>& names) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        // Empty names (doubled or trailing separators) name no level.
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

std::shared_ptr<const FreshRecord> BuildRecord(const MachineFacts& facts) {
    MachineProfile profile;
    std::string error;
    if (!BuildMachineProfile(facts.os, profile, error)) return nullptr;
    auto record = std::make_shared<FreshRecord>();
    const std::string userSid = facts.userSid.empty() ? CurrentUserSidString() : facts.userSid;
    for (const RegistryEntry& entry : profile.registry) {
        std::string key = entry.key;
        if (key.compare(0, sizeof kCurrentUserPrefix - 1, kCurrentUserPrefix) == 0)
            key = "HKEY_USERS\\" + userSid + "\\" + key.substr(sizeof kCurrentUserPrefix - 1);
        std::vector<std::string> names;
        SplitNames(key, names);
        const std::string full = FoldName(JoinNames(names));
        if (!entry.keyOnly) record->values.insert(full + '\n' + FoldName(entry.name));
        while (!names.empty()) {
            record->keys.insert(FoldName(JoinNames(names)));
            names.pop_back();
        }
    }
    return record;
}

// The record for an image; null when its version is unknown.
std::shared_ptr<const FreshRecord> RecordOf(const std::string& imageDir) {
    return FreshRecordOf<FreshRecord>(imageDir, BuildRecord);
}

std::string Utf8Of(LPCWSTR text) {
    if (!text) return std::string();
    size_t length = 0;
    while (text[length]) ++length;
    return Utf16ToUtf8(text, length);
}

// The folded full path that KeyHandle\SubKeyName leads to in the view that
// sam and this process give, and the record of its image; false when the
// handle is not a key.
bool LocateKey(HKEY keyHandle, LPCWSTR subKeyName, REGSAM sam, std::string& full,
               std::shared_ptr<const FreshRecord>& record) {
    std::string path, imageDir;
    LONG rc = KeyFullPath(keyHandle, path, imageDir);
    if (rc != 0) {
        SetLastError(static_cast<DWORD>(rc));
        return false;
    }
    record = RecordOf(imageDir);
    if (!record) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<std::string> names;
    SplitNames(path, names);
    SplitNames(Utf8Of(subKeyName), names);
    // Where the registry calls would lead the names in the view of sam.
    LeadKeyNames(names, sam, imageDir);
    full = FoldName(JoinNames(names));
    return true;
}

// False for a path on this computer's drives whose final name no file of
// its Windows bears: asked before anything is resolved. An 8.3 alias may
// stand for any name, and another computer's record is its own: those are
// left to the full look-up.
bool BearsAWindowsName(const std::string& path) {
    std::string full;
    DWORD error = 0;
    if (!winshim::FullWindowsPath(path, full, error) || full.size() < 3 || full[1] != ':') return true;
    const std::string name = full.substr(full.rfind('\\') + 1);
    if (name.empty() || name.find('~') != std::string::npos) return true;
    return MayBeAWindowsFileName(ImageRoot(), HostName(name));
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

BOOL WINAPI SfcIsFileProtected(HANDLE, LPCWSTR ProtFileName) {
    if (!ProtFileName || !*ProtFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t length = 0;
    while (ProtFileName[length]) ++length;
    const std::string path = Utf16ToAnsi(ProtFileName, length, GetACP());
    if (!BearsAWindowsName(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    ResolvedPath resolved;
    DWORD error = 0;
    if (!ResolveWindowsPath(path, resolved, error)) {
        SetLastError(error);
        return FALSE;
    }
    if (!resolved.exists || resolved.reparseTag != 0 || S_ISDIR(resolved.st.st_mode)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    WindowsFile file;
    if (!FindWindowsFile(resolved.imageRoot, resolved.host, file)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI SfcIsKeyProtected(HKEY KeyHandle, LPCWSTR SubKeyName, REGSAM KeySam) {
    std::string full;
    std::shared_ptr<const FreshRecord> record;
    if (!LocateKey(KeyHandle, SubKeyName, KeySam, full, record)) return FALSE;
    return record->keys.count(full) != 0;
}

BOOL WINAPI SfcIsValueProtected(HKEY KeyHandle, LPCWSTR SubKeyName, LPCWSTR ValueName, REGSAM KeySam) {
    std::string full;
    std::shared_ptr<const FreshRecord> record;
    if (!LocateKey(KeyHandle, SubKeyName, KeySam, full, record)) return FALSE;
    const std::string name = FoldName(Utf8Of(ValueName));
    if (full == kSessionManager && name == kPendingRenames) return TRUE;
    return record->values.count(full + '\n' + name) != 0;
}
