// From process start to main window shown, under a display (xvfb-run -a).
//
// Run to its end: a program on the template framework (the tests' main
// template and its main frame, with a control of every kind) next to a
// minimal toolkit program that shows one frame; each ends itself once its
// window is up.
//
// Watched from outside: the installed sample package's "Uninstall.exe"
// started without switches until its first page is on the display, next to
// the minimal toolkit program until its frame is. Both are detected alike:
// the X server reports a top-level window of the child's process
// (_NET_WM_PID) mapped and then exposed; the child is then ended.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ByTurns.h"
#include "SamplePackage.h"
#include "TempMachine.h"

namespace {

struct GuiMachine {
    TempMachine machine{"bench-gui"};
    bool installed = false;
};

// Made on first use and kept to the program's end, its folder removed then.
GuiMachine& Machine() {
    static GuiMachine* gui = [] {
        auto* m = new GuiMachine;
        m->machine.RemoveFolderAtExit();
        const std::filesystem::path config = std::filesystem::path(m->machine.root()) / "drive_c" / "Config";
        std::filesystem::create_directories(config);
        for (const char* file : {"main.xml", "second.xml"})
            std::filesystem::copy_file(std::filesystem::path(BENCH_GUI_TEMPLATES) / file, config / file,
                                       std::filesystem::copy_options::overwrite_existing);
        m->installed = samplepackage::PutOnMedium(m->machine.root()) && samplepackage::Install(m->machine.root());
        return m;
    }();
    return *gui;
}

bool RunProgram(const char* path) { return samplepackage::Run(path, nullptr); }

void Start(benchmark::State& state, const char* program) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return;
    }
    Machine();
    for (auto _ : state)
        if (!RunProgram(program)) state.SkipWithError("the program failed");
}

void BM_FrameworkProgramToMainWindow(benchmark::State& state) { Start(state, BENCH_GUI_FRAME_PROGRAM); }
void BM_MinimalToolkitProgramToFrame(benchmark::State& state) { Start(state, BENCH_GUI_MINIMAL_PROGRAM); }

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Watches the display for the top-level windows that processes put up.
class ShownWindowWatch {
public:
    ShownWindowWatch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        // A window may be gone by the time it is asked about.
        XSetErrorHandler(IgnoreXError);
        root_ = DefaultRootWindow(display_);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, True);
    }
    ~ShownWindowWatch() {
        if (display_) XCloseDisplay(display_);
    }
    ShownWindowWatch(const ShownWindowWatch&) = delete;
    ShownWindowWatch& operator=(const ShownWindowWatch&) = delete;

    bool IsOpen() const { return display_ != nullptr; }

    enum Outcome { Shown, Ended, TimedOut };
    // Waits until a top-level window of the process is mapped and exposed,
    // the process ends or the time runs out.
    Outcome WaitShown(pid_t pid, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Windows made after our exposure selection was in force; for the
        // others the server exposed them before we could listen, at the map.
        std::set<Window> listening, mapped;
        for (;;) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == CreateNotify && event.xcreatewindow.parent == root_) {
                    const Window window = event.xcreatewindow.window;
                    XSelectInput(display_, window, ExposureMask);
                    XWindowAttributes attributes;
                    if (XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsUnmapped)
                        listening.insert(window);
                } else if (event.type == MapNotify && event.xmap.event == root_) {
                    const Window window = event.xmap.window;
                    if (ProcessOf(window) != pid) continue;
                    if (!listening.count(window)) return Shown;
                    mapped.insert(window);
                } else if (event.type == Expose && mapped.count(event.xexpose.window)) {
                    return Shown;
                }
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return Ended;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return TimedOut;
            pollfd connection{ConnectionNumber(display_), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 20)));
        }
    }

    // Forgets what earlier processes' windows reported.
    void Drain() { XSync(display_, True); }

private:
    pid_t ProcessOf(Window window) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        pid_t pid = -1;
        if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &value) == Success &&
            value && format == 32 && count == 1)
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(value));
        if (value) XFree(value);
        return pid;
    }

    Display* display_ = nullptr;
    Window root_ = 0;
    Atom pidAtom_ = None;
};

// A program started with its arguments, as watched.
struct Watched {
    std::string program;
    std::vector<std::string> arguments;
};

Watched MinimalProgram() { return {BENCH_GUI_MINIMAL_PROGRAM, {"stay"}}; }
Watched InstalledUninstaller() { return {Machine().machine.root() + "/" + samplepackage::kUninstall, {}}; }

// The watch of the run, or null (the benchmark then skipped) without a
// display or the installed package.
ShownWindowWatch* Watch(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return nullptr;
    }
    if (!Machine().installed) {
        state.SkipWithError("the sample package did not install");
        return nullptr;
    }
    // One connection for the whole run: the X server resets when its last
    // client leaves, and a connection made during the reset fails.
    static ShownWindowWatch watch;
    if (!watch.IsOpen()) {
        state.SkipWithError("the display cannot be opened");
        return nullptr;
    }
    return &watch;
}

// Starts the program and waits until its window is shown, then ends it: the
// seconds that took, or a negative number after skipping the benchmark.
double SecondsUntilShown(benchmark::State& state, ShownWindowWatch& watch, const Watched& watched) {
    std::vector<char*> argv{const_cast<char*>(watched.program.c_str())};
    for (const std::string& a : watched.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    watch.Drain();
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, watched.program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("the program cannot be started");
        return -1;
    }
    const ShownWindowWatch::Outcome outcome = watch.WaitShown(pid, std::chrono::seconds(20));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome != ShownWindowWatch::Ended) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (outcome == ShownWindowWatch::Shown) return seconds;
    state.SkipWithError(outcome == ShownWindowWatch::Ended ? "the program ended before it showed a window"
                                                            : "no window of the program in 20 s");
    return -1;
}

void StartUntilShown(benchmark::State& state, const Watched& watched) {
    ShownWindowWatch* watch = Watch(state);
    if (!watch) return;
    for (auto _ : state) {
        const double seconds = SecondsUntilShown(state, *watch, watched);
        if (seconds < 0) break;
        state.SetIterationTime(seconds);
    }
}

void BM_MinimalToolkitProgramFrameShown(benchmark::State& state) { StartUntilShown(state, MinimalProgram()); }
void BM_UninstallFirstPageShown(benchmark::State& state) { StartUntilShown(state, InstalledUninstaller()); }

// The two started by turns, so that both meet the same load of a shared
// machine: the time is the uninstaller's, the counter "ratio" the sum of its
// times over the minimal program's.
void BM_UninstallOverMinimalByTurns(benchmark::State& state) {
    ShownWindowWatch* watch = Watch(state);
    if (!watch) return;
    byturns::Run(
        state, [&] { return SecondsUntilShown(state, *watch, MinimalProgram()); },
        [&] { return SecondsUntilShown(state, *watch, InstalledUninstaller()); });
}

BENCHMARK(BM_MinimalToolkitProgramToFrame)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameworkProgramToMainWindow)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimalToolkitProgramFrameShown)->Iterations(16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UninstallFirstPageShown)->Iterations(16)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UninstallOverMinimalByTurns)->Iterations(16)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
