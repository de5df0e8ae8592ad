// A CIF value with many references of one define: CifSection::ResolveDefines
// over one line of N references, next to the same replacement done by hand
// (one find loop over the line); the ratio at 5,000 and 20,000 references
// shows whether the work follows the line's length.
#include <benchmark/benchmark.h>

#include <string>

#include "CifFile.h"
#include "TempMachine.h"

namespace {

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-cif");
        m->RemoveFolderAtExit();
        return m;
    }();
    return *machine;
}

std::string Line(int references) {
    std::string line;
    for (int i = 0; i < references; ++i) line += "$A$";
    return line;
}

void BM_ResolveDefines(benchmark::State& state) {
    Machine();
    CifFile cif(false);
    cif.GetOrCreateSection("Defines")->AddValue("A", "alpha");
    cif.GetOrCreateSection("Main")->AddValue("Long", Line(static_cast<int>(state.range(0))));
    if (!cif.InitDefines(nullptr)) {
        state.SkipWithError("the defines do not evaluate");
        return;
    }
    CifSection* main = cif.getSection("Main");
    if (!main) {
        state.SkipWithError("no section Main");
        return;
    }
    CStdString value;
    for (auto _ : state) {
        main->GetValue("Long", value);
        benchmark::DoNotOptimize(value.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_ResolveDefines)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ReplaceByHand(benchmark::State& state) {
    const std::string line = Line(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string out;
        size_t done = 0;
        for (size_t at = line.find("$A$"); at != std::string::npos; at = line.find("$A$", done)) {
            out.append(line, done, at - done);
            out += "alpha";
            done = at + 3;
        }
        out.append(line, done, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_ReplaceByHand)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
