/*
 * Builds a fresh machine image on the host from the profile that BuildMachineProfile makes for the
 * named Windows version. It creates the image folder, a run folder, one folder per drive, and the
 * profile's folders and files at host paths given by HostFolder. It then writes the registry
 * entries and finally the machine facts. Every step after the run folder stops at its first
 * failure and puts a message in error.
 */
#include <cctype>
#include <filesystem>
#include <fstream>

#include "machine_profiles.h"
#include "winshim/image.h"

namespace fs = std::filesystem;

namespace winshim {

using detail::HostFolder;

bool InitMachine(const std::string& dir, const std::string& os, std::string& error) {
    detail::MachineProfile profile;
    // The profile is built first, so an unknown version fails before anything is created on disk.
    if (!detail::BuildMachineProfile(os, profile, error)) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    fs::create_directories(fs::path(dir) / "run", ec);
    // The owner gets full access and every other permission bit is cleared.
    fs::permissions(fs::path(dir) / "run", fs::perms::owner_all, fs::perm_options::replace, ec);
    for (const DriveFacts& d : profile.facts.drives) {
        // Each drive letter becomes a lowercase folder, for example "drive_c".
        fs::create_directories(dir + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(d.letter))), ec);
        if (ec) {
            error = "cannot create drive " + std::string(1, d.letter) + ": " + ec.message();
            return false;
        }
    }
    for (const std::string& folder : profile.folders) {
        std::string host = HostFolder(dir, folder);
        // HostFolder returns "" for a path without a drive letter, and such paths are skipped.
        if (host.empty()) continue;
        fs::create_directories(host, ec);
        if (ec) {
            error = "cannot create " + folder + ": " + ec.message();
            return false;
        }
    }
    for (const detail::ImageFile& file : profile.files) {
        const std::string host = HostFolder(dir, file.path);
        if (host.empty()) continue;
        fs::create_directories(fs::path(host).parent_path(), ec);
        std::ofstream out(host, std::ios::binary);
        out << file.bytes;
        // A failure to create the parent folder and a failed write are reported together as one
        // error.
        if (ec || !out) {
            error = "cannot write " + file.path;
            return false;
        }
    }
    // Registry entries come after all files, so that only machine.ini follows them.
    if (!detail::WriteRegistryEntries(dir, profile.facts, profile.registry, error)) return false;
    // machine.ini last: its presence marks a complete image.
    if (!WriteMachineFacts(dir, profile.facts)) {
        error = "cannot write " + dir + "/machine.ini";
        return false;
    }
    return true;
}

}  // namespace winshim
