// Modules of the process: the system libraries that the layer provides
// itself, the shared objects loaded from the image by their Windows paths, and
// the program itself.
#include "winshim/modules.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files_internal.h"
#include "inifile.h"
#include "modules_internal.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/registry.h"
#include "winshim/testing.h"

namespace {

using winshim::detail::BuiltinModule;
using winshim::detail::EqualsNoCaseAscii;
using winshim::detail::ReadRegistryText;

// A shared object loaded through LoadLibraryA; its handle is its address.
struct Library {
    std::string windowsPath;  // full path where it was found
    std::string fileName;     // "engine.dll": what a look-up without a folder matches
    void* object = nullptr;
    int references = 0;
    // Its file is in use while it is loaded, in every process of the image.
    std::unique_ptr<winshim::detail::HeldImage> hold;
};

struct ModuleState {
    // Recursive: a library's start-up code may load further libraries.
    std::recursive_mutex mutex;
    std::vector<std::unique_ptr<Library>> libraries;
    // Built-in modules in the process; kernel32 is there from the start.
    std::set<std::string> builtinsLoaded{"kernel32"};
    std::set<std::string> missingModules;  // keys (ModuleKey)
    std::set<std::string> missingEntries;  // "key|entry point"
    std::string programPath;               // given by a test; empty: from the host file
};

// Never destroyed: libraries may be released from destructors of other
// static objects.
ModuleState& State() {
    static ModuleState* state = new ModuleState;
    return *state;
}

// The program's own module handle: an address that no other module has.
const char g_programModule = 0;
HMODULE ProgramHandle() { return reinterpret_cast<HMODULE>(const_cast<char*>(&g_programModule)); }

HMODULE HandleOf(const BuiltinModule& m) { return reinterpret_cast<HMODULE>(const_cast<BuiltinModule*>(&m)); }
HMODULE HandleOf(const Library& l) { return reinterpret_cast<HMODULE>(const_cast<Library*>(&l)); }

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The file name at the end of a path ("engine.dll" of "C:\x\engine.dll").
std::string FileNamePart(const std::string& path) {
    size_t at = path.size();
    while (at > 0 && !IsSeparator(path[at - 1])) --at;
    return path.substr(at);
}

// What names one module in the test hooks: the file name in lower case
// without its extension ("kernel32" for "C:\WINDOWS\system32\KERNEL32.DLL").
std::string ModuleKey(const std::string& name) {
    std::string file = Lower(FileNamePart(name));
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Windows appends ".dll" to a file name without extension; a trailing dot
// says that the name has none.
std::string WithExtension(const std::string& file) {
    if (!file.empty() && file.back() == '.') return file.substr(0, file.size() - 1);
    return file.find('.') == std::string::npos ? file + ".dll" : file;
}

// The built-in module that a name gives: the bare name, or the name with its
// extension, alone or in the System folder.
const BuiltinModule* FindBuiltin(const std::string& name) {
    std::string file = FileNamePart(name);
    if (file.size() != name.size()) {
        std::string full;
        DWORD error = 0;
        if (!winshim::FullWindowsPath(name, full, error)) return nullptr;
        file = FileNamePart(full);
        std::string folder = full.substr(0, full.size() - file.size());
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        if (folder.empty() || !EqualsNoCaseAscii(folder, winshim::detail::SystemFolder())) return nullptr;
    }
    const std::string lower = Lower(file);
    for (const BuiltinModule& m : winshim::detail::BuiltinModules())
        if (lower == m.name || lower == std::string(m.name) + "." + m.extension) return &m;
    return nullptr;
}

// The kinds of module a handle can be. Libraries are looked up under the lock.
const BuiltinModule* BuiltinOf(HMODULE h) {
    for (const BuiltinModule& m : winshim::detail::BuiltinModules())
        if (HandleOf(m) == h) return &m;
    return nullptr;
}

Library* LibraryOf(ModuleState& state, HMODULE h) {
    for (const std::unique_ptr<Library>& l : state.libraries)
        if (HandleOf(*l) == h) return l.get();
    return nullptr;
}

bool EntryPointMissing(ModuleState& state, const std::string& moduleKey, const char* name) {
    return state.missingEntries.count(moduleKey + "|" + name) != 0;
}

// The host file of the running program.
std::string ProgramHostPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// A program installed into the image runs from a drive folder and has the
// Windows path of its file there. Any other program (tests, tools) is given
// one in "C:\Program Files", named after its file with ".exe" added when
// missing, so that the folders derived from it stay the same on every run.
std::string ProgramWindowsPath() {
    {
        ModuleState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        if (!state.programPath.empty()) return state.programPath;
    }
    const std::string host = ProgramHostPath();
    std::string windowsPath;
    if (!host.empty() && winshim::HostToWindowsPath(host, windowsPath)) return windowsPath;
    std::string name = std::filesystem::path(host).filename().string();
    if (name.empty()) name = "program";
    name = winshim::detail::Utf8ToAnsi(name, winshim::Machine().ansiCodePage);
    if (name.size() < 4 || !EqualsNoCaseAscii(name.substr(name.size() - 4), ".exe")) name += ".exe";
    return "C:\\Program Files\\" + name;
}

std::string FolderOf(const std::string& path) {
    std::string file = FileNamePart(path);
    std::string folder = path.substr(0, path.size() - file.size());
    while (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return folder;
}

std::string CurrentFolder() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

const char kSystemEnvironmentKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char kUserEnvironmentKey[] = "Environment";

// A variable of the image's environment as a program sees it: the user's
// value before the system's, and the system folders that Windows supplies.
std::string EnvironmentVariable(const std::string& name) {
    std::string value = ReadRegistryText(HKEY_CURRENT_USER, kUserEnvironmentKey, name);
    if (value.empty()) value = ReadRegistryText(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, name);
    if (!value.empty()) return value;
    const std::string windows = winshim::detail::WindowsFolder();
    if (EqualsNoCaseAscii(name, "SystemRoot") || EqualsNoCaseAscii(name, "windir")) return windows;
    if (EqualsNoCaseAscii(name, "SystemDrive")) return windows.substr(0, 2);
    return "";
}

// %NAME% replaced by its value, one level deep; unknown names stay as written.
std::string ExpandVariables(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t open = text.find('%', at);
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) break;
        out += text.substr(at, open - at);
        const std::string value = EnvironmentVariable(text.substr(open + 1, close - open - 1));
        if (value.empty()) {
            out += text.substr(open, close - open);
            at = close;
        } else {
            out += value;
            at = close + 1;
        }
    }
    return out + text.substr(std::min(at, text.size()));
}

// The folders of PATH: the system's, then the user's, as Windows joins them.
std::vector<std::string> PathFolders() {
    std::vector<std::string> folders;
    const std::pair<HKEY, const char*> sources[] = {{HKEY_LOCAL_MACHINE, kSystemEnvironmentKey},
                                                    {HKEY_CURRENT_USER, kUserEnvironmentKey}};
    for (const auto& source : sources) {
        const std::string path = ExpandVariables(ReadRegistryText(source.first, source.second, "Path"));
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find(';', start);
            if (end == std::string::npos) end = path.size();
            std::string folder = path.substr(start, end - start);
            if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
                folder = folder.substr(1, folder.size() - 2);
            if (!folder.empty()) folders.push_back(folder);
            start = end + 1;
        }
    }
    return folders;
}

