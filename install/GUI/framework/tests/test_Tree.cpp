#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ControlData.h"
#include "ControlRegistry.h"
#include "ControlWindow.h"
#include "GuiEvents.h"
#include "GuiTestEnvironment.h"
#include "RecordingScript.h"
#include "Tree.h"

namespace {

// A tree made by the control factory in a shown window named "Remove".
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en");
        window = std::make_unique<guitest::ControlWindow>("Remove", wxSize(440, 380));
        treeData.SetRootName("Components");
        tree = dynamic_cast<Tree*>(window->Make(21, "Components", &treeData, wxRect(10, 10, 380, 320)));
        ASSERT_NE(tree, nullptr);
        script.calls.clear();
    }
    void TearDown() override { window.reset(); }
    wxTreeItemId Add(const char* path, bool independent = false, bool childIndependent = false) {
        const wxTreeItemId item = tree->AddItem(path, path, "", true, independent, childIndependent);
        EXPECT_TRUE(item.IsOk()) << path;
        return item;
    }
    wxTreeItemId Find(const char* path) {
        CStdString p = path;
        return tree->FindItem(p, false);
    }
    int Count(const std::string& section) const { return script.Count(section); }

    RecordingScript script;
    TreeControlData treeData;
    std::unique_ptr<guitest::ControlWindow> window;
    Tree* tree = nullptr;
};

TEST_F(TreeTest, FactoryMakesTheTreeWithItsRootName) {
    EXPECT_TRUE(IsKindOfClass(tree, "Tree"));
    EXPECT_EQ(tree->GetName(), "treeCtrl");
    EXPECT_EQ(tree->GetRootName(), "Components");
    EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Components");
    EXPECT_EQ(tree->GetItemData(tree->GetRootItem())->storedPath, "Components");
    EXPECT_EQ(tree->GetItemLevel(tree->GetRootItem()), 0);
    // The default style hides the root, which then has no state.
    EXPECT_TRUE(tree->HasFlag(wxTR_HIDE_ROOT));
    EXPECT_EQ(tree->GetCheckState(tree->GetRootItem()), -1);
}

TEST_F(TreeTest, WithoutDataOrRootNameTheRootIsRoot) {
    Tree bare(window->child, wxID_ANY, wxPoint(0, 0), wxSize(50, 50), 0, nullptr);
    EXPECT_EQ(bare.GetRootName(), "Root");
    TreeControlData empty;
    Tree unnamed(window->child, wxID_ANY, wxPoint(0, 0), wxSize(50, 50), 0, &empty);
    EXPECT_EQ(unnamed.GetItemText(unnamed.GetRootItem()), "Root");
}

TEST_F(TreeTest, NumberSignsCountChildren) {
    const wxTreeItemId drivers = Add("Drivers");
    for (int i = 0; i < 3; ++i) Add("Drivers.#");
    std::vector<std::string> names, stored;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(drivers, cookie); c.IsOk(); c = tree->GetNextChild(drivers, cookie)) {
        names.push_back(tree->GetItemData(c)->name);
        stored.push_back(tree->GetItemData(c)->storedPath);
        EXPECT_EQ(tree->GetItemLevel(c), 2);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"Drivers.0", "Drivers.1", "Drivers.2"}));

    CStdString path = "drivers.#";
    const wxTreeItemId last = tree->FindItem(path, false);
    ASSERT_TRUE(last.IsOk());
    EXPECT_EQ(tree->GetItemData(last)->name, "2");
    EXPECT_EQ(path, "drivers.2");
    path = "Drivers.#";
    EXPECT_EQ(tree->FindItem(path, true), drivers);
    EXPECT_EQ(path, "Drivers.3");

    // One part: the "#" stays in the name.
    const wxTreeItemId odd = tree->AddItem("Port#", "Port", "", true, false, false);
    EXPECT_EQ(tree->GetItemData(odd)->name, "Port#");
    EXPECT_EQ(tree->GetItemPath(odd), "Port#");
}

