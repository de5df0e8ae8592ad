/*
 * Wraps the Win32 registry behind the short root names HKLM, HKU, HKCU, HKCC and HKCR, for the
 * local machine or a remote one. HKLM and HKU handles are cached in the object and opened on first
 * use. HKCR is HKLM's Software\Classes, opened and closed for each operation through RootKey,
 * while OpenedKey closes opened sub-keys. Deletions ask WindowsOwned first and keep what it gives
 * a reason for. cleanHelper walks a tree depth first for both DeleteEmptyKeys and DeleteKeyTree,
 * consulting KeptItems in the latter.
 */
#include "Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DebugLog.h"
#include "ItemPlace.h"
#include "OSInfo.h"
#include "WindowsOwned.h"

namespace {

// HKCR is reached through this key under HKLM, so classes registered only under the current user's
// key are not seen.
const char kClassesKey[] = "Software\\Classes";

// Root names compare without regard to case, so "hklm" matches as well.
bool IsRoot(const char* root, const char* name) { return ssicmp(root, name) == 0; }

CStdString OrEmpty(const char* text) { return CStdString(text); }

// The length of the text at chars, stopping at a NUL or after limit bytes.
size_t BoundedLength(const char* chars, size_t limit) {
    // memchr looks at no more than limit bytes: "ab\0cd" with limit 5 gives 2, "abc" with limit 3
    // gives 3.
    const void* nul = std::memchr(chars, 0, limit);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - chars) : limit;
}

// A root handle held for one operation; "HKCR" is opened for it and closed
// after it.
class RootKey {
public:
    // getRootKey may give null; the destructor passes it on, and releaseRootKey closes only an
    // HKCR handle, since the HKLM and HKU ones stay cached in the Registry.
    RootKey(Registry& registry, const char* root)
        : m_registry(registry), m_root(root), m_key(registry.getRootKey(root)) {}
    ~RootKey() { m_registry.releaseRootKey(m_root, m_key); }
    RootKey(const RootKey&) = delete;
    RootKey& operator=(const RootKey&) = delete;

    HKEY get() const { return m_key; }

private:
    Registry& m_registry;
    const char* m_root;
    HKEY m_key;
};

// A key opened for one operation, closed when it goes out of scope.
class OpenedKey {
public:
    // Takes the handle that openKey returns; a null one is allowed and left alone.
    explicit OpenedKey(HKEY key) : m_key(key) {}
    ~OpenedKey() {
        if (m_key) RegCloseKey(m_key);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;

    HKEY get() const { return m_key; }

private:
    HKEY m_key;
};

}  // namespace

// An empty machine name means the local machine.
Registry::Registry() { setMachine(""); }

Registry::Registry(const char* machine) { setMachine(machine); }

Registry::~Registry() { closeKeys(); }

// A different machine name, compared without regard to case, closes the cached handles. For the
// local machine the predefined HKLM and HKU are stored at once; for a remote one they stay null
// until getRootKey connects.
void Registry::setMachine(const char* machine) {
    CStdString name(machine);
    if (name.CompareNoCase(machineName.c_str()) != 0) {
        closeKeys();
        machineName = name;
    }
    if (machineName.empty()) {
        hklm = HKEY_LOCAL_MACHINE;
        hku = HKEY_USERS;
    }
}

void Registry::closeKeys() {
    if (hklm) RegCloseKey(hklm);
    if (hku) RegCloseKey(hku);
    // clearKeys nulls both so that the next getRootKey opens them again.
    clearKeys();
}

void Registry::clearKeys() {
    hklm = nullptr;
    hku = nullptr;
}

HKEY Registry::getRemoteKey(HKEY predefined) {
    HKEY key = nullptr;
    // A failure is logged and gives null, which every caller takes as a missing root.
    LONG rc = RegConnectRegistryA(machineName.c_str(), predefined, &key);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::getRemoteKey: could not access computer " << machineName << " (error " << rc << ")"
                      << std::endl;
        return nullptr;
    }
    return key;
}

