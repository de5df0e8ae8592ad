// Writes values and keys into the registry of the image in use, for the test
// of several processes changing one registry at once.
//   reg_writer PREFIX COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win32.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string prefix = argv[1];
    int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        HKEY shared = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Concurrent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared,
                            nullptr) != ERROR_SUCCESS)
            return 1;
        std::string name = prefix + "_" + std::to_string(i);
        DWORD value = static_cast<DWORD>(i);
        LONG rc = RegSetValueExA(shared, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        HKEY child = nullptr;
        if (rc == ERROR_SUCCESS)
            rc = RegCreateKeyExA(shared, (prefix + "\\" + std::to_string(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                 nullptr, &child, nullptr);
        if (child) RegCloseKey(child);
        RegCloseKey(shared);
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "reg_writer %s: error %ld at %d\n", prefix.c_str(), static_cast<long>(rc), i);
            return 1;
        }
    }
    return 0;
}