TEST_F(TreeTest, FindFallsBackToStoredPathsAndAddFailsWithoutParent) {
    Add("A");
    Add("A.B");
    const wxTreeItemId c = Add("A.B.C");
    EXPECT_EQ(tree->GetItemPath(c), "A.B.C");
    // A last part that is no computed path is looked up as a stored path.
    tree->GetItemData(c)->storedPath = "A.Z";
    EXPECT_EQ(Find("a.z"), c);
    EXPECT_FALSE(Find("A.X").IsOk());
    EXPECT_FALSE(tree->AddItem("Missing.Parent.Leaf", "x", "", true, false, false).IsOk());
    EXPECT_EQ(Find(""), tree->GetRootItem());
}

TEST_F(TreeTest, TextTemplates) {
    const wxTreeItemId item = tree->AddItem("Status", "Printers: %s", "link;target", true, false, false);
    EXPECT_EQ(tree->GetItemText(item), "Printers: ");
    EXPECT_EQ(tree->GetItemData(item)->textTemplate, "Printers: %s");
    EXPECT_EQ(tree->GetItemData(item)->linkText, "link;target");
    tree->SetItemText(item, "3 found");
    EXPECT_EQ(tree->GetItemText(item), "Printers: 3 found");
    EXPECT_EQ(tree->GetItemData(item)->variableText, "3 found");
    const wxTreeItemId plain = Add("Plain");
    tree->SetItemText(plain, "New text");
    EXPECT_EQ(tree->GetItemText(plain), "New text");
}

// One parent P with children a, b, c: the parent's state after each step.
struct SpreadCase {
    const char* name;
    int parentBits;       // besides checkable
    const char* steps;    // per character: a/b/c check the child, A/B/C uncheck it, t toggles P
    std::vector<int> parentStates;
    std::vector<int> lastChildStates;  // a, b, c at the end
};

