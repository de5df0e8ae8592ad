// The install record's journal: N items of one part entered with the journal
// on (each appended to "TavFiles.ulj" as it is entered) next to the same
// items entered in memory only, and a journal of N lines folded into the
// record when it is opened; and one action of N items (a copy of a folder of
// N files) announcing them ahead in one write, telling each one's outcome and
// settling them; N = 500 and 5,000. Items per second stay the same at both
// sizes when the cost is linear in the items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "Action.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

TempMachine& Machine() {
    static TempMachine machine("bench-journal");
    return machine;
}

std::string Item(int i) {
    char text[96];
    std::snprintf(text, sizeof text, "C:\\Program Files\\Tarvion\\Printer Driver Package\\Part\\file_%06d.dll", i);
    return text;
}

// A record of one product with the part entered, as the install has it
// when the part's actions begin.
std::unique_ptr<UninstallLog> OpenedRecord() {
    DeleteFileA(UninstallLog::GetRecordPath().GetFullPath().c_str());
    DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
    auto record = std::make_unique<UninstallLog>(2);
    record->SetProductKey("P1");
    record->Open(false, false);
    record->AddComponent("Part", "Install", false);
    record->Save();
    return record;
}

void EnterItems(benchmark::State& state, bool journal) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<UninstallLog> record = OpenedRecord();
        record->SetJournal(journal);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            if (!record->AddItem(UninstallLog::ItemFile, "Part", Item(i))) whole = false;
        state.PauseTiming();
        if (!record->Save()) whole = false;
        state.ResumeTiming();
    }
    if (!whole) state.SkipWithError("an item was not entered or the record not saved");
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ItemsJournaled(benchmark::State& state) { EnterItems(state, true); }
BENCHMARK(BM_ItemsJournaled)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ItemsInMemoryOnly(benchmark::State& state) { EnterItems(state, false); }
BENCHMARK(BM_ItemsInMemoryOnly)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// A run stopped after N items journaled: the next opening folds them in.
void BM_FoldOnOpen(benchmark::State& state) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    bool found = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::unique_ptr<UninstallLog> record = OpenedRecord();
            record->SetJournal(true);
            for (int i = 0; i < count; ++i) record->AddItem(UninstallLog::ItemFile, "Part", Item(i));
        }
        state.ResumeTiming();
        UninstallLog next(2);
        next.SetProductKey("P1");
        next.Open(false, false);
        state.PauseTiming();
        if (!next.HasItem(UninstallLog::ItemFile, "Part", Item(count - 1))) found = false;
        state.ResumeTiming();
    }
    if (!found) state.SkipWithError("the journal's items were not folded in");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FoldOnOpen)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// An action that makes N items, as a copy of a folder of N files does.
class ManyItems : public Action {
public:
    explicit ManyItems(int count) : count(count) {}
    bool Perform() override {
        for (int i = 0; i < count; ++i) Ahead(UninstallLog::ItemFile, Item(i), false);
        if (!AnnounceAhead()) return false;
        for (int i = 0; i < count; ++i) Made(Item(i), true);
        return SettleAhead();
    }
    bool IsEqual(const Action*) override { return false; }

private:
    int count;
};

void BM_OneActionAnnouncesItsItems(benchmark::State& state) {
    Machine();
    const int count = static_cast<int>(state.range(0));
    UninstallLog& record = GlobalUninstallLog();
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
        record.Clear();
        record.SetProductKey("P1");
        record.SetCurrentComponent("Part");
        record.AddComponent("Part", "Install", false);
        record.SetJournal(true);
        ManyItems action(count);
        state.ResumeTiming();
        if (!action.Perform()) whole = false;
        state.PauseTiming();
        if (!record.HasItem(UninstallLog::ItemFile, "Part", Item(count - 1))) whole = false;
        record.SetJournal(false);
        state.ResumeTiming();
    }
    if (!whole) state.SkipWithError("the action's items were not announced and settled");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OneActionAnnouncesItsItems)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
