// A printer INF whose driver copies N files, each listed in the source-disk
// sections and lying in the sub-folder they give: PrinterInf::Resolve (the
// copy list gathered, each file once) and PrinterInf::Install (each file
// looked for beside the INF, then the driver added, the spooler copying
// every file), next to IniFile::Read of the same INF and CopyFileA of the
// same files as floors. The ratio from 1,600 to 16,000 files shows whether
// the work follows the list. PrinterInf::Install of a driver whose N files
// all come out of Windows' driver cabinet (N = 100 and 1,000), from a
// cabinet holding just those files and from one of 4,000 entries: the
// ratio shows whether each cabinet is walked once for all its files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "IniFile.h"
#include "PrinterInf.h"
#include "PutImageFile.h"
#include "SystemPath.h"
#include "TempMachine.h"
#include "cabinet_writer.h"
#include "win32.h"

namespace {

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-printerinf");
        m->RemoveFolderAtExit();
        return m;
    }();
    return *machine;
}

std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.DLL", i);
    return name;
}

// The INF of N files in C:\Bench<N>, its files in the sub-folder "files" as
// small host files of the image; made once per size. Its Windows path.
std::string PutInf(int files) {
    static std::map<int, std::string> made;
    const auto found = made.find(files);
    if (found != made.end()) return found->second;
    namespace fs = std::filesystem;
    const std::string folder = "Bench" + std::to_string(files);
    const fs::path host = fs::path(Machine().root()) / "drive_c" / folder;
    fs::create_directories(host / "files");
    std::string list = "BENCHDRV.DLL\r\nBENCH.GPD\r\nBENCHUI.DLL\r\n";
    std::string sources = "BENCHDRV.DLL=1\r\nBENCH.GPD=1\r\nBENCHUI.DLL=1\r\n";
    for (const char* own : {"BENCHDRV.DLL", "BENCH.GPD", "BENCHUI.DLL"}) std::ofstream(host / "files" / own) << own;
    for (int i = 0; i < files; ++i) {
        const std::string name = FileName(i);
        list += name + "\r\n";
        sources += name + "=1\r\n";
        std::ofstream(host / "files" / name) << name;
    }
    std::ofstream(host / "BENCH.INF", std::ios::binary)
        << "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
           "[Manufacturer]\r\nBench=Bench,NTx86\r\n\r\n[Bench.NTx86]\r\n\"Bench Laser\"=BENCHLASER\r\n\r\n"
           "[BENCHLASER]\r\nCopyFiles=BENCH_FILES\r\nDriverFile=BENCHDRV.DLL\r\nDataFile=BENCH.GPD\r\n"
           "ConfigFile=BENCHUI.DLL\r\n\r\n[BENCH_FILES]\r\n"
        << list << "\r\n[SourceDisksNames]\r\n1=\"Bench disk\",,,\\files\r\n\r\n[SourceDisksFiles]\r\n" << sources;
    return made[files] = "C:\\" + folder + "\\BENCH.INF";
}