class Spreading : public TreeTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(Spreading, ParentStatesFollowTheAttributeBits) {
    const SpreadCase& c = GetParam();
    const wxTreeItemId p = Add("P");
    tree->GetItemData(p)->SetAttrib(c.parentBits, false);
    const wxTreeItemId kids[3] = {Add("P.a"), Add("P.b"), Add("P.c")};
    std::vector<int> states;
    for (const char* s = c.steps; *s; ++s) {
        if (*s == 't') tree->ToggleItem(p);
        else if (*s >= 'a' && *s <= 'c') tree->CheckItem(kids[*s - 'a'], true, true, false);
        else tree->CheckItem(kids[*s - 'A'], false, true, false);
        states.push_back(tree->GetCheckState(p));
    }
    EXPECT_EQ(states, c.parentStates) << c.name;
    std::vector<int> last;
    for (const wxTreeItemId& k : kids) last.push_back(tree->GetCheckState(k));
    EXPECT_EQ(last, c.lastChildStates) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tree, Spreading,
    ::testing::Values(
        SpreadCase{"plain", 0, "abcBAC", {3, 3, 2, 3, 3, 1}, {1, 1, 1}},
        SpreadCase{"manual full check", TreeData::AttribManualFullCheck, "abcA", {3, 3, 3, 3}, {1, 2, 2}},
        SpreadCase{"independent", TreeData::AttribIndependent, "aAbB", {2, 2, 2, 2}, {1, 1, 1}},
        SpreadCase{"user checks the parent", 0, "tt", {2, 1}, {1, 1, 1}},
        SpreadCase{"child independent", TreeData::AttribChildIndependent, "t", {2}, {1, 1, 1}},
        SpreadCase{"child independent, partly checked", TreeData::AttribChildIndependent, "at", {3, 2}, {2, 2, 2}},
        SpreadCase{"user checks a partly checked parent", 0, "abt", {3, 3, 2}, {2, 2, 2}},
        SpreadCase{"user unchecks a checked parent", 0, "abctA", {3, 3, 2, 1, 1}, {1, 1, 1}}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// One part shown below A and, two levels down, below B.S, with a part of
// its own; a printer-like item of the same name saved under its own name.
TEST_F(TreeTest, LinkedNamesakesTakeOneState) {
    for (const char* path : {"A", "B", "B.S", "B.S.Panel", "P"}) Add(path);
    std::vector<wxTreeItemId> fonts, parts;
    for (const char* parent : {"A", "B.S"}) {
        fonts.push_back(tree->AddChildItem(Find(parent), "Fonts", "Fonts", "", true, false, false));
        parts.push_back(tree->AddChildItem(fonts.back(), "F1", "F1", "", true, false, false));
    }
    const wxTreeItemId saved = tree->AddChildItem(Find("P"), "Fonts", "Fonts", "", true, false, false);
    tree->GetItemData(saved)->saveName = "Fonts";
    const int no = Tree::StateUnchecked, yes = Tree::StateChecked, partly = Tree::StatePartial;
    struct Case {
        const char* what;
        bool linked;
        std::function<void()> act;
        // Fonts and F1 below A, A, Fonts and F1 below B.S, B.S, B, the saved one.
        std::vector<int> states;
    } cases[] = {
        {"unlinked, a check stays where it is", false, [&] { tree->CheckItem(fonts[0], true, true, false); },
         {yes, yes, yes, no, no, no, no, no}},
        {"linked, a check reaches the other place and its part", true,
         [&] { tree->CheckItem(fonts[0], true, true, false); }, {yes, yes, yes, yes, yes, partly, partly, no}},
        {"linked, a click on the part in the other place unchecks both", true,
         [&] {
             tree->CheckItem(fonts[0], true, true, false);
             tree->ToggleItem(parts[1]);
         },
         {no, no, no, no, no, no, no, no}},
        {"linked, B whole checks the part below A too", true, [&] { tree->CheckItem(Find("B"), true, true, false); },
         {yes, yes, yes, yes, yes, yes, yes, no}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* top : {"A", "B", "P"}) tree->CheckItem(Find(top), false, true, false);
        tree->SetNamesakesLinked(c.linked);
        c.act();
        const std::vector<int> states{tree->GetCheckState(fonts[0]), tree->GetCheckState(parts[0]),
                                      tree->GetCheckState(Find("A")), tree->GetCheckState(fonts[1]),
                                      tree->GetCheckState(parts[1]),  tree->GetCheckState(Find("B.S")),
                                      tree->GetCheckState(Find("B")), tree->GetCheckState(saved)};
        EXPECT_EQ(states, c.states);
    }
}

// Core with two parts below A, and below B.S with none (a tree that shows
// fewer levels there): the part without parts shows what the other place
// shows, partly checked too, and a click on it reaches the other place.
// Items deleted leave the tree's index of names; items added later join it.
TEST_F(TreeTest, ANamesakeWithoutPartsFollowsAndDeletedItemsLeaveTheIndex) {
    tree->SetNamesakesLinked(true);
    for (const char* path : {"A", "A.Core", "A.Core.C1", "A.Core.C2", "B", "B.S", "B.S.Core", "B.S.Other", "P"})
        Add(path);
    const wxTreeItemId core = Find("A.Core"), cut = Find("B.S.Core");
    const int no = Tree::StateUnchecked, yes = Tree::StateChecked, partly = Tree::StatePartial;
    const auto states = [&] {
        return std::vector<int>{tree->GetCheckState(core), tree->GetCheckState(Find("A.Core.C1")),
                                tree->GetCheckState(cut), tree->GetCheckState(Find("B.S")),
                                tree->GetCheckState(Find("B"))};
    };
    for (const char* top : {"A", "B"}) tree->CheckItem(Find(top), true, true, false);
    EXPECT_EQ(states(), (std::vector<int>{yes, yes, yes, yes, yes}));
    tree->CheckItem(Find("A.Core.C1"), false, true, false);
    EXPECT_EQ(states(), (std::vector<int>{partly, no, partly, partly, partly}));
    tree->ToggleItem(cut);
    EXPECT_EQ(states(), (std::vector<int>{yes, yes, yes, yes, yes}));
    tree->ToggleItem(cut);
    EXPECT_EQ(states(), (std::vector<int>{no, no, no, partly, partly}));

    tree->Delete(Find("A"));
    const wxTreeItemId later = tree->AddChildItem(Find("P"), "core", "Core", "", true, false, false);
    ASSERT_TRUE(later.IsOk());
    tree->ToggleItem(cut);
    EXPECT_TRUE(tree->IsItemChecked(later));
    EXPECT_TRUE(tree->IsItemChecked(Find("P")));
    // Data given to an item later joins the index in place of what it held.
    const wxTreeItemId other = Find("B.S.Other");
    auto* fresh = new TreeData;
    fresh->name = "Core";
    fresh->SetAttrib(TreeData::AttribCheckable, true);
    TreeData* held = tree->GetItemData(other);
    tree->SetItemData(other, fresh);
    // The toolkit leaves the data it held to its owner.
    delete held;
    tree->ToggleItem(cut);
    EXPECT_FALSE(tree->IsItemChecked(later));
    EXPECT_EQ(tree->GetCheckState(other), Tree::StateUnchecked + 0);
    tree->SetNamesakesLinked(false);
    tree->ToggleItem(cut);
    EXPECT_TRUE(tree->IsItemChecked(cut));
    EXPECT_FALSE(tree->IsItemChecked(later));
}

// Checking every item under one hold, as a whole-tree check does, leaves the
// namesakes as checking them one by one does: a disabled one keeps its
// state, the rest take the last state given.
TEST_F(TreeTest, NamesakesSettledOnceForManyChecksEndAsAfterEachCheck) {
    tree->SetNamesakesLinked(true);
    for (const char* path : {"A", "A.Core", "A.Core.C1", "B", "B.Core", "B.Core.C1", "C", "C.Core"}) Add(path);
    tree->EnableItem(Find("C.Core"), false);
    const auto walk = [&](bool check) {
        for (const char* path : {"A", "A.Core", "A.Core.C1", "B", "B.Core", "B.Core.C1", "C", "C.Core"})
            tree->CheckItem(Find(path), check, true, false);
    };
    std::vector<std::vector<int>> results;
    for (bool once : {false, true}) {
        for (bool check : {true, false}) {
            std::optional<Tree::NamesakesSettledOnce> hold;
            if (once) hold.emplace(*tree);
            walk(check);
            hold.reset();
            std::vector<int> states;
            for (const char* path : {"A.Core", "A.Core.C1", "B.Core", "B.Core.C1", "C.Core", "C"})
                states.push_back(tree->GetCheckState(Find(path)));
            results.push_back(states);
        }
    }
    const int no = Tree::StateUnchecked, yes = Tree::StateChecked;
    EXPECT_EQ(results[0], (std::vector<int>{yes, yes, yes, yes, no, yes}));
    EXPECT_EQ(results[1], (std::vector<int>{no, no, no, no, no, no}));
    EXPECT_EQ(results[2], results[0]);
    EXPECT_EQ(results[3], results[1]);
}

// While checks are held a parent's children are counted once; a child
// deleted or added meanwhile (a tree section run by a selection) is counted
// as it is.
TEST_F(TreeTest, AParentFollowsChildrenDeletedAndAddedWhileChecksAreHeld) {
    for (const char* path : {"P", "P.a", "P.b", "P.c"}) Add(path);
    const wxTreeItemId parent = Find("P");
    {
        Tree::NamesakesSettledOnce hold(*tree);
        tree->CheckItem(Find("P.a"), true, true, false);
        tree->CheckItem(Find("P.b"), true, true, false);
        EXPECT_EQ(tree->GetCheckState(parent), Tree::StatePartial + 0);
        // One unchecked child gone and another come in its place.
        tree->Delete(Find("P.c"));
        Add("P.d");
        tree->CheckItem(Find("P.d"), true, true, false);
        EXPECT_EQ(tree->GetCheckState(parent), Tree::StateChecked + 0);
        Add("P.e");
        tree->CheckItem(Find("P.a"), true, true, false);
        EXPECT_EQ(tree->GetCheckState(parent), Tree::StatePartial + 0);
        // The unchecked one gone.
        tree->Delete(Find("P.e"));
        tree->CheckItem(Find("P.a"), true, true, false);
        EXPECT_EQ(tree->GetCheckState(parent), Tree::StateChecked + 0);
    }
    tree->CheckItem(Find("P.b"), false, true, false);
    EXPECT_EQ(tree->GetCheckState(parent), Tree::StatePartial + 0);
}

TEST_F(TreeTest, DependenciesHoldItemsCheckedAndGrey) {
    const wxTreeItemId a = Add("App");
    const wxTreeItemId b = Add("Driver");
    const wxTreeItemId b1 = Add("Driver.Files");
    const wxTreeItemId other = Add("Monitor");
    tree->AddItemDependency(a, "driver");
    tree->AddItemDependency(other, "Driver");

    tree->CheckItem(a, true, true, false);
    EXPECT_TRUE(tree->IsItemChecked(b));
    EXPECT_TRUE(tree->IsItemDisabled(b));
    EXPECT_TRUE(tree->IsItemDisabled(b1));
    EXPECT_EQ(tree->GetItemTextColour(b), wxTheColourDatabase->Find("GREY"));
    // A held item is not unchecked by the program without force.
    tree->CheckItem(b, false, true, false);
    EXPECT_TRUE(tree->IsItemChecked(b));

    tree->CheckItem(other, true, true, false);
    EXPECT_EQ(tree->GetItemData(b)->holdCount, 2);
    tree->CheckItem(a, false, true, false);
    EXPECT_TRUE(tree->IsItemDisabled(b));
    tree->CheckItem(other, false, true, false);
    EXPECT_FALSE(tree->IsItemDisabled(b));
    EXPECT_FALSE(tree->IsItemDisabled(b1));
    EXPECT_TRUE(tree->IsItemChecked(b));
    EXPECT_EQ(tree->GetItemTextColour(b), wxTheColourDatabase->Find("BLACK"));
}

TEST_F(TreeTest, AnIndependentHeldItemKeepsItsChildrenFree) {
    const wxTreeItemId a = Add("App");
    const wxTreeItemId b = Add("Driver", true);
    const wxTreeItemId b1 = Add("Driver.Files");
    tree->AddItemDependency(a, "Driver");
    tree->CheckItem(a, true, true, false);
    EXPECT_TRUE(tree->IsItemDisabled(b));
    EXPECT_FALSE(tree->IsItemDisabled(b1));
    EXPECT_TRUE(tree->IsItemChecked(b1));
}

TEST_F(TreeTest, ItemsThatHoldEachOtherDoNotRecurseWithoutEnd) {
    const wxTreeItemId a = Add("A");
    const wxTreeItemId b = Add("B");
    tree->AddItemDependency(a, "B");
    tree->AddItemDependency(b, "A");
    tree->CheckItem(a, true, true, false);
    EXPECT_TRUE(tree->IsItemChecked(b));
    EXPECT_TRUE(tree->IsItemDisabled(b));
    // The item the user checked stays free, so that it can be unchecked.
    EXPECT_FALSE(tree->IsItemDisabled(a));
    tree->ToggleItem(a);
    EXPECT_FALSE(tree->IsItemChecked(a));
    EXPECT_FALSE(tree->IsItemDisabled(b));
    EXPECT_TRUE(tree->IsItemChecked(b));
}

TEST_F(TreeTest, ForceChecksADisabledItemAndEnablesIt) {
    const wxTreeItemId a = Add("A");
    tree->EnableItem(a, false);
    tree->CheckItem(a, true, true, false);
    EXPECT_FALSE(tree->IsItemChecked(a));
    tree->CheckItem(a, true, true, true);
    EXPECT_TRUE(tree->IsItemChecked(a));
    EXPECT_FALSE(tree->IsItemDisabled(a));
    // An unavailable item is never checked.
    tree->SetCheckState(a, Tree::StateUnavailable);
    tree->CheckItem(a, false, true, true);
    EXPECT_EQ(tree->GetCheckState(a), Tree::StateUnavailable);
    // Items without the checkable bit have no state and ignore checks.
    const wxTreeItemId label = tree->AddItem("Label", "Label", "", false, false, false);
    tree->CheckItem(label, true, true, true);
    EXPECT_EQ(tree->GetCheckState(label), -1);
}

TEST_F(TreeTest, ToggleOverAHeldChildChangesNothingButStillReports) {
    const wxTreeItemId p = Add("P");
    const wxTreeItemId c = Add("P.c");
    tree->CheckItem(p, true, true, false);
    tree->EnableItem(c, false);
    tree->ToggleItem(p);
    guitest::Pump();
    EXPECT_TRUE(tree->IsItemChecked(p));
    EXPECT_TRUE(tree->IsItemChecked(c));
    EXPECT_EQ(Count("Remove.Components.TreeChecked"), 1);
}

TEST_F(TreeTest, HiddenItemsKeepTheirData) {
    const wxTreeItemId p = Add("P");
    const wxTreeItemId h = Add("P.H");
    Add("P.H.one");
    Add("P.H.two");
    tree->AddItemDependency(h, "Other");
    tree->HideItem(h, true);
    EXPECT_EQ(tree->GetChildrenCount(p, false), 0u);
    TreeData* pd = tree->GetItemData(p);
    ASSERT_EQ(pd->hiddenChildren.size(), 1u);
    const TreeData& copy = *pd->hiddenChildren[0];
    EXPECT_EQ(copy.name, "H");
    EXPECT_EQ(copy.attributes, TreeData::AttribCheckable | TreeData::AttribHidden | TreeData::AttribManualFullCheck);
    ASSERT_EQ(copy.hiddenChildren.size(), 2u);
    EXPECT_EQ(copy.hiddenChildren[1]->name, "two");
    EXPECT_EQ(copy.dependencyNames, std::vector<CStdString>{"Other"});

    wxTreeItemId found;
    EXPECT_EQ(tree->FindItemByName(tree->GetRootItem(), "h", &found), &copy);
    EXPECT_FALSE(found.IsOk());
    EXPECT_EQ(tree->FindItemByName(tree->GetRootItem(), "one", &found), nullptr);
}

TEST_F(TreeTest, ReparentingMovesTheSubtree) {
    const wxTreeItemId from = Add("Old");
    const wxTreeItemId item = tree->AddItem("Old.Item", "Item %s", "link", true, false, true);
    tree->SetItemText(item, "x");
    Add("Old.Item.Leaf");
    tree->CheckItem(item, true, false, false);
    const wxTreeItemId to = Add("New");
    tree->ReparentItem(item, to, true);
    (void)from;
    const wxTreeItemId moved = Find("New.Item");
    ASSERT_TRUE(moved.IsOk());
    const TreeData* data = tree->GetItemData(moved);
    EXPECT_EQ(data->storedPath, "Old.Item");
    EXPECT_EQ(data->extraText, "Old");
    EXPECT_EQ(data->linkText, "link");
    EXPECT_EQ(data->level, 2);
    EXPECT_TRUE(data->attributes & TreeData::AttribChildIndependent);
    // The moved item shows an unchecked box whatever its state was.
    EXPECT_EQ(tree->GetCheckState(moved), Tree::StateUnchecked);
    EXPECT_TRUE(Find("New.Item.Leaf").IsOk());
    EXPECT_EQ(tree->FindItemByName(from, "Item"), nullptr);

    // Under the root, the item's own name is its path.
    tree->ReparentItem(moved, tree->GetRootItem(), false);
    EXPECT_TRUE(Find("Item").IsOk());
    EXPECT_TRUE(Find("Item.Leaf").IsOk());
}

TEST_F(TreeTest, ReparentingIntoItsOwnSubtreeIsRefused) {
    struct Case {
        const char* parent;
        const char* logged;
    };
    const Case cases[] = {{"A", "\tA under A"}, {"A.B", "\tA under A.B"}, {"A.B.C", "\tA under A.B.C"}};
    for (const Case& c : cases) {
        tree->DeleteChildren(tree->GetRootItem());
        const wxTreeItemId a = Add("A");
        Add("A.B");
        Add("A.B.C");
        Add("Z");
        guitest::LogCapture log;
        EXPECT_FALSE(tree->ReparentItem(a, Find(c.parent), false)) << c.parent;
        EXPECT_TRUE(log.Contains("Tree::ReparentItem: The new parent lies inside the item, not moved."));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // Nothing moved, nothing copied.
        EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 4u) << c.parent;
        EXPECT_EQ(Find("A"), a);
        EXPECT_TRUE(Find("A.B.C").IsOk());
        EXPECT_EQ(tree->GetChildrenCount(Find("A.B.C"), false), 0u);
    }
    // The same item moves elsewhere.
    EXPECT_TRUE(tree->ReparentItem(Find("A"), Find("Z"), false));
    EXPECT_TRUE(Find("Z.A.B.C").IsOk());
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 4u);
}

