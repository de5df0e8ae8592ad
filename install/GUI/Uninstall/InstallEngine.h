// The binding to the package's engine library "engine.dll", which performs
// the removal that the input script chooses, and one removal run through it.
#pragma once

#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

// One loaded instance of the engine library. Every export is looked up by
// name at its call, so a library without one still runs the others.
class InstallEngine {
public:
    explicit InstallEngine(const PathObject& library);
    ~InstallEngine();
    InstallEngine(const InstallEngine&) = delete;
    InstallEngine& operator=(const InstallEngine&) = delete;

    bool loadTheDll(const PathObject& library);
    FARPROC ourGetProcAddress(const char* name);
    bool IsLoaded() const { return m_library != nullptr; }

    // A missing export is skipped; the questions then answer false.
    void SetupGuiIpc();
    void SetLanguage(const CStdString& language);
    void SetTestMode(int mode);
    bool DoUninstall(const PathObject& script, const CStdString& variables, const CStdString& logFile);
    bool GetRebootAlert();
    bool ValidateScript(const CStdString& script);

private:
    HMODULE m_library = nullptr;
};

// One removal run: loads the engine, hands it the script and asks it whether
// a restart is needed. Owned by whoever runs it.
class EngineJob {
public:
    EngineJob(const PathObject& engine, const PathObject& script, const CStdString& language,
              const CStdString& variablesText);
    // The engine's answer whether the removal was done.
    bool Run();
    // The engine's restart answer after the run.
    bool GetRebootAnswer() const { return m_rebootAnswer; }

private:
    PathObject m_script;
    PathObject m_engine;
    CStdString m_language;
    CStdString m_variablesText;
    bool m_rebootAnswer = false;
};
