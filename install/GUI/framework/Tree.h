// The check-box tree of the templates: installed items as a hierarchy, each
// checkable item with a three-state box whose changes spread to its children
// and recompute its parents by the item's attribute bits, items that hold
// others checked and greyed, hidden items that keep their data, and items
// addressed by dotted paths in which "#" stands for a child number.
#pragma once
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/treectrl.h>

#include "CStdString.h"
#include "ControlInterfaces.h"

class Tree;
class TreeControlData;
struct TreeNamesakes;

// The data of one tree item; the toolkit item owns it.
class TreeData : public wxTreeItemData {
public:
    enum Attrib {
        AttribCheckable = 1,
        AttribHidden = 2,
        AttribIndependent = 4,
        AttribChildIndependent = 8,
        AttribManualFullCheck = 16
    };

    TreeData() = default;
    TreeData(const TreeData&) = delete;
    TreeData& operator=(const TreeData&) = delete;
    ~TreeData() override;

    void SetAttrib(int bits, bool replace) { attributes = replace ? bits : (attributes | bits); }
    // A deep copy of everything but the save name, which becomes empty.
    void CopyFrom(const TreeData& other);

    CStdString storedPath;
    CStdString name;
    CStdString saveName;
    CStdString textTemplate;
    CStdString variableText;
    CStdString linkText;
    CStdString extraText;
    int level = 0;
    std::vector<std::unique_ptr<TreeData>> hiddenChildren;
    std::vector<CStdString> dependencyNames;
    int holdCount = 0;
    int attributes = 0;
    bool enabled = true;

private:
    friend class Tree;
    // Where the tree's index of names keeps the item: set while the tree
    // links namesakes, so that an item the toolkit deletes leaves it.
    Tree* m_indexedBy = nullptr;
    wxTreeItemId m_item;
    TreeNamesakes* m_namesakes = nullptr;
    size_t m_slot = 0;
};

// The items of one name, and whether their states wait to be made one.
struct TreeNamesakes {
    std::vector<TreeData*> items;
    // The first of them whose state changed since they last took one.
    TreeData* changed = nullptr;
};

class Tree : public wxTreeCtrl, public TreeSelectionControl {
public:
    enum CheckState { StateNone = 0, StateUnchecked = 1, StateChecked = 2, StatePartial = 3, StateUnavailable = 4 };
    static constexpr int kStateImageSize = 16;

    // Without data (or with an empty root name) the root item is "Root".
    Tree(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style,
         TreeControlData* data);
    ~Tree() override;

    // The item's data when it is a TreeData, else null.
    TreeData* GetItemData(const wxTreeItemId& item) const override;
    int GetItemLevel(const wxTreeItemId& item) const;
    bool HasAttrib(const wxTreeItemId& item, int mask) const;
    bool IsItemDisabled(const wxTreeItemId& item) const;
    // 1-4, 0 before the first state; -1 for an item that is not checkable.
    int GetCheckState(const wxTreeItemId& item) const;
    bool IsItemChecked(const wxTreeItemId& item) const { return GetCheckState(item) == StateChecked; }
    bool IsItemCheckedOrPartial(const wxTreeItemId& item) const;
    void SetCheckState(const wxTreeItemId& item, int state);
    void CheckItem(const wxTreeItemId& item, bool check, bool propagate, bool force);
    // Items of one name (but those saved under a name of their own) stand
    // for one thing shown in several places: when one of them changes state
    // (by a click, a check or its children), the others take that state and
    // give it to their children and parents. A partly checked item gives
    // its state only to namesakes without children: one with children
    // follows them.
    void SetNamesakesLinked(bool linked);
    // While one lives, namesakes wait and a parent's children are counted
    // once; the last to end makes the namesakes one, once for all the checks
    // done meanwhile (a whole tree checked item by item).
    class NamesakesSettledOnce {
    public:
        explicit NamesakesSettledOnce(Tree& tree) : m_tree(tree) { ++m_tree.m_namesakesHeld; }
        ~NamesakesSettledOnce() {
            if (--m_tree.m_namesakesHeld == 0) m_tree.EndOfChecks();
        }
        NamesakesSettledOnce(const NamesakesSettledOnce&) = delete;
        NamesakesSettledOnce& operator=(const NamesakesSettledOnce&) = delete;

