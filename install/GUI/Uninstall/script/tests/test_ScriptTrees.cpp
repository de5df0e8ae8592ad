// The tree commands and conditions on the main test template's tree, shown
// under Xvfb, with the commands and sections they ran recorded by the
// extension, and the tree's choices saved into an INI file.
#include <gtest/gtest.h>

#include "IniFile.h"
#include "ScriptWindowFixture.h"
#include "Tree.h"

namespace {

class ScriptTrees : public ScriptWindows {
protected:
    // Returns null when the control registered as "Items" is not a Tree, so the first test asserts
    // it is non-null after Build before the other helpers lean on it.
    Tree* Items() { return dynamic_cast<Tree*>(Control("Items")); }
    // Looks an item up by its dotted path, such as "Printers.0". Callers test the returned id with
    // IsOk to see whether an item is at that path at all.
    wxTreeItemId Item(const char* path) {
        CStdString p = path;
        return Items()->FindItem(p, false);
    }
    // Reads the check state of the item at the path. An item added with noImage reads -1, as it
    // has no box.
    int State(const char* path) { return Items()->GetCheckState(Item(path)); }
    // Counts how many of the lines the extension was offered equal the given line exactly. Repeats
    // count, so a section that runs three times gives 3, as the selection test's "Changed" shows.
    int Recorded(const std::string& line) const {
        int n = 0;
        for (const std::string& offered : extension.offered) n += offered == line;
        return n;
    }
};

// The Build section that every test puts in front of its own sections. The '#' paths become
// numbered children, read back as Printers.0 and Printers.1. Each GroupN has a child "key" for
// ToggleTreeItems. Printers carries the link text "Blank;Page". The eleven-argument line, the
// unresolved "?text", the missing parent and the unknown tree "Nope" give input that should add
// nothing. The closing CheckEntireTree makes every boxed item start out checked.
const char* const kBuild =
    "[Build]\n"
    "AddTreeItem(Items, Printers, Printers, Blank;Page)\n"
    "AddTreeItem(Items, Printers.#, Laser, , , , , , expand)\n"
    "AddTreeItem(Items, Printers.#, Inkjet, -)\n"
    "AddTreeItem(Items, Drivers, Drivers, -)\n"
    "AddTreeItem(Items, Drivers.D1, Driver one, , , , , noImage)\n"
    "AddTreeItem(Items, Drivers.D2, Driver two, -)\n"
    "AddTreeItem(Items, Group0, G0, -)\nAddTreeItem(Items, Group0.key, k0, -)\n"
    "AddTreeItem(Items, Group1, G1, -)\nAddTreeItem(Items, Group1.key, k1, -)\n"
    "AddTreeItem(Items, Group2, G2, -)\nAddTreeItem(Items, Group2.key, k2, -)\n"
    "AddTreeItem(Items, Eleven, a, b, c, d, e, f, g, h, i)\n"
    "AddTreeItem(Items, Unresolved, ?text, k)\n"
    "AddTreeItem(Items, Missing.Parent.Child, x, k)\n"
    "AddTreeItem(Nope, Other, Other, -)\n"
    "CheckEntireTree(Items, true, normal)\n";

// The Never branches cover an unknown tree, a missing path and a missing tree name: none of them
// may hold.
TEST_F(ScriptTrees, ItemsAreAddedWithTheirFlagsAndConditionsReadThem) {
    Open(std::string(kBuild) +
         "[Cond]\n"
         "if IsTreeItemChecked(Items, Printers.0)\n{\nA()\n}\n"
         "if IsTreeItemFullChecked(Items, Printers)\n{\nB()\n}\n"
         "if DoesTreeNodeExists(Items, Printers.1)\n{\nC()\n}\n"
         "if DoesTreeNodeExists(Items, Nope)\n{\nNever1()\n}\n"
         "if TreeNotChecked(Items)\n{\nNever2()\n}\n"
         "if IsTreeItemChecked(Items)\n{\nNever3()\n}\n"
         "if IsTreeItemChecked(Nope, Printers)\n{\nNever4()\n}\n"
         "if DoesTreeNodeExists(Items)\n{\nNever5()\n}\n"
         "[Partly]\nCheckTreeItem(Items, Printers.0, false)\n"
         "[Cond2]\n"
         "if IsTreeItemChecked(Items, Printers)\n{\nD()\n}\n"
         "if IsTreeItemFullChecked(Items, Printers)\n{\nNever6()\n}\n"
         "[None]\nCheckEntireTree(Items, false, normal)\n"
         "[Cond3]\nif TreeNotChecked(Items)\n{\nE()\n}\n");
    // The capture is made before Build runs, so the log line for the unresolved "?text" string is
    // caught.
    guitest::LogCapture log;
    ASSERT_TRUE(Run("Build"));
    ASSERT_NE(Items(), nullptr);
    ASSERT_TRUE(Item("Printers.0").IsOk());
    EXPECT_EQ(Items()->GetItemText(Item("Printers.0")), "Laser");
    EXPECT_EQ(Items()->GetItemText(Item("Printers.1")), "Inkjet");
    EXPECT_TRUE(Items()->IsExpanded(Item("Printers")));
    EXPECT_FALSE(Items()->IsExpanded(Item("Drivers")));
    EXPECT_EQ(Items()->GetItemData(Item("Printers"))->linkText, "Blank;Page");
    EXPECT_EQ(State("Drivers.D1"), -1) << "noImage: no box";
    EXPECT_EQ(State("Printers"), Tree::StateChecked);
    EXPECT_FALSE(Item("Eleven").IsOk()) << "eleven arguments add nothing";
    EXPECT_FALSE(Item("Unresolved").IsOk());
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:AddTreeItem: Unable to resolve script string : ?text"));
    // The command reaches the extension as its name and arguments joined by '|', before the script
    // acts on it.
    EXPECT_EQ(Recorded("AddTreeItem|Items|Printers|Printers|Blank;Page"), 1) << "offered to the extension first";

    EXPECT_EQ(ScriptFixture::Chosen("Cond"), "A ; B ; C");
    // Unchecking one of Printers' two children leaves the parent partial. IsTreeItemChecked still
    // holds (D), while IsTreeItemFullChecked fails.
    ASSERT_TRUE(Run("Partly"));
    EXPECT_EQ(State("Printers"), Tree::StatePartial);
    EXPECT_EQ(ScriptFixture::Chosen("Cond2"), "D");
    // Once the whole tree is unchecked, TreeNotChecked holds and Cond3 chooses E.
    ASSERT_TRUE(Run("None"));
    EXPECT_EQ(ScriptFixture::Chosen("Cond3"), "E");
}

// The sections run one after another, and each reads the state the section before it left.
TEST_F(ScriptTrees, EnablingTogglingAndMovingItems) {
    Open(std::string(kBuild) +
         "[Grey]\nEnableTreeItem(Items, Printers.1, false, unavailable)\nCheckEntireTree(Items, false, normal)\n"
         "[Forced]\nEnableTreeItem(Items, Printers.1, false, available)\nCheckEntireTree(Items, true, ignoreDisabled)\n"
         "[Free]\nEnableTreeItem(Items, Printers.1, true, available)\nEnableTreeItem(Items, Drivers.D2, true, check)\n"
         "[Toggle]\nCheckEntireTree(Items, true, x)\nToggleTreeItems(Items, Group1.key, Group#|Drivers)\n"
         "[Move]\nReparentTreeItem(Items, Drivers.D2, Printers, virtual)\n"
         "ReparentTreeItem(Items, Group2.key, Printers, physical)\n"
         "ReparentTreeItem(Items, Group0, Missing, physical, x, hideOnFail)\n"
         "ReparentTreeItem(Items, Group1, Missing, physical, x)\n"
         "[Edit]\nSetTreeItemDep(Items, Printers.0, Drivers)\nSetTreeItemAttrib(Items, Printers.1, MANUALFULLCHECK)\n"
         "SetTreeItemAttrib(Items, Printers.0, other)\nExpandTreeItem(Items, Drivers, TRUE)\n"
         "ExpandTreeItem(Items, Printers, false)\nExpandTreeItem(Items, , true)\nDeleteTreeItem(Items, Group1)\n"
         "DeleteTreeItem(Items, )\nHideTreeItem(Items, Drivers.D1, false)\n");
    ASSERT_TRUE(Run("Build"));
    // Disabling with "unavailable" shows the item as StateUnavailable. The unchecking of the whole
    // tree that follows leaves the enabled Printers.0 unchecked.
    ASSERT_TRUE(Run("Grey"));
    EXPECT_EQ(State("Printers.1"), Tree::StateUnavailable);
    EXPECT_TRUE(Items()->IsItemDisabled(Item("Printers.1")));
    EXPECT_EQ(State("Printers.0"), Tree::StateUnchecked);

    // Under Forced, Printers.1 is disabled with "available" and the tree is then checked with
    // ignoreDisabled. The test expects the item checked and no longer reported disabled
    // afterwards.
    ASSERT_TRUE(Run("Forced"));
    EXPECT_EQ(State("Printers.1"), Tree::StateChecked) << "ignoreDisabled checks disabled items too";
    EXPECT_FALSE(Items()->IsItemDisabled(Item("Printers.1")));
    ASSERT_TRUE(Run("Free"));
    EXPECT_FALSE(Items()->IsItemDisabled(Item("Printers.1")));

    // Toggle first checks everything, with "x" as the mode. It then toggles Group1.key against the
    // pattern "Group#|Drivers": the same-named "key" items under Group0 and Group2 go unchecked,
    // and Drivers.D2 stays checked.
    ASSERT_TRUE(Run("Toggle"));
    EXPECT_EQ(State("Group1.key"), Tree::StateChecked) << "the item itself is skipped";
    EXPECT_EQ(State("Group0.key"), Tree::StateUnchecked);
    EXPECT_EQ(State("Group2.key"), Tree::StateUnchecked);
    EXPECT_EQ(State("Drivers.D2"), Tree::StateChecked) << "no partner Drivers.key";

    // A virtual move leaves D2 under Drivers on screen and only records the new path and parent. A
    // physical move really reparents Group2.key to Printers.key. The failed moves to "Missing"
    // hide Group0 (hideOnFail), filing it in the root's hiddenChildren, and leave Group1 where it
    // was.
    ASSERT_TRUE(Run("Move"));
    const wxTreeItemId d2 = Item("Drivers.D2");
    ASSERT_TRUE(d2.IsOk()) << "a virtual move stays on screen";
    EXPECT_EQ(Items()->GetItemParent(d2), Item("Drivers"));
    EXPECT_EQ(Items()->GetItemData(d2)->storedPath, "Printers.D2");
    EXPECT_EQ(Items()->GetItemData(d2)->extraText, "Printers");
    EXPECT_TRUE(Item("Printers.key").IsOk()) << "physical move";
    EXPECT_FALSE(Item("Group2.key").IsOk());
    EXPECT_FALSE(Item("Group0").IsOk()) << "hidden on fail";
    ASSERT_EQ(Items()->GetItemData(Items()->GetRootItem())->hiddenChildren.size(), 1u);
    EXPECT_EQ(Items()->GetItemData(Items()->GetRootItem())->hiddenChildren[0]->name, "Group0");
    EXPECT_TRUE(Item("Group1").IsOk()) << "without hideOnFail nothing happens";

    // Edit sets a dependency and the attribute, where only MANUALFULLCHECK sets the flag.
    // ExpandTreeItem takes "TRUE" as true, and an empty path neither expands nor deletes the root.
    // HideTreeItem with false moves D1 into Drivers' hiddenChildren.
    ASSERT_TRUE(Run("Edit"));
    EXPECT_EQ(Items()->GetItemData(Item("Printers.0"))->dependencyNames, std::vector<CStdString>{"Drivers"});
    EXPECT_EQ(Items()->GetItemData(Item("Printers.1"))->attributes & TreeData::AttribManualFullCheck,
              TreeData::AttribManualFullCheck);
    EXPECT_EQ(Items()->GetItemData(Item("Printers.0"))->attributes & TreeData::AttribManualFullCheck, 0);
    EXPECT_TRUE(Items()->IsExpanded(Item("Drivers")));
    EXPECT_FALSE(Items()->IsExpanded(Item("Printers")));
    EXPECT_FALSE(Item("Group1").IsOk());
    EXPECT_TRUE(Items()->GetRootItem().IsOk()) << "the root is never deleted";
    EXPECT_FALSE(Item("Drivers.D1").IsOk());
    const auto& hidden = Items()->GetItemData(Item("Drivers"))->hiddenChildren;
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0]->attributes & TreeData::AttribManualFullCheck, 0) << "mark given only for true";
}

