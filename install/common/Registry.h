// Registry access by root name ("HKLM", "HKCU", "HKU", "HKCR", "HKCC") and
// sub-key path, on the local computer or on a remote one.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

class KeptItems;

// One value as the registry operations exchange it. The caller owns it.
struct RegistryValue {
    enum Kind {
        None = 0,
        Number = 1,      // REG_DWORD
        Text = 2,        // REG_SZ
        ExpandText = 3,  // REG_EXPAND_SZ, kept unexpanded
        BinaryHex = 4,   // REG_BINARY given as hexadecimal text; written only
        MultiString = 5  // REG_MULTI_SZ; read only
    };

    int kind = None;
    DWORD number = 0;
    CStdString text;
    std::vector<CStdString> strings;
};

class Registry {
public:
    Registry();
    // An empty or null name is the local computer.
    explicit Registry(const char* machine);
    ~Registry();
    // The object owns the remote root handles it keeps.
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void setMachine(const char* machine);

    // The key's path from the top of the registry as the root's name leads
    // there ("HKCR,x" is "HKEY_LOCAL_MACHINE\\Software\\Classes\\x", as getRootKey
    // opens it; "HKCU" stays "HKEY_CURRENT_USER"); the long names of the
    // roots are taken too. Empty for an unknown root.
    static CStdString FullKeyPath(const CStdString& root, const CStdString& subKey);

    // The root handle of a name; null for an unknown name, for "HKCU" and
    // "HKCC" on a remote computer, and for a remote computer out of reach.
    // The "HKCR" handle is opened for each call: release it with releaseRootKey.
    HKEY getRootKey(const char* root);
    void releaseRootKey(const char* root, HKEY key);
    HKEY getRemoteKey(HKEY predefined);
    // The caller closes the handle.
    HKEY openKey(const char* root, const char* subKey, REGSAM access);

    // Opens as openKey does; error: ERROR_SUCCESS, or why the key could not be
    // opened (ERROR_FILE_NOT_FOUND: it is not there; ERROR_INVALID_HANDLE for
    // a root that cannot be had).
    HKEY openKey(const char* root, const char* subKey, REGSAM access, LONG& error);

    // Whether a key or value is there, as far as a read can tell: a read
    // that fails for any other reason than the item's absence (a key whose
    // access list refuses reading, a store that cannot be read, a computer
    // out of reach) is Unknown, never Missing. A value of no data is there.
    enum class Presence { Missing, There, Unknown };
    Presence KeyPresence(const char* root, const char* subKey);
    Presence ValuePresence(const char* root, const char* subKey, const char* valueName);

    // False both when the item is not there and when it cannot be read.
    bool KeyExists(const char* root, const char* subKey);
    bool ValueExists(const char* root, const char* subKey, const char* valueName);
    bool isKeyEmpty(const char* root, const char* subKey);
    bool ReadValue(const char* root, const char* subKey, const char* valueName, RegistryValue& out);
    CStdString ReadString(const char* root, const char* subKey, const char* valueName);

    bool WriteValue(const char* root, const char* subKey, const char* valueName, const RegistryValue& value);

    // Why deleting the key (or one value of it) would take what is Windows'
    // own (WindowsOwned, judged where root leads on this object's computer);
    // empty when it would not.
    CStdString OwnedKeyReason(const char* root, const char* subKey);
    CStdString OwnedValueReason(const char* root, const char* subKey, const char* valueName);

    // The deletions leave what is Windows' own, with a log line: a value of
    // Windows stays, a key of Windows (or one that holds one) is neither
    // deleted with its tree nor pruned when empty; below it, what a program
    // added goes as before.
    bool DeleteValue(const char* root, const char* subKey, const char* valueName);
    bool CreateKey(const char* root, const char* keyPath, bool cloneParentAccess);
    // 0 or a system error code.
    int cloneKeyAccess(HKEY from, HKEY to);
    bool DeleteEmptyKey(const char* root, const char* key, bool removeEmptyParents);
    // kept: what a deleted tree leaves (another component's keys and
    // values), with the keys that hold it; their other values go.
    bool cleanHelper(const char* root, const char* key, bool deleteAll, const KeptItems* kept = nullptr);
    // True when the top key itself went away.
    bool DeleteEmptyKeys(const char* root, const char* key);
    bool DeleteKeyTree(const char* root, const char* key, const KeptItems* kept = nullptr);

    // Two hexadecimal characters a byte; an odd length is completed with "0".
    // The caller releases the array with delete[].
    static BYTE* hexToBinary(CStdString hex, DWORD& count);
    // Appends each string of a multi-string value of size bytes up to the
    // first empty one; never reads past size.
    static void readMultiString(const BYTE* buffer, DWORD size, std::vector<CStdString>& strings);

private:
    void closeKeys();
    void clearKeys();
    // Creates one level whose access list holds the single entry Everyone,
    // full control, not inherited. A system error code.
    static LONG createKeyForEveryone(HKEY parent, const char* level, HKEY* key, DWORD* disposition);

    CStdString machineName;
    HKEY hklm = nullptr;
    HKEY hku = nullptr;
};
