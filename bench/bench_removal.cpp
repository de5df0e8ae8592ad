// The removal's choice and the engine's removal on generated install records
// of a product, each at two sizes ten times apart, so that the ratio of the
// two times shows how the cost grows:
//   - BM_ReadChoiceSharedLayers/N: the reader over N layers of two
//     components, each listing both of the next layer, every key 1 but one
//     part's in the last layer (what the tree save writes for partly checked
//     items): 2^N chains to the last layer;
//   - BM_ReadChoiceKeptAgainstOrder/N: the reader where one kept part keeps
//     the part before it, and that the one before, against the record's
//     order: N parts of a component that goes, the last also listed by a
//     component that stays;
//   - BM_EngineRemoveTopLevel/N: the engine's removal (engine::Remove, in
//     this process) of N top-level components with one part each;
//   - BM_EngineRemoveChain/N: the same of a chain of N components, each
//     below the one before;
//   - BM_KillerHalfOfOneProduct/N: the Killer and the record's removal of
//     half of one product's components, in a record of N components over
//     ten products whose items overlap (the same files in other spellings,
//     files inside folders that go, values inside keys that go).
// The records are written and the image made ready untimed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ComponentInfo.h"
#include "DebugLog.h"
#include "EngineRemoval.h"
#include "IniFile.h"
#include "Killer.h"
#include "RemovalChoice.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

const char kProgram[] = "C:\\bench\\Uninstall\\Uninstall.exe";
const char kProduct[] = "BENCH";
const char kScript[] = "C:\\bench\\Uninstall\\choice.isf";

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* m = new TempMachine("bench-removal");
        m->RemoveFolderAtExit();
        return m;
    }();
    return *machine;
}

std::string Numbered(const char* stem, int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%05d", stem, i);
    return text;
}

void BM_ReadChoiceSharedLayers(benchmark::State& state) {
    Machine();
    const int layers = static_cast<int>(state.range(0));
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    IniFile script(false);
    const auto name = [](int layer, char side) { return std::string(1, side) + std::to_string(layer); };
    for (char side : {'A', 'B'}) {
        record.AddComponent(name(0, side), "Install", false);
        script.SetValue("Uninstall", name(0, side), "1");
    }
    for (int layer = 1; layer < layers; ++layer)
        for (char parent : {'A', 'B'})
            for (char side : {'A', 'B'}) {
                record.AddComponent(name(layer, side), name(layer - 1, parent), false);
                script.SetValue(name(layer - 1, parent), name(layer, side),
                                layer + 1 < layers || side == 'B' ? "1" : "2");
            }
    GetDebugLog().SetFileName("");
    for (auto _ : state) {
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
        if (choice.components.size() != 1) state.SkipWithError("the reader chose otherwise");
        benchmark::DoNotOptimize(choice);
    }
}
BENCHMARK(BM_ReadChoiceSharedLayers)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ReadChoiceKeptAgainstOrder(benchmark::State& state) {
    Machine();
    const int parts = static_cast<int>(state.range(0));
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    record.AddComponent("Kept", "Install", false);
    record.AddComponent("Whole", "Install", false);
    for (int i = 1; i <= parts; ++i) {
        record.AddComponent(Numbered("P", i), "Whole", false);
        if (i > 1) record.AddComponent(Numbered("P", i - 1), Numbered("P", i), false);
    }
    record.AddComponent(Numbered("P", parts), "Kept", false);
    IniFile script(false);
    script.SetValue("Uninstall", "Whole", "2");
    script.SetValue("Uninstall", "Kept", "0");
    GetDebugLog().SetFileName("");
    for (auto _ : state) {
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
        if (choice.kept.size() != static_cast<size_t>(parts)) state.SkipWithError("the reader chose otherwise");
        benchmark::DoNotOptimize(choice);
    }
}
BENCHMARK(BM_ReadChoiceKeptAgainstOrder)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The product's record written afresh by the entries (component, parent),
// the script choosing each top-level one whole.
bool Prepare(const std::vector<std::pair<std::string, std::string>>& entries) {
    CreateDirectoryA("C:\\bench", nullptr);
    CreateDirectoryA("C:\\bench\\Uninstall", nullptr);
    CreateDirectoryA("C:\\bench\\Config", nullptr);
    IniFile product(false);
    product.SetValue("GENERAL", "ProductKey", kProduct);
    if (!product.Write("C:\\bench\\Config\\product.ini")) return false;
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    IniFile script(false);
    for (const auto& entry : entries) {
        if (!record.AddComponent(entry.first, entry.second, false)) return false;
        if (entry.second == "Install") script.SetValue("Uninstall", entry.first, "2");
    }
    ResetProcessInstallRecord();
    return record.SaveTo(UninstallLog::GetRecordPath()) && script.Write(kScript);
}

