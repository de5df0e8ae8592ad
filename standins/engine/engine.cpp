// Stand-in for the package's engine library "engine.dll": the six exports
// that the uninstaller calls, with C linkage and one-byte results.
//
// Built three ways from this file:
//   engine            performs the removal that the input script chooses
//                     (EngineRemoval.cpp);
//   engine_recording  performs nothing: appends each call and its arguments
//                     to "<library>.calls" beside itself and takes its answers
//                     from "<library>.answers" ("DoUninstallA 1", ...; absent:
//                     true for DoUninstallA and ValidateScriptA, false for
//                     GetRebootAlert; "DoUninstallWaitMs N" makes
//                     DoUninstallA take that long, as a removal would);
//   engine_partial    the recording one without "SetupGuiIpc", "SetTestMode",
//                     "GetRebootAlert" and "ValidateScriptA".
#include <string>

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(ENGINE_RECORDING)
#include <unistd.h>

#include "recorder.h"

namespace {

// One line per call: the name, then each argument after a tab, line breaks
// of an argument written as "\n".
void Record(const char* name, std::initializer_list<std::string> arguments = {}) {
    std::string line = name;
    for (const std::string& argument : arguments) {
        line += '\t';
        for (char c : argument) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    testlibs::Record(line);
}

std::string Text(const char* text) { return text ? text : "(null)"; }

}  // namespace

#if !defined(ENGINE_PARTIAL)
ENGINE_EXPORT void SetupGuiIpc() { Record("SetupGuiIpc"); }
ENGINE_EXPORT void SetTestMode(int mode) { Record("SetTestMode", {std::to_string(mode)}); }
ENGINE_EXPORT bool GetRebootAlert() {
    Record("GetRebootAlert");
    return testlibs::Answer("GetRebootAlert", 0) != 0;
}
ENGINE_EXPORT bool ValidateScriptA(const char* script) {
    Record("ValidateScriptA", {Text(script)});
    return testlibs::Answer("ValidateScriptA", 1) != 0;
}
#endif

ENGINE_EXPORT void SetLanguageA(const char* language) { Record("SetLanguageA", {Text(language)}); }

ENGINE_EXPORT bool DoUninstallA(const char* script, const char* variables, const char* logFile) {
    Record("DoUninstallA", {Text(script), Text(variables), Text(logFile)});
    if (const int32_t wait = testlibs::Answer("DoUninstallWaitMs", 0)) usleep(static_cast<useconds_t>(wait) * 1000);
    return testlibs::Answer("DoUninstallA", 1) != 0;
}

#else
#include "EngineRemoval.h"

ENGINE_EXPORT void SetupGuiIpc() { engine::ConnectProgress(); }
ENGINE_EXPORT void SetLanguageA(const char* language) { engine::SetLanguage(language ? language : ""); }
ENGINE_EXPORT void SetTestMode(int mode) { engine::SetTestMode(mode); }
ENGINE_EXPORT bool DoUninstallA(const char* script, const char* variables, const char* logFile) {
    return engine::Remove(script ? script : "", variables ? variables : "", logFile ? logFile : "");
}
ENGINE_EXPORT bool GetRebootAlert() { return engine::RebootNeeded(); }
ENGINE_EXPORT bool ValidateScriptA(const char* script) { return engine::IsRemovalScript(script ? script : ""); }
#endif
