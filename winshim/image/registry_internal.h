// Shared by the registry functions, the .reg reader and writer and the image
// writer: where the predefined keys live and how full key paths resolve.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "registry_store.h"

namespace winshim::detail {

// Splits "A\B\C" into its names; leading backslash: ERROR_BAD_PATHNAME;
// trailing backslashes are ignored.
LONG SplitKeyPath(const std::string& path, std::vector<std::string>& names);
// The same of a path in a code page (null: no names), into UTF-8 names.
LONG SplitAnsiKeyPath(const char* path, UINT codePage, std::vector<std::string>& names);

// Resolves a full path "HKEY_LOCAL_MACHINE\Software\..." (also HKLM, HKCU,
// HKU, HKCR, HKCC and the long names of the last three) in store.
// HKEY_CURRENT_USER is the hive of userSid under HKEY_USERS, HKEY_CLASSES_ROOT
// is HKLM\Software\Classes, HKEY_CURRENT_CONFIG is the current hardware
// profile. With create, missing keys are created with inherited security.
LONG ResolveFullKeyPath(RegistryStore& store, const std::string& fullPath, const std::string& userSid,
                        const std::string& ownerSid, bool create, int64_t& id);

// The canonical hive name ("HKEY_LOCAL_MACHINE" ...) of a root name, empty
// when unknown.
std::string CanonicalHiveName(const std::string& root);

bool IsStringType(DWORD type);

// The names (the hive's name first, as KeyFullPath gives them) that a key's
// full names lead to on a 64-bit Windows, in the 32-bit view (view32) or
// the 64-bit one, on Vista or an earlier version (winshim/registry.h).
void ViewKeyNames(std::vector<std::string>& names, bool view32, bool vista);
// Whether a call with the access sam sees the 32-bit view of the image in
// use: its flags, else this process's bitness.
bool SeesWow64View(REGSAM sam);
// Leads the full names of a key of the registry of imageDir through the view
// of sam; true when they lead elsewhere than named. Another computer's
// registry is reached as named.
bool LeadKeyNames(std::vector<std::string>& full, REGSAM sam, const std::string& imageDir);

// Where an open or predefined key leads: its full path from its hive
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Classes" for HKEY_CLASSES_ROOT,
// "HKEY_USERS\<sid>" for HKEY_CURRENT_USER), names in UTF-8 as stored, and
// the image whose registry holds it (a connected computer's for a remote key).
LONG KeyFullPath(HKEY key, std::string& path, std::string& imageDir);

// Runs f, which writes the registry of the computer whose HKLM is given, as
// one write of its store: a process stopped or failing in the middle leaves
// all of it or nothing, as the spooler and the service manager (processes
// of their own) leave their objects whole. f returns a Windows error code.
template <typename F>
LONG InOneRegistryWrite(HKEY hklm, F f) {
    std::string path, imageDir, error;
    if (KeyFullPath(hklm, path, imageDir) != 0) return f();
    std::shared_ptr<RegistryStore> store = RegistryStore::Open(imageDir, error);
    return store ? store->InTransaction(f) : f();
}

}  // namespace winshim::detail
