// Holds a file of the image in use open, for tests of sharing between
// processes:
//   file_holder WINDOWS_PATH ACCESS SHARE
// ACCESS and SHARE are made of the letters r, w and d ("-" for none). Prints
// "open" (or "error N") once the file is open, then keeps it open until its
// standard input ends.
#include <cstdio>
#include <string>

#include "win32.h"

namespace {

DWORD Letters(const std::string& text, DWORD r, DWORD w, DWORD d) {
    DWORD bits = 0;
    for (char c : text) bits |= c == 'r' ? r : c == 'w' ? w : c == 'd' ? d : 0;
    return bits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    HANDLE h = CreateFileA(argv[1], Letters(argv[2], GENERIC_READ, GENERIC_WRITE, DELETE),
                           Letters(argv[3], FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE), nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(h);
    return 0;
}
