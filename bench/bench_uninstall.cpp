// "Uninstall /S:" from process start to exit, removing an installed product
// (two components, 40 files, 20 registry keys, the uninstaller), next to the
// process start floor (/bin/true started the same way) and next to the
// removal's own file and registry work done in this process by the same
// classes. Each iteration installs the product again untimed.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DebugLog.h"
#include "GenericComponent.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

extern char** environ;

namespace {

const char kFolder[] = "C:\\Program Files\\Acme";

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-uninstall");
        const std::filesystem::path program = std::filesystem::path(m->root()) / "drive_c" / "Program Files" /
                                              "Acme" / "Uninstall";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(program.parent_path() / "Config");
        std::filesystem::copy_file(BENCH_UNINSTALL_PROGRAM, program / "Uninstall.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(BENCH_ENGINE, program / "engine.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(program.parent_path() / "Config" / "product.ini") << "[GENERAL]\r\nProductKey=ACME\r\n";
        return m;
    }();
    return *machine;
}

void PutFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(file, path.data(), static_cast<DWORD>(path.size()), &written, nullptr);
    CloseHandle(file);
}

// What the installer would have left: files, keys and the record of them.
void InstallProduct() {
    UninstallLog record(2);
    record.SetProductKey("ACME");
    record.Open(false, false);
    record.AddComponent("Uninstaller", "Install", false);
    for (const char* component : {"Tools", "Docs"}) {
        record.AddComponent(component, "Install", false);
        const std::string folder = std::string(kFolder) + "\\" + component;
        CreateDirectoryA(folder.c_str(), nullptr);
        record.AddItem(UninstallLog::ItemFolder, component, folder);
        for (int i = 0; i < 20; ++i) {
            const std::string file = folder + "\\file" + std::to_string(i) + ".dat";
            PutFile(file);
            record.AddItem(UninstallLog::ItemFile, component, file);
        }
        for (int i = 0; i < 10; ++i) {
            const std::string key = std::string("Software\\Acme\\") + component + "\\Key" + std::to_string(i);
            HKEY h = nullptr;
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
            RegSetValueExA(h, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
            RegCloseKey(h);
            record.AddItem(UninstallLog::ItemRegKey, component, "HKLM," + key);
        }
    }
    record.Save();
}

bool Run(const std::string& path, const char* argument) {
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ProcessStartFloor(benchmark::State& state) {
    Machine();
    for (auto _ : state)
        if (!Run("/bin/true", nullptr)) state.SkipWithError("/bin/true failed");
}

void BM_UninstallSilent(benchmark::State& state) {
    const std::string program = Machine().root() + "/drive_c/Program Files/Acme/Uninstall/Uninstall.exe";
    for (auto _ : state) {
        state.PauseTiming();
        InstallProduct();
        state.ResumeTiming();
        if (!Run(program, "/S:")) state.SkipWithError("Uninstall /S: failed");
    }
}

// The same removal's file and registry work, in this process.
void BM_RemovalWorkInProcess(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        InstallProduct();
        GlobalUninstallLog().SetProductKey("ACME");
        GlobalUninstallLog().Open(false, false);
        state.ResumeTiming();
        for (const char* component : {"Tools", "Docs", "Uninstaller"}) {
            GenericComponent removal(component, "", "", "", false, {}, {}, {}, {}, {});
            removal.Uninstall();
        }
        GlobalUninstallLog().Save();
    }
}

BENCHMARK(BM_ProcessStartFloor)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UninstallSilent)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RemovalWorkInProcess)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