TEST_F(TreeTest, ReparentingGoesUnderTheGivenParentWhateverItsPathFindsFirst) {
    // Moved under the parent it has, the item keeps its whole subtree (the
    // path of each child copy names the old item first).
    const wxTreeItemId a = Add("A");
    const wxTreeItemId b = Add("A.B");
    Add("A.B.C");
    Add("A.B.C.D");
    EXPECT_TRUE(tree->ReparentItem(b, a, false));
    EXPECT_EQ(tree->GetChildrenCount(a, false), 1u);
    EXPECT_EQ(tree->GetChildrenCount(a, true), 3u);
    EXPECT_TRUE(Find("A.B.C.D").IsOk());

    // Two items named X: the path "X.Y.X" names the first X's Y, yet the move
    // goes under the second X's Y.
    tree->DeleteChildren(tree->GetRootItem());
    const wxTreeItemId x1 = Add("X");
    Add("X.Y");
    const wxTreeItemId x2 = tree->AddItem("X", "second", "", true, false, false);
    const wxTreeItemId y2 = tree->AppendItem(x2, "Y", -1, -1, new TreeData);
    tree->GetItemData(y2)->name = "Y";
    EXPECT_TRUE(tree->ReparentItem(x1, y2, false));
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 1u);
    EXPECT_EQ(tree->GetChildrenCount(y2, true), 2u);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 4u);
}

