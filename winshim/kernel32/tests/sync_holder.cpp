// Holds a kernel object of the image in use from a process of its own, for
// tests of objects shared between processes:
//   sync_holder mutex NAME   creates the mutex owned; prints "owned" (or
//                            "exists" / "error N"), keeps it until its
//                            standard input ends, then releases it
//   sync_holder wait-event NAME MS
//                            opens the event, prints "waiting", waits for it
//                            at most MS milliseconds and prints the result
//   sync_holder write-mapping NAME TEXT
//                            creates a 64 KB mapping, writes TEXT at its
//                            start, prints "written" and keeps it until its
//                            standard input ends
//   sync_holder read-mapping NAME OFFSET
//                            prints the text at OFFSET of an existing mapping
// Killing it while it holds a mutex abandons the mutex.
#include <cstdio>
#include <cstring>
#include <string>

#include "win32.h"

namespace {

void WaitForEndOfInput() {
    while (std::getchar() != EOF) {
    }
}

int Fail() {
    std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string what = argv[1];
    if (what == "mutex") {
        HANDLE h = CreateMutexA(nullptr, TRUE, argv[2]);
        if (!h) return Fail();
        std::printf(GetLastError() == ERROR_ALREADY_EXISTS ? "exists\n" : "owned\n");
        std::fflush(stdout);
        WaitForEndOfInput();
        ReleaseMutex(h);
        CloseHandle(h);
        return 0;
    }
    if (what == "wait-event" && argc == 4) {
        HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
        if (!h) return Fail();
        std::printf("waiting\n");
        std::fflush(stdout);
        std::printf("%lu\n", static_cast<unsigned long>(WaitForSingleObject(h, std::stoul(argv[3]))));
        CloseHandle(h);
        return 0;
    }
    if (what == "write-mapping" && argc == 4) {
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, argv[2]);
        if (!h) return Fail();
        char* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
        if (!view) return Fail();
        std::strcpy(view, argv[3]);
        std::printf("written\n");
        std::fflush(stdout);
        WaitForEndOfInput();
        UnmapViewOfFile(view);
        CloseHandle(h);
        return 0;
    }
    if (what == "read-mapping" && argc == 4) {
        HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, argv[2]);
        if (!h) return Fail();
        const char* view = static_cast<const char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
        if (!view) return Fail();
        std::printf("%s\n", view + std::stoul(argv[3]));
        UnmapViewOfFile(view);
        CloseHandle(h);
        return 0;
    }
    return 2;
}
