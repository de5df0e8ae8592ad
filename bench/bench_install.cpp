// The sample package installed by the installer stand-in from process start
// to exit, with a component of N more files (N = 20 and 200, 4 KB each, one
// File COPY action each), with the flushes that keep the install's writes
// through a power loss (every copy's data and the record's on the disk
// before they take their names, each folder's names written through before
// the record is saved) and without them (WINSHIM_NOFLUSH: the layer's
// flushes return at once). The removal after each install is untimed. The
// programs that the install copies are as built (with their debug
// information), or release sized in the by-turns benchmark.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ByTurns.h"
#include "SamplePackage.h"
#include "TempMachine.h"

namespace {

namespace fs = std::filesystem;

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-install");
        m->RemoveFolderAtExit();
        if (!samplepackage::PutOnMedium(m->root())) {
            std::fprintf(stderr, "the sample package could not be put on the medium of %s\n", m->root().c_str());
            std::exit(1);
        }
        return m;
    }();
    return *machine;
}

const char kAnchor[] = "File, COPY, \"$CD_ROOT_DIR$\\Tools\\SUPPHONE.INI\", \"$TOOL_TARGET$\\SUPPHONE.INI\"\r\n";

// The medium's status monitor with that many more files of its own.
bool PutBulk(int files) {
    const fs::path media = fs::path(Machine().root()) / "drive_c" / "AcmeCD";
    const fs::path cif = media / "install" / "config" / "tool.cif";
    static std::string original;
    if (original.empty()) {
        std::ifstream in(cif, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = original.find(kAnchor);
    if (at == std::string::npos) return false;
    std::string lines;
    fs::create_directories(media / "Tools" / "Bulk");
    const std::string data(4096, 'x');
    for (int i = 0; i < files; ++i) {
        const std::string name = "F" + std::to_string(i) + ".DAT";
        std::ofstream(media / "Tools" / "Bulk" / name, std::ios::binary) << data;
        lines += "File, COPY, \"$CD_ROOT_DIR$\\Tools\\Bulk\\" + name + "\", \"$TOOL_TARGET$\\Bulk\\" + name + "\"\r\n";
    }
    const size_t after = at + sizeof kAnchor - 1;
    std::ofstream(cif, std::ios::binary) << original.substr(0, after) + lines + original.substr(after);
    return true;
}

// Args: the files of the extra component; 1 with the flushes, 0 without.
void BM_Install(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const bool flushes = state.range(1) != 0;
    if (!PutBulk(files)) {
        state.SkipWithError("the medium could not be changed");
        return;
    }
    if (!samplepackage::PutPrograms(Machine().root(), false)) {
        state.SkipWithError("the programs could not be put on the medium");
        return;
    }
    const std::string uninstall = Machine().root() + "/" + samplepackage::kUninstall;
    if (flushes)
        unsetenv("WINSHIM_NOFLUSH");
    else
        setenv("WINSHIM_NOFLUSH", "1", 1);
    for (auto _ : state) {
        if (!samplepackage::Install(Machine().root())) {
            state.SkipWithError("the install failed");
            break;
        }
        state.PauseTiming();
        const bool removed = samplepackage::Run(uninstall, "/S:");
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("the removal failed");
            break;
        }
    }
    unsetenv("WINSHIM_NOFLUSH");
    state.counters["files"] = files;
}

// The install without the flushes and with them by turns in each iteration,
// so that both meet the same load of the shared machine; the removals
// between them untimed. The counter "ratio": with over without. Args: the
// files of the extra component; 1 with the programs release sized, 0 as
// built.
void BM_InstallFlushedOverUnflushedByTurns(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const bool releaseSized = state.range(1) != 0;
    if (!PutBulk(files) || !samplepackage::PutPrograms(Machine().root(), releaseSized)) {
        state.SkipWithError("the medium could not be changed");
        return;
    }
    const std::string uninstall = Machine().root() + "/" + samplepackage::kUninstall;
    auto install = [&](bool flushes) -> double {
        if (flushes)
            unsetenv("WINSHIM_NOFLUSH");
        else
            setenv("WINSHIM_NOFLUSH", "1", 1);
        const auto start = std::chrono::steady_clock::now();
        const bool installed = samplepackage::Install(Machine().root());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        unsetenv("WINSHIM_NOFLUSH");
        if (!installed || !samplepackage::Run(uninstall, "/S:")) {
            state.SkipWithError("the install or the removal failed");
            return -1;
        }
        return took.count();
    };
    byturns::Run(state, [&] { return install(false); }, [&] { return install(true); });
    state.counters["files"] = files;
    state.counters["release_sized"] = releaseSized;
}

BENCHMARK(BM_Install)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_InstallFlushedOverUnflushedByTurns)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
