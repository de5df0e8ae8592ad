// A library for the library-function action: "SetupDebugLog" and one
// function, "RunStep", which answers 1 unless the answers file says
// otherwise. The text "RunStep" was given stays readable after the call; the
// function keeps its pointer and "LastStepText" gives it back.
#include "recorder.h"

#define EXPORTED __attribute__((visibility("default")))

namespace {
const char* g_lastText = nullptr;
}

extern "C" {

EXPORTED void SetupDebugLog(const char* logFile) {
    testlibs::Record(std::string("SetupDebugLog ") + (logFile ? logFile : "(null)"));
}

EXPORTED int32_t RunStep(char* text) {
    g_lastText = text;
    testlibs::Record(std::string("RunStep ") + (text ? text : "(null)"));
    return testlibs::Answer("RunStep", 1);
}

EXPORTED const char* LastStepText() { return g_lastText; }
}
