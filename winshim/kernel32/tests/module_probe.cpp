// A program for tests of the module functions that need a process of their
// own: one that starts from inside a machine image, or one whose modules no
// other test has loaded yet.
//   module_probe path          prints the program's own Windows path
//   module_probe handles NAME  prints whether GetModuleHandleA finds NAME
//                              before and after LoadLibraryA of it ("0 1")
//   module_probe hold NAME     loads NAME and prints "loaded" (or "error N");
//                              then frees it at the line "free" of its input
//                              and prints "freed"; ends at the end of its input
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "win32.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "path") == 0) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        if (n == 0 || n >= sizeof path) return 1;
        std::printf("%s\n", path);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "handles") == 0) {
        const bool before = GetModuleHandleA(argv[2]) != nullptr;
        const bool loaded = LoadLibraryA(argv[2]) != nullptr;
        const bool after = GetModuleHandleA(argv[2]) != nullptr;
        std::printf("%d %d\n", before ? 1 : 0, loaded && after ? 1 : 0);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0) {
        HMODULE module = LoadLibraryA(argv[2]);
        if (module)
            std::printf("loaded\n");
        else
            std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
            if (line != "free" || !module) continue;
            FreeLibrary(module);
            module = nullptr;
            std::printf("freed\n");
            std::fflush(stdout);
        }
        return 0;
    }
    return 2;
}
