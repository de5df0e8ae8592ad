// The Killer removing what the install record lists of one component, each
// at two sizes ten times apart, next to the plain calls that the same work
// needs at least:
//   - BM_KillerFiles/N: N file items (a package's folders of 100 files each)
//     removed by Killer::removeLoggedFiles, every file judged where it leads;
//   - BM_PlainDeleteFiles/N: a loop of DeleteFileA over the same files;
//   - BM_KillerFilesOverPlainByTurns/N: the two by turns in each iteration,
//     each timed by the thread's processor time, with their ratio reported;
//   - BM_KillerLinks/N: N link items in one folder of the Programs menu
//     removed by Killer::removeLoggedShortcuts, the emptied folder with them;
//   - BM_RemoveLinksOneByOne/N: the same links removed as one action each
//     does it, RemoveLink then RemoveEmptyLinkFolders of its folder;
//   - BM_KillerIniLines/N: N keys that the component's INI lines set in one
//     settings file of 2N keys (the other half another component's) taken
//     out by Killer::removeLoggedFiles, the file written back once.
// The files and the record are made untimed.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "Killer.h"
#include "Shortcut.h"
#include "SystemPath.h"
#include "TempMachine.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const char kBase[] = "C:\\Program Files\\Acme";

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* made = new TempMachine("bench-killer");
        made->RemoveFolderAtExit();
        return made;
    }();
    return *machine;
}

std::string Numbered(const char* stem, int i, const char* tail = "") {
    char text[64];
    std::snprintf(text, sizeof text, "%s%05d%s", stem, i, tail);
    return text;
}

bool Put(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(h, "x", 1, &written, nullptr);
    return CloseHandle(h) != FALSE;
}

// n files, 100 to a folder, under the package's folder; their paths.
std::vector<std::string> MakeFiles(int n) {
    std::vector<std::string> files;
    CreateDirectoryA(kBase, nullptr);
    for (int i = 0; i < n; ++i) {
        const std::string folder = std::string(kBase) + "\\" + Numbered("Part", i / 100);
        if (i % 100 == 0) CreateDirectoryA(folder.c_str(), nullptr);
        files.push_back(folder + "\\" + Numbered("file", i, ".dll"));
        if (!Put(files.back())) return {};
    }
    return files;
}

bool Gone(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return true;
}

