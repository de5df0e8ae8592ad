// The uninstaller's side of the GUI script: its string references (control
// values "#", input-script values "@", variables "!") and the context of its
// blocks (the engine's restart answer and the variables). Its own commands
// are not offered yet: every command is the interpreter's.
#pragma once
#include "ScriptExtension.h"

class UninstallApp;

class UninstallScript final : public ScriptExtension {
public:
    explicit UninstallScript(UninstallApp& app) : m_app(app) {}
    int RunScript(const CStdString& action, std::vector<CStdString>& arguments) override;
    bool ResolveString(const CStdString& input, CStdString& output) override;
    ScriptBlock* CreateBlock(ScriptSection* section) override;

private:
    bool ResolveReference(const CStdString& input, CStdString& output);
    UninstallApp& m_app;
    // The engine's answer as the blocks read it, taken when a block is made.
    bool m_restartAnswer = false;
};