TEST_F(TreeTest, LookupsFindTheFirstComputedPathInTreeOrder) {
    const wxTreeItemId print = Add("Print");
    const wxTreeItemId printer = Add("Printer");
    const wxTreeItemId queue = Add("Printer.Queue");
    const wxTreeItemId deep = Add("Printer.Queue.Jobs");
    // An item whose name the program emptied: the paths below it start
    // afresh, so its child's path is the child's name alone and is met
    // before the later top-level item of that name.
    const wxTreeItemId blank = Add("Blank");
    const wxTreeItemId early = Add("Blank.Late");
    tree->GetItemData(blank)->name = "";
    const wxTreeItemId late = Add("Late");

    struct Case {
        const char* path;
        wxTreeItemId expected;
    };
    const Case cases[] = {
        {"print", print},  {"PRINTER", printer}, {"printer.queue", queue}, {"Printer.Queue.jobs", deep},
        {"Late", early},   {"Printer.Que", {}},  {"Print.Queue", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.path), c.expected) << c.path;
    (void)late;

    // Items put in through the toolkit without a TreeData: an item below one
    // has a path of its own name alone, found wherever it lies.
    const wxTreeItemId plain = tree->AppendItem(deep, "plain");
    TreeData* data = new TreeData;
    data->name = "Hidden";
    data->storedPath = "Elsewhere.Hidden";
    const wxTreeItemId below = tree->AppendItem(plain, "hidden", -1, -1, data);
    EXPECT_EQ(Find("hidden"), below);
    for (const Case& c : cases) EXPECT_EQ(Find(c.path), c.expected) << c.path << " with an item without data";
    EXPECT_EQ(tree->GetItemData(plain), nullptr);
}

