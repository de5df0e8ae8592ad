// The second process of bench_registry: for each number read on its standard
// input it sets HKLM\Software\Bench\Shared "Counter" to that number, then
// prints "ok" (or "failed"). Ends when its input ends.
#include <cstdio>

#include "win32.h"

int main() {
    unsigned long number = 0;
    while (std::scanf("%lu", &number) == 1) {
        HKEY key = nullptr;
        DWORD value = static_cast<DWORD>(number);
        bool ok = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr) == ERROR_SUCCESS &&
                  RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
                      ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        std::printf(ok ? "ok\n" : "failed\n");
        std::fflush(stdout);
    }
    return 0;
}