// Reparenting an item under itself or any of its descendants is refused, whatever the options.
TEST_F(ScriptTrees, MovingAnItemIntoItsOwnSubtreeIsRefused) {
    Open(std::string(kBuild) +
         "[Child]\nReparentTreeItem(Items, Printers, Printers.1, physical)\n"
         "[Itself]\nReparentTreeItem(Items, Printers, Printers, physical, keepPath)\n"
         "[Elsewhere]\nReparentTreeItem(Items, Printers, Drivers.D2, physical)\n");
    ASSERT_TRUE(Run("Build"));
    // All descendants of the root are counted up front, so the refused moves can be shown to lose
    // or copy no item.
    const size_t items = Items()->GetChildrenCount(Items()->GetRootItem(), true);
    // Both the refused targets give the same log line: a child of Printers, and Printers itself
    // even with keepPath.
    for (const char* section : {"Child", "Itself"}) {
        guitest::LogCapture log;
        ASSERT_TRUE(Run(section));
        EXPECT_TRUE(log.Contains("Tree::ReparentItem: The new parent lies inside the item, not moved.")) << section;
        EXPECT_EQ(Items()->GetChildrenCount(Items()->GetRootItem(), true), items) << section;
        EXPECT_EQ(Items()->GetItemParent(Item("Printers")), Items()->GetRootItem()) << section;
        // Printers keeps its two children, Laser and Inkjet.
        EXPECT_EQ(Items()->GetChildrenCount(Item("Printers"), true), 2u) << section;
    }
    // Under an item outside its subtree, the item moves with its children.
    ASSERT_TRUE(Run("Elsewhere"));
    // After the move the old child is reached through its new ancestors, and the total item count
    // is unchanged.
    EXPECT_TRUE(Item("Drivers.D2.Printers.1").IsOk());
    EXPECT_FALSE(Item("Printers").IsOk());
    EXPECT_EQ(Items()->GetChildrenCount(Items()->GetRootItem(), true), items);
}