    private:
        Tree& m_tree;
    };
    void EnableItem(const wxTreeItemId& item, bool enable);
    // The new item, or an invalid one when the insertion point is not found.
    wxTreeItemId AddItem(const CStdString& path, const CStdString& text, const CStdString& linkText,
                         bool checkable, bool independent, bool childIndependent);
    // The new item below that parent, named as given even when the name
    // holds dots or "#" (a component's own name may); invalid without parent.
    wxTreeItemId AddChildItem(const wxTreeItemId& parent, const CStdString& name, const CStdString& text,
                              const CStdString& linkText, bool checkable, bool independent, bool childIndependent);
    void AddItemDependency(const wxTreeItemId& item, const CStdString& name);
    // The path is rewritten to the path walked, with "#" replaced.
    wxTreeItemId FindItem(CStdString& path, bool insertMode);
    // The data of the first item of that name below start, or of a hidden
    // copy in a hidden-children list (item then invalid); null when none.
    TreeData* FindItemByName(const wxTreeItemId& start, const CStdString& name, wxTreeItemId* item = nullptr);
    CStdString GetItemPath(const wxTreeItemId& item) const;
    // Fills the item's text template when it has one.
    void SetItemText(const wxTreeItemId& item, const wxString& text) override;
    void HideItem(const wxTreeItemId& item, bool manualFullCheck);
    // False when the item stays where it was: one of them has no data, or
    // the new parent lies in the item's own subtree.
    bool ReparentItem(const wxTreeItemId& item, const wxTreeItemId& newParent, bool keepPath);
    CStdString GetRootName() const { return m_rootName; }
    // What a user's click on the box or the space key does.
    void ToggleItem(const wxTreeItemId& item);
    void CheckChildren(const wxTreeItemId& item, bool check);
    void UpdateParentState(const wxTreeItemId& item);
    void UpdateDependent(const wxTreeItemId& item, bool hold);

    bool GetSelectedPath(CStdString& path) override;
    // Items given data that is not a TreeData (or none) make every later path
    // search walk whole subtrees.
    void SetItemData(const wxTreeItemId& item, wxTreeItemData* data) override;
    wxTreeItemId AddRoot(const wxString& text, int image = -1, int selectedImage = -1,
                         wxTreeItemData* data = nullptr) override;

protected:
    wxTreeItemId DoInsertItem(const wxTreeItemId& parent, size_t pos, const wxString& text, int image,
                              int selectedImage, wxTreeItemData* data) override;
    wxTreeItemId DoInsertAfter(const wxTreeItemId& parent, const wxTreeItemId& previous, const wxString& text,
                               int image, int selectedImage, wxTreeItemData* data) override;

private:
    enum SearchMode { ByComputedPath, ByStoredPath };
    // FindItem with the path already split at its dots.
    wxTreeItemId FindItem(CStdString& path, const std::vector<CStdString>& parts, bool insertMode);
    wxTreeItemId AppendCheckItem(const wxTreeItemId& parent, const CStdString& storedPath, const CStdString& name,
                                 const CStdString& text, const CStdString& linkText, bool checkable, bool independent,
                                 bool childIndependent);
    wxTreeItemId SearchSubtree(const wxTreeItemId& start, const CStdString& wanted, SearchMode mode) const;
    // The computed-path search over a tree whose items all carry a TreeData:
    // below an item whose path matches the first `matched` bytes of the
    // wanted text (its path and a "."), only children whose names continue
    // it can lead to a match.
    wxTreeItemId SearchPathBelow(const wxTreeItemId& item, const CStdString& wanted, size_t matched) const;
    void NoteData(const wxTreeItemData* data);
    std::vector<wxTreeItemId> Children(const wxTreeItemId& item) const;
    wxTreeItemId NextShown(const wxTreeItemId& item) const;
    wxTreeItemId PrevShown(const wxTreeItemId& item) const;
    bool IsShownItem(const wxTreeItemId& item) const;
    // Whether the item is top itself or lies below it.
    bool IsInSubtree(const wxTreeItemId& item, const wxTreeItemId& top) const;
    void PostChecked();
    friend class TreeData;
    void IndexName(TreeData* data, const wxTreeItemId& item);
    void ForgetName(TreeData* data);
    void ForgetAllNames();
    // Notes a namesake whose state changed from one of the three to another.
    void NoteStateChange(const wxTreeItemId& item, int old, int state);
    // Gives the namesakes of each item noted the state it has now.
    void SettleNamesakes();
    // When the last check held has ended: namesakes settled, counts dropped.
    void EndOfChecks();

    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnRightClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);

    wxTreeItemId m_pressed;
    CStdString m_rootName;
    // The items on the dependency walk under way, so that items that hold
    // each other do not recurse without end.
    std::set<void*> m_dependencyPath;
    // Every item's data is a TreeData: true until an item gets other data.
    bool m_allTreeData = true;
    bool m_namesakesLinked = false;
    // The linked items by their names in lower case, kept as items come and
    // go; the namesakes whose states wait to be made one, each once.
    std::unordered_map<std::string, TreeNamesakes> m_byName;
    std::deque<TreeNamesakes*> m_unsettled;
    size_t m_indexed = 0;
    // Checks under way that settle namesakes when they end; the namesakes
    // being made one, whose own changes are theirs.
    int m_namesakesHeld = 0;
    // While checks are held: the states of a parent's children as counted
    // once, kept up to date by each state set, so that a parent of many
    // children is not counted again for each of them. An entry counts for
    // as many children as it was made with; items added drop them all.
    struct ChildStates {
        size_t children = 0;
        int counted = 0;
        int checked = 0;
        int partly = 0;
    };
    std::unordered_map<void*, ChildStates> m_childStates;
    bool m_settling = false;
    TreeNamesakes* m_settlingNow = nullptr;

    wxDECLARE_CLASS(Tree);
};
