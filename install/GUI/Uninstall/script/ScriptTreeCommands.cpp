// The commands that build and change the check-box trees, and the save of a
// tree's choices into an INI file.
#include <set>

#include <wx/treectrl.h>

#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "DebugLog.h"
#include "IniFile.h"
#include "NlsFile.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "ScriptControl.h"
#include "ScriptExtension.h"
#include "Tokenizer.h"
#include "Tree.h"

namespace {

typedef std::vector<CStdString> Args;

// Null when no registered control has this name or when that control is not a Tree, so each
// command first checks the pointer.
Tree* TreeOf(const CStdString& name) { return dynamic_cast<Tree*>(FindControlWindow(name)); }

// FindItem works on a local copy, so the caller's path string is left as it was given.
wxTreeItemId Find(Tree* tree, const CStdString& path) {
    CStdString walked = path;
    return tree->FindItem(walked, false);
}

// A text the extension cannot resolve; without an extension every text is
// taken as written.
bool Resolve(const CStdString& text, CStdString& out) {
    // Out is set before resolving, so without an extension the text comes back unchanged and true
    // is returned; with one, ResolveScriptString decides both the text and the result.
    out = text;
    return !ScriptControl::GetExtension() || ResolveScriptString(text, out);
}

bool IsRoot(Tree* tree, const wxTreeItemId& item) { return item == tree->GetRootItem(); }

// The toolkit refuses to expand or collapse a root it does not show.
bool CanExpand(Tree* tree, const wxTreeItemId& item) {
    return !(IsRoot(tree, item) && tree->HasFlag(wxTR_HIDE_ROOT));
}

// Walks depth first from item. The root itself is never checked, only its children, and recursion
// always passes recurse on, so one call with recurse covers the whole subtree.
void CheckTreeItems(Tree* tree, const wxTreeItemId& item, bool check, bool recurse, bool force) {
    // Items shown in several places take one state when the walk has ended,
    // once for the whole walk rather than after each item.
    Tree::NamesakesSettledOnce once(*tree);
    // Force is handed on unchanged to every item of the walk; CheckEntireTree sets it from the
    // word "ignoreDisabled".
    if (!IsRoot(tree, item)) tree->CheckItem(item, check, true, force);
    if (!recurse) return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie))
        CheckTreeItems(tree, c, check, true, force);
}

// Has the window handle a selection change of the tree, so that the tree's
// value is stored anew and its sections run even when the toolkit saw no
// change (the item was selected already).
void ReportSelection(ScriptRun& run, Tree* tree, const wxTreeItemId& item) {
    // The event carries the tree's id, so the window's handler takes it as coming from the tree
    // itself.
    wxTreeEvent event(wxEVT_TREE_SEL_CHANGED, tree, item);
    event.SetId(tree->GetId());
    // The script's window gets the event when there is one; otherwise the tree's own handler does.
    wxWindow* target = run.window ? static_cast<wxWindow*>(run.window) : tree;
    target->GetEventHandler()->ProcessEvent(event);
}

// The stored value is emptied before the item is selected and reported, so the handler stores it
// fresh even when the same item was selected already.
void Reselect(ScriptRun& run, Tree* tree, const wxTreeItemId& item) {
    const int id = tree->GetId();
    SetControlValueString(id, "");
    tree->SelectItem(item);
    ReportSelection(run, tree, item);
}

