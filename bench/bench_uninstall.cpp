// "Uninstall /S:" from process start to exit, removing the installed sample
// package (installed again, untimed, by the installer stand-in before each
// run), next to the process start floor (/bin/true started the same way)
// and next to the removal's own file, registry and service work done in this
// process by the same classes (ProductInstaller::RemoveAll).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DebugLog.h"
#include "InstallGuiApp.h"
#include "ProductInstaller.h"
#include "SamplePackage.h"
#include "TempMachine.h"
#include "winshim/testing.h"

namespace {

// The sample package on a medium of the image, kept to the program's end
// and its folder removed then.
TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-uninstall");
        m->RemoveFolderAtExit();
        if (!samplepackage::PutOnMedium(m->root())) {
            std::fprintf(stderr, "the sample package could not be put on the medium of %s\n", m->root().c_str());
            std::exit(1);
        }
        return m;
    }();
    return *machine;
}

using samplepackage::Run;

bool Install() { return samplepackage::Install(Machine().root()); }

void BM_ProcessStartFloor(benchmark::State& state) {
    Machine();
    for (auto _ : state)
        if (!Run("/bin/true", nullptr)) state.SkipWithError("/bin/true failed");
}

void BM_UninstallSilent(benchmark::State& state) {
    const std::string program = Machine().root() + "/" + samplepackage::kUninstall;
    for (auto _ : state) {
        state.PauseTiming();
        if (!Install()) {
            state.SkipWithError("the install failed");
            break;
        }
        state.ResumeTiming();
        if (!Run(program, "/S:")) state.SkipWithError("Uninstall /S: failed");
    }
}

// The same removal's own work, in this process (the printer and driver
// removal left to the spooler aside). Once only: after a removal in this
// process the next install cannot create the product's service again (it
// stays marked for deletion while this process runs).
void BM_RemovalWorkInProcess(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        if (!Install()) {
            state.SkipWithError("the install failed");
            break;
        }
        // This process stands where the installed uninstaller is; the
        // installer started above must not inherit that.
        winshim::testing::ScopedProgramWindowsPath program(
            "C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\Uninstall.exe");
        VariablesMap variables;
        GetDebugLog().SetFileName("");
        InstallGuiApp::Initialize("en", &variables, true, nullptr);
        state.ResumeTiming();
        const bool removed = ProductInstaller::RemoveAll(nullptr);
        state.PauseTiming();
        if (!removed) state.SkipWithError("the removal failed");
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ProcessStartFloor)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UninstallSilent)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemovalWorkInProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
