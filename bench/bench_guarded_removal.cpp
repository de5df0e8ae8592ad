// A package's folder tree removed through the one guarded step, each entry
// judged where it lies, next to the same walk of plain Win32 calls with no
// judgement: what the guard costs per entry, and that it grows with the tree
// as the walk does. And the empty-folder removal over a tree whose files all
// wait for the restart to be deleted: it grows with the tree too.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "GuardedRemoval.h"
#include "TempMachine.h"
#include "win32.h"

namespace {

TempMachine& Machine() {
    static TempMachine* machine = [] {
        auto* made = new TempMachine("bench-removal");
        made->RemoveFolderAtExit();
        return made;
    }();
    return *machine;
}

// A tree of n files, ten to a folder, folders ten to a parent.
void MakeTree(int files) {
    std::vector<std::string> folders{"C:\\Program Files\\Acme"};
    CreateDirectoryA("C:\\Program Files\\Acme", nullptr);
    for (int i = 0; i < files; ++i) {
        if (i % 10 == 0 && i > 0) {
            const std::string parent = folders[(folders.size() - 1) / 10];
            folders.push_back(parent + "\\d" + std::to_string(i));
            CreateDirectoryA(folders.back().c_str(), nullptr);
        }
        const std::string file = folders.back() + "\\f" + std::to_string(i) + ".dll";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

// The same walk with plain calls: files and then folders, deepest first.
void PlainRemove(const std::string& folder) {
    std::vector<std::pair<std::string, bool>> pending{{folder, false}};
    while (!pending.empty()) {
        if (pending.back().second) {
            RemoveDirectoryA(pending.back().first.c_str());
            pending.pop_back();
            continue;
        }
        pending.back().second = true;
        const std::string at = pending.back().first;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((at + "\\*.*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        std::vector<std::pair<std::string, DWORD>> entries;
        do
            if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..")
                entries.emplace_back(at + "\\" + data.cFileName, data.dwFileAttributes);
        while (FindNextFileA(find, &data));
        FindClose(find);
        for (const auto& entry : entries)
            if (entry.second & FILE_ATTRIBUTE_DIRECTORY)
                pending.push_back({entry.first, false});
            else
                DeleteFileA(entry.first.c_str());
    }
}

void BM_GuardedRemoveTree(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        GuardedRemoval().RemoveTree("C:\\Program Files\\Acme\\");
    }
    if (GetFileAttributesA("C:\\Program Files\\Acme") != INVALID_FILE_ATTRIBUTES) state.SkipWithError("not removed");
}
BENCHMARK(BM_GuardedRemoveTree)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PlainRemoveTree(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        PlainRemove("C:\\Program Files\\Acme");
    }
    if (GetFileAttributesA("C:\\Program Files\\Acme") != INVALID_FILE_ATTRIBUTES) state.SkipWithError("not removed");
}
BENCHMARK(BM_PlainRemoveTree)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every file below the folder entered at once as a deletion at the restart
// (as the files in use of a removal are), in the form Windows keeps.
void ScheduleFilesForTheRestart(const std::string& folder, std::string& list) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> folders;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(folder + "\\" + name);
        } else {
            list += "\\??\\" + folder + "\\" + name;
            list.append(2, '\0');
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    for (const std::string& sub : folders) ScheduleFilesForTheRestart(sub, list);
}

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";

void SetPendingList(const std::string& list) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (list.empty())
        RegDeleteValueA(key, "PendingFileRenameOperations");
    else
        RegSetValueExA(key, "PendingFileRenameOperations", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(list.data()), static_cast<DWORD>(list.size() + 1));
    RegCloseKey(key);
}

void BM_EmptyFoldersOfFilesLeftForTheRestart(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(static_cast<int>(state.range(0)));
        std::string list;
        ScheduleFilesForTheRestart("C:\\Program Files\\Acme", list);
        SetPendingList(list);
        state.ResumeTiming();
        // Every folder is scheduled after its files; nothing goes now.
        GuardedRemoval().RemoveEmptyFolders("C:\\Program Files\\Acme", true);
        state.PauseTiming();
        SetPendingList("");
        PlainRemove("C:\\Program Files\\Acme");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EmptyFoldersOfFilesLeftForTheRestart)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The floor of the same work: the delayed moves alone, one per folder of the
// tree, with the same list of files already waiting. Windows keeps the list
// in one registry value and each delayed move rewrites it, so that this
// grows with folders times files.
void BM_DelayedFolderMovesAlone(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(static_cast<int>(state.range(0)));
        std::string list;
        ScheduleFilesForTheRestart("C:\\Program Files\\Acme", list);
        SetPendingList(list);
        std::vector<std::string> folders{"C:\\Program Files\\Acme"};
        for (size_t i = 0; i < folders.size(); ++i) {
            WIN32_FIND_DATAA data;
            HANDLE find = FindFirstFileA((folders[i] + "\\*.*").c_str(), &data);
            if (find == INVALID_HANDLE_VALUE) continue;
            do
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != '.')
                    folders.push_back(folders[i] + "\\" + data.cFileName);
            while (FindNextFileA(find, &data));
            FindClose(find);
        }
        state.ResumeTiming();
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            MoveFileExA((*it + "\\").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        state.PauseTiming();
        SetPendingList("");
        PlainRemove("C:\\Program Files\\Acme");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DelayedFolderMovesAlone)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