void AddTreeItem(Tree* tree, const Args& args) {
    const size_t n = args.size();
    // Arguments are tree, parent path, text, key, then optional positional words: sixth
    // "independent", seventh "childIndep", eighth "noImage", ninth "expand".
    if (n < 4 || n > 10) return;
    const bool independent = n >= 6 && args[5].EqualsNoCase("independent");
    const bool childIndependent = n >= 7 && args[6].EqualsNoCase("childIndep");
    // The item is checkable unless the eighth argument is "noImage".
    const bool checkable = !(n >= 8 && args[7].EqualsNoCase("noImage"));
    const bool expand = n >= 9 && args[8].EqualsNoCase("expand");
    CStdString text;
    // Text the extension cannot resolve is logged and no item is added.
    if (!Resolve(args[2], text)) {
        GetDebugLog() << "ScriptControl::RunScript:AddTreeItem: Unable to resolve script string : " << args[2]
                      << std::endl;
        return;
    }
    const wxTreeItemId item = tree->AddItem(args[1], ResolveText(text), args[3], checkable, independent,
                                            childIndependent);
    // "expand" opens the new item's parent so the item can be seen, but not when that parent is a
    // hidden root.
    if (!item.IsOk() || !expand) return;
    const wxTreeItemId parent = tree->GetItemParent(item);
    if (parent.IsOk() && CanExpand(tree, parent)) tree->Expand(parent);
}

void SetTreeItemText(Tree* tree, const Args& args) {
    if (args.size() != 2 && args.size() != 3) return;
    CStdString path;
    Resolve(args[1], path);
    const wxTreeItemId item = Find(tree, path);
    if (!item.IsOk()) return;
    CStdString text;
    // Without a third argument the text is the resolved path with "@" in front, e.g. path
    // "Apps.Editor" resolves "@Apps.Editor".
    Resolve(args.size() == 3 ? args[2] : "@" + path, text);
    tree->SetItemText(item, ResolveText(text).ToWxString());
}

void EnableTreeItem(Tree* tree, const Args& args) {
    if (args.size() != 3 && args.size() != 4) return;
    // The path is used raw here, unlike SetTreeItemText, which resolves it first.
    const wxTreeItemId item = Find(tree, args[1]);
    if (!item.IsOk()) return;
    // Only "true", in any case, enables the item; any other word disables it.
    tree->EnableItem(item, args[2].EqualsNoCase("true"));
    if (args.size() != 4) return;
    // The optional fourth word is "check" to check the item, "unavailable" to mark it so, or
    // "available". "available" only returns an unavailable item to unchecked and leaves checked or
    // partial items alone.
    if (args[3].EqualsNoCase("check")) tree->CheckItem(item, true, true, false);
    else if (args[3].EqualsNoCase("unavailable")) tree->SetCheckState(item, Tree::StateUnavailable);
    else if (args[3].EqualsNoCase("available") && tree->GetCheckState(item) == Tree::StateUnavailable)
        tree->SetCheckState(item, Tree::StateUnchecked);
}

void SelectTreeItem(ScriptRun& run, Tree* tree, const Args& args) {
    if (args.size() != 1 && args.size() != 2) return;
    CStdString path;
    if (args.size() == 2) Resolve(args[1], path);
    wxTreeItemId item;
    // With no path, or a path that resolves to empty, the root is chosen. When the root is hidden,
    // its first child is chosen instead.
    if (path.empty()) {
        item = tree->GetRootItem();
        if (item.IsOk() && tree->HasFlag(wxTR_HIDE_ROOT)) {
            wxTreeItemIdValue cookie;
            item = tree->GetFirstChild(item, cookie);
        }
    } else {
        item = Find(tree, path);
    }
    // Nothing is selected when the path finds no item or the tree is empty.
    if (item.IsOk()) Reselect(run, tree, item);
}