HKEY Registry::getRootKey(const char* root) {
    bool local = machineName.empty();
    if (IsRoot(root, "HKLM")) {
        // Cached on first use; a failed remote connection stays null and is tried again on the
        // next call.
        if (!hklm) hklm = local ? HKEY_LOCAL_MACHINE : getRemoteKey(HKEY_LOCAL_MACHINE);
        return hklm;
    }
    if (IsRoot(root, "HKU")) {
        if (!hku) hku = local ? HKEY_USERS : getRemoteKey(HKEY_USERS);
        return hku;
    }
    // HKCU and HKCC have no remote counterpart here: for another machine they give null.
    if (IsRoot(root, "HKCU")) return local ? HKEY_CURRENT_USER : nullptr;
    if (IsRoot(root, "HKCC")) return local ? HKEY_CURRENT_CONFIG : nullptr;
    if (IsRoot(root, "HKCR")) {
        // A new handle each time, built on HKLM so that a remote machine works too; it must be
        // given back through releaseRootKey, as RootKey does.
        HKEY machine = getRootKey("HKLM");
        HKEY classes = nullptr;
        if (!machine || RegOpenKeyA(machine, kClassesKey, &classes) != ERROR_SUCCESS) return nullptr;
        return classes;
    }
    GetDebugLog() << "Registry::getRootKey: invalid root key " << OrEmpty(root) << std::endl;
    return nullptr;
}

CStdString Registry::FullKeyPath(const CStdString& root, const CStdString& subKey) {
    static const char* const kRoots[][2] = {
        {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKU", "HKEY_USERS"}, {"HKCU", "HKEY_CURRENT_USER"},
        {"HKCC", "HKEY_CURRENT_CONFIG"}, {"HKCR", "HKEY_CLASSES_ROOT"},
    };
    for (const auto& names : kRoots) {
        if (!IsRoot(root.c_str(), names[0]) && !IsRoot(root.c_str(), names[1])) continue;
        // Short or long root names are accepted and the long form comes back. ("HKCR", "txtfile")
        // gives "HKEY_LOCAL_MACHINE\Software\Classes\txtfile", ("HKU", "") gives "HKEY_USERS", and
        // an unknown root gives an empty text.
        CStdString path = IsRoot(names[0], "HKCR") ? CStdString("HKEY_LOCAL_MACHINE\\") + kClassesKey : names[1];
        if (!subKey.empty()) path += "\\" + subKey;
        return path;
    }
    return CStdString();
}

void Registry::releaseRootKey(const char* root, HKEY key) {
    if (key && IsRoot(root, "HKCR")) RegCloseKey(key);
}

HKEY Registry::openKey(const char* root, const char* subKey, REGSAM access) {
    LONG rc = ERROR_SUCCESS;
    return openKey(root, subKey, access, rc);
}

// The returned key belongs to the caller. A missing root sets ERROR_INVALID_HANDLE, so the
// presence checks answer Unknown rather than Missing.
HKEY Registry::openKey(const char* root, const char* subKey, REGSAM access, LONG& error) {
    RootKey rootKey(*this, root);
    if (!rootKey.get()) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    HKEY key = nullptr;
    error = RegOpenKeyExA(rootKey.get(), subKey, 0, access, &key);
    if (error != ERROR_SUCCESS) {
        // A missing key is an expected answer and is not logged.
        if (error != ERROR_FILE_NOT_FOUND)
            GetDebugLog() << "Registry::openKey: could not open key " << OrEmpty(subKey) << " (error code " << error
                          << ")" << std::endl;
        return nullptr;
    }
    return key;
}

Registry::Presence Registry::KeyPresence(const char* root, const char* subKey) {
    LONG rc = ERROR_SUCCESS;
    OpenedKey key(openKey(root, subKey, KEY_READ, rc));
    if (key.get()) return Presence::There;
    // Missing only when Windows reports the key not found; denied access or a bad root give
    // Unknown.
    return rc == ERROR_FILE_NOT_FOUND ? Presence::Missing : Presence::Unknown;
}

Registry::Presence Registry::ValuePresence(const char* root, const char* subKey, const char* valueName) {
    LONG rc = ERROR_SUCCESS;
    OpenedKey key(openKey(root, subKey, KEY_READ, rc));
    if (!key.get()) return rc == ERROR_FILE_NOT_FOUND ? Presence::Missing : Presence::Unknown;
    DWORD size = 0;
    // A size query with no buffer is enough to learn whether the value exists.
    rc = RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, &size);
    if (rc == ERROR_SUCCESS) return Presence::There;
    if (rc == ERROR_FILE_NOT_FOUND) return Presence::Missing;
    GetDebugLog() << "Registry::ValuePresence: could not read value " << OrEmpty(valueName) << " of " << OrEmpty(root)
                  << "\\" << OrEmpty(subKey) << " (error code " << rc << ")" << std::endl;
    return Presence::Unknown;
}

