// For generated install records (parts up to four levels, of which the tree
// shows three, shared parts,
// parts without parts of their own entered below a second component too,
// printers on drivers, names with dots, blanks, "#" and accents, a top-level
// component named like another's part's dotted path) and random check
// patterns in the real tree of the sample's Select page: the tree saved into
// the input script gives the engine's reader exactly the checked items (a
// part shown in several places only where every place lets it go); the same
// choice read back from a file (an "/I:" run) and written in the earlier
// dotted form agrees, and with everything checked it is the choice of a
// silent run. Fixed seeds: each case is the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"
#include "ImageFiles.h"
#include "InProcessUninstaller.h"
#include "IniFile.h"
#include "MachineImage.h"
#include "RemovalChoice.h"
#include "SampleMedia.h"
#include "Tree.h"
#include "UninstallGuiApp.h"
#include "UninstallLog.h"
#include "UninstallScript.h"
#include "win32.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using Names = std::vector<CStdString>;

const char kProduct[] = "ACME_LP5000";
const char kConfig[] = "C:\\Program Files\\ACME_LP5000\\Uninstall\\Config";

// Names as packages write them: dots, blanks, "#", an accent (Windows-1252).
const char* const kStems[] = {"Tools",        "Help 1.1", "Tools v2.0", "\xC9" "diteur", "A&B",
                              "Data.Old.Set", "Fonts",    "Part #2",    "Setup (old)", "x"};

struct Generated {
    std::vector<std::string> summary;  // what was made, for a failure's message
};

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // The record of the product and the spooler's drivers and printers.
    void Make(Generated& out) {
        UninstallLog record(2);
        record.SetProductKey(kProduct);
        record.Open(false, false);
        const int tops = Pick(1, 4);
        std::vector<std::string> topNames;
        for (int i = 0; i < tops; ++i) {
            const std::string name = Name();
            const bool shared = Chance(15);
            if (!record.AddComponent(name.c_str(), "Install", shared)) continue;
            topNames.push_back(name);
            out.summary.push_back(name);
            made_.push_back({name, "Install", shared});
            Parts(record, name, 2, out);
        }
        // A top-level component named like the dotted path of a part of
        // another, with parts of its own: "Tools 1" has "Fonts 2", and
        // "Tools 1.Fonts 2" is a component too.
        if (!firstParts_.empty() && Chance(60)) {
            const auto& pick = firstParts_[Pick(0, static_cast<int>(firstParts_.size()) - 1)];
            const std::string name = pick.first + "." + pick.second;
            if (record.AddComponent(name.c_str(), "Install", Chance(15))) {
                topNames.push_back(name);
                out.summary.push_back(name);
                Parts(record, name, 2, out);
            }
        }
        // A component that needs another is held chosen while that one is.
        for (size_t i = 0; i + 1 < topNames.size(); ++i)
            if (Chance(30)) record.AddRequiredBy(topNames[i].c_str(), topNames[i + 1].c_str());
        // A part without parts of its own entered below a second component
        // of the product.
        const int wanted = Pick(0, 2);
        for (int added = 0, tries = 0; added < wanted && tries < 8 && !leaves_.empty(); ++tries) {
            const Made& part = leaves_[Pick(0, static_cast<int>(leaves_.size()) - 1)];
            const Made& other = made_[Pick(0, static_cast<int>(made_.size()) - 1)];
            if (other.shared || other.name == part.name || other.name == part.parent) continue;
            if (!record.AddComponent(part.name.c_str(), other.name.c_str(), false)) continue;
            out.summary.push_back(part.name + " also below " + other.name);
            ++added;
        }
        const int drivers = Pick(0, 2);
        for (int d = 0; d < drivers; ++d) {
            winshim::DriverDescription driver;
            driver.name = "Driver " + Name();
            driver.driverFile = "UNIDRV.DLL";
            driver.dataFile = "LASER.GPD";
            driver.configFile = "UNIDRVUI.DLL";
            std::string error;
            if (!winshim::AddPrinterDriver(driver, error)) continue;
            record.SetSpecial("DriverListNew", driver.name.c_str(), "1");
            out.summary.push_back("driver " + driver.name);
            const int printers = Pick(0, 2);
            for (int p = 0; p < printers; ++p) {
                winshim::PrinterDescription printer;
                printer.name = "Printer " + Name();
                printer.driver = driver.name;
                printer.port = "LPT1:";
                if (winshim::AddPrinter(printer, error)) out.summary.push_back("printer " + printer.name);
            }
        }
        record.Save();
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }

