// Stand-in for the install-log library "TAVLOG.DLL". Each report is appended
// to "C:\tavlog.log" of the machine image it lies in (the drive C folder
// above the library's own folder), one line per call: the function, the
// component and the entry, separated by tabs.
#include <dlfcn.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path LogPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LogPath), &info) || !info.dli_fname) return {};
    for (fs::path dir = fs::path(info.dli_fname).parent_path(); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
        std::string name = dir.filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "drive_c") return dir / "tavlog.log";
    }
    return {};
}

void Append(const char* function, const char* component, const char* entry) {
    const fs::path path = LogPath();
    if (path.empty()) return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << function << '\t' << (component ? component : "") << '\t' << (entry ? entry : "") << "\r\n";
}

}  // namespace

extern "C" {

void AddFile(const char* component, const char* entry) { Append("AddFile", component, entry); }

void AddRegistry(const char* component, const char* entry) { Append("AddRegistry", component, entry); }

void AddWholeRegistryKey(const char* component, const char* entry) {
    Append("AddWholeRegistryKey", component, entry);
}

}
