#include "InstallLog.h"

#include <string>

#include "win32.h"

namespace {

std::string g_component;

}  // namespace

void SetInstallLogComponent(const char* component) { g_component = component ? component : ""; }

const char* InstallLogComponent() { return g_component.c_str(); }

void RecordInstallLog(const char* root, const char* key, const char* value) {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof system);
    HMODULE library = LoadLibraryA((std::string(system) + "\\TAVLOG.DLL").c_str());
    if (!library) return;
    // All three must be there, though AddFile is never called.
    FARPROC addFile = GetProcAddress(library, "AddFile");
    auto addRegistry = reinterpret_cast<TavlogAddFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "AddRegistry")));
    auto addWholeKey =
        reinterpret_cast<TavlogAddFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "AddWholeRegistryKey")));
    if (addFile && addRegistry && addWholeKey) {
        std::string entry;
        if (root && key) {
            // A quote in a printer's or model's name is doubled, so that the
            // key's quotes still enclose it.
            std::string quoted;
            for (const char* p = key; *p; ++p) quoted += *p == '"' ? std::string("\"\"") : std::string(1, *p);
            entry = std::string(root) + ", \"" + quoted + "\"";
            if (value) entry += std::string(", ") + value;
        }
        if (value) addRegistry(g_component.c_str(), entry.c_str());
        else addWholeKey(g_component.c_str(), entry.c_str());
    }
    FreeLibrary(library);
}
