// Loading a 5 MB printer INF into IniFile and looking up 100,000 values, side
// by side with the same file in SimpleIni (load and look-ups) and inih (parse
// only), over a plain byte scan of the file as the floor. The look-ups are
// measured with the load and on their own, in a file loaded once.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "TempMachine.h"

#ifdef HAVE_SIMPLEINI
// Bytes as they are, as IniFile keeps them, and the templates compiled here:
// nothing to link.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#endif
#ifdef HAVE_INIH
#include <ini.h>
#endif

namespace {

// The generator stops adding vendors once its three texts together reach 5 MiB; since each vendor
// adds 100 models at once, the file ends somewhat past this size.
const size_t kFileSize = 5u * 1024 * 1024;
const int kLookups = 100000;
// The generated file named as a Windows path on the image's drive C, which IniFile is given, while
// SimpleIni and inih open HostPath() directly.
const char kWindowsPath[] = "C:\\bench\\printers.inf";

// A temporary machine image holding the generated INF for the whole run.
class InfImage {
public:
    // machine_ is declared before hostPath_, so the image exists before the folder and file are
    // made under its root.
    InfImage() : machine_("bench-inifile") {
        std::filesystem::create_directories(machine_.root() + "/drive_c/bench");
        hostPath_ = machine_.root() + "/drive_c/bench/printers.inf";
        Generate();
    }