private:
    std::string Name() { return std::string(kStems[Pick(0, 9)]) + " " + std::to_string(++counter_); }

    // Returns whether any part was made.
    bool Parts(UninstallLog& record, const std::string& parent, int level, Generated& out) {
        if (level > 4) return false;
        const int parts = Pick(0, level == 2 ? 3 : 2);
        bool any = false;
        for (int i = 0; i < parts; ++i) {
            const std::string name = Name();
            const bool shared = Chance(15);
            if (!record.AddComponent(name.c_str(), parent.c_str(), shared)) continue;
            any = true;
            if (level == 2) firstParts_.emplace_back(parent, name);
            out.summary.push_back(std::string(level * 2, ' ') + name);
            made_.push_back({name, parent, shared});
            if (!Parts(record, name, level + 1, out) && !shared) leaves_.push_back(made_.back());
        }
        return any;
    }

    struct Made {
        std::string name, parent;
        bool shared;
    };
    std::mt19937 rng_;
    int counter_ = 0;
    std::vector<Made> made_, leaves_;
    std::vector<std::pair<std::string, std::string>> firstParts_;  // top-level component, its part
};

std::vector<wxTreeItemId> Children(Tree& tree, const wxTreeItemId& parent) {
    std::vector<wxTreeItemId> children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie))
        children.push_back(c);
    return children;
}

void AllItems(Tree& tree, const wxTreeItemId& parent, std::vector<wxTreeItemId>& out) {
    for (const wxTreeItemId& c : Children(tree, parent)) {
        out.push_back(c);
        AllItems(tree, c, out);
    }
}

// Each entry of the record's part of the product, from the top down: the
// place that lists it ("Install" for the top) and the part, and whether the
// walk meets the part for the first time.
void WalkRecord(UninstallLog& record,
                const std::function<void(const CStdString& place, const CStdString& part, bool first)>& visit) {
    std::vector<CStdString> queue{"Install"};
    std::set<std::string> seen{"install"};
    for (size_t i = 0; i < queue.size(); ++i) {
        CStdStringList listed;
        record.GetSubComponents(queue[i], listed, false);
        for (const CStdString& part : listed) {
            const bool first = seen.insert(std::string(CStdString(part).MakeLower())).second;
            if (first) queue.push_back(part);
            visit(queue[i], part, first);
        }
    }
}

// Every place that the record lists a part in shows it, down to the third
// level and no deeper: each item of a component above the third level holds
// an item of each of its parts, the top one of each top-level component; a
// part shown in several places has one state there; and an item is partly
// checked with nothing below it only where a namesake with parts below it
// is partly checked.
void ExpectEveryPlaceShown(Tree& tree, UninstallLog& record) {
    const auto lower = [](const CStdString& name) { return std::string(CStdString(name).MakeLower()); };
    std::map<std::string, std::vector<wxTreeItemId>> shown{{"install", {tree.GetRootItem()}}};
    std::vector<wxTreeItemId> items;
    AllItems(tree, tree.GetRootItem(), items);
    for (const wxTreeItemId& item : items) {
        const TreeData* data = tree.GetItemData(item);
        if (data->saveName.empty()) shown[lower(data->name)].push_back(item);
        EXPECT_LE(tree.GetItemLevel(item), 3) << data->name << " is shown below the third level";
    }
    for (const wxTreeItemId& item : items) {
        const TreeData* data = tree.GetItemData(item);
        if (tree.GetCheckState(item) != Tree::StatePartial || tree.GetChildrenCount(item, false) > 0) continue;
        bool namesake = false;
        for (const wxTreeItemId& other : shown[lower(data->name)])
            namesake = namesake || (tree.GetChildrenCount(other, false) > 0 &&
                                    tree.GetCheckState(other) == Tree::StatePartial);
        EXPECT_TRUE(namesake) << data->name << " is partly checked with no parts";
    }
    // A part shown in several places is checked in all or in none, but
    // where a component that needs it holds it.
    for (const auto& places : shown) {
        bool held = false;
        for (const wxTreeItemId& item : places.second) held = held || tree.IsItemDisabled(item);
        for (const wxTreeItemId& item : places.second)
            if (!held && places.first != "install") {
                EXPECT_EQ(tree.GetCheckState(item), tree.GetCheckState(places.second.front())) << places.first;
            }
    }
    WalkRecord(record, [&](const CStdString& parent, const CStdString& part, bool) {
        if (parent == "Install" && part == "Uninstaller") return;
        EXPECT_FALSE(shown[lower(parent)].empty()) << parent << " is not shown";
        for (const wxTreeItemId& place : shown[lower(parent)]) {
            if (tree.GetItemLevel(place) >= 3) continue;
            bool found = false;
            for (const wxTreeItemId& c : Children(tree, place))
                found = found || lower(tree.GetItemData(c)->name) == lower(part);
            EXPECT_TRUE(found) << part << " is not shown below " << parent << " at " << tree.GetItemPath(place);
        }
    });
}