TEST_F(ScriptTrees, SelectionRunsTheTreeSectionsAndItsLinkChangesTheWindow) {
    Open(std::string(kBuild) +
         "[MAIN.Items.TreeChanging]\nChanging(#Items)\n"
         "[MAIN.Items.TreeChange]\nChanged()\n"
         "[Select]\nSelectTreeItem(Items, Printers.1)\n"
         "[Again]\nSaveTree(Items)\n"
         "[First]\nSelectTreeItem(Items)\n"
         "[Text]\nSetTreeItemText(Items, Printers.1, !name)\nSetTreeItemText(Items, Printers.0)\n"
         "[Link]\nChangeTreeWindow(Items)\n"
         "[Cond]\nif IsTreeItemChecked(Items)\n{\nSelectedChecked()\n}\n");
    // Answers are keyed by the lower-cased command name; here they cover the commands that the
    // TreeChanging and TreeChange sections run.
    extension.answers["changing"] = extension.answers["changed"] = 1;
    // Supplies the value that "!name" resolves to in the Text section.
    extension.variables["name"] = "Office laser";
    ASSERT_TRUE(Run("Build"));
    // Selecting stores the item's path as the control's value. It runs TreeChanging, with "#Items"
    // passed as written, and then TreeChange, once each.
    ASSERT_TRUE(Run("Select"));
    EXPECT_EQ(Value("Items"), "Printers.1");
    EXPECT_EQ(Items()->GetSelection(), Item("Printers.1"));
    EXPECT_EQ(Recorded("Changed"), 1);
    EXPECT_EQ(Recorded("Changing|#Items"), 1);
    // With no path given, IsTreeItemChecked reads the selected item, Printers.1, which Build left
    // checked.
    EXPECT_EQ(ScriptFixture::Chosen("Cond"), "SelectedChecked");

    ASSERT_TRUE(Run("Again"));
    EXPECT_EQ(Value("Items"), "Printers.1");
    EXPECT_EQ(Recorded("Changed"), 2) << "saving the tree reports the same selection anew";

    // The root is hidden, so selecting with no path picks Printers, and the change section runs a
    // third time.
    ASSERT_TRUE(Run("First"));
    EXPECT_EQ(Value("Items"), "Printers") << "the root is hidden: the first item";
    EXPECT_EQ(Recorded("Changed"), 3);

    // Given no text, Printers.0 gets the extension's value for "@Printers.0", which the check
    // reads as that string itself.
    ASSERT_TRUE(Run("Text"));
    EXPECT_EQ(Items()->GetItemText(Item("Printers.1")), "Office laser");
    EXPECT_EQ(Items()->GetItemText(Item("Printers.0")), "@Printers.0") << "the extension's value of @path";

    // Paints first, so the screenshot of the tree's screen area shows the new texts.
    guitest::PaintNow(frame);
    const wxRect area(Items()->GetScreenPosition(), Items()->GetSize());
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(area), "script_tree_commands.png"));

    // After First, the selection is Printers, whose link text "Blank;Page" shows Blank and hides
    // Page.
    ASSERT_TRUE(Run("Link"));
    ASSERT_NE(Control("Blank"), nullptr);
    EXPECT_TRUE(Control("Blank")->IsShown());
    EXPECT_FALSE(Control("Page")->IsShown());
}

