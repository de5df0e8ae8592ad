#include "SampleMedia.h"

#include <filesystem>

#include "ImageFiles.h"
#include "UninstallPackage.h"

namespace uninstalltest {

const char kSampleMedia[] = "C:\\AcmeCD";
const char kSampleUninstall[] = "C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\Uninstall.exe";

std::string PutSampleMedia() {
    std::error_code ec;
    std::filesystem::copy(PACKAGE_DIR, imagefiles::HostPath(kSampleMedia), std::filesystem::copy_options::recursive,
                          ec);
    if (ec) return "the package could not be copied: " + ec.message();
    const std::string programs = std::string(kSampleMedia) + "\\install\\GUI\\";
    if (!CopyBuilt(INSTALLGUI_PROGRAM, programs + "InstallGui.exe") ||
        !CopyBuilt(UNINSTALL_PROGRAM, programs + "Uninstall.exe") ||
        !CopyBuilt(UNINSTALL_GUI_MODULE, programs + "UninstallGui.dll") || !CopyBuilt(ENGINE, programs + "engine.dll"))
        return "the built programs could not be copied";
    for (const char* file : {"Drivers\\Win2K_XP\\ACMEPCL.DLL", "Drivers\\Win2K_XP\\ACMEHELP.EXE",
                             "Tools\\TONERMON.EXE", "Tools\\SUPORDER.EXE", "Tools\\SUPPHONE.INI"})
        imagefiles::Put(std::string(kSampleMedia) + "\\" + file, std::string("stand-in of ") + file);
    return "";
}

std::string InstallSamplePackage() {
    const std::string programs = std::string(kSampleMedia) + "\\install\\GUI\\";
    if (!imagefiles::Exists(programs + "InstallGui.exe")) {
        const std::string error = PutSampleMedia();
        if (!error.empty()) return error;
    }
    const int code = RunProcess(std::string("\"") + programs + "InstallGui.exe\" /L:en");
    if (code != 0) return "the installer ended with " + std::to_string(code);
    if (!imagefiles::Exists(kSampleUninstall)) return "the installer left no Uninstall.exe";
    return "";
}

}  // namespace uninstalltest