    const std::string& HostPath() const { return hostPath_; }
    // Section and key pairs to look up: present keys in mixed case and misses.
    const std::vector<std::pair<std::string, std::string>>& Lookups() const { return lookups_; }

private:
    // Makers with their x86 models sections, one install section per model,
    // and a strings section, until the text reaches the target size.
    void Generate() {
        std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n";
        std::string manufacturers = "[Manufacturer]\r\n";
        std::string strings = "[Strings]\r\n";
        std::vector<std::pair<std::string, std::string>> present;
        // The size is checked only before each vendor, so the last vendor is always written whole.
        for (int vendor = 0; text.size() + manufacturers.size() + strings.size() < kFileSize; ++vendor) {
            std::string v = std::to_string(vendor);
            // Each vendor lists NTx86 and NTamd64 decorations, but only the NTx86 models section
            // is generated.
            manufacturers += "%Vendor" + v + "%=Vendor" + v + ",NTx86,NTamd64\r\n";
            strings += "Vendor" + v + "=\"Vendor number " + v + "\"\r\n";
            text += "[Vendor" + v + ".NTx86]\r\n";
            std::string installs;
            for (int model = 0; model < 100; ++model) {
                std::string id = v + "_" + std::to_string(model);
                std::string name = "Vendor" + v + "Model" + std::to_string(model);
                // For vendor 3, model 7 this writes
                // "Vendor3Model7"=Inst_3_7,USBPRINT\Vendor3Model7,LPTENUM\Vendor3Model7.
                text += "\"" + name + "\"=Inst_" + id + ",USBPRINT\\" + name + ",LPTENUM\\" + name + "\r\n";
                installs += "[Inst_" + id + "]\r\nCopyFiles=Files_" + id + ",UNIDRV_FILES\r\nDataFile=" + name +
                            ".GPD\r\nDriverFile=UNIDRV.DLL\r\nConfigFile=UNIDRVUI.DLL\r\nInclude=NTPRINT.INF\r\n"
                            "Needs=UNIDRV.OEM,TTFSUB.OEM\r\n\r\n";
                // Two keys per model are known to exist: DataFile in its install section, and the
                // quoted model name in the vendor's models section.
                present.emplace_back("Inst_" + id, "DataFile");
                present.emplace_back("Vendor" + v + ".NTx86", "\"" + name + "\"");
            }
            // The vendor's 100 install sections follow its models section, so each vendor adds 101
            // sections.
            text += "\r\n" + installs;
        }
        text += manufacturers + "\r\n" + strings;
        // Binary mode keeps the \r\n line ends byte for byte.
        std::ofstream(hostPath_, std::ios::binary) << text;

        // A fixed seed makes the lookup list identical on every run; the index uses the bits from
        // 8 up, since the low bits of this power-of-two modulus generator repeat with short
        // periods.
        unsigned state = 12345;
        for (int i = 0; i < kLookups; ++i) {
            state = state * 1103515245u + 12345u;
            auto pair = present[(state >> 8) % present.size()];
            // The first matching branch wins: i = 3 loses its key and i = 7 its section, while 13
            // and 17 are upper-cased instead, so 1 in 4 lookups is upper-cased, 1 in 20 asks for a
            // missing key and 1 in 20 for a missing section.
            if (i % 4 == 1) {
                // Only the key is upper-cased; the quotes around a model name are unchanged.
                for (char& c : pair.second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else if (i % 10 == 3) {
                pair.second = "Missing";
            } else if (i % 10 == 7) {
                pair.first = "NoSuchSection";
            }
            lookups_.push_back(pair);
        }
    }

    TempMachine machine_;
    std::string hostPath_;
    std::vector<std::pair<std::string, std::string>> lookups_;
};

// Every benchmark asks for it first, so that no run reaches the user's image.
InfImage& Image() {
    // Built on the first call and kept until exit, so the 5 MB file is generated once per run,
    // before any timing that calls this first.
    static InfImage image;
    return image;
}

void BM_ByteScan(benchmark::State& state) {
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        FILE* file = std::fopen(Image().HostPath().c_str(), "rb");
        size_t lines = 0, n;
        // Counting newlines gives the scan a result that depends on every byte, so the read cannot
        // be optimized away.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            for (size_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        std::fclose(file);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);

void BM_IniFile_Load(benchmark::State& state) {
    Image();
    for (auto _ : state) {
        IniFile ini{CStdString(kWindowsPath)};
        // A load that yields no sections is taken as a failure to read the file.
        if (ini.GetSections().empty()) state.SkipWithError("IniFile could not load the file");
        benchmark::DoNotOptimize(ini.GetSections().size());
    }
}
BENCHMARK(BM_IniFile_Load)->Unit(benchmark::kMillisecond);

void BM_IniFile_LoadAndLookups(benchmark::State& state) {
    const auto& lookups = Image().Lookups();
    // The keys are converted to CStdString once, outside the timed loop, so the conversion is not
    // measured.
    std::vector<std::pair<CStdString, CStdString>> keys(lookups.begin(), lookups.end());
    for (auto _ : state) {
        IniFile ini{CStdString(kWindowsPath)};
        size_t found = 0;
        // A key whose stored value is empty counts the same as a miss.
        for (const auto& key : keys) found += !ini.GetValue(key.first, key.second).empty();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_IniFile_LoadAndLookups)->Unit(benchmark::kMillisecond);

void BM_IniFile_Lookups(benchmark::State& state) {
    const auto& lookups = Image().Lookups();
    std::vector<std::pair<CStdString, CStdString>> keys(lookups.begin(), lookups.end());
    // Loaded once before the loop, so only the lookups are timed.
    IniFile ini{CStdString(kWindowsPath)};
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& key : keys) found += !ini.GetValue(key.first, key.second).empty();
        benchmark::DoNotOptimize(found);
    }
    // Each iteration makes kLookups lookups, so items per second is lookups per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}
BENCHMARK(BM_IniFile_Lookups)->Unit(benchmark::kMillisecond);

#ifdef HAVE_SIMPLEINI
void BM_SimpleIni_Load(benchmark::State& state) {
    Image();
    for (auto _ : state) {
        CSimpleIniA ini;
        if (ini.LoadFile(Image().HostPath().c_str()) < 0) state.SkipWithError("SimpleIni could not load the file");
        // Reading one value gives the load a used result.
        benchmark::DoNotOptimize(ini.GetValue("Version", "Class", nullptr));
    }
}
BENCHMARK(BM_SimpleIni_Load)->Unit(benchmark::kMillisecond);

void BM_SimpleIni_LoadAndLookups(benchmark::State& state) {
    const auto& lookups = Image().Lookups();
    for (auto _ : state) {
        CSimpleIniA ini;
        if (ini.LoadFile(Image().HostPath().c_str()) < 0) state.SkipWithError("SimpleIni could not load the file");
        size_t found = 0;
        // With nullptr as the default, a missing section or key returns null and is not counted.
        for (const auto& key : lookups) found += ini.GetValue(key.first.c_str(), key.second.c_str(), nullptr) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SimpleIni_LoadAndLookups)->Unit(benchmark::kMillisecond);

void BM_SimpleIni_Lookups(benchmark::State& state) {
    const auto& lookups = Image().Lookups();
    CSimpleIniA ini;
    if (ini.LoadFile(Image().HostPath().c_str()) < 0) state.SkipWithError("SimpleIni could not load the file");
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& key : lookups) found += ini.GetValue(key.first.c_str(), key.second.c_str(), nullptr) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lookups.size()));
}
BENCHMARK(BM_SimpleIni_Lookups)->Unit(benchmark::kMillisecond);
#endif

#ifdef HAVE_INIH
// Called once per name=value pair; returning nonzero tells inih to keep parsing.
int CountEntry(void* user, const char*, const char*, const char*) {
    ++*static_cast<size_t*>(user);
    return 1;
}

void BM_Inih_Parse(benchmark::State& state) {
    Image();
    for (auto _ : state) {
        size_t entries = 0;
        // Only a negative result, a file that cannot be opened, skips the benchmark; a positive
        // line number of a parse error does not.
        if (ini_parse(Image().HostPath().c_str(), CountEntry, &entries) < 0)
            state.SkipWithError("inih could not open the file");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_Inih_Parse)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
