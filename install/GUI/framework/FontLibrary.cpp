#include "FontLibrary.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "DebugLog.h"

namespace {

struct Start {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    // What the last start could not do, logged by the GUI thread's first
    // wait: the log's file is named by the command line, which a worker that
    // began before it was read must not write to.
    bool configurationRead = true;
    std::vector<CStdString> refused;
    bool reported = true;
};

// Never destroyed: a start may still be at work when the program ends.
Start& State() {
    static Start* start = new Start;
    return *start;
}

void Run(const std::vector<CStdString>& fontFiles) {
    const bool read = FcInit() == FcTrue;
    std::vector<CStdString> refused;
    for (const CStdString& file : fontFiles)
        if (!read || !FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())))
            refused.push_back(file);

    Start& start = State();
    std::lock_guard<std::mutex> lock(start.mutex);
    start.configurationRead = read;
    start.refused = refused;
    start.reported = false;
    start.running = false;
    start.ended.notify_all();
}

}  // namespace

void StartFontLibrary(const std::vector<CStdString>& fontFiles) {
    WaitForFontLibrary();
    Start& start = State();
    std::lock_guard<std::mutex> lock(start.mutex);
    start.running = true;
    try {
        std::thread(Run, fontFiles).detach();
    } catch (const std::system_error&) {
        start.running = false;
    }
}

void WaitForFontLibrary() {
    Start& start = State();
    std::unique_lock<std::mutex> lock(start.mutex);
    start.ended.wait(lock, [&start] { return !start.running; });
    if (start.reported) return;
    start.reported = true;
    if (!start.configurationRead)
        GetDebugLog() << "StartFontLibrary: the font configuration could not be read." << std::endl;
    for (const CStdString& file : start.refused)
        GetDebugLog() << "StartFontLibrary: the font file " << file << " could not be added; its faces are not listed."
                      << std::endl;
}
