// An install's INI keys beside a record of other products: the cost of each
// key's questions to the record (who lists the key, its section's header,
// what is listed inside the key) must not grow with the record.
//   - BM_InstallKeysBesideRecord/P/K: an action set of K IniFile UPDATE
//     actions (every other key one of the file's, the rest new) on one
//     settings file of the product, run by `ActionSet::Thaw` as one change
//     of the file, the record's journal on, beside a record of P other
//     products (P = 0, 10 and 100), each of which set 200 keys in a
//     settings file of its own and copied 20 files; K = 200, and K = 1 for
//     what the record costs an install whatever its keys (its first
//     question reads the whole record once);
//   - BM_SameWritesWithoutRecord/K: the file's floor, the same keys set in
//     the same file without the record (the file read, the keys set, the
//     file written once).
// The layer's flushes return at once (WINSHIM_NOFLUSH): the cost measured
// is the processor's. The record and the file are made again untimed
// before each round.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "DebugLog.h"
#include "IniFile.h"
#include "IniFileAction.h"
#include "LinesFile.h"
#include "PutImageFile.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const char kFolder[] = "C:\\Program Files\\Acme";
const char kFile[] = "C:\\Program Files\\Acme\\New\\acme.ini";
const int kOthersKeys = 200;
const int kOthersFiles = 20;
const int kUsersLines = 400;

void Machine() {
    static TempMachine& machine = TempMachine::Lasting("bench-recordkeys");
    (void)machine;
    CreateDirectoryA(kFolder, nullptr);
    CreateDirectoryA((std::string(kFolder) + "\\New").c_str(), nullptr);
}

// The user's file: four sections of keys.
std::string UsersFile() {
    std::string text;
    char line[96];
    for (int i = 0; i < kUsersLines; ++i) {
        if (i % (kUsersLines / 4) == 0) std::snprintf(line, sizeof line, "[Section%d]\r\n", i / (kUsersLines / 4));
        else std::snprintf(line, sizeof line, "Key%d=value %d\r\n", i, i);
        text += line;
    }
    return text;
}

// The keys set: every other one a key of the file, the rest new.
std::vector<std::vector<CStdString>> Lines(int keys) {
    std::vector<std::vector<CStdString>> all;
    for (int k = 0; k < keys; ++k) {
        const int section = k % 4;
        const int there = section * (kUsersLines / 4) + 1 + k / 4;
        const std::string key = k % 2 ? "Key" + std::to_string(there) : "Product" + std::to_string(k);
        all.push_back({"UPDATE", kFile, "Section" + std::to_string(section), key, "1." + std::to_string(k)});
    }
    return all;
}

// The other products as their installs recorded them.
void RecordOthers(UninstallLog& record, int products) {
    for (int p = 0; p < products; ++p) {
        const std::string folder = std::string(kFolder) + "\\Product" + std::to_string(p);
        const CStdString file = folder + "\\product.ini";
        record.SetProductKey("Vendor" + std::to_string(p));
        record.AddComponent("Tool", "Install", false);
        record.AddItem(UninstallLog::ItemIniLinesFile, "Tool", file);
        for (int k = 0; k < kOthersKeys; ++k) {
            LinesFile::IniLine line;
            line.file = file;
            line.section = "Section" + std::to_string(k % 4);
            line.key = "Key" + std::to_string(k);
            record.AddItem(UninstallLog::ItemIniKey, "Tool", LinesFile::ItemOf(line));
        }
        for (int f = 0; f < kOthersFiles; ++f)
            record.AddItem(UninstallLog::ItemFile, "Tool", folder + "\\file" + std::to_string(f) + ".dll");
    }
}

void BM_InstallKeysBesideRecord(benchmark::State& state) {
    Machine();
    GetDebugLog().SetFileName("");
    setenv("WINSHIM_NOFLUSH", "1", 1);
    const int products = static_cast<int>(state.range(0));
    const std::string text = UsersFile();
    const std::vector<std::vector<CStdString>> arguments = Lines(static_cast<int>(state.range(1)));
    UninstallLog& record = GlobalUninstallLog();
    for (auto _ : state) {
        state.PauseTiming();
        record.SetJournal(false);
        record.Clear();
        DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
        RecordOthers(record, products);
        record.SetProductKey("New");
        record.AddComponent("Tool", "Install", false);
        record.AddItem(UninstallLog::ItemIniLinesFile, "Tool", kFile);
        record.SetJournal(true);
        if (!PutImageFile(kFile, text)) state.SkipWithError("the file could not be made");
        ActionSet set;
        for (const auto& line : arguments) set.Add(new IniFileAction(line));
        state.ResumeTiming();
        const bool done = set.Thaw("Tool", false) == Completed;
        state.PauseTiming();
        if (!done) state.SkipWithError("an action failed");
        state.ResumeTiming();
    }
    record.SetJournal(false);
    record.Clear();
    unsetenv("WINSHIM_NOFLUSH");
}
BENCHMARK(BM_InstallKeysBesideRecord)
    ->Args({0, 1})->Args({0, 200})->Args({10, 1})->Args({10, 200})->Args({100, 1})->Args({100, 200})
    ->Unit(benchmark::kMillisecond);

void BM_SameWritesWithoutRecord(benchmark::State& state) {
    Machine();
    setenv("WINSHIM_NOFLUSH", "1", 1);
    const std::string text = UsersFile();
    const std::vector<std::vector<CStdString>> arguments = Lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        if (!PutImageFile(kFile, text)) state.SkipWithError("the file could not be made");
        state.ResumeTiming();
        IniFile file;
        bool done = file.Read(kFile);
        for (const auto& line : arguments) file.SetValue(line[2], line[3], line[4]);
        done = file.Write(kFile) && done;
        if (!done) state.SkipWithError("the file could not be written");
    }
    unsetenv("WINSHIM_NOFLUSH");
}
BENCHMARK(BM_SameWritesWithoutRecord)->Arg(1)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
