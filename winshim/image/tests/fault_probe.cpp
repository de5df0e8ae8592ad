// Makes a known row of changes to the image in use, for the test of the
// layer's numbering, stopping and failing of changes (winshim/testing.h):
//   fault_probe          1 mkdir C:\probe, 2 create C:\probe\a.txt, 3 write
//                        it, 4 create key HKLM\Software\Probe, 5 set its
//                        value "V", 6 rename a.txt to b.txt, 7 create
//                        C:\probe\c.txt through the C runtime, then starts
//                        itself as "fault_probe child" with an environment
//                        block of its own and waits for it
//   fault_probe child    8 delete C:\probe\b.txt
// Ends with 0, else with the Windows error of the step that failed (the C
// runtime's errno plus 10000), after a line naming the step.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "win32.h"
#include "winshim/msvcrt/crt.h"

namespace {

int Failed(const char* step, unsigned long error) {
    std::fprintf(stderr, "fault_probe: %s failed with %lu\n", step, error);
    return static_cast<int>(error);
}

int Child() {
    if (!DeleteFileA("C:\\probe\\b.txt")) return Failed("delete", GetLastError());
    return 0;
}

int Parent() {
    if (!CreateDirectoryA("C:\\probe", nullptr)) return Failed("mkdir", GetLastError());
    HANDLE file = CreateFileA("C:\\probe\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed("create", GetLastError());
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, "one", 3, &written, nullptr);
    const DWORD writeError = GetLastError();
    CloseHandle(file);
    if (!wrote) return Failed("write", writeError);
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr);
    if (rc != ERROR_SUCCESS) return Failed("create key", static_cast<unsigned long>(rc));
    rc = RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return Failed("set value", static_cast<unsigned long>(rc));
    if (!MoveFileExA("C:\\probe\\a.txt", "C:\\probe\\b.txt", 0)) return Failed("rename", GetLastError());
    FILE* stream = shim_fopen("C:\\probe\\c.txt", "wb");
    if (!stream) return Failed("fopen", 10000ul + static_cast<unsigned long>(errno));
    std::fputs("three", stream);
    std::fclose(stream);

    char self[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" child";
    // A block without the test variable: the layer carries it over.
    const char environment[] = "PROBE=1\0";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, const_cast<char*>(environment), nullptr,
                        &startup, &info))
        return Failed("start", GetLastError());
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<int>(code);
}

}  // namespace

// Through ExitProcess: codes above 255 reach the starter whole.
int main(int argc, char** argv) {
    ExitProcess(static_cast<UINT>(argc > 1 && std::strcmp(argv[1], "child") == 0 ? Child() : Parent()));
}
