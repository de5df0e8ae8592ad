// The uninstaller's side of the GUI script: its string references (control
// values "#", input-script values "@", variables "!") and the context of its
// blocks (the engine's restart answer and the variables), and its own
// commands: the removal, the input script, variables and texts, the uninstall
// tree, print queues and single install actions.
#pragma once
#include <vector>

#include <wx/treebase.h>

#include "ScriptExtension.h"

class IniSection;
class Tree;

class UninstallApp;

class UninstallScript final : public ScriptExtension {
public:
    explicit UninstallScript(UninstallApp& app) : m_app(app) {}
    int RunScript(const CStdString& action, std::vector<CStdString>& arguments) override;
    bool ResolveString(const CStdString& input, CStdString& output) override;
    ScriptBlock* CreateBlock(ScriptSection* section) override;

    // The keys of [Uninstall] read by the tree fills so far.
    const std::vector<CStdString>& TreeKeys() const { return m_treeKeys; }

    void ReadSectionLines(const CStdString& section);
    void PopulateTree(Tree& tree, const CStdString& linkText);
    // The entries of the section of [Uninstall]'s key below that key's item,
    // each with the entries of its own section below it.
    void AddPrinterItems(Tree& tree, const wxTreeItemId& item, IniSection& section, const CStdString& key,
                         const CStdString& linkText);

private:
    static void ExpandHolder(Tree& tree, const wxTreeItemId& holder);
    int StartUninstall(const std::vector<CStdString>& arguments);
    void WriteToScript(const std::vector<CStdString>& arguments);
    void RunUnInstallAction(const std::vector<CStdString>& arguments);
    bool ResolveReference(const CStdString& input, CStdString& output);
    UninstallApp& m_app;
    // The engine's answer as the blocks read it, taken when a block is made.
    bool m_restartAnswer = false;
    std::vector<CStdString> m_treeKeys;
};