TEST_F(TreeTest, AChildWithoutDataGoesWithItsItem) {
    // The script may add items through the toolkit itself: such a child can
    // be neither hidden nor moved, and must not stop the item's own.
    const wxTreeItemId p = Add("P");
    const wxTreeItemId h = Add("P.H");
    tree->AppendItem(h, "plain");
    tree->HideItem(h, false);
    EXPECT_EQ(tree->GetChildrenCount(p, false), 0u);
    ASSERT_EQ(tree->GetItemData(p)->hiddenChildren.size(), 1u);
    EXPECT_TRUE(tree->GetItemData(p)->hiddenChildren[0]->hiddenChildren.empty());

    const wxTreeItemId m = Add("P.M");
    tree->AppendItem(m, "plain");
    const wxTreeItemId to = Add("To");
    tree->ReparentItem(m, to, false);
    EXPECT_TRUE(Find("To.M").IsOk());
    EXPECT_EQ(tree->GetChildrenCount(p, false), 0u);
}

// A click dx pixels right of where the item's text starts (the box lies left
// of it).
void Click(Tree* tree, const wxTreeItemId& item, int dx) {
    wxRect rect;
    ASSERT_TRUE(tree->GetBoundingRect(item, rect, true));
    const wxPoint at(rect.x + dx, rect.y + rect.height / 2);

    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(event);
    }
}

