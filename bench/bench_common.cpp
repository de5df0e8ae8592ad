// Text comparison, sorted-list insertion and tokenizing throughput.
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "CStdString.h"
#include "CStdStringList.h"
#include "Tokenizer.h"

namespace {

// Builds the texts from a fixed seed (42), so every run and every benchmark sees the same
// sequence: each text has 4 to 24 letters, drawn uniformly from the 52 upper- and lower-case ASCII
// letters.
std::vector<CStdString> MakeTexts(size_t count) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len(4, 24);
    std::uniform_int_distribution<int> ch(0, 51);
    std::vector<CStdString> texts;
    texts.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        CStdString s;
        int n = len(rng);
        for (int k = 0; k < n; ++k) {
            int c = ch(rng);
            // Values 0 to 25 give 'a' to 'z' and 26 to 51 give 'A' to 'Z'. For example, c = 30
            // gives 'A' + 4 = 'E'.
            s.push_back(static_cast<char>(c < 26 ? 'a' + c : 'A' + c - 26));
        }
        texts.push_back(s);
    }
    return texts;
}

// Built once, on the first call, and shared by every benchmark below. Generating the 100,000 texts
// therefore falls outside the timed loops, and all benchmarks compare the same data.
const std::vector<CStdString>& Texts100k() {
    static const std::vector<CStdString> texts = MakeTexts(100000);
    return texts;
}

void BM_CompareNoCase(benchmark::State& state) {
    const auto& texts = Texts100k();
    for (auto _ : state) {
        int sum = 0;
        // Compares each text with the one before it, which is 99,999 comparisons per iteration.
        // Summing the "greater" results and passing the sum to DoNotOptimize keeps the calls from
        // being dropped.
        for (size_t i = 1; i < texts.size(); ++i) sum += texts[i].CompareNoCase(texts[i - 1].c_str()) > 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size() - 1));
}
BENCHMARK(BM_CompareNoCase);

void BM_CollateNoCase(benchmark::State& state) {
    const auto& texts = Texts100k();
    for (auto _ : state) {
        int sum = 0;
        // This loop is the same as the one in BM_CompareNoCase, so the two benchmarks differ only
        // in CollateNoCase against CompareNoCase.
        for (size_t i = 1; i < texts.size(); ++i) sum += texts[i].CollateNoCase(texts[i - 1].c_str()) > 0;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size() - 1));
}
BENCHMARK(BM_CollateNoCase);

// Replacing in a megabyte with a match every other byte, beside its floor:
// one copy of the text.
std::string SeparatedText() {
    std::string text;
    // 1 << 19 = 524,288 pairs of "a;" make 1,048,576 bytes, with a ';' at every odd index.
    for (int i = 0; i < (1 << 19); ++i) text += "a;";
    return text;
}