void ToggleTreeItems(Tree* tree, const Args& args) {
    if (args.size() != 3) return;
    CStdString path;
    Resolve(args[1], path);
    const wxTreeItemId item = Find(tree, path);
    const TreeData* data = item.IsOk() ? tree->GetItemData(item) : nullptr;
    if (!data) return;
    // Partners are set to the opposite of this item's state, and a partial item counts as on.
    const bool on = tree->IsItemCheckedOrPartial(item);
    const CStdString own = tree->GetItemPath(item);
    std::vector<CStdString> prefixes;
    // The second argument lists path prefixes separated by "|". Each prefix joined by "." to the
    // item's name names one partner, or a numbered run of partners when it holds "#".
    Tokenizer(args[2].c_str(), '|', 0).GetAllTokens(prefixes);
    for (const CStdString& prefix : prefixes) {
        const CStdString partner = prefix + "." + data->name;
        if (partner.Find("#") < 0) {
            const wxTreeItemId other = Find(tree, partner);
            if (other.IsOk()) tree->CheckItem(other, !on, false, false);
            continue;
        }
        // For prefixes "A|B#" and name "x": A.x is set, then B0.x, B1.x and so on until the first
        // number with no item. So if B1.x is missing, B2.x stays untouched. The item's own path is
        // skipped, not taken as the end of the run.
        for (int number = 0;; ++number) {
            CStdString numbered = partner;
            numbered.Replace("#", std::to_string(number).c_str());
            if (numbered.EqualsNoCase(own.c_str())) continue;
            const wxTreeItemId other = Find(tree, numbered);
            if (!other.IsOk()) break;
            tree->CheckItem(other, !on, false, false);
        }
    }
}

void ReparentTreeItem(Tree* tree, const Args& args) {
    const size_t n = args.size();
    if (n < 4) return;
    // Arguments are item path, new parent path, "virtual" or "physical", then optional "keepPath"
    // (fifth) and "hideOnFail" (sixth, only with exactly six).
    const wxTreeItemId item = Find(tree, args[1]);
    if (!item.IsOk()) return;
    const wxTreeItemId parent = Find(tree, args[2]);
    if (!parent.IsOk()) {
        // When the new parent is missing, "hideOnFail" hides the item; otherwise nothing changes.
        if (n == 6 && args[5].EqualsNoCase("hideOnFail")) tree->HideItem(item, true);
        return;
    }
    TreeData* data = tree->GetItemData(item);
    const TreeData* parentData = tree->GetItemData(parent);
    if (!data || !parentData) return;
    // "virtual" leaves the item in place and only records the new path. Its extraText becomes the
    // parent's name, which SaveTree then uses as the section for this item's value.
    if (args[3].EqualsNoCase("virtual")) {
        // A parent given as the root's name gives a path of just the item's name; any other parent
        // gives "parent.name".
        data->storedPath = args[2].EqualsNoCase(tree->GetRootName().c_str()) ? data->name : args[2] + "." + data->name;
        data->extraText = parentData->name;
    } else if (args[3].EqualsNoCase("physical")) {
        tree->ReparentItem(item, parent, n >= 5 && args[4].EqualsNoCase("keepPath"));
    }
}

