// What the engine reads from an input script: the gathering's and the tree
// save's form, the earlier dotted form, a user's own file, components named
// like another's dotted path, and the values 0 to 3.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "IniFile.h"
#include "MachineImage.h"
#include "RemovalChoice.h"
#include "UninstallLog.h"

namespace {

using Entry = std::tuple<const char*, const char*, const char*>;  // section, key, value
using Names = std::vector<CStdString>;

// Enters each component under its parent for product P.
void Enter(UninstallLog& record, const std::vector<std::pair<const char*, const char*>>& links) {
    record.SetProductKey("P");
    for (const auto& link : links) ASSERT_TRUE(record.AddComponent(link.first, link.second, false)) << link.first;
}

// Product P: A with parts A1 {A11, A12} and A2; "Tools v2.0" with one part
// "Help 1.1"; Solo without parts; the uninstaller.
void FillRecord(UninstallLog& record) {
    Enter(record, {{"A", "Install"},
                   {"A1", "A"},
                   {"A11", "A1"},
                   {"A12", "A1"},
                   {"A2", "A"},
                   {"Tools v2.0", "Install"},
                   {"Help 1.1", "Tools v2.0"},
                   {"Solo", "Install"},
                   {"Uninstaller", "Install"}});
}

struct Case {
    const char* name;
    std::vector<Entry> script;
    Names components, printers, drivers;
};

class RemovalChoiceCases : public ::testing::TestWithParam<Case> {
protected:
    testsupport::MachineImage image_;
};

void ExpectChoice(void (*fill)(UninstallLog&), const Case& c) {
    UninstallLog record(2);
    fill(record);
    IniFile script(false);
    for (const Entry& e : c.script) script.SetValue(std::get<0>(e), std::get<1>(e), std::get<2>(e));
    const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
    EXPECT_EQ(choice.components, c.components);
    EXPECT_EQ(choice.printers, c.printers);
    EXPECT_EQ(choice.drivers, c.drivers);
}

TEST_P(RemovalChoiceCases, ChoosesExactlyWhatTheScriptSays) { ExpectChoice(FillRecord, GetParam()); }

const Case kCases[] = {
    // The gathering of a silent run: everything, each component once.
    {"GatheredEverything",
     {{"Uninstall", "Printers", "2"}, {"Uninstall", "A", "2"}, {"Uninstall", "Tools v2.0", "2"},
      {"Uninstall", "Solo", "2"}, {"Printers", "P1", "2"}, {"Printers", "P2", "3"}, {"A", "A1", "2"},
      {"A", "A2", "2"}, {"A1", "A11", "2"}, {"A1", "A12", "2"}, {"Tools v2.0", "Help 1.1", "2"}},
     {"A", "Solo", "Tools v2.0"}, {"P1", "P2"}, {}},
    // The tree saved over the gathered script with nothing checked: the
    // gathered "2"s below were emptied, and a 0 keeps all below anyway.
    {"NothingChecked",
     {{"Uninstall", "A", "0"}, {"A", "A1", "0"}, {"A", "A2", "0"}, {"A1", "A11", "0"}, {"A1", "A12", "0"},
      {"A.A1", "A11", "2"}, {"Uninstall", "Tools v2.0", "0"}, {"Uninstall", "Solo", "0"}},
     {}, {}, {}},
    // A part two levels down chosen as the tree save writes it.
    {"TreeSaveTwoLevelsDown",
     {{"Uninstall", "A", "1"}, {"A", "A1", "1"}, {"A", "A2", "0"}, {"A1", "A11", "0"}, {"A1", "A12", "2"}},
     {"A12"}, {}, {}},
    // The same in the gathering's dotted form, as a user may write it.
    {"DottedFormTwoLevelsDown",
     {{"Uninstall", "A", "1"}, {"A", "A1", "1"}, {"A.A1", "A11", "0"}, {"A.A1", "A12", "2"}},
     {"A12"}, {}, {}},
    // Both forms: the component's own section decides where both have a key.
    {"OwnSectionBeforeDotted",
     {{"Uninstall", "A", "1"}, {"A", "A1", "1"}, {"A.A1", "A11", "2"}, {"A.A1", "A12", "2"}, {"A1", "A11", "0"}},
     {"A12"}, {}, {}},
    // 2 takes a component whole whatever its parts' keys say.
    {"WholeOverParts", {{"Uninstall", "A", "2"}, {"A", "A1", "0"}, {"A1", "A11", "0"}}, {"A"}, {}, {}},
    // Absent keys choose nothing; a partly chosen component without keys below keeps all.
    {"AbsentIsKept", {{"Uninstall", "A", "1"}}, {}, {}, {}},
    // A dotted key in [Uninstall] names no component: not read.
    {"DottedTopKeyNotRead", {{"Uninstall", "A.A2", "2"}, {"Uninstall", "A.A1", "2"}}, {}, {}, {}},
    // A component whose name holds dots is one component.
    {"DottedName", {{"Uninstall", "Tools v2.0", "1"}, {"Tools v2.0", "Help 1.1", "2"}}, {"Help 1.1"}, {}, {}},
    {"DottedNameKept", {{"Uninstall", "Tools v2.0", "0"}, {"Tools v2.0", "Help 1.1", "2"}}, {}, {}, {}},
    // The uninstaller goes by itself, never by a key.
    {"UninstallerNeverChosen", {{"Uninstall", "Uninstaller", "2"}, {"Uninstall", "Solo", "3"}}, {"Solo"}, {}, {}},
    // A partly chosen printer group: each printer by its own key.
    {"PrintersPartly",
     {{"Uninstall", "Printers", "1"}, {"Printers", "P1", "2"}, {"Printers", "P2", "0"}}, {}, {"P1"}, {}},
    {"PrintersKept", {{"Uninstall", "Printers", "0"}, {"Printers", "P1", "2"}}, {}, {}, {}},
    {"PrintersAbsentGroup", {{"Printers", "P1", "2"}}, {}, {}, {}},
    {"DriversPartly",
     {{"Uninstall", "Drivers", "1"}, {"Drivers", "D1", "0"}, {"Drivers", "D2", "2"}, {"Drivers", "D3", "3"}},
     {}, {}, {"D2", "D3"}},
    // Values are compared as written: anything but 1, 2 and 3 keeps.
    {"OddValues", {{"Uninstall", "A", "true"}, {"Uninstall", "Solo", " 2"}}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, RemovalChoiceCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Product P: top-level A with part B {B1}, and top-level "A.B" with part X,
// so that the dotted path of A's part B names A.B; top-level K with part
// "L.M" {P1}, and top-level "K.L" with part M {P2}, so that two chains spell
// "K.L.M"; S with part T {T1}, whose dotted path is no one else's.
void FillDottedRecord(UninstallLog& record) {
    Enter(record, {{"A", "Install"}, {"B", "A"},       {"B1", "B"}, {"A.B", "Install"}, {"X", "A.B"},
                   {"K", "Install"}, {"L.M", "K"},     {"P1", "L.M"}, {"K.L", "Install"}, {"M", "K.L"},
                   {"P2", "M"},      {"S", "Install"}, {"T", "S"},  {"T1", "T"}});
}

class DottedNameCases : public RemovalChoiceCases {};

TEST_P(DottedNameCases, EachPartIsReadFromASectionOfItsOwn) { ExpectChoice(FillDottedRecord, GetParam()); }

const Case kDottedCases[] = {
    // The tree save's form: each component's parts in its own section.
    {"OwnSectionsTheOnePart",
     {{"Uninstall", "A", "1"}, {"Uninstall", "A.B", "1"}, {"A", "B", "1"}, {"B", "B1", "2"}, {"A.B", "X", "0"}},
     {"B1"}, {}, {}},
    {"OwnSectionsTheOther",
     {{"Uninstall", "A", "1"}, {"Uninstall", "A.B", "1"}, {"A", "B", "1"}, {"B", "B1", "0"}, {"A.B", "X", "2"}},
     {"X"}, {}, {}},
    // [A.B] is the section of A.B: B's parts are never read there, whether
    // A.B is kept or partly chosen.
    {"NamedSectionIsNotBsWhenKept", {{"Uninstall", "A", "1"}, {"A", "B", "1"}, {"A.B", "B1", "2"}}, {}, {}, {}},
    {"NamedSectionIsNotBsWhenPartly",
     {{"Uninstall", "A", "1"}, {"Uninstall", "A.B", "1"}, {"A", "B", "1"}, {"A.B", "B1", "2"}, {"A.B", "X", "2"}},
     {"X"}, {}, {}},
    // "K.L.M" is spelled by K > L.M and by K.L > M: read for neither.
    {"TwoChainsOneDottedPath",
     {{"Uninstall", "K", "1"}, {"Uninstall", "K.L", "1"}, {"K", "L.M", "1"}, {"K.L", "M", "1"},
      {"K.L.M", "P1", "2"}, {"K.L.M", "P2", "2"}},
     {}, {}, {}},
    {"TwoChainsOwnSections",
     {{"Uninstall", "K", "1"}, {"Uninstall", "K.L", "1"}, {"K", "L.M", "1"}, {"K.L", "M", "1"}, {"L.M", "P1", "2"},
      {"M", "P2", "0"}, {"K.L.M", "P2", "2"}},
     {"P1"}, {}, {}},
    // Where the dotted path is no one else's, a user's file of the earlier
    // form reads as before.
    {"UnsharedDottedPathStillRead", {{"Uninstall", "S", "1"}, {"S", "T", "1"}, {"S.T", "T1", "2"}}, {"T1"}, {}, {}},
    {"OwnSectionBeforeUnsharedDotted",
     {{"Uninstall", "S", "1"}, {"S", "T", "1"}, {"S.T", "T1", "2"}, {"T", "T1", "0"}}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, DottedNameCases, ::testing::ValuesIn(kDottedCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RemovalChoice, ARecordThatListsAComponentBelowItselfEnds) {
    testsupport::MachineImage image;
    UninstallLog record(2);
    record.SetProductKey("P");
    ASSERT_TRUE(record.AddComponent("A", "Install", false));
    ASSERT_TRUE(record.AddComponent("B", "A", false));
    ASSERT_TRUE(record.AddComponent("A", "B", false));
    IniFile script(false);
    script.SetValue("Uninstall", "A", "1");
    script.SetValue("A", "B", "1");
    script.SetValue("B", "A", "1");
    EXPECT_TRUE(engine::ReadRemovalChoice(script, record).components.empty());
    script.SetValue("B", "A", "2");
    EXPECT_EQ(engine::ReadRemovalChoice(script, record).components, Names{"A"});
}

TEST(RemovalChoice, AnotherProductsComponentsAreNotChosen) {
    testsupport::MachineImage image;
    UninstallLog record(2);
    record.SetProductKey("Q");
    ASSERT_TRUE(record.AddComponent("Other", "Install", false));
    record.SetProductKey("P");
    ASSERT_TRUE(record.AddComponent("Mine", "Install", false));
    IniFile script(false);
    script.SetValue("Uninstall", "Other", "2");
    script.SetValue("Uninstall", "Mine", "2");
    EXPECT_EQ(engine::ReadRemovalChoice(script, record).components, Names{"Mine"});
}

}  // namespace
