// A printer INF whose driver copies N files, each listed in the source-disk
// sections and lying in the sub-folder they give: PrinterInf::Resolve (the
// copy list gathered, each file once) and PrinterInf::Install (each file
// looked for beside the INF, then the driver added, the spooler copying
// every file), next to IniFile::Read of the same INF and CopyFileA of the
// same files as floors. The ratio from 1,600 to 16,000 files shows whether
// the work follows the list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "IniFile.h"
#include "PrinterInf.h"
#include "TempMachine.h"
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

// Each round adds the driver with all its files; removing it again (with
// its files, so that the next round copies them anew) is not timed.
void BM_PrinterInfInstall(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const PrinterInf inf(PutInf(files));
    char name[] = "Bench Laser";
    for (auto _ : state) {
        if (!inf.Install("Bench Laser", name)) {
            state.SkipWithError("the driver was not added");
            return;
        }
        state.PauseTiming();
        const bool removed = DeletePrinterDriverExA(nullptr, nullptr, name, DPD_DELETE_UNUSED_FILES, 0) != FALSE;
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the driver was not removed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * files);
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

}  // namespace