void RunOnTree(ScriptRun& run, Tree* tree, const CStdString& name, const Args& args) {
    const size_t n = args.size();
    if (name.EqualsNoCase("AddTreeItem")) return AddTreeItem(tree, args);
    if (name.EqualsNoCase("ChangeTreeWindow")) {
        if (n != 1) return;
        // The selected item's link text reads "window;target" and is split at the first ";". For
        // example "Details;Main.right" shows Details in Main's right pane; text without ";" does
        // nothing.
        const TreeData* data = tree->GetItemData(tree->GetSelection());
        if (!data) return;
        const size_t semicolon = data->linkText.find(';');
        if (semicolon != CStdString::npos)
            ScriptControl::ChangeWindow(run.window, data->linkText.substr(0, semicolon),
                                        data->linkText.substr(semicolon + 1), false);
        return;
    }
    if (name.EqualsNoCase("SaveTree")) {
        // "SaveTree" with no further argument reselects the current selection, which has the
        // window store the tree's value anew.
        const wxTreeItemId selected = n == 1 ? tree->GetSelection() : wxTreeItemId();
        if (selected.IsOk()) Reselect(run, tree, selected);
        return;
    }
    if (name.EqualsNoCase("SetTreeItemText")) return SetTreeItemText(tree, args);
    if (name.EqualsNoCase("EnableTreeItem")) return EnableTreeItem(tree, args);
    if (name.EqualsNoCase("SelectTreeItem")) return SelectTreeItem(run, tree, args);
    if (name.EqualsNoCase("ToggleTreeItems")) return ToggleTreeItems(tree, args);
    if (name.EqualsNoCase("ReparentTreeItem")) return ReparentTreeItem(tree, args);
    if (name.EqualsNoCase("CheckEntireTree")) {
        if (n == 3)
            CheckTreeItems(tree, tree->GetRootItem(), args[1].EqualsNoCase("true"), true,
                           args[2].EqualsNoCase("ignoreDisabled"));
        return;
    }
    // The rest address one item by its raw path.
    if (n < 2) return;
    const wxTreeItemId item = Find(tree, args[1]);
    if (!item.IsOk()) return;
    if (name.EqualsNoCase("DeleteTreeItem")) {
        // Without its root the tree could take no item any more.
        if (n == 2 && !IsRoot(tree, item)) tree->Delete(item);
    } else if (name.EqualsNoCase("ExpandTreeItem")) {
        if (n != 3 || !CanExpand(tree, item)) return;
        // Any word other than "true" collapses the item.
        if (args[2].EqualsNoCase("true")) tree->Expand(item);
        else tree->Collapse(item);
    } else if (name.EqualsNoCase("CheckTreeItem")) {
        if (n == 3) CheckTreeItems(tree, item, args[2].EqualsNoCase("true"), false, false);
    } else if (name.EqualsNoCase("HideTreeItem")) {
        // With two arguments the item is hidden; with three, "true" hides it and any other word
        // shows it.
        if (n == 2 || n == 3) tree->HideItem(item, n == 2 || args[2].EqualsNoCase("true"));
    } else if (name.EqualsNoCase("SetTreeItemDep")) {
        if (n == 3) tree->AddItemDependency(item, args[2]);
    } else if (name.EqualsNoCase("SetTreeItemAttrib")) {
        TreeData* data = tree->GetItemData(item);
        if (n == 3 && data && args[2].EqualsNoCase("manualfullcheck"))
            data->SetAttrib(TreeData::AttribManualFullCheck, false);
    }
}

// The command names RunTreeCommand accepts. A name missing here never reaches RunOnTree, even if
// RunOnTree has a branch for it.
const char* const kTreeCommands[] = {"AddTreeItem",    "ChangeTreeWindow", "SaveTree",         "SetTreeItemText",
                                     "DeleteTreeItem", "EnableTreeItem",   "ExpandTreeItem",   "CheckTreeItem",
                                     "CheckEntireTree", "SelectTreeItem",  "ToggleTreeItems",  "ReparentTreeItem",
                                     "HideTreeItem",   "SetTreeItemDep",   "SetTreeItemAttrib"};

// The section of that name, appended when the file has none.
IniSection* SectionOf(IniFile& file, const CStdString& name) {
    // An existing section of that name is reused, so repeated saves into one section add to it
    // rather than making a second one.
    if (IniSection* section = file.GetSection(name)) return section;
    auto* section = new IniSection(name);
    file.AddSection(section);
    return section;
}

// The save name overrides the item's name as its INI key and as the section for its children.
CStdString SavedName(const TreeData& data) { return data.saveName.empty() ? data.name : data.saveName; }

// Exact, case-sensitive match of the section name against the filter list.
bool Filtered(const std::vector<CStdString>& filter, const CStdString& section) {
    for (const CStdString& f : filter)
        if (f == section) return true;
    return false;
}

// The visible item whose hidden lists (at any depth) hold the data.
bool HoldsHidden(const TreeData& holder, const TreeData* wanted) {
    // Compares pointers, so it finds this very data object, searching hidden lists of hidden items
    // at any depth.
    for (const auto& hidden : holder.hiddenChildren)
        if (hidden.get() == wanted || HoldsHidden(*hidden, wanted)) return true;
    return false;
}