// What the tree shows checked, as the engine must take it: a checked
// component whole, below a partly checked one its checked parts; the
// checked printers and drivers by the names they are saved under. A part
// that the record lists in several places goes only when each place lets
// it go: the top when its item there is checked, a component that goes, or
// a partly checked one that shows the part's item checked below it (every
// place shows it: ExpectEveryPlaceShown). One that goes is named unless a
// component that goes lists it; what a checked item takes but stays is
// kept.
engine::RemovalChoice Checked(Tree& tree, UninstallLog& record) {
    const auto lower = [](const CStdString& name) { return std::string(CStdString(name).MakeLower()); };
    engine::RemovalChoice choice;
    // Per component: the places that show it checked and would choose it
    // ("Install": its top-level item), and those that show it at all.
    std::map<std::string, std::set<std::string>> choosing;
    std::set<std::string> chosen;
    std::function<void(const wxTreeItemId&, const CStdString&, bool)> component = [&](const wxTreeItemId& item,
                                                                                      const CStdString& place,
                                                                                      bool partly) {
        const CStdString name = tree.GetItemData(item)->name;
        const int state = tree.GetCheckState(item);
        if (partly && state == Tree::StateChecked) {
            choosing[lower(name)].insert(lower(place));
            chosen.insert(lower(name));
        }
        for (const wxTreeItemId& c : Children(tree, item)) component(c, name, state == Tree::StatePartial);
    };
    for (const wxTreeItemId& top : Children(tree, tree.GetRootItem())) {
        const CStdString name = tree.GetItemData(top)->name;
        const bool printers = name.EqualsNoCase("Printers"), drivers = name.EqualsNoCase("Drivers");
        if (!printers && !drivers) {
            component(top, "Install", true);
            continue;
        }
        for (const wxTreeItemId& c : Children(tree, top))
            if (tree.GetCheckState(c) == Tree::StateChecked)
                (printers ? choice.printers : choice.drivers).push_back(tree.GetItemData(c)->saveName);
    }
    // The places that list each component, from the record.
    std::vector<CStdString> order;
    std::map<std::string, std::vector<CStdString>> places, parts;
    WalkRecord(record, [&](const CStdString& place, const CStdString& part, bool first) {
        places[lower(part)].push_back(place);
        parts[lower(place)].push_back(part);
        if (first) order.push_back(part);
    });
    std::set<std::string> goes;
    for (const CStdString& name : order) goes.insert(lower(name));
    for (bool changed = true; changed;) {
        changed = false;
        for (const CStdString& name : order) {
            if (!goes.count(lower(name))) continue;
            for (const CStdString& place : places[lower(name)])
                if (!goes.count(lower(place)) && !choosing[lower(name)].count(lower(place))) {
                    goes.erase(lower(name));
                    changed = true;
                    break;
                }
        }
    }
    std::set<std::string> taken;
    std::vector<CStdString> stack;
    for (const CStdString& name : order) {
        bool held = false;
        for (const CStdString& place : places[lower(name)]) held = held || goes.count(lower(place));
        if (goes.count(lower(name)) && !held) choice.components.push_back(name);
        if (chosen.count(lower(name))) stack.push_back(name);
    }
    while (!stack.empty()) {
        const CStdString next = stack.back();
        stack.pop_back();
        if (!taken.insert(lower(next)).second) continue;
        stack.insert(stack.end(), parts[lower(next)].begin(), parts[lower(next)].end());
    }
    for (const CStdString& name : order)
        if (taken.count(lower(name)) && !goes.count(lower(name))) choice.kept.push_back(name);
    return choice;
}

// The same state written in the earlier dotted form, as a user's file may
// have it: parts in the sections named by their dotted paths, except where
// a component is named like the path (that section is its own), where they
// go into their component's own section.
void WriteDotted(Tree& tree, const wxTreeItemId& item, const CStdString& section, IniFile& file,
                 UninstallLog& record) {
    for (const wxTreeItemId& c : Children(tree, item)) {
        const TreeData* data = tree.GetItemData(c);
        const int state = tree.GetCheckState(c);
        const char* value = state == Tree::StateChecked ? "2" : state == Tree::StatePartial ? "1" : "0";
        const CStdString key = data->saveName.empty() ? data->name : data->saveName;
        file.SetValue(section, key, value);
        const CStdString path = tree.GetItemPath(c);
        // The groups keep their entries in [Printers] and [Drivers].
        const bool own = section == "Uninstall" || record.IsComponentInstalled(path, true);
        WriteDotted(tree, c, own ? data->name : path, file, record);
    }
}

