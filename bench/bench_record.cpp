// Opening a 2 MB install record (three products of 100 components each,
// 20,000 items) and counting, for every file of one component, how many
// components of all products hold it; next to IniFile::Read of the same file,
// the floor under Open. One component's items removed from a record one by
// one, at two sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CStdStringList.h"
#include "IniFile.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const int kProducts = 3;
const int kGroups = 10;     // per product, each holding kComponents
const int kComponents = 9;  // so 100 components a product, groups included
const int kItems = 20000;
const int kSharedEvery = 5;  // every fifth file of a component is also another product's

std::string Number(int n, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, n);
    return text;
}

// A temporary image whose System folder holds the generated record.
class RecordImage {
public:
    RecordImage() : machine_("bench-record") {
        IniFile record;
        int components = kProducts * kGroups * (kComponents + 1);
        int itemsPerComponent = kItems / components + 1;
        int written = 0;
        for (int p = 1; p <= kProducts; ++p) {
            std::string product = "P" + std::to_string(p);
            for (int g = 0; g < kGroups; ++g) {
                std::string group = "Group" + Number(g, 2);
                record.SetValue("Install", group + "," + product, "1");
                for (int c = 0; c <= kComponents; ++c) {
                    // c == kComponents stands for the group itself.
                    std::string name = c == kComponents ? group : "Component" + Number(g, 2) + Number(c, 2);
                    if (c < kComponents) record.SetValue(group + "," + product, name + "," + product, "1");
                    for (int i = 0; i < itemsPerComponent && written < kItems; ++i, ++written) {
                        bool shared = i % kSharedEvery == 0;
                        std::string file =
                            shared ? "C:\\WINDOWS\\system32\\Tarvion\\" + name + "_common_" + Number(i, 3) + ".dll"
                                   : "C:\\Program Files\\Tarvion\\Printer Driver Package Release " + product + "\\" +
                                         group + "\\" + name + "\\file_" + Number(i, 3) + ".dll";
                        record.SetValue(name + "_Files," + product, file, "1");
                        if (i % 4 == 3)
                            record.SetValue(
                                name + "_Reg," + product,
                                "HKLM,Software\\Tarvion\\" + product + "\\" + name + ",Setting" + Number(i, 3), "1");
                    }
                }
            }
        }
        path_ = UninstallLog::GetRecordPath().GetFullPath();
        if (!record.Write(path_)) std::abort();
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) std::abort();
        bytes_ = GetFileSize(file, nullptr);
        CloseHandle(file);
    }

    const std::string& Path() const { return path_; }
    unsigned long Bytes() const { return bytes_; }

private:
    TempMachine machine_;
    std::string path_;
    unsigned long bytes_ = 0;
};

RecordImage& Image() {
    static RecordImage image;
    return image;
}

void BM_IniFileRead(benchmark::State& state) {
    const std::string& path = Image().Path();
    for (auto _ : state) {
        IniFile ini;
        benchmark::DoNotOptimize(ini.Read(path));
    }
    state.counters["bytes"] = static_cast<double>(Image().Bytes());
}
BENCHMARK(BM_IniFileRead)->Unit(benchmark::kMillisecond);

void BM_UninstallLogOpen(benchmark::State& state) {
    Image();
    for (auto _ : state) {
        UninstallLog record(2);
        record.SetProductKey("P1");
        benchmark::DoNotOptimize(record.Open(false, false));
    }
}
BENCHMARK(BM_UninstallLogOpen)->Unit(benchmark::kMillisecond);

void BM_CountItemReferencesOfOneComponent(benchmark::State& state) {
    Image();
    UninstallLog record(2);
    record.SetProductKey("P1");
    record.Open(false, false);
    CStdStringList files;
    record.GetItems(UninstallLog::ItemFile, "Component0000", files);
    if (files.empty()) {
        state.SkipWithError("the component has no files");
        return;
    }
    int total = 0;
    for (auto _ : state) {
        total = 0;
        for (const CStdString& file : files) total += record.CountItemReferences(UninstallLog::ItemFile, file);
        benchmark::DoNotOptimize(total);
    }
    state.counters["items"] = static_cast<double>(files.size());
    state.counters["references"] = total;
}
BENCHMARK(BM_CountItemReferencesOfOneComponent)->Unit(benchmark::kMillisecond);


// One component's N files and a folder for each hundred of them recorded
// and its list of files taken (untimed), then the files removed from the
// record one by one by name, as the Killer removes them. N = 1,000 and
// 10,000.
void BM_RemoveItemsOfOneComponent(benchmark::State& state) {
    Image();
    const int count = static_cast<int>(state.range(0));
    bool kept = true;
    // Made and freed with the timing paused.
    std::unique_ptr<UninstallLog> record;
    std::unique_ptr<CStdStringList> files;
    for (auto _ : state) {
        state.PauseTiming();
        files.reset();
        record = std::make_unique<UninstallLog>(2);
        record->SetProductKey("P9");
        for (int i = 0; i < count; ++i) {
            const std::string number = Number(i, 6);
            record->AddItem(UninstallLog::ItemFile, "Fonts", "C:\\WINDOWS\\Fonts\\Tarvion" + number + ".ttf");
            if (i % 100 == 0)
                record->AddItem(UninstallLog::ItemFolder, "Fonts", "C:\\Program Files\\Tarvion\\Fonts\\" + number);
        }
        files = std::make_unique<CStdStringList>();
        record->GetItems(UninstallLog::ItemFile, "Fonts", *files);
        state.ResumeTiming();
        for (const CStdString& file : *files) record->RemoveItem(UninstallLog::ItemFile, "Fonts", file);
        state.PauseTiming();
        CStdStringList left;
        record->GetItems(UninstallLog::ItemFile, "Fonts", left);
        if (!left.empty()) kept = false;
        left.clear();
        record->GetItems(UninstallLog::ItemFolder, "Fonts", left);
        if (left.size() != static_cast<size_t>(count / 100)) kept = false;
        state.ResumeTiming();
    }
    if (!kept) state.SkipWithError("the record does not hold what it should after the removals");
    state.counters["items"] = count;
}
BENCHMARK(BM_RemoveItemsOfOneComponent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
