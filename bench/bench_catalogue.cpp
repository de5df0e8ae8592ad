// The driver catalogue built from 500 printer INF files in four driver
// folders, as the start-up does when product.ini does not ask for
// Drivers.ini, next to `cat` of the same files as the floor: reading the
// bytes is all that the scan cannot avoid.
//
// The files follow the shape of real printer INFs: comments, a version
// section, a manufacturer list with x86 and amd64 decorations, a models
// section per decoration, install sections with the usual lines, a strings
// section; every third file is UTF-16. Each carries the package's keys, so
// that every file yields models; a model appears in the INFs of several
// platforms and with two streams, as in a driver package.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DriversIni.h"
#include "InfScanner.h"
#include "IniFile.h"
#include "PathObject.h"
#include "TempMachine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr int kModelsPerFile = 6;
const char* const kFolders[] = {"w9x", "nt4", "w2k", "x64"};
const char* const kOsLines[] = {"TJ_DRV_OS=9X", "TJ_DRV_OS=NT", "TJ_DRV_OS=2000",
                                "TJ_DRV_OS=MERGED\r\nTJ_DRV_MERGED_OS=2000,X64"};

std::string InfText(int file) {
    const int family = file % 4;
    const bool ps = (file / 4) % 2 == 1;
    const std::string stream = ps ? "PS" : "PCL6";
    // Files i and i+4 ... share models: each model is met on every platform.
    const int firstModel = (file / 8) * kModelsPerFile;
    std::string t =
        "; PRINTER.INF\r\n;\r\n; Printer driver installation for the package's laser printers\r\n;\r\n\r\n"
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nProvider=%VENDOR%\r\nLayoutFile=ntprint.inf\r\n"
        "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\nClass=Printer\r\nDriverVer=06/07/2007,2.1.0.4\r\n";
    t += std::string(kOsLines[family]) + "\r\n\r\n";
    t += "; Manufacturer section\r\n[Manufacturer]\r\n\"ACME (" + stream + ")\"=ACME_" + stream +
         ", NTx86, NTamd64\r\n\r\n";
    for (const char* decoration : {"", ".NTx86", ".NTamd64"}) {
        t += "[ACME_" + stream + decoration + "]\r\n";
        for (int m = 0; m < kModelsPerFile; ++m) {
            const std::string n = std::to_string(firstModel + m);
            t += "\"ACME Laser " + n + " " + (ps ? "PS" : "PCL") + "\" = INSTALL_" + n + ",USBPRINT\\ACMELASER" + n +
                 ",LPTENUM\\ACMELASER" + n + "\r\n";
        }
        t += "\r\n";
    }
    for (int m = 0; m < kModelsPerFile; ++m) {
        const std::string n = std::to_string(firstModel + m);
        t += "[INSTALL_" + n + "]\r\nCopyFiles=@L" + n + ".GPD,COMMON\r\nDataFile=L" + n +
             ".GPD\r\nDataSection=UNIDRV_DATA\r\nInclude=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA\r\n"
             "TJ_DRV_INFO=DRVKEYS_" + stream + "\r\nTJ_DRV_NETSUPPORT=" + std::to_string(m % 3) + "\r\n\r\n";
    }
    t += "[DRVKEYS_" + stream + "]\r\nTJ_DRV_TYPE=" + stream + "\r\nTJ_DRV_TYPE_DISPLAYSTR=" + stream +
         " Driver\r\nTJ_DRV_DEFAULT=" + (ps ? "0" : "1") + "\r\nTJ_DRV_INSTALL_0407=" + (family == 0 ? "0" : "1") +
         "\r\n\r\n";
    t += "[COMMON]\r\nACMERES.DLL\r\nACMEUI.DLL\r\nACMELANG.INI\r\n\r\n[DestinationDirs]\r\nDefaultDestDir=66000\r\n\r\n"
         "[SourceDisksNames]\r\n1=%DISK1%,,,\r\n\r\n[SourceDisksFiles]\r\nACMERES.DLL=1\r\nACMEUI.DLL=1\r\n\r\n";
    t += "[Strings]\r\nVENDOR=\"ACME Printing\"\r\nDISK1=\"ACME Printer Driver Disk\"\r\n";
    for (int s = 0; s < 12; ++s) t += "STR" + std::to_string(s) + "=\"Localised text number " + std::to_string(s) + "\"\r\n";
    return t;
}

std::string Utf16(const std::string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class BenchImage {
public:
    BenchImage() : machine_("bench-catalogue") {
        for (int i = 0; i < kFiles; ++i) {
            const std::string folder = machine_.root() + "/drive_c/drivers/" + kFolders[i % 4];
            fs::create_directories(folder);
            const std::string path = folder + "/acme" + std::to_string(i) + ".inf";
            std::ofstream out(path, std::ios::binary);
            const std::string text = InfText(i);
            out << (i % 3 == 0 ? Utf16(text) : text);
            catCommand_ += " '" + path + "'";
        }
        catCommand_ = "cat" + catCommand_ + " > /dev/null";
        for (const char* folder : kFolders) {
            PathObject path;
            path.SetDir(CStdString("C:\\drivers\\") + folder);
            folders_.push_back(path);
        }
    }

    const std::vector<PathObject>& folders() const { return folders_; }
    const std::string& catCommand() const { return catCommand_; }

private:
    TempMachine machine_;
    std::vector<PathObject> folders_;
    std::string catCommand_;
};

BenchImage& Image() {
    static BenchImage image;
    return image;
}

void BM_BuildCatalogue_500Infs(benchmark::State& state) {
    BenchImage& image = Image();
    size_t sections = 0;
    for (auto _ : state) {
        IniFile catalogue(false);
        InfScanner::BuildCatalogue(image.folders(), PathObject(), catalogue);
        sections = catalogue.GetSections().size();
    }
    std::vector<CStdString> models;
    IniFile catalogue(false);
    InfScanner::BuildCatalogue(image.folders(), PathObject(), catalogue);
    DriversIni::GetModels(models, "", &catalogue);
    state.counters["models"] = static_cast<double>(models.size());
    state.counters["sections"] = static_cast<double>(sections);
}

void BM_CatFloor_500Infs(benchmark::State& state) {
    BenchImage& image = Image();
    for (auto _ : state)
        if (std::system(image.catCommand().c_str()) != 0) state.SkipWithError("cat failed");
}

// Real time: cat's work happens in a child process.
BENCHMARK(BM_BuildCatalogue_500Infs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CatFloor_500Infs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
