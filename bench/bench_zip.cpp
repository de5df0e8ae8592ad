// Zip extraction into the machine image, next to the Info-ZIP `unzip -q`
// program extracting the same archives into a plain host folder, and next to
// its durable form: `unzip -q` followed by one sync of the file system that
// holds its folder (`sync -f`), since the extraction brings every file it
// makes to the disk before it returns.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PathObject.h"
#include "ZipExtract.h"
#include "win32.h"
#include "ByTurns.h"
#include "TempMachine.h"

namespace {

namespace fs = std::filesystem;

// Text-like bytes that compress about as well as a driver package does.
std::string Content(size_t size, uint32_t seed) {
    static const char kWords[][8] = {"printer", "driver ", "toner  ", "port   ", "spool\r\n", "queue  ", "0x1F2E ",
                                     "page   "};
    std::string bytes;
    bytes.reserve(size + 8);
    uint32_t x = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        x = x * 1103515245u + 12345u;
        bytes += kWords[(x >> 16) & 7];
        bytes += static_cast<char>('A' + ((x >> 8) & 15));
    }
    bytes.resize(size);
    return bytes;
}

void AddEntry(zipFile zip, const std::string& name, const std::string& bytes) {
    zip_fileinfo info{};
    info.tmz_date = {0, 30, 9, 14, 5, 2007};
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1) != ZIP_OK ||
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK)
        std::abort();
}

// A temporary machine image for the whole run, with the two archives in
// C:\bench: 2,000 small files in 20 folders, and one file of 50 MB.
class BenchImage {
public:
    BenchImage() : machine_("bench-zip") {
        fs::create_directories(Host("bench"));

        zipFile small = zipOpen64(Host("bench/small.zip").c_str(), APPEND_STATUS_CREATE);
        if (!small) std::abort();
        for (int i = 0; i < 2000; ++i)
            AddEntry(small, "folder" + std::to_string(i % 20) + "/file" + std::to_string(i) + ".txt",
                     Content(256 + static_cast<size_t>(i * 37 % 3840), static_cast<uint32_t>(i)));
        zipClose(small, nullptr);

        zipFile large = zipOpen64(Host("bench/large.zip").c_str(), APPEND_STATUS_CREATE);
        if (!large) std::abort();
        AddEntry(large, "data/large.bin", Content(50u * 1024 * 1024, 7));
        zipClose(large, nullptr);
    }

    // Host path of a place on drive C.
    std::string Host(const std::string& relative) const { return machine_.root() + "/drive_c/" + relative; }

private:
    TempMachine machine_;
};

BenchImage& Image() {
    static BenchImage image;
    return image;
}

// Each iteration extracts into an empty folder; emptying it is not timed.
void ExtractWithLayer(benchmark::State& state, const char* archive) {
    BenchImage& image = Image();
    const PathObject zip(std::string("C:\\bench\\") + archive);
    PathObject target;
    target.SetDir("C:\\bench\\out");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(image.Host("bench/out"));
        state.ResumeTiming();
        if (!ZipExtractFiles(zip, target)) state.SkipWithError("ZipExtractFiles failed");
    }
    fs::remove_all(image.Host("bench/out"));
}

// durable: the extraction followed by one sync of the folder's file system.
void ExtractWithUnzipTool(benchmark::State& state, const char* archive, bool durable) {
    BenchImage& image = Image();
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
        state.SkipWithError("unzip is not installed (scripts/install-deps)");
        return;
    }
    const std::string out = image.Host("bench/unzip-out");
    std::string command = "unzip -q '" + image.Host(std::string("bench/") + archive) + "' -d '" + out + "'";
    if (durable) command += " && sync -f '" + out + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError(durable ? "unzip or sync failed" : "unzip failed");
    }
    fs::remove_all(out);
}

void BM_ZipExtract_2000SmallFiles(benchmark::State& state) { ExtractWithLayer(state, "small.zip"); }
void BM_UnzipTool_2000SmallFiles(benchmark::State& state) { ExtractWithUnzipTool(state, "small.zip", false); }
void BM_UnzipToolSynced_2000SmallFiles(benchmark::State& state) { ExtractWithUnzipTool(state, "small.zip", true); }
void BM_ZipExtract_One50MBFile(benchmark::State& state) { ExtractWithLayer(state, "large.zip"); }
void BM_UnzipTool_One50MBFile(benchmark::State& state) { ExtractWithUnzipTool(state, "large.zip", false); }
void BM_UnzipToolSynced_One50MBFile(benchmark::State& state) { ExtractWithUnzipTool(state, "large.zip", true); }

// The durable unzip and the extraction by turns in each iteration, so that
// both meet the same load of the shared machine (and the same other writes
// that a sync waits for); emptying the folders untimed. The counter
// "ratio": the extraction over the durable unzip.
void BM_ZipExtractOverSyncedUnzipByTurns(benchmark::State& state) {
    BenchImage& image = Image();
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
        state.SkipWithError("unzip is not installed (scripts/install-deps)");
        return;
    }
    const std::string out = image.Host("bench/unzip-out");
    const std::string command =
        "unzip -q '" + image.Host("bench/small.zip") + "' -d '" + out + "' && sync -f '" + out + "'";
    const PathObject zip("C:\\bench\\small.zip");
    PathObject target;
    target.SetDir("C:\\bench\\out");
    auto timed = [&](auto work) -> double {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (ok) return took.count();
        state.SkipWithError("an extraction failed");
        return -1;
    };
    byturns::Run(
        state,
        [&] {
            fs::remove_all(out);
            return timed([&] { return std::system(command.c_str()) == 0; });
        },
        [&] {
            fs::remove_all(image.Host("bench/out"));
            return timed([&] { return ZipExtractFiles(zip, target); });
        });
    fs::remove_all(out);
    fs::remove_all(image.Host("bench/out"));
}

// Real time: the unzip program's work happens in a child process.
BENCHMARK(BM_ZipExtract_2000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTool_2000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipToolSynced_2000SmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZipExtractOverSyncedUnzipByTurns)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ZipExtract_One50MBFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTool_One50MBFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipToolSynced_One50MBFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