void BM_PrinterInfResolve(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const PrinterInf inf(PutInf(files));
    for (auto _ : state) {
        PrinterInf::Driver driver;
        if (!inf.Resolve("Bench Laser", driver) || static_cast<int>(driver.dependentFiles.size()) != files) {
            state.SkipWithError("the INF does not resolve to its files");
            return;
        }
        benchmark::DoNotOptimize(driver.dependentFiles.data());
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_PrinterInfResolve)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

// Each round adds the driver of the model with all its files; removing it
// again (with its files, so that the next round copies them anew) is not
// timed.
void InstallRounds(benchmark::State& state, const PrinterInf& inf, const char* model, int files) {
    std::string name = model;
    for (auto _ : state) {
        if (!inf.Install(model, name)) {
            state.SkipWithError("the driver was not added");
            return;
        }
        state.PauseTiming();
        const bool removed = DeletePrinterDriverExA(nullptr, nullptr, &name[0], DPD_DELETE_UNUSED_FILES, 0) != FALSE;
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the driver was not removed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * files);
}

void BM_PrinterInfInstall(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    InstallRounds(state, PrinterInf(PutInf(files)), "Bench Laser", files);
}
BENCHMARK(BM_PrinterInfInstall)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

// The floor of the spooler's part: the same files copied by CopyFileA into
// a folder of the image, deleted again untimed.
void BM_CopyTheFilesFloor(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::string inf = PutInf(files);
    const std::string from = inf.substr(0, inf.rfind('\\')) + "\\files\\";
    const std::string to = "C:\\BenchCopy\\";
    CreateDirectoryA(to.c_str(), nullptr);
    for (auto _ : state) {
        for (int i = 0; i < files; ++i) {
            const std::string name = FileName(i);
            if (!CopyFileA((from + name).c_str(), (to + name).c_str(), FALSE)) {
                state.SkipWithError("a file was not copied");
                return;
            }
        }
        state.PauseTiming();
        for (int i = 0; i < files; ++i) DeleteFileA((to + FileName(i)).c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
}
BENCHMARK(BM_CopyTheFilesFloor)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_IniFileReadOfTheInf(benchmark::State& state) {
    const std::string path = PutInf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IniFile inf(true);
        if (!inf.Read(path)) {
            state.SkipWithError("the INF is not read");
            return;
        }
        benchmark::DoNotOptimize(inf.GetSection("BENCH_FILES"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniFileReadOfTheInf)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);


// The driver cache of the XP image: a cabinet of `entries` entries, the
// first `files` of them the ones an INF takes, indexed by drvindex.inf
// (written for each benchmark, naming that cabinet alone), and the INF in
// C:\Cab<files>_<entries> holding only its own three files. Its Windows path.
std::string PutCabinetInf(int files, int entries) {
    Machine();
    const std::string tag = std::to_string(files) + "_" + std::to_string(entries);
    const std::string cabinet = "bench" + tag + ".cab";
    std::string index = "[Version]\r\nsignature=\"$Windows NT$\"\r\nCabFiles=bench\r\n\r\n[Cabs]\r\nbench=" + cabinet +
                        "\r\n\r\n[bench]\r\n";
    std::vector<winshim::cabinet::Entry> stored;
    std::string list;
    for (int i = 0; i < entries; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "c%05d.dll", i);
        stored.push_back({name, std::string("cached file ") + name});
        index += std::string(name) + "\r\n";
        if (i < files) list += std::string(name) + "\r\n";
    }
    const std::string folder = "C:\\Cab" + tag;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string cache = std::string(SystemPath(SystemPathWindows, false).GetDir()) + "\\Driver Cache\\i386\\";
    bool put = PutImageFile(SystemPath(SystemPathInf, false).GetDir() + "\\drvindex.inf", index) &&
               PutImageFile(cache + cabinet, winshim::cabinet::Write(stored));
    for (const char* own : {"CABDRV.DLL", "CAB.GPD", "CABUI.DLL"})
        put = PutImageFile(folder + "\\" + own, own) && put;
    put = PutImageFile(folder + "\\CAB.INF",
                       "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
                       "[Manufacturer]\r\nCab=Cab,NTx86\r\n\r\n[Cab.NTx86]\r\n\"Cab Laser\"=CABLASER\r\n\r\n"
                       "[CABLASER]\r\nCopyFiles=CAB_FILES\r\nDriverFile=CABDRV.DLL\r\nDataFile=CAB.GPD\r\n"
                       "ConfigFile=CABUI.DLL\r\n\r\n[CAB_FILES]\r\n" +
                           list) &&
          put;
    if (!put) std::abort();
    return folder + "\\CAB.INF";
}

// Every file of the driver but its own three taken out of the cabinet.
void BM_PrinterInfInstallFromCabinet(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    InstallRounds(state, PrinterInf(PutCabinetInf(files, static_cast<int>(state.range(1)))), "Cab Laser", files);
}
BENCHMARK(BM_PrinterInfInstallFromCabinet)
    ->Args({100, 100})
    ->Args({1000, 1000})
    ->Args({100, 4000})
    ->Args({1000, 4000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
