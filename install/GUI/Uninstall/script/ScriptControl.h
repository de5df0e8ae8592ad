// The GUI script interpreter: the script file's sections, the pending
// actions that parsed sections chose, and the commands that perform them.
// One per process; installed as the template framework's script host.
#pragma once
#include <vector>

#include "CStdString.h"

class BaseApp;
class IniFile;
class Tree;
class TreeData;
class wxTreeItemId;
class ChildWindow;
class ScriptBlock;
class ScriptExtension;
class ScriptSection;

namespace ScriptControl {

// Stores the application and the extension (either may be null), installs
// the interpreter as the framework's script host and loads the script file
// from the configuration folder ("main.cgf" for an empty name; a name with a
// folder is the whole path). False when the file is missing or unreadable.
bool Initialize(BaseApp* app, ScriptExtension* extension, const CStdString& fileName);
// Forgets the sections, the pending actions and the context, and removes
// the interpreter from the framework.
void Shutdown();

BaseApp* GetApp();
ScriptExtension* GetExtension();

ScriptBlock* CreateBlock(ScriptSection* section);
// Parses the section into the pending actions; false when it is missing,
// its block fails, or it is raised again while a run performs its actions
// (directly or through the events they caused).
bool parseSection(const CStdString& name);
bool RunEventSection(const CStdString& window, const CStdString& control, const CStdString& event);
bool RunInitSection(const CStdString& window);
bool RunEnableControlsSection(const CStdString& window);

void TakePendingActions(std::vector<CStdString>& target);
std::vector<CStdString>& PendingActions();

// Performs the pending actions for the window; false only when "Break" ran
// (or sections ran each other too deeply).
bool RunScript(ChildWindow* window);

void ChangeWindow(ChildWindow* current, const CStdString& window, const CStdString& target, bool capture);

// Writes the children of the item into the file: a section (named after
// the item) for every item with children, an entry per checkable child whose
// value is its state ("0", "1" partly, "2" checked; without state values "1"
// for either), or its variable text in a section the filter names. Items
// filed under a virtual parent go to that parent's section; hidden items are
// written with their holder when they and their dependencies count as chosen.
void SaveTree(IniFile& file, Tree& tree, const wxTreeItemId& item, const CStdString& sectionName,
              const std::vector<CStdString>& filter, bool stateValues);
void SaveHiddenItem(IniFile& file, Tree& tree, const TreeData& hidden, const TreeData& holder,
                    const std::vector<CStdString>& filter, bool stateValues);
// Empties, before a save of the same tree, every section that the save
// writes into (the item's section, those of its items with children or with
// hidden children, and their virtual parents'), and the sections named by the
// dotted paths of its items with children, which an input script in the
// earlier dotted form may hold: after the save the file holds exactly the
// tree's state.
// Sections stay where they are.
void ClearTreeSections(IniFile& file, Tree& tree, const wxTreeItemId& item, const CStdString& sectionName);

// How deeply runs of the script may nest (a long chain of sections that run
// one another, or of windows whose enable sections show each other). A
// section is never run again while it runs.
const int kMaxRunDepth = 32;

}  // namespace ScriptControl

// Whether the item of that name (a hidden one by the item that holds it)
// and everything it depends on count as chosen; a name the tree does not
// know counts as chosen. Dependencies that lead back are not followed again.
bool IsSavedItemSelected(Tree& tree, const CStdString& name, bool stateValues);

// The extension's value of a script string reference; false (output left as
// it was) without an extension or when it has none.
bool ResolveScriptString(const CStdString& input, CStdString& output);