// The record of one component that lists the paths as items of a type.
void Fill(UninstallLog& record, int type, const std::vector<std::string>& paths) {
    record.SetProductKey("ACME");
    record.AddComponent("TOOL", "Install", false);
    for (const std::string& path : paths) record.AddItem(type, "TOOL", path);
}

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void BM_KillerFiles(benchmark::State& state) {
    Machine();
    GetDebugLog().SetFileName("");
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> files = MakeFiles(static_cast<int>(state.range(0)));
        UninstallLog record(2);
        Fill(record, UninstallLog::ItemFile, files);
        state.ResumeTiming();
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        state.PauseTiming();
        if (files.empty() || !Gone(files)) state.SkipWithError("the files were not removed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KillerFiles)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PlainDeleteFiles(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> files = MakeFiles(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (const std::string& file : files) DeleteFileA(file.c_str());
        state.PauseTiming();
        if (files.empty() || !Gone(files)) state.SkipWithError("the files were not removed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainDeleteFiles)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// Both in one iteration, so that the load of the machine weighs on them alike.
void BM_KillerFilesOverPlainByTurns(benchmark::State& state) {
    Machine();
    GetDebugLog().SetFileName("");
    const int n = static_cast<int>(state.range(0));
    double killer = 0, plain = 0;
    for (auto _ : state) {
        std::vector<std::string> files = MakeFiles(n);
        UninstallLog record(2);
        Fill(record, UninstallLog::ItemFile, files);
        double start = ThreadSeconds();
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        killer += ThreadSeconds() - start;
        if (files.empty() || !Gone(files)) state.SkipWithError("the Killer did not remove the files");
        files = MakeFiles(n);
        start = ThreadSeconds();
        for (const std::string& file : files) DeleteFileA(file.c_str());
        plain += ThreadSeconds() - start;
        if (files.empty() || !Gone(files)) state.SkipWithError("the plain loop did not remove the files");
    }
    state.counters["killer_ms"] = killer * 1e3 / state.iterations();
    state.counters["plain_ms"] = plain * 1e3 / state.iterations();
    state.counters["ratio"] = plain > 0 ? killer / plain : 0;
}
BENCHMARK(BM_KillerFilesOverPlainByTurns)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// n links in one folder of the all-users Programs menu; their paths.
std::vector<std::string> MakeLinks(int n) {
    const std::string folder = SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\Acme";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::vector<std::string> links;
    for (int i = 0; i < n; ++i) {
        links.push_back(folder + "\\" + Numbered("Tool", i, ".lnk"));
        if (!Put(links.back())) return {};
    }
    return links;
}

void BM_KillerLinks(benchmark::State& state) {
    Machine();
    GetDebugLog().SetFileName("");
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> links = MakeLinks(static_cast<int>(state.range(0)));
        UninstallLog record(2);
        Fill(record, UninstallLog::ItemLink, links);
        state.ResumeTiming();
        Killer(&record, "TOOL", nullptr).removeLoggedShortcuts();
        state.PauseTiming();
        const std::string folder = links.empty() ? "" : links[0].substr(0, links[0].rfind('\\'));
        if (links.empty() || !Gone(links) || !Gone({folder})) state.SkipWithError("the links were not removed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KillerLinks)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_RemoveLinksOneByOne(benchmark::State& state) {
    Machine();
    GetDebugLog().SetFileName("");
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::string> links = MakeLinks(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        for (const std::string& link : links) {
            RemoveLink(PathObject(link));
            PathObject folder;
            folder.SetDir(link.substr(0, link.rfind('\\')));
            RemoveEmptyLinkFolders(folder);
        }
        state.PauseTiming();
        const std::string folder = links.empty() ? "" : links[0].substr(0, links[0].rfind('\\'));
        if (links.empty() || !Gone(links) || !Gone({folder})) state.SkipWithError("the links were not removed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveLinksOneByOne)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Writes text as the file; its path, empty when it could not be written.
std::string PutText(const std::string& file, const std::string& text) {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool put = h != INVALID_HANDLE_VALUE && WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return put && written == text.size() ? file : "";
}

// The settings file of n keys of TOOL's and n of another component's, by
// turns, and the record that lists TOOL's lines and the file for both.
std::string MakeSettings(UninstallLog& record, int n) {
    const std::string file = std::string(kBase) + "\\settings.ini";
    CreateDirectoryA(kBase, nullptr);
    std::string text = "[Products]\r\n";
    Fill(record, UninstallLog::ItemIniLinesFile, {file});
    record.AddComponent("OTHER", "Install", false);
    record.AddItem(UninstallLog::ItemIniLinesFile, "OTHER", file);
    for (int i = 0; i < n; ++i) {
        const std::string own = Numbered("Tool", i), other = Numbered("Other", i);
        text += own + "=1\r\n" + other + "=1\r\n";
        record.AddItem(UninstallLog::ItemIniKey, "TOOL", file + "|Products|" + own);
    }
    return PutText(file, text);
}

// A text file of the user's of n lines of TOOL's APPENDs and n of the
// user's, by turns, and the record that lists TOOL's text lines (each with
// the line break before it, as an APPEND writes it).
std::string MakeNotes(UninstallLog& record, int n) {
    const std::string file = std::string(kBase) + "\\notes.txt";
    CreateDirectoryA(kBase, nullptr);
    std::string text = "the user's notes";
    Fill(record, UninstallLog::ItemTextLine, {});
    for (int i = 0; i < n; ++i) {
        const std::string own = Numbered("Tool", i), mine = Numbered("Mine", i);
        text += "\r\n" + own + "\r\n" + mine;
        record.AddItem(UninstallLog::ItemTextLine, "TOOL", file + "|%0A" + own);
    }
    return PutText(file, text);
}

// TOOL's removal of its lines out of the file that make gives, which must
// then hold left bytes: the others'.
void RemoveLines(benchmark::State& state, std::string (*make)(UninstallLog&, int), DWORD (*left)(int)) {
    Machine();
    GetDebugLog().SetFileName("");
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        UninstallLog record(2);
        const std::string file = make(record, n);
        state.ResumeTiming();
        Killer(&record, "TOOL", nullptr).removeLoggedFiles();
        state.PauseTiming();
        HANDLE h = file.empty() ? INVALID_HANDLE_VALUE
                                : CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD size = h == INVALID_HANDLE_VALUE ? 0 : GetFileSize(h, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        if (size != left(n)) state.SkipWithError("the component's lines were not taken out");
        DeleteFileA(file.c_str());
        state.ResumeTiming();
    }
}

void BM_KillerIniLines(benchmark::State& state) {
    // What is left: the header and the other component's keys.
    RemoveLines(state, MakeSettings, [](int n) {
        return static_cast<DWORD>(std::string("[Products]\r\n").size()) +
               static_cast<DWORD>(n) * static_cast<DWORD>(Numbered("Other", 0).size() + 4);
    });
}
BENCHMARK(BM_KillerIniLines)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The user's settings file of 2n keys whose values TOOL replaced, by
// turns: n that it replaced last, whose values come back, and n that
// another product set over TOOL's value, which takes over what TOOL
// replaced (the file keeps them as they are).
std::string MakeReplaced(UninstallLog& record, int n) {
    const std::string file = std::string(kBase) + "\\users.ini";
    CreateDirectoryA(kBase, nullptr);
    std::string text = "[Products]\r\n";
    Fill(record, UninstallLog::ItemIniReplaced, {});
    record.SetProductKey("OTHERS");
    record.AddComponent("OTHER", "Install", false);
    for (int i = 0; i < n; ++i) {
        const std::string own = Numbered("Tool", i), other = Numbered("Other", i);
        text += own + "=tool\r\n" + other + "=other\r\n";
        record.AddItem(UninstallLog::ItemIniReplaced, "OTHER", file + "|Products|" + other + "|tool|other");
    }
    record.SetProductKey("ACME");
    for (int i = 0; i < n; ++i)
        for (const std::string& key : {Numbered("Tool", i), Numbered("Other", i)})
            record.AddItem(UninstallLog::ItemIniReplaced, "TOOL", file + "|Products|" + key + "|orig|tool");
    return PutText(file, text);
}

void BM_KillerIniReplaced(benchmark::State& state) {
    // What is left: the header, TOOL's keys back at their values, the
    // other product's as they were.
    RemoveLines(state, MakeReplaced, [](int n) {
        return static_cast<DWORD>(std::string("[Products]\r\n").size()) +
               static_cast<DWORD>(n) * static_cast<DWORD>(Numbered("Tool", 0).size() + 7 + Numbered("Other", 0).size() + 8);
    });
}
BENCHMARK(BM_KillerIniReplaced)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_KillerTextLines(benchmark::State& state) {
    // What is left: the user's lines, each after its break.
    RemoveLines(state, MakeNotes, [](int n) {
        return static_cast<DWORD>(std::string("the user's notes").size()) +
               static_cast<DWORD>(n) * static_cast<DWORD>(Numbered("Mine", 0).size() + 2);
    });
}
BENCHMARK(BM_KillerTextLines)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
