// What SetupAPI tells of an INF copy in Windows' INF folder
// (SetupGetInfInformationA, SetupQueryInfOriginalFileInformationA) over the
// copy and its precompiled companion, and the removal's judgement of whose
// a listed copy is. Three parts: the copy C:\WINDOWS\inf\oem7.inf, its
// companion oem7.PNF (an empty part: no file) and, on its first line, the
// name of the INF that the record says the copy is made from.
// The calls: asked for its size, the information fits in exactly that size
// and not in one byte less, for the full path and by the default searches
// alike; the original name they give is a file name. The removal: a
// component lists both files and the copy's origin, and is removed as the
// record-driven removal removes it; then each file is gone, still listed,
// or left as another's copy, which it is only when the companion's first
// "Source=" line that names a file names another INF than the record's and
// the copy's own. Another's copy is never taken. An input after which one
// of these does not hold aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Killer.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

const char kCopy[] = "C:\\WINDOWS\\inf\\oem7.inf";
const char kCompanionOnDisk[] = "C:\\WINDOWS\\inf\\oem7.PNF";
// As the install lists the companion.
const char kCompanionListed[] = "c:\\windows\\inf\\oem7.pnf";
const char kKey[] = "oem7.inf";

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_infcopy: %s\n", what.c_str());
    std::abort();
}

bool IsThere(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The file name that the companion's first "Source=" line naming one
// gives, as a C string reads it; empty when none does.
std::string SourceOf(const std::string& companion) {
    for (size_t start = 0; start < companion.size();) {
        size_t end = companion.find('\n', start);
        if (end == std::string::npos) end = companion.size();
        std::string line = companion.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 7, "Source=") != 0) continue;
        // As a C string reads it, up to a NUL.
        const std::string value = line.substr(7).c_str();
        // npos + 1: a value without a separator is the name.
        const std::string name = value.substr(value.find_last_of("\\/") + 1);
        if (!name.empty()) return name;
    }
    return std::string();
}

// The information of the copy found by a search, checked for its size; the
// original name it gives, empty when the copy is not there.
std::string Original(const char* spec, DWORD search, std::string& versionData) {
    DWORD required = 0;
    if (!SetupGetInfInformationA(spec, search, nullptr, 0, &required)) {
        if (IsThere(kCopy)) Fail(std::string("the size of the information of ") + spec + " cannot be had");
        return std::string();
    }
    if (required <= offsetof(SP_INF_INFORMATION, VersionData)) Fail("the information has no room for its data");
    std::vector<BYTE> buffer(required + 16, 0xCD);
    auto* information = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    DWORD again = 0;
    if (SetupGetInfInformationA(spec, search, information, required - 1, &again) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        Fail("the information fits in less than the size it asks for");
    if (!SetupGetInfInformationA(spec, search, information, required, &again) || again != required)
        Fail("the information does not fit in the size it asks for");
    for (size_t i = required; i < buffer.size(); ++i)
        if (buffer[i] != 0xCD) Fail("the information is written beyond its size");
    if (information->InfCount != 1 ||
        (information->InfStyle != INF_STYLE_OLDNT && information->InfStyle != INF_STYLE_WIN4))
        Fail("the information tells of no single INF");
    versionData.assign(reinterpret_cast<const char*>(buffer.data()), required);
    SP_ORIGINAL_FILE_INFO_A original = {};
    original.cbSize = sizeof original;
    if (!SetupQueryInfOriginalFileInformationA(information, 0, nullptr, &original)) {
        if (GetLastError() != ERROR_INVALID_DATA) Fail("the original name cannot be had");
        return "?";
    }
    const std::string name(original.OriginalInfName, strnlen(original.OriginalInfName, MAX_PATH));
    if (name.size() == MAX_PATH || std::strlen(original.OriginalCatalogName) >= MAX_PATH)
        Fail("an original name is not closed");
    if (name.find_first_of("\\/") != std::string::npos) Fail("the original name is no file name: " + name);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 3);
    DeleteFileA(kCopy);
    DeleteFileA(kCompanionOnDisk);
    if (!parts[0].empty()) fuzzsupport::PutFile(kCopy, parts[0]);
    if (!parts[1].empty()) fuzzsupport::PutFile(kCompanionOnDisk, parts[1]);

    std::string absolute, found, reverse;
    const std::string original = Original(kCopy, INFINFO_INF_NAME_IS_ABSOLUTE, absolute);
    if (Original(kKey, INFINFO_DEFAULT_SEARCH, found) != original ||
        Original(kKey, INFINFO_REVERSE_DEFAULT_SEARCH, reverse) != original || found != absolute ||
        reverse != absolute)
        Fail("the searches find another INF than its full path");

    UninstallLog record(2);
    record.SetProductKey("P1");
    record.AddComponent("PART", "Install", false);
    record.AddItem(UninstallLog::ItemFile, "PART", kCopy);
    record.AddItem(UninstallLog::ItemFile, "PART", kCompanionListed);
    record.SetSpecial("PART", kKey, parts[2].substr(0, parts[2].find('\n')));
    const std::string recorded = record.GetSpecial("PART", kKey);
    const bool copyThere = IsThere(kCopy);
    const bool companionThere = IsThere(kCompanionOnDisk);
    const std::string source = SourceOf(parts[1]);
    const bool anothers = !recorded.empty() && copyThere && !source.empty() && !SameNoCase(source, recorded) &&
                          !SameNoCase(source, kKey);

    Killer(&record, "PART", nullptr).RemoveAll();

    const struct {
        const char* onDisk;
        const char* listed;
        bool was;
    } files[] = {{kCopy, kCopy, copyThere}, {kCompanionOnDisk, kCompanionListed, companionThere}};
    for (const auto& file : files) {
        if (!IsThere(file.onDisk)) {
            if (anothers && file.was) Fail(std::string("another's INF copy was taken: ") + file.onDisk);
            continue;
        }
        if (!anothers && !record.HasItem(UninstallLog::ItemFile, "PART", file.listed))
            Fail(std::string("the product's INF copy stays, listed by nothing: ") + file.onDisk);
    }
    DeleteFileA(kCopy);
    DeleteFileA(kCompanionOnDisk);
    return 0;
}
