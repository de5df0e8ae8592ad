// What `winshim init` writes for each Windows version: the machine's facts,
// the folders of the Windows installation and the registry values that
// Windows keeps.
#pragma once

#include <string>
#include <vector>

#include "printer_class.h"
#include "winshim/image.h"
#include "winshim/types.h"

namespace winshim::detail {

struct RegistryEntry {
    // Full key path from its hive: "HKEY_LOCAL_MACHINE\Software\Microsoft\...".
    // HKEY_CURRENT_USER paths are written into the user's hive under HKEY_USERS.
    std::string key;
    // keyOnly: the key is created and nothing else; name/type/data are unused.
    bool keyOnly = false;
    std::string name;  // empty: the key's default value
    DWORD type = 0;    // REG_SZ, REG_DWORD ...
    std::vector<BYTE> data;  // raw bytes as RegSetValueExA takes them (strings in the ANSI code page, NUL-terminated)
};

struct MachineProfile {
    MachineFacts facts;
    // Windows paths of folders to create, "C:\WINDOWS\system32" style.
    std::vector<std::string> folders;
    // The System folder, "C:\WINDOWS\system32" style.
    std::string systemFolder;
    std::vector<RegistryEntry> registry;
    // Files that Windows brings, written after the folders.
    std::vector<ImageFile> files;
};

// "C:\WINDOWS\system32" -> dir/drive_c/WINDOWS/system32; empty for a path
// without a drive letter.
std::string HostFolder(const std::string& dir, const std::string& windowsPath);

// False with a message for an unknown version name (compared without regard to case).
bool BuildMachineProfile(const std::string& os, MachineProfile& out, std::string& error);

// Writes entries into the registry of the image in dir (not necessarily the
// image in use), whose facts are given (code page of the strings, the user
// whose hive HKEY_CURRENT_USER is). False with a message on the first failure.
bool WriteRegistryEntries(const std::string& dir, const MachineFacts& facts, const std::vector<RegistryEntry>& entries,
                          std::string& error);

}  // namespace winshim::detail
