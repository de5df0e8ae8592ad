// A list library for the list boxes' library-backed sources: "SetupDebugLog"
// (left out when built as the bare variant) and "ListEntries", which answers
// "Entry <parameter>" for each parameter and one entry holding a user-text
// key. The answers file can make it slow ("DelayMs") or answer nothing
// ("Null 1"). The list type is the program's own list of texts.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CStdString.h"
#include "recorder.h"

#define EXPORTED __attribute__((visibility("default")))

extern "C" {

#ifndef LISTLIB_BARE
EXPORTED void SetupDebugLog(const char* logFile) {
    testlibs::Record(std::string("SetupDebugLog ") + (logFile ? logFile : "(null)"));
}
#endif

EXPORTED std::vector<CStdString>* ListEntries(std::vector<CStdString>* parameters) {
    static std::vector<CStdString> entries;
    std::string line = "ListEntries";
    if (parameters)
        for (const CStdString& p : *parameters) line += " " + static_cast<const std::string&>(p);
    testlibs::Record(line);
    const int delay = testlibs::Answer("DelayMs", 0);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (testlibs::Answer("Null", 0)) return nullptr;
    entries.clear();
    if (parameters)
        for (const CStdString& p : *parameters) entries.push_back(CStdString("Entry " + static_cast<const std::string&>(p)));
    entries.push_back(CStdString(std::string("%Word%|second")));
    return &entries;
}
}
