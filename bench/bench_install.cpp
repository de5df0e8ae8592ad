// The sample package installed by the installer stand-in from process start
// to exit, with a component of N more files (N = 20 and 200, 4 KB each, one
// File COPY action each), with the flushes that keep the install's writes
// through a power loss (every copy and every rewritten record flushed before
// it takes its name, renames written through) and without them
// (WINSHIM_NOFLUSH: the layer's flushes return at once). The removal after
// each install is untimed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "SamplePackage.h"
#include "TempMachine.h"

namespace {

namespace fs = std::filesystem;

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-install");
        m->RemoveFolderAtExit();
        samplepackage::PutOnMedium(m->root());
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

BENCHMARK(BM_Install)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