// Pre-order search: start is tested before its children. An invalid id means no visible item holds
// the data.
wxTreeItemId HolderOf(Tree& tree, const wxTreeItemId& start, const TreeData* wanted) {
    if (const TreeData* data = tree.GetItemData(start))
        if (HoldsHidden(*data, wanted)) return start;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(start, cookie); c.IsOk(); c = tree.GetNextChild(start, cookie)) {
        const wxTreeItemId found = HolderOf(tree, c, wanted);
        if (found.IsOk()) return found;
    }
    return wxTreeItemId();
}

// Walk holds the lowercase names on the current dependency chain. Each name is removed again on
// return, so two items that share a dependency are both checked and that is not taken as a loop.
bool SavedItemSelected(Tree& tree, const CStdString& name, bool stateValues, std::set<std::string>& walk) {
    wxTreeItemId item;
    const TreeData* data = tree.FindItemByName(tree.GetRootItem(), name, &item);
    // A name the tree does not know counts as selected, so it never blocks a dependant.
    if (!data) return true;
    // A hidden item has no tree id and takes the state of the visible item holding it. With no
    // holder the state is 0, which matches none of the states tested below.
    if (!item.IsOk()) item = HolderOf(tree, tree.GetRootItem(), data);
    const int state = item.IsOk() ? tree.GetCheckState(item) : 0;
    // Checked always counts. Partial counts only when plain 0/1 values are saved. The root always
    // counts.
    const bool selected = state == Tree::StateChecked || (state == Tree::StatePartial && !stateValues) ||
                          item == tree.GetRootItem();
    const std::string key = CStdString(name).ToLower();
    walk.insert(key);
    // Every dependency must be selected too, and the first one that is not ends the query with
    // false. For A depending on B and B on A, the walk from A meets "a" again under B, logs it,
    // and judges B by its own state.
    for (const CStdString& dependency : data->dependencyNames) {
        if (walk.count(CStdString(dependency).ToLower())) {
            GetDebugLog() << "ScriptControl::IsSavedItemSelected: Dependencies of " << name << " lead back to "
                          << dependency << "; that walk ends here." << std::endl;
            continue;
        }
        if (!SavedItemSelected(tree, dependency, stateValues, walk)) {
            walk.erase(key);
            return false;
        }
    }
    walk.erase(key);
    return selected;
}

}  // namespace

bool RunTreeCommand(ScriptRun& run, const CStdString& name, const std::vector<CStdString>& args) {
    for (const char* command : kTreeCommands) {
        if (!name.EqualsNoCase(command)) continue;
        // The name is claimed even when no tree is found or no argument is given. Only a false
        // return lets the caller try other command sets.
        if (Tree* tree = args.empty() ? nullptr : TreeOf(args[0])) RunOnTree(run, tree, name, args);
        return true;
    }
    return false;
}

bool IsSavedItemSelected(Tree& tree, const CStdString& name, bool stateValues) {
    // Each query starts with an empty walk, so nothing is left over from an earlier call.
    std::set<std::string> walk;
    return SavedItemSelected(tree, name, stateValues, walk);
}

