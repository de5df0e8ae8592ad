// An install's INI lines: 100 IniFile actions in a row (a key set in one of
// ten sections, every other one a key that is there, the rest new) on one
// settings file of N user lines (N = 500 and 5,000: comments, keys, blank
// lines), run by their action set:
//   - BM_IniLinesInARow/N/F: the set's IniFile actions run as one change of
//     the file (one read, one write, the journal flushed once); F = 1 with
//     the flushes that keep the writes through a power loss, 0 without
//     (WINSHIM_NOFLUSH: the layer's flushes return at once);
//   - BM_IniLinesOneByOne/N: the same actions each run alone, reading and
//     writing the file each, as before they ran together.
// The record's journal is on, as in an install. The file and the record are
// made again untimed before each round.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActionSet.h"
#include "DebugLog.h"
#include "IniFileAction.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const char kFile[] = "C:\\Program Files\\Common Files\\Acme\\acme.ini";
const int kKeys = 100;
const int kSections = 10;

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* made = new TempMachine("bench-inilines");
        made->RemoveFolderAtExit();
        CreateDirectoryA("C:\\Program Files\\Common Files\\Acme", nullptr);
        return made;
    }();
    return *machine;
}

// The user's file: ten sections of lines, one in five a comment or blank.
std::string UsersFile(int lines) {
    std::string text;
    char line[96];
    for (int i = 0; i < lines; ++i) {
        if (i % (lines / kSections) == 0) {
            std::snprintf(line, sizeof line, "[Section%d]\r\n", i / (lines / kSections));
        } else if (i % 5 == 0) {
            std::snprintf(line, sizeof line, i % 10 ? "; the user's note %d\r\n" : "\r\n", i);
        } else {
            std::snprintf(line, sizeof line, "Key%d = \"value %d\"\r\n", i, i);
        }
        text += line;
    }
    return text;
}

bool PutFile(const std::string& text) {
    HANDLE h = CreateFileA(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool put = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return CloseHandle(h) && put && written == text.size();
}

// The set's lines: every other one a key of the file, the rest new keys.
std::vector<std::vector<CStdString>> Lines(int lines) {
    std::vector<std::vector<CStdString>> all;
    for (int k = 0; k < kKeys; ++k) {
        const int section = k % kSections;
        // A key line of the section: the one after its header's first note.
        const int there = section * (lines / kSections) + 1 + (k / kSections) % 3;
        const std::string key = k % 2 ? "Key" + std::to_string(there) : "Product" + std::to_string(k);
        all.push_back({"UPDATE", kFile, "Section" + std::to_string(section), key, "1." + std::to_string(k)});
    }
    return all;
}

void Run(benchmark::State& state, bool together) {
    Machine();
    GetDebugLog().SetFileName("");
    const int lines = static_cast<int>(state.range(0));
    const bool flushes = state.range(1) != 0;
    if (flushes)
        unsetenv("WINSHIM_NOFLUSH");
    else
        setenv("WINSHIM_NOFLUSH", "1", 1);
    const std::string text = UsersFile(lines);
    const std::vector<std::vector<CStdString>> arguments = Lines(lines);
    UninstallLog& record = GlobalUninstallLog();
    for (auto _ : state) {
        state.PauseTiming();
        record.SetJournal(false);
        record.Clear();
        DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
        record.SetProductKey("P1");
        record.AddComponent("Tool", "Install", false);
        record.AddItem(UninstallLog::ItemIniLinesFile, "Tool", kFile);
        record.SetJournal(true);
        if (!PutFile(text)) state.SkipWithError("the file could not be made");
        ActionSet set;
        std::vector<IniFileAction*> actions;
        for (const auto& line : arguments) {
            actions.push_back(new IniFileAction(line));
            set.Add(actions.back());
        }
        state.ResumeTiming();
        bool done = true;
        if (together) {
            done = set.Thaw("Tool", false) == Completed;
        } else {
            record.SetCurrentComponent("Tool");
            for (IniFileAction* action : actions) done = action->Run() && done;
        }
        state.PauseTiming();
        if (!done) state.SkipWithError("an action failed");
        state.ResumeTiming();
    }
    record.SetJournal(false);
    unsetenv("WINSHIM_NOFLUSH");
}

void BM_IniLinesInARow(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_IniLinesInARow)->Args({500, 1})->Args({5000, 1})->Args({500, 0})->Args({5000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_IniLinesOneByOne(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_IniLinesOneByOne)->Args({500, 1})->Args({5000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
