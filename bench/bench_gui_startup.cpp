// From process start to main window shown: a program on the template
// framework (the tests' main template and its main frame, with a control of
// every kind) next to a minimal toolkit program that shows one frame. Each
// iteration starts the program and waits for its end. Run under a display
// (xvfb-run -a).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempMachine.h"

extern char** environ;

namespace {

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-gui");
        const std::filesystem::path config = std::filesystem::path(m->root()) / "drive_c" / "Config";
        std::filesystem::create_directories(config);
        for (const char* file : {"main.xml", "second.xml"})
            std::filesystem::copy_file(std::filesystem::path(BENCH_GUI_TEMPLATES) / file, config / file,
                                       std::filesystem::copy_options::overwrite_existing);
        return m;
    }();
    return *machine;
}

bool RunProgram(const char* path) {
    char* argv[] = {const_cast<char*>(path), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Start(benchmark::State& state, const char* program) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    Machine();
    for (auto _ : state)
        if (!RunProgram(program)) state.SkipWithError("the program failed");
}

void BM_FrameworkProgramToMainWindow(benchmark::State& state) { Start(state, BENCH_GUI_FRAME_PROGRAM); }
void BM_MinimalToolkitProgramToFrame(benchmark::State& state) { Start(state, BENCH_GUI_MINIMAL_PROGRAM); }

BENCHMARK(BM_MinimalToolkitProgramToFrame)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkProgramToMainWindow)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
