/*
 * Loads a list library by full path, finds the named entry function and, when the library offers a
 * setup call, hands it the debug log's file name. Filling calls the entry function with a copy of
 * the stored parameters and appends each returned entry after resolving its text. A load or lookup
 * failure is logged and leaves the source unloaded, and Fill then does nothing.
 */
#include "DllBoxData.h"

#include <cstring>
#include <memory>

#include "DebugLog.h"
#include "NlsFile.h"
#include "ScriptHost.h"
#include "SystemPath.h"
#include "Tokenizer.h"

namespace {

typedef void (*SetupDebugLogFunction)(char* logFile);

}  // namespace

DllBoxData::DllBoxData(const PathObject& library, const CStdString& function, const CStdString& parameters)
    : m_functionName(function) {
    m_slow = true;
    m_name = NlsFile::GetString("ListBoxSearching");
    PathObject path = library;
    // Never a search-path lookup: a bare name means the program's own folder.
    if (!path.HasDir()) path.SetDir(SystemPath(SystemPathProgramDir, false).GetDir());
    m_path = path.GetFullPath();
    m_library = LoadLibraryA(m_path.c_str());
    if (!m_library) {
        GetDebugLog() << "DllBoxData::ctor: DLL not loaded: " << m_path << " (Error code: " << GetLastError() << ")"
                      << std::endl;
        // A failed load returns before the parameters are read, so they stay empty.
        return;
    }
    if (auto debugLog = reinterpret_cast<SetupDebugLogFunction>(reinterpret_cast<void (*)()>(GetProcAddress(m_library, "SetupDebugLog")))) {
        const CStdString log = GetDebugLog().GetFileName();
        // The library's setup call takes a non-const char pointer, so it gets its own writable
        // copy of the file name.
        std::unique_ptr<char[]> copy(new char[log.size() + 1]);
        std::memcpy(copy.get(), log.c_str(), log.size() + 1);
        debugLog(copy.get());
    }
    m_function = reinterpret_cast<ListEntryFunction>(reinterpret_cast<void (*)()>(GetProcAddress(m_library, function.c_str())));
    if (!m_function) {
        GetDebugLog() << "DllBoxData::ctor: GetProcAddress failed.  Function: " << function
                      << " (Error code: " << GetLastError() << ")" << std::endl;
        // Freeing here makes IsLoaded false and leaves the destructor nothing to free.
        FreeLibrary(m_library);
        m_library = nullptr;
    }
    if (!parameters.empty()) {
        std::vector<CStdString> parts;
        Tokenizer(parameters.c_str(), '|').GetAllTokens(parts);
        // Example: "a|b" gives two parameters, each resolved as a script string before it is
        // stored.
        for (CStdString& part : parts) part = ResolveScriptString(part);
        SetParameters(parts);
    }
}

DllBoxData::~DllBoxData() {
    if (m_library) FreeLibrary(m_library);
}

void DllBoxData::SetParameters(const std::vector<CStdString>& parameters) {
    if (RefusedWhileFilling("SetParameters")) return;
    m_parameters = parameters;
}

void DllBoxData::Fill() {
    if (!m_library || !m_function) return;
    ClearItems();
    // The function receives a copy, so whatever it does to its argument leaves m_parameters
    // unchanged.
    std::vector<CStdString> parameters = m_parameters;
    const std::vector<CStdString>* entries = m_function(&parameters);
    if (!entries) return;
    for (const CStdString& e : *entries) AppendItem(ResolveText(e).ToWxString());
}