void BM_ReplaceManyMatches(benchmark::State& state) {
    const std::string text = SeparatedText();
    for (auto _ : state) {
        // The construction is inside the loop, so the timed work includes this copy.
        // BM_ReplaceFloorCopy times this same step, and the difference between the two is the
        // replacement alone.
        CStdString s(text);
        // Each of the 524,288 matches turns one byte into two, so the result grows to 1,572,864
        // bytes.
        benchmark::DoNotOptimize(s.Replace(";", "\r\n"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReplaceManyMatches)->Unit(benchmark::kMillisecond);

void BM_ReplaceFloorCopy(benchmark::State& state) {
    const std::string text = SeparatedText();
    for (auto _ : state) {
        CStdString s(text);
        // Converting to a std::string builds one more string of the same megabyte.
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReplaceFloorCopy)->Unit(benchmark::kMillisecond);

// Sorted insertion into the list (unique, without regard to case), next to
// a std::multiset of the same texts under the same comparison as the peer;
// the size is a parameter to show the growth up to 100,000 texts.
void BM_SortedListAdd(benchmark::State& state) {
    const auto& texts = Texts100k();
    // Must not exceed the 100,000 texts, because texts[i] is read up to count - 1. The largest Arg
    // below is exactly 100,000.
    size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // A fresh list each iteration, so every measurement is a full build starting from empty.
        CStdStringList list;
        for (size_t i = 0; i < count; ++i) list.Add(texts[i]);
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_SortedListAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Orders by ssicmp below zero, the comparison the list is measured against. A multiset keeps texts
// that compare equal, while the list adds them uniquely, so the two sizes can differ.
struct LessNoCase {
    bool operator()(const CStdString& a, const CStdString& b) const { return ssicmp(a.c_str(), b.c_str()) < 0; }
};

void BM_MultisetInsert(benchmark::State& state) {
    const auto& texts = Texts100k();
    size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::multiset<CStdString, LessNoCase> set;
        for (size_t i = 0; i < count; ++i) set.insert(texts[i]);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_MultisetInsert)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 100,000 look-ups (every text once) in a list and a multiset of 100,000.
void BM_SortedListContains(benchmark::State& state) {
    const auto& texts = Texts100k();
    // The list is built before the loop, so only the look-ups are timed.
    CStdStringList list;
    for (const CStdString& text : texts) list.Add(text);
    for (auto _ : state) {
        size_t found = 0;
        // Each of the 100,000 texts was added, so every look-up is meant to hit. DoNotOptimize on
        // the count keeps the loop alive.
        for (const CStdString& text : texts) found += list.Contains(text);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_SortedListContains)->Unit(benchmark::kMillisecond);

void BM_MultisetFind(benchmark::State& state) {
    const auto& texts = Texts100k();
    // Built from the whole range before the loop, untimed, in the same way as the list above.
    std::multiset<CStdString, LessNoCase> set(texts.begin(), texts.end());
    for (auto _ : state) {
        size_t found = 0;
        for (const CStdString& text : texts) found += set.find(text) != set.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_MultisetFind)->Unit(benchmark::kMillisecond);

// Rotates four INF-like line shapes by i % 4: a quoted model line with hardware IDs, a CopyFiles
// line, a file list line and a registry line. For example, i = 0 gives "\"Printer Model 0\" =
// MODEL_0, USBPRINT\\VendorModel0, LPTENUM\\Vendor0".
std::vector<std::string> MakeInfLines(size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        switch (i % 4) {
            case 0: lines.push_back("\"Printer Model " + std::to_string(i) + "\" = MODEL_" + std::to_string(i) +
                                    ", USBPRINT\\VendorModel" + std::to_string(i) + ", LPTENUM\\Vendor" +
                                    std::to_string(i)); break;
            case 1: lines.push_back("CopyFiles = DRV_FILES, COLOR_FILES, HELP_FILES"); break;
            case 2: lines.push_back("file" + std::to_string(i) + ".dll, , , 0x00000020"); break;
            default: lines.push_back("HKLM, \"Software\\Vendor\\Key" + std::to_string(i) + "\", \"Value\", 0x10001, 1"); break;
        }
    }
    return lines;
}

void BM_TokenizeInfLines(benchmark::State& state) {
    // Static, so the 10,000 lines are made once for all runs of this benchmark.
    static const std::vector<std::string> lines = MakeInfLines(10000);
    // One vector is reused for every line. The total adds its size after each split, so the work
    // cannot be discarded.
    std::vector<CStdString> fields;
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& line : lines) {
            Tokenizer t(line.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading);
            t.GetAllTokens(fields);
            total += fields.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_TokenizeInfLines)->Unit(benchmark::kMillisecond);

// One line of N fields, every other separator escaped, split as a
// requirement statement is: the cost follows the line's length.
void BM_TokenizeOneLongLine(benchmark::State& state) {
    std::string line;
    // Even fields are " field ," (8 bytes) and odd ones are "field\\," (7 bytes), so each pair is
    // 15 bytes. For example, 10,000 fields make a 75,000-byte line.
    for (int64_t i = 0; i < state.range(0); ++i) line += i % 2 ? "field\\," : " field ,";
    for (auto _ : state) {
        // Declared inside the loop, so each split starts from an empty vector.
        std::vector<CStdString> fields;
        Tokenizer(line.c_str(), ',', Tokenizer::TrimLeading | Tokenizer::BackslashEscape).GetAllTokens(fields);
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_TokenizeOneLongLine)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
