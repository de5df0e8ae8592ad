#include "SampleMedia.h"

#include <filesystem>

#include "ImageFiles.h"
#include "UninstallLog.h"
#include "UninstallPackage.h"

namespace uninstalltest {

const char kSampleMedia[] = "C:\\AcmeCD";
const char kSampleUninstall[] = "C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\Uninstall.exe";

std::string PutSampleMedia() {
    std::error_code ec;
    // The error_code overload reports a failure as a message instead of throwing; with no
    // overwrite option, a file already at the target counts as an error.
    std::filesystem::copy(PACKAGE_DIR, imagefiles::HostPath(kSampleMedia), std::filesystem::copy_options::recursive,
                          ec);
    if (ec) return "the package could not be copied: " + ec.message();
    const std::string programs = std::string(kSampleMedia) + "\\install\\GUI\\";
    // The copies stop at the first failure, and those already made stay on the medium.
    if (!CopyBuilt(INSTALLGUI_PROGRAM, programs + "InstallGui.exe") ||
        !CopyBuilt(UNINSTALL_PROGRAM, programs + "Uninstall.exe") ||
        !CopyBuilt(UNINSTALL_GUI_MODULE, programs + "UninstallGui.dll") || !CopyBuilt(ENGINE, programs + "engine.dll"))
        return "the built programs could not be copied";
    // These are text files whose content names the file, so only their presence and paths matter.
    for (const char* file : {"Drivers\\Win2K_XP\\ACMEPCL.DLL", "Drivers\\Win2K_XP\\ACMEHELP.EXE",
                             "Tools\\TONERMON.EXE", "Tools\\SUPORDER.EXE", "Tools\\SUPPHONE.INI"})
        imagefiles::Put(std::string(kSampleMedia) + "\\" + file, std::string("stand-in of ") + file);
    return "";
}

std::string InstallSamplePackage() {
    const std::string programs = std::string(kSampleMedia) + "\\install\\GUI\\";
    // An existing InstallGui.exe is taken to mean the medium was already put, so a second call
    // does not copy onto it again.
    if (!imagefiles::Exists(programs + "InstallGui.exe")) {
        const std::string error = PutSampleMedia();
        if (!error.empty()) return error;
    }
    // A nonzero exit code is returned as the failure, and an installer that exits 0 without
    // leaving Uninstall.exe is still a failure.
    const int code = RunProcess(std::string("\"") + programs + "InstallGui.exe\" /L:en");
    if (code != 0) return "the installer ended with " + std::to_string(code);
    if (!imagefiles::Exists(kSampleUninstall)) return "the installer left no Uninstall.exe";
    return "";
}

const std::vector<std::string> kDottedComponents{"A", "B", "B1", "B2", "A.B", "X", "Y"};

std::string DottedComponentFile(const std::string& component) {
    return "C:\\Program Files\\ACME_LP5000\\Parts\\" + component + ".dat";
}

std::string AddComponents(const std::vector<std::pair<std::string, std::string>>& links,
                          const std::vector<std::pair<std::string, std::string>>& texts) {
    {
        UninstallLog record(2);
        record.SetProductKey("ACME_LP5000");
        // Any failure below returns at once, before Save, so nothing of this call is saved.
        if (!record.Open(false, false)) return "the record could not be opened";
        for (const auto& link : links)
            if (!record.AddComponent(link.first.c_str(), link.second.c_str(), false))
                return "no entry for " + link.first + " below " + link.second;
        for (const auto& text : texts) {
            // Each component's file holds just its own name, e.g. Parts\A.B.dat holds "A.B".
            imagefiles::Put(DottedComponentFile(text.first), text.first);
            if (!record.AddItem(UninstallLog::ItemFile, text.first, DottedComponentFile(text.first)))
                return "no file entry for " + text.first;
        }
        if (!record.Save()) return "the record could not be saved";
    }
    const char kTexts[] = "C:\\Program Files\\ACME_LP5000\\Uninstall\\config\\NLS\\en.nls";
    std::string nls = imagefiles::Get(kTexts);
    const std::string header = "[Components]\n";
    // The new lines go directly after the header, ahead of existing entries: a header found at 40
    // puts them at 40 + 13 = 53.
    const size_t at = nls.find(header);
    if (at == std::string::npos) return "the installed en.nls has no [Components]";
    std::string lines;
    for (const auto& text : texts) lines += text.first + "=" + text.second + "\n";
    nls.insert(at + header.size(), lines);
    imagefiles::Put(kTexts, nls);
    return "";
}

std::string AddComponentsNamedLikeADottedPath() {
    // "A.B" is its own top-level component, so the dotted path of A's part B and this name are the
    // same text.
    return AddComponents({{"A", "Install"}, {"B", "A"}, {"B1", "B"}, {"B2", "B"}, {"A.B", "Install"}, {"X", "A.B"},
                          {"Y", "A.B"}},
                         {{"A", "Toolbox A"},
                          {"B", "Part B of A"},
                          {"B1", "Part B1 of B"},
                          {"B2", "Part B2 of B"},
                          {"A.B", "Toolbox A.B"},
                          {"X", "Part X of A.B"},
                          {"Y", "Part Y of A.B"}});
}

std::string AddAPartBelowTwoComponents() {
    // SharedFonts is linked twice, below Printing and below Status, but listed once in texts, so
    // it gets one file and one text line.
    return AddComponents({{"Printing", "Install"},
                          {"PrintDriver", "Printing"},
                          {"SharedFonts", "Printing"},
                          {"Tools", "Install"},
                          {"Status", "Tools"},
                          {"SharedFonts", "Status"},
                          {"Panel", "Status"},
                          {"Skins", "Panel"}},
                         {{"Printing", "Printing"},
                          {"PrintDriver", "Print driver"},
                          {"SharedFonts", "Shared fonts"},
                          {"Tools", "Tools"},
                          {"Status", "Status window"},
                          {"Panel", "Panel"},
                          {"Skins", "Panel skins"}});
}

}  // namespace uninstalltest
