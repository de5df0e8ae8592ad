// The sample package on a medium of the image in use, with the built
// programs and stand-ins of its driver and tool files, and its installation
// by the installer stand-in: where the uninstaller's benchmarks find the
// installed "Uninstall.exe".
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

extern char** environ;

namespace samplepackage {

inline const char kInstaller[] = "drive_c/AcmeCD/install/GUI/InstallGui.exe";
inline const char kUninstall[] = "drive_c/Program Files/ACME_LP5000/Uninstall/GUI/Uninstall.exe";

// Starts the program with one argument (none when null) and waits for it:
// true when it ended with 0.
inline bool Run(const std::string& path, const char* argument) {
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Puts the installer, the uninstaller with its windows' module and the
// engine onto the medium "C:\AcmeCD" of the image rooted at root. As built
// they carry their debug information (about 58 MB for the three that the
// install copies); release sized (objcopy --strip-debug, about 13 MB) they
// are as large as the programs that a released package carries, which
// matters where the disk's time is measured. False when a program could not
// be put there.
[[nodiscard]] inline bool PutPrograms(const std::string& root, bool releaseSized) {
    namespace fs = std::filesystem;
    const fs::path gui = fs::path(root) / "drive_c" / "AcmeCD" / "install" / "GUI";
    fs::create_directories(gui);
    const std::pair<const char*, const char*> programs[] = {{BENCH_INSTALLGUI, "InstallGui.exe"},
                                                            {BENCH_UNINSTALL_PROGRAM, "Uninstall.exe"},
                                                            {BENCH_UNINSTALL_GUI_MODULE, "UninstallGui.dll"},
                                                            {BENCH_ENGINE, "engine.dll"}};
    for (const auto& [built, name] : programs) {
        const std::string target = (gui / name).string();
        std::error_code error;
        fs::remove(target, error);
        if (!releaseSized) {
            if (!fs::copy_file(built, target, error)) return false;
            continue;
        }
        const std::string objcopy = "/usr/bin/objcopy";
        char* argv[] = {const_cast<char*>(objcopy.c_str()), const_cast<char*>("--strip-debug"),
                        const_cast<char*>(built), const_cast<char*>(target.c_str()), nullptr};
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, objcopy.c_str(), nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return false;
    }
    return true;
}

// Copies the package and its programs as built (PutPrograms) onto the medium
// "C:\AcmeCD" of the image rooted at root, with stand-ins of the files that
// the package names but does not carry. False when a program could not be
// put there.
[[nodiscard]] inline bool PutOnMedium(const std::string& root) {
    namespace fs = std::filesystem;
    const fs::path media = fs::path(root) / "drive_c" / "AcmeCD";
    fs::copy(BENCH_PACKAGE, media, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    if (!PutPrograms(root, false)) return false;
    for (const char* file : {"Drivers/Win2K_XP/ACMEPCL.INF", "Drivers/Win2K_XP/ACMEPCL.DLL",
                             "Drivers/Win2K_XP/ACMEHELP.EXE", "Tools/TONERMON.EXE", "Tools/SUPORDER.EXE",
                             "Tools/SUPPHONE.INI"}) {
        // The package's own files (its INF) stay as they are.
        if (fs::exists(media / file)) continue;
        fs::create_directories((media / file).parent_path());
        std::ofstream(media / file) << "stand-in of " << file;
    }
    return true;
}

// Installs the package from the medium in English.
inline bool Install(const std::string& root) { return Run(root + "/" + kInstaller, "/L:en"); }

}  // namespace samplepackage