void Key(Tree* tree, int code) {
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP}) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(event);
    }
}

TEST_F(TreeTest, UserInputReachesTheScript) {
    const wxTreeItemId p = Add("Printers");
    const wxTreeItemId a = Add("Printers.A");
    const wxTreeItemId b = Add("Printers.B");
    tree->ExpandAll();
    guitest::Pump();

    Click(tree, a, -9);  // on the box
    guitest::Pump();
    EXPECT_TRUE(tree->IsItemChecked(a));
    EXPECT_EQ(tree->GetCheckState(p), Tree::StatePartial);
    EXPECT_EQ(tree->GetSelection(), a);
    EXPECT_EQ(Count("Remove.Components.TreeChecked"), 1);
    EXPECT_EQ(GetControlValue(tree->GetId()), "Printers.A");
    EXPECT_GE(Count("Remove.Components.TreeChange"), 1);

    script.calls.clear();
    Click(tree, b, 6);  // on the text: selects only
    guitest::Pump();
    EXPECT_FALSE(tree->IsItemChecked(b));
    EXPECT_EQ(tree->GetSelection(), b);
    EXPECT_EQ(Count("Remove.Components.TreeChecked"), 0);
    EXPECT_EQ(Count("Remove.Components.TreeChanging"), 1);
    EXPECT_EQ(Count("Remove.Components.TreeChange"), 1);
    EXPECT_EQ(GetControlValue(tree->GetId()), "Printers.B");

    Key(tree, WXK_SPACE);
    guitest::Pump();
    EXPECT_TRUE(tree->IsItemChecked(b));
    EXPECT_EQ(tree->GetCheckState(p), Tree::StateChecked);
    EXPECT_EQ(Count("Remove.Components.TreeChecked"), 1);

    Key(tree, WXK_UP);
    EXPECT_EQ(tree->GetSelection(), a);
    Key(tree, WXK_LEFT);
    EXPECT_EQ(tree->GetSelection(), p);
    Key(tree, WXK_LEFT);
    EXPECT_FALSE(tree->IsExpanded(p));
    Key(tree, WXK_DOWN);  // nothing shown below the collapsed item
    EXPECT_EQ(tree->GetSelection(), p);
    Key(tree, WXK_RIGHT);
    EXPECT_TRUE(tree->IsExpanded(p));
    Key(tree, WXK_RIGHT);
    EXPECT_EQ(tree->GetSelection(), a);

    // A greyed item's box selects it without toggling.
    tree->EnableItem(b, false);
    script.calls.clear();
    Click(tree, b, -9);
    guitest::Pump();
    EXPECT_TRUE(tree->IsItemChecked(b));
    EXPECT_EQ(tree->GetSelection(), b);
    EXPECT_EQ(Count("Remove.Components.TreeChecked"), 0);
}