void Remove(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& entries) {
    Machine();
    static winshim::testing::ScopedProgramWindowsPath program(kProgram);
    for (auto _ : state) {
        state.PauseTiming();
        if (!Prepare(entries)) {
            state.SkipWithError("the record could not be written");
            break;
        }
        GetDebugLog().SetFileName("");
        state.ResumeTiming();
        const bool removed = engine::Remove(kScript, "", "");
        state.PauseTiming();
        GetDebugLog().SetFileName("");
        UninstallLog left(2);
        left.SetProductKey(kProduct);
        left.Open(false, false);
        if (!removed || left.HasInstalledComponents()) state.SkipWithError("the removal left components");
        state.ResumeTiming();
    }
}

void BM_EngineRemoveTopLevel(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < state.range(0); ++i) {
        entries.emplace_back(Numbered("C", i), "Install");
        entries.emplace_back(Numbered("P", i), Numbered("C", i));
    }
    Remove(state, entries);
}
BENCHMARK(BM_EngineRemoveTopLevel)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EngineRemoveChain(benchmark::State& state) {
    std::vector<std::pair<std::string, std::string>> entries{{Numbered("C", 0), "Install"}};
    for (int i = 1; i < state.range(0); ++i) entries.emplace_back(Numbered("C", i), Numbered("C", i - 1));
    Remove(state, entries);
}
BENCHMARK(BM_EngineRemoveChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

const int kProducts = 10;

// The record of N components over ten products: each component lists its
// own files, a folder, values and a key, and one of the files that every
// product's components share, each product spelling it its own way.
void FillRecord(UninstallLog& record, int components) {
    const int perProduct = components / kProducts;
    for (int p = 0; p < kProducts; ++p) {
        const std::string product = Numbered("P", p);
        record.SetProductKey(product.c_str());
        for (int c = 0; c < perProduct; ++c) {
            const std::string name = Numbered("C", c);
            record.AddComponent(name, "Install", false);
            const std::string own = "C:\\Program Files\\Vendor\\" + product + "\\" + name;
            for (int f = 0; f < 4; ++f) record.AddItem(UninstallLog::ItemFile, name, own + Numbered("\\file", f) + ".dll");
            record.AddItem(UninstallLog::ItemFolder, name, own);
            const std::string shared = Numbered("\\Shared\\lib", c % 50) + ".dll";
            record.AddItem(UninstallLog::ItemFile, name,
                           p % 2 ? "C:\\PROGRAM FILES\\VENDOR" + shared : "C:\\Program Files\\Vendor\\.\\" + shared);
            const std::string key = "HKLM,SOFTWARE\\Vendor\\" + product + "\\" + name;
            record.AddItem(UninstallLog::ItemRegValue, name, key + ",Path");
            record.AddItem(UninstallLog::ItemRegValue, name, key + ",Version");
            record.AddItem(UninstallLog::ItemRegKey, name, key);
        }
    }
}

void BM_KillerHalfOfOneProduct(benchmark::State& state) {
    Machine();
    const int components = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        UninstallLog record(2);
        FillRecord(record, components);
        record.SetProductKey(Numbered("P", 0).c_str());
        const char kShared[] = "C:\\Program Files\\Vendor\\Shared\\lib00000.dll";
        int expected = record.CountItemReferences(UninstallLog::ItemFile, kShared);
        GetDebugLog().SetFileName("");
        state.ResumeTiming();
        for (int c = 0; c < components / kProducts / 2; ++c) {
            const std::string name = Numbered("C", c);
            Killer(&record, name.c_str(), nullptr).RemoveAll();
            record.RemoveComponent(name.c_str(), false);
            if (c % 50 == 0) --expected;
        }
        state.PauseTiming();
        if (record.CountItemReferences(UninstallLog::ItemFile, kShared) != expected) {
            state.SkipWithError("the record lost another product's references");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KillerHalfOfOneProduct)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