bool Registry::KeyExists(const char* root, const char* subKey) {
    OpenedKey key(openKey(root, subKey, KEY_READ));
    return key.get() != nullptr;
}

bool Registry::ValueExists(const char* root, const char* subKey, const char* valueName) {
    OpenedKey key(openKey(root, subKey, KEY_READ));
    if (!key.get()) return false;
    DWORD size = 0;
    // A value with zero bytes of data counts as absent here, while ValuePresence reports it as
    // There.
    return RegQueryValueExA(key.get(), valueName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size != 0;
}

bool Registry::isKeyEmpty(const char* root, const char* subKey) {
    OpenedKey key(openKey(root, subKey, KEY_READ));
    // A key that cannot be opened or queried is not empty, so DeleteEmptyKey stops at it.
    if (!key.get()) return false;
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (subKeys != 0) return false;
    if (values == 0) return true;
    // With exactly one value the key counts as empty only when that value is the unnamed default.
    if (values > 1) return false;
    // Room for an empty name only: any other name does not fit.
    char name[1] = {0};
    DWORD length = sizeof(name);
    return RegEnumValueA(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
           length == 0;
}

bool Registry::ReadValue(const char* root, const char* subKey, const char* valueName, RegistryValue& out) {
    OpenedKey key(openKey(root, subKey, KEY_READ));
    if (!key.get()) return false;
    DWORD type = 0, size = 0;
    // Two queries, size and then data; a value with no data is reported as unreadable.
    if (RegQueryValueExA(key.get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return false;
    std::vector<BYTE> data(size, 0);
    LONG rc = RegQueryValueExA(key.get(), valueName, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::ReadValue: could not query value " << OrEmpty(valueName) << " (return code " << rc
                      << ")" << std::endl;
        return false;
    }
    // The data need not end with a terminator: nothing past its size is read.
    size = std::min<DWORD>(size, static_cast<DWORD>(data.size()));
    const char* chars = reinterpret_cast<const char*>(data.data());
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            out.kind = type == REG_SZ ? RegistryValue::Text : RegistryValue::ExpandText;
            // Text stops at the first NUL within the data: "abc\0" of size 4 gives "abc".
            out.text.assign(chars, BoundedLength(chars, size));
            return true;
        case REG_DWORD:
            out.kind = RegistryValue::Number;
            out.number = 0;
            // Fewer than four bytes of data leave the high bytes zero.
            std::memcpy(&out.number, data.data(), std::min<size_t>(size, sizeof(out.number)));
            return true;
        case REG_MULTI_SZ:
            out.kind = RegistryValue::MultiString;
            readMultiString(data.data(), size, out.strings);
            return true;
        default:
            // Binary and other types give None and false.
            out.kind = RegistryValue::None;
            GetDebugLog() << "Registry::ReadValue: registry entry " << OrEmpty(valueName)
                          << " had unsupported data type " << type << std::endl;
            return false;
    }
}

CStdString Registry::ReadString(const char* root, const char* subKey, const char* valueName) {
    RegistryValue value;
    CStdString text;
    if (!ReadValue(root, subKey, valueName, value)) return text;
    // A number is written in signed decimal, so 0xFFFFFFFF reads as "-1". Multi-strings and
    // failures give an empty text, so an empty result cannot tell a missing value from an empty
    // one.
    if (value.kind == RegistryValue::Number)
        text.Format("%d", static_cast<int>(value.number));
    else if (value.kind == RegistryValue::Text || value.kind == RegistryValue::ExpandText)
        text = value.text;
    return text;
}

bool Registry::WriteValue(const char* root, const char* subKey, const char* valueName, const RegistryValue& value) {
    // The key must exist already: writing never creates it.
    OpenedKey key(openKey(root, subKey, KEY_ALL_ACCESS));
    if (!key.get()) return false;
    LONG rc = ERROR_SUCCESS;
    switch (value.kind) {
        case RegistryValue::Number:
            rc = RegSetValueExA(key.get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                sizeof(value.number));
            break;
        case RegistryValue::Text:
        case RegistryValue::ExpandText:
            // The length counts the terminating NUL that c_str supplies.
            rc = RegSetValueExA(key.get(), valueName, 0, value.kind == RegistryValue::Text ? REG_SZ : REG_EXPAND_SZ,
                                reinterpret_cast<const BYTE*>(value.text.c_str()),
                                static_cast<DWORD>(value.text.size() + 1));
            break;
        case RegistryValue::BinaryHex: {
            DWORD count = 0;
            // Hex text such as "0AFF" becomes two bytes; the array is freed right after the write.
            BYTE* bytes = hexToBinary(value.text, count);
            rc = RegSetValueExA(key.get(), valueName, 0, REG_BINARY, bytes, count);
            delete[] bytes;
            break;
        }
        case RegistryValue::MultiString:
            GetDebugLog() << "Registry::WriteValue: unsupported registry type Reg_Multi_String" << std::endl;
            return false;
        default:
            GetDebugLog() << "Registry::WriteValue: unsupported registry type " << value.kind << std::endl;
            return false;
    }
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::WriteValue: RegSetValueEx returned with code " << rc << std::endl;
        return false;
    }
    return true;
}

CStdString Registry::OwnedKeyReason(const char* root, const char* subKey) {
    RootKey rootKey(*this, root);
    // An unavailable root gives an empty reason.
    if (!rootKey.get()) return CStdString();
    return WindowsOwned::KeyReason(rootKey.get(), OrEmpty(subKey));
}

CStdString Registry::OwnedValueReason(const char* root, const char* subKey, const char* valueName) {
    RootKey rootKey(*this, root);
    if (!rootKey.get()) return CStdString();
    return WindowsOwned::ValueReason(rootKey.get(), OrEmpty(subKey), OrEmpty(valueName));
}

bool Registry::DeleteValue(const char* root, const char* subKey, const char* valueName) {
    OpenedKey key(openKey(root, subKey, KEY_ALL_ACCESS));
    if (!key.get()) return false;
    // The reason is asked of the opened key itself, hence the empty sub-path; a non-empty reason
    // keeps the value.
    const CStdString reason = WindowsOwned::ValueReason(key.get(), CStdString(), OrEmpty(valueName));
    if (!reason.empty()) {
        GetDebugLog() << "Registry::DeleteValue: not removing value " << OrEmpty(valueName) << " of " << OrEmpty(root)
                      << "\\" << OrEmpty(subKey) << ":" << std::endl
                      << "\t" << reason << std::endl;
        return false;
    }
    LONG rc = RegDeleteValueA(key.get(), valueName);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::DeleteValue: RegDeleteValue returned error code" << rc << std::endl;
        return false;
    }
    return true;
}

bool Registry::CreateKey(const char* root, const char* keyPath, bool cloneParentAccess) {
    RootKey rootKey(*this, root);
    if (!rootKey.get()) return false;
    // The path is walked one level at a time from the root: existing levels are opened for
    // reading, missing ones created. With only A present, "A\B\C" opens A and then creates B and
    // C. Each handle is closed once the walk moves below it, while the root handle is left to
    // RootKey. An empty path creates nothing and gives true.
    HKEY current = rootKey.get();
    CStdString rest(keyPath);
    bool ok = true;
    for (;;) {
        int sep = rest.Find("\\");
        CStdString level = sep < 0 ? rest : rest.Left(sep);
        rest = sep < 0 ? CStdString() : rest.Mid(sep + 1);
        // An empty level (the path's end, a trailing '\' or "\\") ends the walk.
        if (level.empty()) break;

        HKEY next = nullptr;
        if (RegOpenKeyExA(current, level.c_str(), 0, KEY_READ, &next) != ERROR_SUCCESS) {
            next = nullptr;
            DWORD disposition = 0;
            LONG rc;
            if (cloneParentAccess) {
                // The parent's DACL is copied only onto a key just created, never onto one that
                // already existed, and a failed copy does not fail the walk.
                rc = RegCreateKeyExA(current, level.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                     nullptr, &next, &disposition);
                if (rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) cloneKeyAccess(current, next);
            } else {
                rc = createKeyForEveryone(current, level.c_str(), &next, &disposition);
            }
            if (rc != ERROR_SUCCESS) {
                GetDebugLog() << "Registry::CreateKey: RegCreteKeyEx of " << level << " failed with code " << rc
                              << std::endl;
                ok = false;
                break;
            }
        }
        if (current != rootKey.get()) RegCloseKey(current);
        current = next;
    }
    // After a failure current is still the parent, closed here; after success it is the last
    // level.
    if (current != rootKey.get()) RegCloseKey(current);
    return ok;
}

int Registry::cloneKeyAccess(HKEY from, HKEY to) {
    // 9x has no key security: nothing is done and 0 is returned.
    if (OSInfo().isWin9x()) return 0;
    DWORD size = 0;
    // A null buffer asks for the size, so anything but ERROR_INSUFFICIENT_BUFFER is an error here.
    // Only the DACL is copied, not owner or audit data, and the result is 0 or the error code.
    LONG rc = RegGetKeySecurity(from, DACL_SECURITY_INFORMATION, nullptr, &size);
    if (rc != ERROR_INSUFFICIENT_BUFFER) {
        GetDebugLog() << "Registry::cloneKeyAccess: ruh roh, something went wrong; error " << rc << std::endl;
        return rc;
    }
    if (size == 0) {
        GetDebugLog() << "Registry::cloneKeyAccess: size is an unbelievable value..." << std::endl;
        return ERROR_INVALID_FUNCTION;
    }
    std::vector<BYTE> descriptor(size, 0);
    rc = RegGetKeySecurity(from, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::cloneKeyAccess: RegGetKeySecurity returned " << rc << std::endl;
        return rc;
    }
    rc = RegSetKeySecurity(to, DACL_SECURITY_INFORMATION, descriptor.data());
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::cloneKeyAccess: RegSetKeySecurity returned " << rc << std::endl;
        return rc;
    }
    return 0;
}

bool Registry::DeleteEmptyKey(const char* root, const char* key, bool removeEmptyParents) {
    CStdString current(key);
    // An empty key would name the whole root.
    if (current.empty()) {
        GetDebugLog() << "Registry::DeleteEmptyKey: empty key" << std::endl;
        return false;
    }
    RootKey rootKey(*this, root);
    if (!rootKey.get()) return false;
    bool deleted = false;
    // Each round checks and deletes one level. With parents, deleting "A\B\C" leads on to "A\B"
    // and then "A", stopping at the first key that is not empty, is owned by Windows or fails to
    // delete. True when at least one key went.
    while (isKeyEmpty(root, current.c_str())) {
        // Windows' own keys stay, however empty; so does all above them.
        const CStdString reason = WindowsOwned::KeyReason(rootKey.get(), current);
        if (!reason.empty()) {
            GetDebugLog() << "Registry::DeleteEmptyKey: keeping empty key " << OrEmpty(root) << "\\" << current << ":"
                          << std::endl
                          << "\t" << reason << std::endl;
            break;
        }
        LONG rc = RegDeleteKeyA(rootKey.get(), current.c_str());
        if (rc != ERROR_SUCCESS) {
            GetDebugLog() << "Registry::DeleteEmptyKey: RegDeleteKey returned " << rc << std::endl;
            break;
        }
        deleted = true;
        if (!removeEmptyParents) break;
        int sep = current.ReverseFind("\\");
        // A path without a backslash, or starting with one, has no parent to climb to.
        if (sep <= 0) break;
        current = current.Left(sep);
    }
    return deleted;
}

bool Registry::cleanHelper(const char* root, const char* key, bool deleteAll, const KeptItems* kept) {
    CStdString path(key);
    if (path.empty()) {
        GetDebugLog() << "Registry::cleanHelper: empty key" << std::endl;
        return false;
    }
    // KeptItems is asked only for a full delete. Stays leaves the key and everything below it
    // untouched, Holds keeps the key for its kept values, and Goes lets it go.
    const KeptItems::Answer answer = kept && deleteAll ? kept->AtKey(root, path) : KeptItems::Goes;
    if (answer == KeptItems::Stays) return false;
    // Children are handled depth first before the key itself. Their results are not collected, and
    // a child that stays makes this key's own RegDeleteKey fail, since Windows deletes only keys
    // without sub-keys.
    HKEY handle = openKey(root, key, KEY_ALL_ACCESS);
    if (!handle) return false;
    CStdString where = OrEmpty(root) + "\\" + path;
    // A tree of Windows, or one that holds a key of Windows, stays whole:
    // what else lies in it is no more this removal's than Windows' keys are.
    if (deleteAll) {
        const CStdString reason = WindowsOwned::KeyReason(handle, CStdString());
        if (!reason.empty()) {
            GetDebugLog() << "Registry::DeleteKeyTree: not removing key " << where << ":" << std::endl
                          << "\t" << reason << std::endl;
            RegCloseKey(handle);
            return false;
        }
    }
    DWORD subKeys = 0, longest = 0;
    LONG rc = RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::cleanHelper: could not open " << where << " (error " << rc << ")" << std::endl;
    } else {
        // Every name is taken before any sub-key goes: the key is listed
        // once, where listing it again after each deletion would cost the
        // whole list each time. From the last index down, the order in which
        // the sub-keys go.
        std::vector<CStdString> children;
        children.reserve(subKeys);
        // The longest length from the query leaves out the NUL, hence one more.
        std::vector<char> name(longest + 1, 0);
        for (DWORD i = subKeys; i-- > 0;) {
            DWORD length = static_cast<DWORD>(name.size());
            rc = RegEnumKeyExA(handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (rc != ERROR_SUCCESS) {
                GetDebugLog() << "Registry::cleanHelper: could not enumerate on key " << where << " (error " << rc
                              << ")" << std::endl;
                break;
            }
            children.push_back(path + "\\" + name.data());
        }
        for (const CStdString& child : children) cleanHelper(root, child.c_str(), deleteAll, kept);
    }
    if (answer == KeptItems::Holds) {
        // The key stays for what is kept in it: only its other values go,
        // and the key itself once nothing is left in it.
        std::vector<CStdString> values;
        // 16384 characters holds the longest value name the registry allows, with its NUL.
        std::vector<char> name(16384, 0);
        for (DWORD i = 0;; ++i) {
            DWORD length = static_cast<DWORD>(name.size());
            if (RegEnumValueA(handle, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // All names are gathered before any value is deleted, since deleting shifts the
            // enumeration indices; the handle is closed first because DeleteValue opens the key
            // itself.
            values.emplace_back(name.data(), length);
        }
        RegCloseKey(handle);
        for (const CStdString& value : values)
            if (!kept->KeepsValue(root, path, value)) DeleteValue(root, key, value.c_str());
        return DeleteEmptyKey(root, key, false);
    }
    RegCloseKey(handle);
    // For DeleteEmptyKeys the key goes only if removing its children left it with neither sub-keys
    // nor named values.
    if (!deleteAll) return DeleteEmptyKey(root, key, false);

    // A fresh root handle, since the key's own one was closed; the key is deleted by its path
    // below the root.
    RootKey rootKey(*this, root);
    if (!rootKey.get()) return false;
    rc = RegDeleteKeyA(rootKey.get(), key);
    if (rc != ERROR_SUCCESS) {
        GetDebugLog() << "Registry::cleanHelper: RegDeleteKey of " << where << " failed (error " << rc << ")"
                      << std::endl;
        return false;
    }
    return true;
}

bool Registry::DeleteEmptyKeys(const char* root, const char* key) {
    if (OrEmpty(key).empty()) {
        GetDebugLog() << "Registry::DeleteEmptyKeys: empty key" << std::endl;
        return false;
    }
    // Keys that still hold values, and their ancestors, survive.
    return cleanHelper(root, key, false);
}

bool Registry::DeleteKeyTree(const char* root, const char* key, const KeptItems* kept) {
    if (OrEmpty(key).empty()) {
        GetDebugLog() << "Registry::DeleteKeyTree: empty key" << std::endl;
        return false;
    }
    return cleanHelper(root, key, true, kept);
}

BYTE* Registry::hexToBinary(CStdString hex, DWORD& count) {
    // Odd length gets a trailing '0': "ABC" gives 0xAB and 0xC0. strtol stops at a non-hex
    // character, so "zz" gives 0 and "1z" gives 1. The caller frees the array with delete[].
    if (hex.size() % 2 != 0) hex += "0";
    count = static_cast<DWORD>(hex.size() / 2);
    BYTE* bytes = new BYTE[count];
    for (DWORD i = 0; i < count; ++i) {
        char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        bytes[i] = static_cast<BYTE>(std::strtol(pair, nullptr, 16));
    }
    return bytes;
}

void Registry::readMultiString(const BYTE* buffer, DWORD size, std::vector<CStdString>& strings) {
    const char* chars = reinterpret_cast<const char*>(buffer);
    size_t pos = 0;
    while (pos < size) {
        size_t length = BoundedLength(chars + pos, size - pos);
        // The first empty string ends the list, as the closing double NUL does: "a\0bc\0\0" of
        // size 6 gives "a" and "bc". A last string without a NUL is taken up to the size, and the
        // vector is appended to, not cleared.
        if (length == 0) break;
        strings.push_back(CStdString(chars + pos, length));
        pos += length + 1;
    }
}
