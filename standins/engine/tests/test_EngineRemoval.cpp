// The engine's removal in this process against the reader's choice: over
// generated records of a product (parts below several components, rounds,
// parts named like the record's top, deep chains) and generated scripts,
// what leaves the record is exactly what the choice takes (its components
// with their parts, less the kept ones) and nothing else. Fixed seeds.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ComponentInfo.h"
#include "DebugLog.h"
#include "EngineRemoval.h"
#include "IniFile.h"
#include "MachineImage.h"
#include "RemovalChoice.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;  // component, parent

const char kProgram[] = "C:\\pkg\\Uninstall\\Uninstall.exe";
const char kProduct[] = "PROP";
const char kScript[] = "C:\\pkg\\Uninstall\\choice.isf";

std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }

std::set<std::string> Listed() {
    UninstallLog record(2);
    record.SetProductKey(kProduct);
    record.Open(false, false);
    std::set<std::string> names;
    for (const auto& listed : engine::PlacesListingEach(record)) names.insert(listed.first);
    return names;
}

class EngineRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA("C:\\pkg", nullptr);
        CreateDirectoryA("C:\\pkg\\Uninstall", nullptr);
        CreateDirectoryA("C:\\pkg\\Config", nullptr);
        IniFile product(false);
        product.SetValue("GENERAL", "ProductKey", kProduct);
        ASSERT_TRUE(product.Write("C:\\pkg\\Config\\product.ini"));
    }
    void TearDown() override { ResetProcessInstallRecord(); }

    // Writes the record and the script, runs the removal and gives what the
    // reader chose of the record as written, and in before what it listed.
    engine::RemovalChoice Remove(const Entries& entries, IniFile& script, bool& removed,
                                 std::set<std::string>* before = nullptr) {
        UninstallLog record(2);
        record.SetProductKey(kProduct);
        for (const auto& entry : entries) record.AddComponent(entry.first, entry.second, false);
        EXPECT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
        EXPECT_TRUE(script.Write(kScript));
        if (before) *before = Listed();
        GetDebugLog().SetFileName("");
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
        ResetProcessInstallRecord();
        removed = engine::Remove(kScript, "", "");
        GetDebugLog().SetFileName("");
        return choice;
    }

    testsupport::MachineImage image_;
    winshim::testing::ScopedProgramWindowsPath program_{kProgram};
};

// What the choice takes: its components and, through their parts, all that
// lies below them but the kept parts.
std::set<std::string> Taken(const Entries& entries, const engine::RemovalChoice& choice) {
    std::unordered_map<std::string, std::vector<std::string>> parts;
    for (const auto& entry : entries) parts[Lowered(entry.second)].push_back(Lowered(entry.first));
    std::set<std::string> kept;
    for (const CStdString& name : choice.kept) kept.insert(Lowered(name));
    std::set<std::string> taken;
    std::vector<std::string> stack;
    for (const CStdString& name : choice.components) stack.push_back(Lowered(name));
    while (!stack.empty()) {
        const std::string name = stack.back();
        stack.pop_back();
        if (kept.count(name) || name == "install" || !taken.insert(name).second) continue;
        for (const std::string& part : parts[name]) stack.push_back(part);
    }
    return taken;
}

TEST_F(EngineRemoval, WhatLeavesTheRecordIsWhatTheChoiceTakes) {
    // How many cases removed something, kept a part, stayed for a part named
    // like the top: the generator must reach each.
    int removing = 0, keeping = 0, namedInstall = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        const int count = pick(3, 14);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("C" + std::to_string(i));
        Entries entries;
        for (int i = 0; i < count; ++i) {
            // Mostly below an earlier one, at times at the top, below a
            // later one (a round) or below a second parent too.
            const int parent = i == 0 || pick(0, 5) == 0 ? -1 : pick(0, pick(0, 6) == 0 ? count - 1 : i - 1);
            entries.emplace_back(names[i], parent < 0 || parent == i ? "Install" : names[parent]);
            if (i > 0 && pick(0, 4) == 0) {
                const int second = pick(0, i - 1);
                if (names[second] != entries.back().second) entries.emplace_back(names[i], names[second]);
            }
        }
        if (pick(0, 3) == 0) entries.emplace_back(pick(0, 1) ? "Install" : "INSTALL", names[pick(0, count - 1)]);
        IniFile script(false);
        std::set<std::string> tops;
        for (const auto& entry : entries)
            if (entry.second == "Install") tops.insert(entry.first);
        for (const std::string& top : tops) script.SetValue("Uninstall", top, std::to_string(pick(0, 2)));
        for (const auto& entry : entries)
            if (entry.second != "Install" && pick(0, 2) > 0)
                script.SetValue(entry.second, entry.first, std::to_string(pick(0, 2)));

        std::set<std::string> before;
        bool removed = false;
        const engine::RemovalChoice choice = Remove(entries, script, removed, &before);
        const std::set<std::string> after = Listed();
        std::set<std::string> gone;
        for (const std::string& name : before)
            if (!after.count(name)) gone.insert(name);
        (void)removed;
        EXPECT_EQ(gone, Taken(entries, choice));
        removing += !gone.empty();
        keeping += !choice.kept.empty() && !gone.empty();
        namedInstall += before.count("install") && !gone.empty();
    }
    EXPECT_GT(removing, 10);
    EXPECT_GT(keeping, 2);
    EXPECT_GT(namedInstall, 2);
}

// A part named like the record's top below a component chosen whole: the
// component stays with its entry, its other parts go, and so does another
// top-level component chosen; the removal does not call that a failure.
TEST_F(EngineRemoval, APartNamedInstallKeepsTheComponentsAboveIt) {
    IniFile script(false);
    script.SetValue("Uninstall", "A", "2");
    script.SetValue("Uninstall", "B", "2");
    bool removed = false;
    Remove({{"A", "Install"}, {"Install", "A"}, {"A1", "A"}, {"A11", "A1"}, {"B", "Install"}, {"C", "Install"}},
           script, removed);
    EXPECT_TRUE(removed);
    EXPECT_EQ(Listed(), (std::set<std::string>{"a", "install", "c"}));
}

// A chain deeper than the removal walks, chosen whole: nothing of it goes,
// and the removal fails.
TEST_F(EngineRemoval, AChainTooDeepStaysWhole) {
    Entries entries{{"C0", "Install"}};
    for (int i = 1; i < 1200; ++i) entries.emplace_back("C" + std::to_string(i), "C" + std::to_string(i - 1));
    IniFile script(false);
    script.SetValue("Uninstall", "C0", "2");
    bool removed = true;
    Remove(entries, script, removed);
    EXPECT_FALSE(removed);
    EXPECT_EQ(Listed().size(), 1200u);
}

}  // namespace
