// A CIF value with many references of one define: CifSection::ResolveDefines
// over one line of N references, next to the same replacement done by hand
// (one find loop over the line); the ratio at 5,000 and 20,000 references
// shows whether the work follows the line's length. Every component of a
// CIF made by the component factory, at 10,000 and 100,000 sections: the
// ratio shows whether making one component costs the same however many
// sections the file holds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "CifFile.h"
#include "CustomFactory.h"
#include "InstallComponent.h"
#include "PutImageFile.h"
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


// A CIF of the shape packages have: defines, then per component its main
// section and its action lines; sections / 2 components.
std::string ComponentsCif(int sections) {
    std::string text = "[Defines]\nSOURCE=$CD_ROOT_DIR$\\Fonts\nTARGET=$INSTALL_DIR$\\Fonts\n\n";
    for (int i = 0; i < sections / 2; ++i) {
        const std::string name = "Font" + std::to_string(i);
        text += "[" + name + "]\nVersion=1.0\n\n[" + name + "_Actions]\nFile, COPY, \"$SOURCE$\\" + name +
                ".FNT\", \"$TARGET$\\" + name + ".FNT\"\n\n";
    }
    return text;
}

// Every component of the CIF made in turn, as the engine makes a package's
// components, the file read and its defines evaluated before (untimed).
void BM_MakeEveryComponent(benchmark::State& state) {
    Machine();
    const int sections = static_cast<int>(state.range(0));
    const char* const path = "C:\\fonts.cif";
    if (!PutImageFile(path, ComponentsCif(sections))) {
        state.SkipWithError("the CIF cannot be written");
        return;
    }
    CifFile cif(true);
    cif.SetFileName(path);
    CustomFactory factory;
    // The first one reads the file and evaluates its defines.
    std::unique_ptr<InstallComponent> first(factory.doMake("Font0", &cif));
    if (!first || cif.GetSections().size() != static_cast<size_t>(sections) + 1) {
        state.SkipWithError("the CIF does not make its components");
        return;
    }
    size_t made = 0;
    for (auto _ : state) {
        made = 0;
        for (int i = 0; i < sections / 2; ++i) {
            std::unique_ptr<InstallComponent> component(factory.doMake("Font" + std::to_string(i), &cif));
            made += component != nullptr;
        }
    }
    if (made != static_cast<size_t>(sections / 2)) state.SkipWithError("a component was not made");
    state.counters["components"] = static_cast<double>(made);
}
BENCHMARK(BM_MakeEveryComponent)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
