// The conditions on windows, controls, trees, the block's variables and the
// one that asks the user.
#include <cstdlib>

#include <wx/listctrl.h>
#include <wx/splitter.h>

#include "ControlOperations.h"
#include "ControlRegistry.h"
#include "GuiEvents.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "ScriptBlock.h"
#include "ScriptCommands.h"
#include "ScriptTreePaths.h"
#include "SplitterWindow.h"
#include "Tokenizer.h"
#include "Tree.h"

namespace {

typedef std::vector<CStdString> Args;

CStdString ValueOf(const CStdString& control) { return GetControlValue(FindControlId(control)); }

// A null window counts as hidden, so callers can pass the result of a failed lookup straight in.
bool Shown(wxWindow* w) { return w && w->IsShown(); }

// Null both when no control has the name and when the control is not a Tree.
Tree* TreeOf(const CStdString& name) { return dynamic_cast<Tree*>(FindControlWindow(name)); }

// The item at the raw path, or with one argument at the tree's selected
// path as the registry holds it (empty: the root, which has no box).
wxTreeItemId TreeItemOf(Tree* tree, const Args& args) {
    CStdString path = args.size() == 2 ? args[1] : GetControlValue(tree->GetId());
    return tree->FindItem(path, false);
}

}  // namespace

// Compares two dotted paths part by part, ignoring case; a part of given that ends in '#' matches
// any part of selected that starts with the rest, so "Printers.HP3" matches "printers.HP#".
// Without all, both paths must have the same number of parts.
bool TreePathSelected(const CStdString& selected, const CStdString& given, bool all) {
    if (selected.CompareNoCase(given.c_str()) == 0) return true;
    std::vector<CStdString> have;
    std::vector<CStdString> want;
    Tokenizer(selected.c_str(), '.', 0).GetAllTokens(have);
    Tokenizer(given.c_str(), '.', 0).GetAllTokens(want);
    // With all, selected is cut or padded to given's length, so given only has to match its
    // leading parts: "A.B.C" against "a.b" keeps "A" and "B" and gives true.
    if (all) have.resize(want.size());
    if (have.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        CStdString w = want[i];
        CStdString h = have[i];
        if (!w.empty() && w[w.size() - 1] == '#') {
            w.erase(w.size() - 1);
            // An empty wanted part, a lone '#', leaves h empty and so matches any part, even
            // padding.
            h = h.Left(static_cast<int>(w.size()));
        }
        if (h.CompareNoCase(w.c_str()) != 0) return false;
    }
    return true;
}

bool ScriptBlock::CheckValue(const Args& args) {
    // An argument starting with '#' is resolved as a value; any other text names a control whose
    // current value is used.
    const CStdString left = (!args[0].empty() && args[0][0] == '#') ? ResolvedArgument(args[0]) : ValueOf(args[0]);
    const bool in = args[1].EqualsNoCase("in");
    if (in || args[1].EqualsNoCase("notin")) {
        auto* list = dynamic_cast<wxListCtrl*>(FindControlWindow(args[2]));
        // A missing list makes both "in" and "notin" false.
        if (!list) return false;
        // Searches every item from the first for the exact text.
        const bool found = list->FindItem(-1, left.ToWxString()) != -1;
        return in ? found : !found;
    }
    return compareStrings(left, ResolvedArgument(args[2]), args[1]);
}

bool ScriptBlock::IsWindowActive(const Args& args) {
    wxWindow* window = FindControlWindow(args[0]);
    const CStdString& target = args[1];
    const size_t dot = target.find('.');
    // Without a dot the target names a parent: the window must be its direct child, and both must
    // be shown.
    if (dot == CStdString::npos) {
        wxWindow* parent = FindControlWindow(target);
        return window && parent && Shown(window) && Shown(parent) && window->GetParent() == parent;
    }
    auto* splitter = dynamic_cast<SplitterWindow*>(FindControlWindow(target.substr(0, dot)));
    if (!window || !splitter) return false;
    // The splitter answers in the template's terms, mirrored or not.
    const CStdString pane = target.substr(dot + 1);
    wxWindow* shown = nullptr;
    // Any pane word other than left, top, right or bottom gives false.
    if (pane.EqualsNoCase("left") || pane.EqualsNoCase("top"))
        shown = splitter->GetLeftWindow(false);
    else if (pane.EqualsNoCase("right") || pane.EqualsNoCase("bottom"))
        shown = splitter->GetRightWindow();
    else
        return false;
    return shown == window && Shown(window) && Shown(splitter);
}

