// Registry throughput over the machine image's database, next to the same
// reads from a plain in-memory map as the floor. A read of a value that
// another process has just changed is measured too: that read cannot be
// answered from what this process read before. A tree of 1,000 and 10,000
// sub-keys deleted by Registry::DeleteKeyTree: the ratio shows whether the
// deletion follows the tree's size.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "ByTurns.h"
#include "ChildProcess.h"
#include "Registry.h"
#include "win32.h"
#include "TempMachine.h"

namespace {

// A temporary machine image for the whole run.
class BenchImage {
public:
    BenchImage() : machine_("bench-registry") { Populate(); }

private:
    // 1,000 keys of 5 values each under HKLM\Software\Bench\Enum, and one value to read.
    void Populate() {
        HKEY base = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Enum", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &base,
                        nullptr);
        for (int k = 0; k < 1000; ++k) {
            HKEY key = nullptr;
            RegCreateKeyExA(base, ("Key" + std::to_string(k)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
            for (int v = 0; v < 5; ++v) {
                std::string value = "value " + std::to_string(v);
                RegSetValueExA(key, ("Value" + std::to_string(v)).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
            }
            RegCloseKey(key);
        }
        RegCloseKey(base);
        HKEY read = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Read", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &read,
                        nullptr);
        RegSetValueExA(read, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\Program Files\\Vendor"), 24);
        RegCloseKey(read);
    }

    TempMachine machine_;
};

BenchImage& Image() {
    static BenchImage image;
    return image;
}

// One read as a program makes it: open the key, read the value, close the key.
DWORD OpenQueryClose() {
    char buf[256];
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Read", 0, KEY_READ, &key);
    DWORD size = sizeof buf, type = 0;
    RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return size;
}

void BM_OpenQueryClose(benchmark::State& state) {
    Image();
    for (auto _ : state) benchmark::DoNotOptimize(OpenQueryClose());
}
BENCHMARK(BM_OpenQueryClose);

// The writer process, started once (after the image, which it finds through
// WINSHIM_ROOT).
testsupport::ChildProcess& Writer() {
    Image();
    static testsupport::ChildProcess writer({BENCH_REGISTRY_PEER_PATH});
    return writer;
}

// Each iteration: the other process sets the value (not timed), then this
// one opens the key, reads the value and closes the key.
void BM_OpenQueryClose_ChangedByOtherProcess(benchmark::State& state) {
    testsupport::ChildProcess& writer = Writer();
    DWORD number = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string line = std::to_string(++number) + "\n";
        if (!writer.Write(line.data(), line.size()) || writer.ReadLine() != "ok") {
            state.SkipWithError("the writer process failed");
            break;
        }
        state.ResumeTiming();
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Shared", 0, KEY_READ, &key);
        DWORD value = 0, size = sizeof value;
        RegQueryValueExA(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        if (value != number) {
            state.SkipWithError("the read missed the other process's write");
            break;
        }
    }
}
BENCHMARK(BM_OpenQueryClose_ChangedByOtherProcess);

void BM_CreateSetClose(benchmark::State& state) {
    Image();
    int i = 0;
    for (auto _ : state) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Write", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        DWORD value = static_cast<DWORD>(i);
        RegSetValueExA(key, ("v" + std::to_string(i++ % 100)).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
}
BENCHMARK(BM_CreateSetClose);

void BM_Enumerate1000Keys(benchmark::State& state) {
    Image();
    char name[256];
    BYTE data[256];
    for (auto _ : state) {
        HKEY base = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Enum", 0, KEY_READ, &base);
        size_t total = 0;
        for (DWORD k = 0;; ++k) {
            DWORD len = sizeof name;
            if (RegEnumKeyExA(base, k, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            HKEY key = nullptr;
            RegOpenKeyExA(base, name, 0, KEY_READ, &key);
            for (DWORD v = 0;; ++v) {
                DWORD nlen = sizeof name, dlen = sizeof data;
                if (RegEnumValueA(key, v, name, &nlen, nullptr, nullptr, data, &dlen) != ERROR_SUCCESS) break;
                total += dlen;
            }
            RegCloseKey(key);
        }
        RegCloseKey(base);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Enumerate1000Keys)->Unit(benchmark::kMillisecond);

// The floor: the same look-ups in a map held in memory.
using MapRegistry = std::map<std::string, std::map<std::string, std::string>>;

MapRegistry ReadMap() {
    MapRegistry reg;
    reg["SOFTWARE\\BENCH\\READ"]["INSTALLDIR"] = "C:\\Program Files\\Vendor";
    return reg;
}

size_t MapQuery(const MapRegistry& reg) {
    auto k = reg.find("SOFTWARE\\BENCH\\READ");
    auto v = k->second.find("INSTALLDIR");
    return v->second.size();
}

void BM_MapQuery(benchmark::State& state) {
    const MapRegistry reg = ReadMap();
    for (auto _ : state) benchmark::DoNotOptimize(MapQuery(reg));
}
BENCHMARK(BM_MapQuery);

// The processor time of this thread: a batch preempted by another process
// of a loaded machine is not charged for the time it waited.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The read and its floor by turns, each a batch of calls timed by the
// thread's processor time, so that both meet the same load of a shared
// machine: the counter "ratio" is the read's time over the map's.
void BM_OpenQueryCloseOverMapByTurns(benchmark::State& state) {
    Image();
    const MapRegistry reg = ReadMap();
    const int kBatch = 10000;
    auto timed = [&](auto call) {
        const double start = ThreadSeconds();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(call());
        return ThreadSeconds() - start;
    };
    byturns::Run(
        state, [&] { return timed([&] { return MapQuery(reg); }); }, [&] { return timed(OpenQueryClose); });
}
BENCHMARK(BM_OpenQueryCloseOverMapByTurns)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_MapEnumerate1000Keys(benchmark::State& state) {
    std::map<std::string, std::map<std::string, std::string>> reg;
    for (int k = 0; k < 1000; ++k)
        for (int v = 0; v < 5; ++v) reg["Key" + std::to_string(k)]["Value" + std::to_string(v)] = "value " + std::to_string(v);
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& key : reg)
            for (const auto& value : key.second) total += value.second.size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_MapEnumerate1000Keys)->Unit(benchmark::kMillisecond);


// A key of N sub-keys, each with a value and every tenth with a sub-key of
// its own, made (untimed) and deleted whole by Registry::DeleteKeyTree.
void BM_DeleteKeyTree(benchmark::State& state) {
    Image();
    const int count = static_cast<int>(state.range(0));
    Registry registry;
    for (auto _ : state) {
        state.PauseTiming();
        HKEY tree = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Tree", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tree,
                        nullptr);
        for (int k = 0; k < count; ++k) {
            HKEY key = nullptr;
            const std::string name = "Key" + std::to_string(k);
            RegCreateKeyExA(tree, (k % 10 == 0 ? name + "\\Settings" : name).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
            RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           static_cast<DWORD>(name.size() + 1));
            RegCloseKey(key);
        }
        RegCloseKey(tree);
        state.ResumeTiming();
        if (!registry.DeleteKeyTree("HKLM", "Software\\Bench\\Tree")) {
            state.SkipWithError("the tree was not deleted");
            return;
        }
    }
    if (registry.KeyExists("HKLM", "Software\\Bench\\Tree")) state.SkipWithError("the tree is still there");
    state.counters["keys"] = count + count / 10;
}
BENCHMARK(BM_DeleteKeyTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
