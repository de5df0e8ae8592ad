// A process of its own with windows, for tests of the window station:
//   window_peer serve CLASS TITLE
//                 makes a top-level window, prints "ready HWND TID PID" and
//                 handles its messages until its standard input ends: prints
//                 "got MSG WPARAM LPARAM" (hexadecimal message) for every
//                 message from WM_USER up; answers a sent WM_USER + 1 with
//                 wParam + 1; on WM_APP + 1 prints "clip TEXT" from the
//                 clipboard format wParam; prints "setting TEXT" for a
//                 WM_SETTINGCHANGE with the text its lParam points to
//   window_peer stuck CLASS TITLE
//                 makes the window, prints "ready ...", never asks for
//                 messages until its standard input ends
//   window_peer post-after MS CLASS TITLE MSG WPARAM
//                 waits MS milliseconds, finds the window and posts it the
//                 message; prints "posted" or "error N"
//   window_peer clip-set FORMAT TEXT
//                 puts TEXT (with its NUL) on the clipboard in the registered
//                 format; prints "set ID" or "error N"
//   window_peer clip-hold
//                 opens the clipboard, prints "open", keeps it open until its
//                 standard input ends
//   window_peer atoms NAME...
//                 prints the registered message and format ids of each name
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "win32.h"

namespace {

void WaitForEndOfInput() {
    while (std::getchar() != EOF) {
    }
}

int Fail() {
    std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
    std::fflush(stdout);
    return 1;
}

void PrintClipboard(UINT format) {
    std::string text = "(none)";
    if (OpenClipboard(nullptr)) {
        if (HANDLE h = GetClipboardData(format)) {
            text = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
    }
    std::printf("clip %s\n", text.c_str());
    std::fflush(stdout);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER) {
        std::printf("got 0x%X %lu %ld\n", msg, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        std::fflush(stdout);
    }
    if (msg == WM_SETTINGCHANGE) {
        std::printf("setting %s\n", lParam ? reinterpret_cast<const char*>(lParam) : "(null)");
        std::fflush(stdout);
    }
    if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam + 1);
    if (msg == WM_APP + 1) PrintClipboard(static_cast<UINT>(wParam));
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(const char* className, const char* title) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc)) return nullptr;
    HWND hwnd = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
    if (hwnd) {
        std::printf("ready %llu %lu %lu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(hwnd)),
                    static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(GetCurrentProcessId()));
        std::fflush(stdout);
    }
    return hwnd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string what = argv[1];
    if (what == "serve" && argc == 4) {
        if (!MakeWindow(argv[2], argv[3])) return Fail();
        const DWORD self = GetCurrentThreadId();
        std::thread([self] {
            WaitForEndOfInput();
            PostThreadMessageA(self, WM_QUIT, 0, 0);
        }).detach();
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return 0;
    }
    if (what == "stuck" && argc == 4) {
        if (!MakeWindow(argv[2], argv[3])) return Fail();
        WaitForEndOfInput();
        return 0;
    }
    if (what == "post-after" && argc == 7) {
        Sleep(static_cast<DWORD>(std::stoul(argv[2])));
        HWND hwnd = FindWindowA(argv[3], argv[4]);
        if (!hwnd) return Fail();
        if (!PostMessageA(hwnd, static_cast<UINT>(std::stoul(argv[5], nullptr, 0)), std::stoul(argv[6]), 0))
            return Fail();
        std::printf("posted\n");
        return 0;
    }
    if (what == "clip-set" && argc == 4) {
        const UINT format = RegisterClipboardFormatA(argv[2]);
        const size_t size = std::strlen(argv[3]) + 1;
        HGLOBAL h = GlobalAlloc(GHND, size);
        if (!format || !h) return Fail();
        std::memcpy(GlobalLock(h), argv[3], size);
        GlobalUnlock(h);
        if (!OpenClipboard(nullptr)) return Fail();
        EmptyClipboard();
        if (!SetClipboardData(format, h)) return Fail();
        CloseClipboard();
        std::printf("set %u\n", format);
        return 0;
    }
    if (what == "clip-hold") {
        if (!OpenClipboard(nullptr)) return Fail();
        std::printf("open\n");
        std::fflush(stdout);
        WaitForEndOfInput();
        CloseClipboard();
        return 0;
    }
    if (what == "atoms") {
        for (int i = 2; i < argc; ++i) std::printf("%u %u\n", RegisterWindowMessageA(argv[i]), RegisterClipboardFormatA(argv[i]));
        return 0;
    }
    return 2;
}