TEST_F(TreeTest, PictureOfAPackagesComponents) {
    const wxTreeItemId drivers = tree->AddItem("Drivers", "Printer drivers", "", true, false, false);
    const wxTreeItemId pcl = tree->AddItem("Drivers.PCL", "Office Laser 4000 PCL 6", "", true, false, false);
    tree->AddItem("Drivers.PS", "Office Laser 4000 PostScript", "", true, false, false);
    const wxTreeItemId tools = tree->AddItem("Tools", "Utilities", "", true, false, false);
    tree->AddItem("Tools.Monitor", "Supplies status monitor", "", true, false, false);
    const wxTreeItemId order = tree->AddItem("Tools.Order", "Supplies reorder", "", true, false, false);
    const wxTreeItemId docs = tree->AddItem("Docs", "User guides (%s)", "", true, false, false);
    tree->SetItemText(docs, "3 languages");
    const wxTreeItemId port = tree->AddItem("Port", "Network port monitor", "", true, false, false);
    tree->AddItemDependency(docs, "Port");
    tree->CheckItem(pcl, true, true, false);
    tree->CheckItem(tools, true, true, false);
    tree->CheckItem(order, false, true, false);
    tree->CheckItem(docs, true, true, false);
    tree->SetCheckState(tree->AddItem("Fonts", "Printer fonts (installed by Windows)", "", true, false, false),
                        Tree::StateUnavailable);
    tree->ExpandAll();
    tree->SelectItem(order);
    EXPECT_EQ(tree->GetCheckState(drivers), Tree::StatePartial);
    EXPECT_TRUE(tree->IsItemDisabled(port));
    guitest::PaintNow(window->frame);
    const wxImage image = guitest::ScreenImage(tree->GetScreenRect());
    ASSERT_TRUE(guitest::SaveArtifact(image, "tree_components.png"));
    // The partly checked boxes show their grey inside.
    int partial = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            partial += image.GetRed(x, y) == 0xC0 && image.GetGreen(x, y) == 0xC0 && image.GetBlue(x, y) == 0xC0;
    EXPECT_GT(partial, 50);
}

}  // namespace
