/*
 * Wraps the removal engine library: it is loaded by path, each export is looked up by name at call
 * time and called through a typed pointer. Each wrapper does nothing, or returns false, when the
 * library did not load or lacks that export, because the lookup then yields null. EngineJob::Run
 * makes its own InstallEngine, so the library is loaded for one run and freed when Run returns.
 * Run sets up the progress channel, the language and test mode, then runs the removal and asks for
 * the restart answer.
 */
#include "InstallEngine.h"

#include "DebugLog.h"

namespace {

// The engine's exports as it declares them: C linkage, one-byte results.
typedef void (*SetupGuiIpcFunction)();
typedef void (*SetLanguageFunction)(const char* language);
typedef void (*SetTestModeFunction)(int mode);
typedef bool (*DoUninstallFunction)(const char* script, const char* variables, const char* logFile);
typedef bool (*GetRebootAlertFunction)();
typedef bool (*ValidateScriptFunction)(const char* script);

// A null FARPROC converts to a null Function, which is what each wrapper tests before calling.
template <typename Function>
Function Export(InstallEngine& engine, const char* name) {
    // Through a generic pointer: the export's real type is the table's, not FARPROC's.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(engine.ourGetProcAddress(name)));
}

}  // namespace

InstallEngine::InstallEngine(const PathObject& library) { loadTheDll(library); }

InstallEngine::~InstallEngine() {
    if (m_library) FreeLibrary(m_library);
    m_library = nullptr;
}

// m_library is assigned whatever the outcome, so a failed load leaves it null; the constructor
// ignores the result, and later calls rely on that null.
bool InstallEngine::loadTheDll(const PathObject& library) {
    const CStdString path = library.GetFullPath();
    m_library = LoadLibraryA(path.c_str());
    if (!m_library) {
        // The engine is the uninstaller's own, copied with it: without it
        // the uninstaller is not whole (an install stopped inside its part),
        // and nothing but an install of the product again makes it so.
        GetDebugLog() << "InstallEngine::loadTheDll: could not load " << path << " (error code: " << GetLastError()
                      << "); the uninstaller is incomplete without it: install the product again, which completes "
                         "it, then remove it."
                      << std::endl;
        return false;
    }
    return true;
}

// Without a loaded library this logs and returns null, so callers see the same result as for a
// missing export.
FARPROC InstallEngine::ourGetProcAddress(const char* name) {
    if (!m_library) {
        GetDebugLog() << "InstallEngine::ourGetProcAddress: DLL has not been loaded." << std::endl;
        return nullptr;
    }
    return GetProcAddress(m_library, name);
}

void InstallEngine::SetupGuiIpc() {
    if (auto function = Export<SetupGuiIpcFunction>(*this, "SetupGuiIpc")) function();
}

void InstallEngine::SetLanguage(const CStdString& language) {
    if (auto function = Export<SetLanguageFunction>(*this, "SetLanguageA")) function(language.c_str());
}

void InstallEngine::SetTestMode(int mode) {
    if (auto function = Export<SetTestModeFunction>(*this, "SetTestMode")) function(mode);
}

bool InstallEngine::DoUninstall(const PathObject& script, const CStdString& variables, const CStdString& logFile) {
    auto function = Export<DoUninstallFunction>(*this, "DoUninstallA");
    // A missing export gives false without a call; the script is handed over as its full path
    // text.
    return function && function(script.GetFullPath().c_str(), variables.c_str(), logFile.c_str());
}

bool InstallEngine::GetRebootAlert() {
    auto function = Export<GetRebootAlertFunction>(*this, "GetRebootAlert");
    // A missing export gives false, the same as a "no" answer.
    return function && function();
}

bool InstallEngine::ValidateScript(const CStdString& script) {
    auto function = Export<ValidateScriptFunction>(*this, "ValidateScriptA");
    return function && function(script.c_str());
}

EngineJob::EngineJob(const PathObject& engine, const PathObject& script, const CStdString& language,
                     const CStdString& variablesText)
    : m_script(script), m_engine(engine), m_language(language), m_variablesText(variablesText) {}

bool EngineJob::Run() {
    InstallEngine engine(m_engine);
    engine.SetupGuiIpc();
    engine.SetLanguage(m_language);
    // The mode is always 1 here.
    engine.SetTestMode(1);
    // The engine is given the debug log's current file name as its log file.
    const bool done = engine.DoUninstall(m_script, m_variablesText, GetDebugLog().GetFileName());
    // Asked after the removal and before engine leaves scope, since leaving it frees the library
    // and its exports with it.
    m_rebootAnswer = engine.GetRebootAlert();
    return done;
}
