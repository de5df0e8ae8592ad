// "Uninstall /S:" from process start to exit, removing the installed sample
// package (installed again, untimed, by the installer stand-in before each
// run), next to the process start floor (/bin/true started the same way)
// and next to the removal's own file, registry and service work done in this
// process by the same classes (ProductInstaller::RemoveAll).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DebugLog.h"
#include "InstallGuiApp.h"
#include "ProductInstaller.h"
#include "TempMachine.h"
#include "winshim/testing.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kInstaller[] = "drive_c/AcmeCD/install/GUI/InstallGui.exe";
const char kUninstall[] = "drive_c/Program Files/ACME_LP5000/Uninstall/GUI/Uninstall.exe";

// The sample package on a medium of the image, with the built programs (the
// uninstaller's windows' module among them, installed but never loaded by a
// silent run) and stand-ins of its driver and tool files.
TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-uninstall");
        const fs::path media = fs::path(m->root()) / "drive_c" / "AcmeCD";
        fs::copy(BENCH_PACKAGE, media, fs::copy_options::recursive);
        const fs::path gui = media / "install" / "GUI";
        fs::create_directories(gui);
        fs::copy_file(BENCH_INSTALLGUI, gui / "InstallGui.exe", fs::copy_options::overwrite_existing);
        fs::copy_file(BENCH_UNINSTALL_PROGRAM, gui / "Uninstall.exe", fs::copy_options::overwrite_existing);
        fs::copy_file(BENCH_UNINSTALL_GUI_MODULE, gui / "UninstallGui.dll", fs::copy_options::overwrite_existing);
        fs::copy_file(BENCH_ENGINE, gui / "engine.dll", fs::copy_options::overwrite_existing);
        // The package ships its INF file; the driver's files it names are made.
        for (const char* file : {"Drivers/Win2K_XP/ACMEPCL.DLL", "Drivers/Win2K_XP/ACMEHELP.EXE",
                                 "Tools/TONERMON.EXE", "Tools/SUPORDER.EXE", "Tools/SUPPHONE.INI"}) {
            fs::create_directories((media / file).parent_path());
            std::ofstream(media / file) << "stand-in of " << file;
        }
        return m;
    }();
    return *machine;
}

bool Run(const std::string& path, const char* argument) {
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Install() { return Run(Machine().root() + "/" + kInstaller, "/L:en"); }

void BM_ProcessStartFloor(benchmark::State& state) {
    Machine();
    for (auto _ : state)
        if (!Run("/bin/true", nullptr)) state.SkipWithError("/bin/true failed");
}

void BM_UninstallSilent(benchmark::State& state) {
    const std::string program = Machine().root() + "/" + kUninstall;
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