// Where Windows looks for a library named without a folder, in its order.
std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders = {FolderOf(ProgramWindowsPath()), winshim::detail::SystemFolder(),
                                        winshim::detail::WindowsFolder(), CurrentFolder()};
    for (const std::string& folder : PathFolders()) folders.push_back(folder);
    return folders;
}

std::string JoinPath(std::string folder, const std::string& file) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + file;
}

bool IsRegularFile(const std::string& hostPath) {
    struct stat st;
    return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HMODULE AddReference(Library& l) {
    ++l.references;
    return HandleOf(l);
}

// The loaded library that a name gives: by its file name alone, or by its
// full path when the name has a folder.
Library* FindLoaded(ModuleState& state, const std::string& name) {
    const std::string given = FileNamePart(name);
    const std::string file = WithExtension(given);
    const bool hasFolder = given.size() != name.size();
    std::string full;
    DWORD error = 0;
    if (hasFolder && !winshim::FullWindowsPath(name.substr(0, name.size() - given.size()) + file, full, error))
        return nullptr;
    for (const std::unique_ptr<Library>& l : state.libraries)
        if (hasFolder ? EqualsNoCaseAscii(l->windowsPath, full) : EqualsNoCaseAscii(l->fileName, file))
            return l.get();
    return nullptr;
}

HMODULE LoadSharedObject(const std::string& name) {
    const std::string given = FileNamePart(name);
    if (given.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string file = WithExtension(given);
    const bool hasFolder = given.size() != name.size();
    std::vector<std::string> candidates;
    if (hasFolder) {
        candidates.push_back(name.substr(0, name.size() - given.size()) + file);
    } else {
        for (const std::string& folder : SearchFolders())
            if (!folder.empty()) candidates.push_back(JoinPath(folder, file));
    }

    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.missingModules.count(ModuleKey(file))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A library already in the process is found by its name alone.
    if (Library* loaded = FindLoaded(state, name)) return AddReference(*loaded);
    for (const std::string& candidate : candidates) {
        std::string full, host;
        DWORD error = 0;
        if (!winshim::FullWindowsPath(candidate, full, error) || !winshim::MapWindowsPath(full, host, error) ||
            !IsRegularFile(host))
            continue;
        // The first file found is the one Windows takes, loadable or not.
        void* object = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!object) {
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        // The same file reached by another Windows path is the same module.
        for (const std::unique_ptr<Library>& l : state.libraries) {
            if (l->object == object) {
                ::dlclose(object);
                return AddReference(*l);
            }
        }
        auto library = std::make_unique<Library>();
        library->windowsPath = full;
        library->fileName = FileNamePart(full);
        library->object = object;
        library->hold = std::make_unique<winshim::detail::HeldImage>(winshim::detail::HoldImageAt(full));
        state.libraries.push_back(std::move(library));
        return AddReference(*state.libraries.back());
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Copies a module's path as Windows XP and later do: a buffer too small gets
// as much as fits, without terminator.
DWORD CopyModulePath(const std::string& path, LPSTR buffer, DWORD size) {
    if (!buffer && size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(path.size());
    }
    if (size != 0) std::memcpy(buffer, path.data(), size);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

void SetMember(std::set<std::string>& set, const std::string& key, bool member) {
    if (member)
        set.insert(key);
    else
        set.erase(key);
}

}  // namespace

namespace winshim::detail {

const BuiltinModule* BuiltinModuleOf(HMODULE module) { return BuiltinOf(module); }

std::string ReadRegistryText(HKEY root, const char* key, const std::string& name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return "";
    std::vector<char> buffer(4096);
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(buffer.size() - 1);
    LONG rc = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
    return std::string(buffer.data(), strnlen(buffer.data(), size));
}

std::string WindowsFolder() {
    char buffer[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(buffer, sizeof buffer);
    return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string SystemFolder() {
    char buffer[MAX_PATH + 1];
    UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
    return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string ProgramWindowsPath() { return ::ProgramWindowsPath(); }

std::vector<std::string> PathFolders() { return ::PathFolders(); }

}  // namespace winshim::detail

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string name(lpLibFileName);
    const BuiltinModule* builtin = FindBuiltin(name);
    if (!builtin) return LoadSharedObject(name);
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.missingModules.count(builtin->name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    state.builtinsLoaded.insert(builtin->name);
    return HandleOf(*builtin);
}

// The layer does not model a library's own imports, so the altered search
// order changes nothing here; a reserved file handle or any other flag is
// refused as Windows refuses it.
extern "C" HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile || (dwFlags & ~static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryA(lpLibFileName);
}

// Built-in modules and the program stay for the life of the process.
extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    if (hLibModule == ProgramHandle() || BuiltinOf(hLibModule)) return TRUE;
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    for (auto it = state.libraries.begin(); it != state.libraries.end(); ++it) {
        if (HandleOf(**it) != hLibModule) continue;
        if (--(*it)->references == 0) {
            ::dlclose((*it)->object);
            state.libraries.erase(it);
        }
        return TRUE;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return ProgramHandle();
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (*lpModuleName) {
        const std::string name(lpModuleName);
        if (const BuiltinModule* builtin = FindBuiltin(name)) {
            if (state.builtinsLoaded.count(builtin->name) && !state.missingModules.count(builtin->name))
                return HandleOf(*builtin);
        } else if (!state.missingModules.count(ModuleKey(WithExtension(FileNamePart(name))))) {
            if (Library* loaded = FindLoaded(state, name)) return HandleOf(*loaded);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // A value below 0x10000 is an ordinal; the layer's modules export by name only.
    const bool byName = reinterpret_cast<uintptr_t>(lpProcName) > 0xFFFF;
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (!hModule || hModule == ProgramHandle()) {
        // The program exports nothing.
    } else if (const BuiltinModule* builtin = BuiltinOf(hModule)) {
        if (byName && !EntryPointMissing(state, builtin->name, lpProcName))
            for (const winshim::detail::Export& e : builtin->exports)
                if (std::strcmp(e.name, lpProcName) == 0 && (!e.present || e.present())) return e.proc;
    } else if (Library* library = LibraryOf(state, hModule)) {
        if (byName && !EntryPointMissing(state, ModuleKey(library->fileName), lpProcName))
            if (void* symbol = ::dlsym(library->object, lpProcName)) return reinterpret_cast<FARPROC>(symbol);
    } else {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    if (!hModule || hModule == ProgramHandle()) {
        path = ProgramWindowsPath();
    } else if (const BuiltinModule* builtin = BuiltinOf(hModule)) {
        path = winshim::detail::SystemFolder() + "\\" + builtin->name + "." + builtin->extension;
    } else {
        ModuleState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        Library* library = LibraryOf(state, hModule);
        if (!library) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = library->windowsPath;
    }
    return CopyModulePath(path, lpFilename, nSize);
}

namespace winshim::testing {

void SetModuleMissing(const char* module, bool missing) {
    if (!module) return;
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    SetMember(state.missingModules, ModuleKey(module), missing);
}

void SetProgramWindowsPath(const char* windowsPath) {
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.programPath = windowsPath ? windowsPath : "";
}

void SetEntryPointMissing(const char* module, const char* name, bool missing) {
    if (!module || !name) return;
    ModuleState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    SetMember(state.missingEntries, ModuleKey(module) + "|" + name, missing);
}

}  // namespace winshim::testing