bool ScriptBlock::CheckVariable(const Args& args) {
    // Without a variables map every comparison is false.
    if (!m_variables) return false;
    return compareStrings((*m_variables)[args[0]], ResolvedArgument(args[2]), args[1]);
}

bool ScriptBlock::PromptMessage(const Args& args) {
    long style = 0xa;
    // Any other third argument, or none, keeps the default style.
    if (args.size() == 3 && args[2].EqualsNoCase("YesNo")) style = 0x48a;
    else if (args.size() == 3 && args[2].EqualsNoCase("OkCancel")) style = 0x15;
    const int answer = ShowScriptMessage(ResolveText(args[0]), ResolveText(args[1]), style);
    // Only these two answers count as true; any other answer gives false.
    return answer == 5103 || answer == 5100;
}

bool ScriptBlock::evalWindowCondition(const CStdString& name, const Args& args, bool& known) {
    // known turns false only when no name matches, so the caller can tell an unknown condition
    // from a false one; a wrong argument count gives false with known still true.
    known = true;
    const size_t n = args.size();
    if (name.EqualsNoCase("CheckValue")) return n == 3 && CheckValue(args);
    if (name.EqualsNoCase("IsWindowActive")) return n == 2 && IsWindowActive(args);
    if (name.EqualsNoCase("IsRebootSet")) return m_restartAnswer && *m_restartAnswer;
    if (name.EqualsNoCase("CheckSize")) {
        if (n != 3) return false;
        CStdString count;
        // CheckSize compares the count as text against args[2] unresolved, while CheckLength
        // compares numbers with args[2] resolved; atoi turns text that is not a number into 0.
        count.Format("%d", GetControlItemCount(args[0]));
        return compareStrings(count, args[2], args[1]);
    }
    if (name.EqualsNoCase("CheckLength"))
        return n == 3 && compareNumbers(GetControlItemCount(args[0]), args[1],
                                        std::atoi(ResolvedArgument(args[2]).c_str()));
    if (name.EqualsNoCase("IsTreeItemSelected")) {
        if (n != 2 && n != 3) return false;
        const int id = FindControlId(args[0]);
        if (!IsKindOfClass(GetControlWindow(id), "Tree")) return false;
        return TreePathSelected(GetControlValue(id), args[1], n == 3 && args[2].EqualsNoCase("all"));
    }
    if (name.EqualsNoCase("IsTreeItemChecked") || name.EqualsNoCase("IsTreeItemFullChecked")) {
        // With one argument the tree's selected path is used, with two the given one.
        // IsTreeItemChecked also accepts a partial check, while the full form needs a full one.
        Tree* tree = (n == 1 || n == 2) ? TreeOf(args[0]) : nullptr;
        const wxTreeItemId item = tree ? TreeItemOf(tree, args) : wxTreeItemId();
        if (!item.IsOk()) return false;
        return name.EqualsNoCase("IsTreeItemChecked") ? tree->IsItemCheckedOrPartial(item) : tree->IsItemChecked(item);
    }
    if (name.EqualsNoCase("DoesTreeNodeExists")) {
        Tree* tree = n == 2 ? TreeOf(args[0]) : nullptr;
        return tree && TreeItemOf(tree, args).IsOk();
    }
    if (name.EqualsNoCase("TreeNotChecked")) {
        Tree* tree = n == 1 ? TreeOf(args[0]) : nullptr;
        if (!tree) return false;
        // Only the root's direct children are looked at; an empty tree gives true.
        const wxTreeItemId root = tree->GetRootItem();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk(); c = tree->GetNextChild(root, cookie))
            if (tree->IsItemCheckedOrPartial(c)) return false;
        return true;
    }
    if (name.EqualsNoCase("CheckVariable")) return n == 3 && CheckVariable(args);
    if (name.EqualsNoCase("PromptMessage")) return (n == 2 || n == 3) && PromptMessage(args);
    known = false;
    return false;
}