namespace ScriptControl {

void SaveHiddenItem(IniFile& file, Tree& tree, const TreeData& hidden, const TreeData& holder,
                    const std::vector<CStdString>& filter, bool stateValues) {
    // An unselected hidden item writes nothing, and neither do the hidden items it holds, since
    // the recursion below is never reached.
    if (!IsSavedItemSelected(tree, hidden.name, stateValues)) return;
    const CStdString sectionName = SavedName(holder);
    // The holder's section is created even when extraText sends this value to another section.
    IniSection* section = SectionOf(file, sectionName);
    CStdString value = "0";
    // A hidden item saves "0" unless it has the manual-full-check attribute; then it saves "2"
    // with state values or "1" without.
    if (hidden.attributes & TreeData::AttribManualFullCheck) value = stateValues ? "2" : "1";
    // When the holder's section is in the filter, the item's variableText is written instead of a
    // state number.
    if (Filtered(filter, sectionName)) value = hidden.variableText;
    IniSection* target = hidden.extraText.empty() ? section : SectionOf(file, hidden.extraText);
    target->AddValue(SavedName(hidden), value);
    for (const auto& child : hidden.hiddenChildren) SaveHiddenItem(file, tree, *child, hidden, filter, stateValues);
}

void SaveTree(IniFile& file, Tree& tree, const wxTreeItemId& item, const CStdString& sectionName,
              const std::vector<CStdString>& filter, bool stateValues) {
    const TreeData* data = tree.GetItemData(item);
    // Hidden items are saved only under the root or a fully checked item, never under a partial
    // one.
    if (data && (item == tree.GetRootItem() || tree.GetCheckState(item) == Tree::StateChecked))
        for (const auto& hidden : data->hiddenChildren) SaveHiddenItem(file, tree, *hidden, *data, filter, stateValues);
    // A leaf returns before SectionOf, so items without children create no empty section.
    if (tree.GetChildrenCount(item, false) == 0) return;
    IniSection* section = SectionOf(file, sectionName);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
         child = tree.GetNextChild(item, cookie)) {
        const TreeData* childData = tree.GetItemData(child);
        if (!childData) continue;
        const int state = tree.GetCheckState(child);
        CStdString value = "0";
        // With state values, unchecked/partial/checked give 0/1/2; without them both partial and
        // checked give 1. So a checked A and a partial B in "Components" give A=2,B=1 or A=1,B=1.
        if (stateValues) {
            if (state == Tree::StatePartial) value = "1";
            else if (state == Tree::StateChecked) value = "2";
        } else if (state == Tree::StateChecked || state == Tree::StatePartial) {
            value = "1";
        }
        if (Filtered(filter, sectionName)) value = childData->variableText;
        IniSection* target = childData->extraText.empty() ? section : SectionOf(file, childData->extraText);
        // An item in state -1 writes no value, but its children are still saved below.
        if (state != -1) target->AddValue(SavedName(*childData), value);
        // A child's own children go into the section named by the child's saved name.
        SaveTree(file, tree, child, SavedName(*childData), filter, stateValues);
    }
}

namespace {

// Removes every value but keeps the section itself; a missing section is ignored.
void EmptySection(IniFile& file, const CStdString& name) {
    IniSection* section = file.GetSection(name);
    if (!section) return;
    for (const auto& entry : section->GetEntries()) section->RemoveValue(entry.first);
}

// Empties the sections SaveHiddenItem writes to: the holder's section when it has hidden items,
// each hidden item's extraText section, at every depth.
void EmptyHiddenTargets(IniFile& file, const TreeData& holder) {
    if (!holder.hiddenChildren.empty()) EmptySection(file, SavedName(holder));
    for (const auto& hidden : holder.hiddenChildren) {
        if (!hidden->extraText.empty()) EmptySection(file, hidden->extraText);
        EmptyHiddenTargets(file, *hidden);
    }
}

}  // namespace

// Follows the same sections SaveTree fills, plus the section named by the item's path. Emptying
// them ahead of a SaveTree of the same item leaves no old entry for items it now skips, such as
// unselected hidden items or state -1 items.
void ClearTreeSections(IniFile& file, Tree& tree, const wxTreeItemId& item, const CStdString& sectionName) {
    if (const TreeData* data = tree.GetItemData(item)) EmptyHiddenTargets(file, *data);
    if (tree.GetChildrenCount(item, false) == 0) return;
    EmptySection(file, sectionName);
    const CStdString path = tree.GetItemPath(item);
    if (!path.empty()) EmptySection(file, path);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
         child = tree.GetNextChild(item, cookie)) {
        const TreeData* childData = tree.GetItemData(child);
        if (!childData) continue;
        if (!childData->extraText.empty()) EmptySection(file, childData->extraText);
        ClearTreeSections(file, tree, child, SavedName(*childData));
    }
}

}  // namespace ScriptControl