TEST_F(ScriptTrees, TheTreeIsSavedWithHiddenItemsVirtualParentsAndFilters) {
    Open(std::string(kBuild) +
         "[Shape]\nSetTreeItemDep(Items, Group1.key, Drivers)\n"
         "HideTreeItem(Items, Group0, true)\nHideTreeItem(Items, Group1.key, true)\n"
         "ReparentTreeItem(Items, Drivers.D2, Printers, virtual)\nCheckTreeItem(Items, Printers.0, false)\n"
         "CheckTreeItem(Items, Group2, false)\n"
         "[Cycle]\nSetTreeItemDep(Items, Printers, Group2)\nSetTreeItemDep(Items, Group2, Printers)\n"
         "CheckEntireTree(Items, true, ignoreDisabled)\n");
    ASSERT_TRUE(Run("Build"));
    // Shape makes Group1.key depend on Drivers and hides it along with Group0. It moves D2
    // virtually under Printers and unchecks Printers.0 and Group2.
    ASSERT_TRUE(Run("Shape"));
    // Two items of one name in one section: one entry with the last value.
    Items()->GetItemData(Item("Printers.1"))->saveName = "0";

    IniFile file;
    // This save uses the root as the start, "All" as its section, no filter and state values on.
    ScriptControl::SaveTree(file, *Items(), Items()->GetRootItem(), "All", {}, true);
    std::vector<std::string> sections;
    for (const IniSection* s : file.GetSections()) sections.push_back(s->GetName());
    // The root's section comes first, then the hidden Group0, then the other parents in the order
    // shown.
    EXPECT_EQ(sections, (std::vector<std::string>{"All", "Group0", "Printers", "Drivers", "Group1", "Group2"}));
    EXPECT_EQ(file.GetValue("All", "Printers"), "1");
    EXPECT_EQ(file.GetValue("All", "Group0"), "2") << "the root's hidden item, marked manualfullcheck";
    EXPECT_EQ(file.GetValue("Printers", "0"), "2") << "the later value of the repeated name";
    EXPECT_EQ(file.GetValue("Printers", "D2"), "2") << "filed under its virtual parent";
    CStdString none;
    EXPECT_FALSE(file.GetSection("Drivers")->GetValue("D2", none));
    EXPECT_FALSE(file.GetSection("Drivers")->GetValue("D1", none)) << "no box, no entry";
    EXPECT_EQ(file.GetValue("Group1", "key"), "2") << "held by a checked item whose dependency is checked";
    EXPECT_EQ(file.GetValue("Group2", "key"), "0");
    // Group2 was unchecked in Shape, so its entry in All and its child's entry both read "0".
    EXPECT_EQ(file.GetValue("All", "Group2"), "0");

    // Without state values a checked or partial item is "1"; a filter puts
    // the variable text in place of the state.
    IniFile plain;
    Items()->GetItemData(Item("Drivers"))->variableText = "chosen driver";
    // No state values this time, with "All" given as the filter section, so Drivers' variable text
    // replaces its state.
    ScriptControl::SaveTree(plain, *Items(), Items()->GetRootItem(), "All", {"All"}, false);
    EXPECT_EQ(plain.GetValue("All", "Drivers"), "chosen driver");
    EXPECT_EQ(plain.GetValue("Printers", "D2"), "1");

    // The hidden item's dependency unchecked: left out although its holder
    // is checked.
    Items()->CheckItem(Item("Drivers"), false, true, true);
    IniFile without;
    ScriptControl::SaveTree(without, *Items(), Items()->GetRootItem(), "All", {}, true);
    EXPECT_EQ(without.GetSection("Group1"), nullptr) << "Group1 is held by Drivers, unchecked now";
    EXPECT_EQ(without.GetValue("All", "Group0"), "2");

    // Items that depend on each other end the walk instead of recursing.
    guitest::LogCapture log;
    // Cycle makes Printers and Group2 depend on each other and checks everything. The dependency
    // walk stops with the logged message rather than looping, and still answers true.
    ASSERT_TRUE(Run("Cycle"));
    EXPECT_TRUE(IsSavedItemSelected(*Items(), "Printers", true));
    EXPECT_TRUE(log.Contains("ScriptControl::IsSavedItemSelected: Dependencies of Group2 lead back to Printers"));
    Items()->CheckItem(Item("Group2"), false, true, true);
    EXPECT_FALSE(IsSavedItemSelected(*Items(), "Printers", true)) << "its dependency is not chosen";
    // A name that no item has counts as selected.
    EXPECT_TRUE(IsSavedItemSelected(*Items(), "Unknown", true));
}

}  // namespace