std::vector<std::string> Sorted(const Names& names) {
    std::vector<std::string> out(names.begin(), names.end());
    std::sort(out.begin(), out.end());
    return out;
}

void ExpectSame(const engine::RemovalChoice& actual, const engine::RemovalChoice& expected, const char* what) {
    EXPECT_EQ(Sorted(actual.components), Sorted(expected.components)) << what;
    EXPECT_EQ(Sorted(actual.kept), Sorted(expected.kept)) << what;
    EXPECT_EQ(Sorted(actual.printers), Sorted(expected.printers)) << what;
    EXPECT_EQ(Sorted(actual.drivers), Sorted(expected.drivers)) << what;
}

engine::RemovalChoice ReadBack(IniFile& script, const char* file, UninstallLog& record) {
    IniFile copy(false);
    EXPECT_TRUE(script.Write(file));
    EXPECT_TRUE(copy.Read(file));
    return engine::ReadRemovalChoice(copy, record);
}

class ChoiceProperty : public ::testing::TestWithParam<unsigned> {};

TEST_P(ChoiceProperty, TheEngineTakesExactlyWhatTheTreeShowsChecked) {
    testsupport::MachineImage image;
    winshim::testing::ScopedProgramWindowsPath program{uninstalltest::kSampleUninstall};
    std::error_code ec;
    std::filesystem::create_directories(imagefiles::HostPath(kConfig), ec);
    std::filesystem::copy(SAMPLE_CONFIG, imagefiles::HostPath(kConfig), std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();

    Generator generator(GetParam());
    Generated made;
    generator.Make(made);
    SCOPED_TRACE(::testing::PrintToString(made.summary));

    Uninstaller app({"/M", "/L:en"}, uninstalltest::kSampleUninstall);
    guitest::LogCapture log;
    ASSERT_TRUE(app->OnInit()) << log.Text();
    Tree* tree = dynamic_cast<Tree*>(FindControlWindow("Items"));
    ASSERT_NE(tree, nullptr);
    UninstallLog& record = app->GetInstallRecord();
    const engine::RemovalChoice gathered = ReadBack(app->GetInputScript(), "C:\\gathered.isf", record);
    std::vector<wxTreeItemId> items;
    AllItems(*tree, tree->GetRootItem(), items);
    ASSERT_FALSE(items.empty());

    UninstallScript commands(*app);
    std::vector<CStdString> args{"Items"};
    for (int pattern = 0; pattern < 6; ++pattern) {
        SCOPED_TRACE("pattern " + std::to_string(pattern));
        const bool everything = pattern == 0;
        for (const wxTreeItemId& top : Children(*tree, tree->GetRootItem()))
            tree->CheckItem(top, everything || generator.Chance(50), true, false);
        if (!everything)
            for (int n = generator.Pick(0, 6); n > 0; --n)
                tree->CheckItem(items[generator.Pick(0, static_cast<int>(items.size()) - 1)], generator.Chance(50),
                                true, false);
        ExpectEveryPlaceShown(*tree, record);
        const engine::RemovalChoice expected = Checked(*tree, record);
        ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
        ExpectSame(engine::ReadRemovalChoice(app->GetInputScript(), record), expected, "the tree saved");
        // The file holds the tree's state only: no section by a shown item's
        // dotted path is left with entries, unless a component is named so
        // and it holds that one's parts.
        for (const wxTreeItemId& item : items) {
            const CStdString path = tree->GetItemPath(item);
            IniSection* dottedParts = app->GetInputScript().GetSection(path);
            const bool below = tree->GetItemParent(item) != tree->GetRootItem();
            if (below && tree->GetChildrenCount(item, false) > 0 && dottedParts &&
                !record.IsComponentInstalled(path, true)) {
                EXPECT_TRUE(dottedParts->IsEmpty()) << path;
            }
        }
        ExpectSame(ReadBack(app->GetInputScript(), "C:\\choice.isf", record), expected, "an /I: file of it");
        IniFile dotted(false);
        WriteDotted(*tree, tree->GetRootItem(), "Uninstall", dotted, record);
        ExpectSame(engine::ReadRemovalChoice(dotted, record), expected, "the earlier dotted form");
        if (everything) ExpectSame(expected, gathered, "a silent run");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChoiceProperty, ::testing::Values(1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u));

}  // namespace
