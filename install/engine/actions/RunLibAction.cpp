#include "RunLibAction.h"

#include <cstdint>

#include "DebugLog.h"
#include "PathObject.h"

namespace {
typedef void (*SetupDebugLogFn)(const char*);
typedef int32_t (*LibFunctionFn)(char*);

std::vector<char> Copy(const CStdString& text) { return std::vector<char>(text.c_str(), text.c_str() + text.size() + 1); }

bool IsRelative(const CStdString& path) {
    if (path.size() >= 2 && path[1] == ':') return false;
    return path.empty() || (path[0] != '\\' && path[0] != '/');
}

// A relative path is taken from the folder of the running program, never
// from the current directory or PATH, where anyone might place a library.
CStdString FullLibraryPath(const CStdString& path) {
    if (!IsRelative(path)) return path;
    char own[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return path;
    PathObject program;
    program.SetPath(CStdString(own));
    return program.GetDir() + "\\" + path;
}
}  // namespace

RunLibAction::RunLibAction(std::vector<CStdString> arguments) : library(nullptr) {
    FitArguments(arguments, 3);
    libraryPath = arguments[0];
    functionName = arguments[1];
    argument = arguments[2];
    PathObject path;
    path.SetPath(libraryPath);
    libraryName = path.GetName();
}

RunLibAction::~RunLibAction() {
    if (library) FreeLibrary(library);
}

bool RunLibAction::Perform() {
    if (library) {
        FreeLibrary(library);
        library = nullptr;
    }
    library = LoadLibraryExA(FullLibraryPath(libraryPath).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        const DWORD error = GetLastError();
        GetDebugLog() << "RunLibAction::Perform: could not load the DLL" << libraryName << "." << " (error code: "
                      << error << ")" << std::endl;
        return false;
    }
    if (auto setupLog = reinterpret_cast<SetupDebugLogFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "SetupDebugLog")))) {
        const std::vector<char> logName = Copy(GetDebugLog().GetFileName());
        setupLog(logName.data());
    }
    const std::vector<char> name = Copy(functionName);
    auto function =
        reinterpret_cast<LibFunctionFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name.data())));
    if (!function) {
        GetDebugLog() << "RunLibAction::Perform: Call to the function " << functionName << " failed." << std::endl;
        return false;
    }
    argumentCopy = Copy(argument);
    if (function(argumentCopy.data()) != 0) return true;
    GetDebugLog() << "RunLibAction::Perform: The function " << functionName << " failed." << std::endl;
    return false;
}

bool RunLibAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const RunLibAction*>(other);
    return that && that->libraryPath.CompareNoCase(libraryPath.c_str()) == 0 &&
           that->argument.CompareNoCase(argument.c_str()) == 0 &&
           that->functionName.CompareNoCase(functionName.c_str()) == 0 &&
           that->libraryName.CompareNoCase(libraryName.c_str()) == 0;
}
