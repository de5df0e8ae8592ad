// One script section of 10,000 statements (each sets a variable through the
// program's extension), parsed and performed by the interpreter, next to the
// same 10,000 variable settings called directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "InstallGuiApp.h"
#include "ScriptBlock.h"
#include "ScriptControl.h"
#include "ScriptExtension.h"
#include "TempMachine.h"

namespace {

const int kStatements = 10000;

// Receives the interpreter's calls: RunScript answers 1 only for SetVariable with exactly two
// arguments and -1 for anything else, and each block created is given this extension's variables
// map.
class VariableExtension : public ScriptExtension {
public:
    int RunScript(const CStdString& action, std::vector<CStdString>& arguments) override {
        if (!action.EqualsNoCase("SetVariable") || arguments.size() != 2) return -1;
        variables[arguments[0]] = arguments[1];
        return 1;
    }
    bool ResolveString(const CStdString& input, CStdString& output) override {
        output = input;
        return true;
    }
    ScriptBlock* CreateBlock(ScriptSection* section) override {
        return new ScriptBlock(section, -1, nullptr, &variables, nullptr);
    }
    VariablesMap variables;
};

// Names cycle through 100 variables, so later statements overwrite earlier ones: i = 9999 gives
// "v99", whose last value is "value 9999".
std::string Name(int i) { return "v" + std::to_string(i % 100); }
std::string Value(int i) { return "value " + std::to_string(i); }

class ScriptFixture {
public:
    // Writes the section "[Big]" with one SetVariable line per statement, each ending in CRLF; if
    // Initialize fails, the run aborts.
    ScriptFixture() : machine_("bench_script") {
        const std::string path = machine_.root() + "/drive_c/bench.cgf";
        std::ofstream out(path, std::ios::binary);
        out << "[Big]\r\n";
        for (int i = 0; i < kStatements; ++i) out << "SetVariable(" << Name(i) << ", " << Value(i) << ")\r\n";
        out.close();
        if (!ScriptControl::Initialize(nullptr, &extension, "C:\\bench.cgf")) std::abort();
    }
    // Shutdown runs in the destructor body, so it comes before the members, the image included,
    // are destroyed.
    ~ScriptFixture() { ScriptControl::Shutdown(); }
    VariableExtension extension;

private:
    TempMachine machine_;
};

void BM_SectionOf10000Statements(benchmark::State& state) {
    ScriptFixture fixture;
    for (auto _ : state) {
        // Every iteration parses the section again, so the time measured includes parsing as well
        // as running.
        ScriptControl::parseSection("Big");
        ScriptControl::RunScript(nullptr);
    }
    // Only the last statement decides this check: Name(9999) is "v99", which must hold
    // Value(9999).
    if (fixture.extension.variables[Name(kStatements - 1)] != Value(kStatements - 1)) state.SkipWithError("not run");
    state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_SectionOf10000Statements)->Unit(benchmark::kMillisecond);

// The floor: the pairs are built before timing, and each iteration only assigns into the map,
// which keeps 100 entries after the first pass.
void BM_SameWorkCalledDirectly(benchmark::State& state) {
    std::vector<std::pair<CStdString, CStdString>> work;
    for (int i = 0; i < kStatements; ++i) work.emplace_back(Name(i), Value(i));
    VariablesMap variables;
    for (auto _ : state) {
        for (const auto& w : work) variables[w.first] = w.second;
        benchmark::DoNotOptimize(variables);
    }
    state.SetItemsProcessed(state.iterations() * kStatements);
}
BENCHMARK(BM_SameWorkCalledDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
