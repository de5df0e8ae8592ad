// What the engine reads from an input script: the gathering's and the tree
// save's form, the earlier dotted form, a user's own file, components named
// like another's dotted path, the values 0 to 3, and a part that several
// components list.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "IniFile.h"
#include "MachineImage.h"
#include "RemovalChoice.h"
#include "UninstallLog.h"
#include "WindowsStack.h"

namespace {

using Entry = std::tuple<const char*, const char*, const char*>;  // section, key, value
using Names = std::vector<CStdString>;

using Links = std::vector<std::pair<const char*, const char*>>;  // component, parent

// Enters product P's components, each below its parent.
void Enter(UninstallLog& record, const Links& links) {
    record.SetProductKey("P");
    for (const auto& link : links) ASSERT_TRUE(record.AddComponent(link.first, link.second, false));
}

// What the script of the entries chooses of product P's record.
engine::RemovalChoice Choose(const Links& links, const std::vector<Entry>& entries) {
    UninstallLog record(2);
    Enter(record, links);
    IniFile script(false);
    for (const Entry& e : entries) script.SetValue(std::get<0>(e), std::get<1>(e), std::get<2>(e));
    return engine::ReadRemovalChoice(script, record);
}

// Product P: A with parts A1 {A11, A12} and A2; "Tools v2.0" with one part
// "Help 1.1"; Solo without parts; the uninstaller.
const Links kRecord = {{"A", "Install"},  {"A1", "A"},          {"A11", "A1"},
                       {"A12", "A1"},     {"A2", "A"},          {"Tools v2.0", "Install"},
                       {"Help 1.1", "Tools v2.0"}, {"Solo", "Install"}, {"Uninstaller", "Install"}};

struct Case {
    const char* name;
    std::vector<Entry> script;
    Names components, printers, drivers;
    Names kept = {};
    const Links* record = &kRecord;
};

class RemovalChoiceCases : public ::testing::TestWithParam<Case> {
protected:
    testsupport::MachineImage image_;
};

void ExpectChoice(const Case& c) {
    const engine::RemovalChoice choice = Choose(*c.record, c.script);
    EXPECT_EQ(choice.components, c.components);
    EXPECT_EQ(choice.printers, c.printers);
    EXPECT_EQ(choice.drivers, c.drivers);
    EXPECT_EQ(choice.kept, c.kept);
}

TEST_P(RemovalChoiceCases, ChoosesExactlyWhatTheScriptSays) { ExpectChoice(GetParam()); }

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
const Links kDottedRecord = {{"A", "Install"}, {"B", "A"},       {"B1", "B"}, {"A.B", "Install"}, {"X", "A.B"},
                             {"K", "Install"}, {"L.M", "K"},     {"P1", "L.M"}, {"K.L", "Install"}, {"M", "K.L"},
                             {"P2", "M"},      {"S", "Install"}, {"T", "S"},  {"T1", "T"}};

class DottedNameCases : public RemovalChoiceCases {};

TEST_P(DottedNameCases, EachPartIsReadFromASectionOfItsOwn) {
    Case c = GetParam();
    c.record = &kDottedRecord;
    ExpectChoice(c);
}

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
    // A, partly kept at the top, stays however B's key reads; B's key for A
    // is read all the same.
    script.SetValue("B", "A", "2");
    engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
    EXPECT_TRUE(choice.components.empty());
    EXPECT_EQ(choice.kept, (Names{"A", "B"}));
    script.SetValue("A", "B", "2");
    choice = engine::ReadRemovalChoice(script, record);
    EXPECT_EQ(choice.components, Names{"B"});
    EXPECT_EQ(choice.kept, Names{"A"});
}

// A component named like the record's top ("install") cannot be told from
// the top: no key chooses it, it takes none of the top's other components
// with it, and a component that lists it stays with it.
TEST(RemovalChoice, AComponentNamedLikeTheTopTakesNothingWithIt) {
    testsupport::MachineImage image;
    // As a record from outside has it: no writer enters such a component.
    UninstallLog record(2);
    record.SetProductKey("P");
    record.SetValue("Install", "install,P", "1");
    record.SetValue("Install", "B,P", "1");
    record.SetValue("Install", "A,P", "1");
    record.SetValue("A,P", "install,P", "1");
    IniFile script(false);
    script.SetValue("Uninstall", "install", "2");
    script.SetValue("Uninstall", "B", "0");
    script.SetValue("Uninstall", "A", "0");
    engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
    EXPECT_TRUE(choice.components.empty());
    EXPECT_TRUE(choice.kept.empty());
    script.SetValue("Uninstall", "A", "2");
    choice = engine::ReadRemovalChoice(script, record);
    EXPECT_TRUE(choice.components.empty());
    EXPECT_EQ(choice.kept, (Names{"A", "install"}));
}

// Top-level components that list each other: both go, the first named
// takes the other with it.
TEST(RemovalChoice, ComponentsThatListEachOtherRoundAreNamedOnce) {
    testsupport::MachineImage image;
    const Links round = {{"A", "Install"}, {"B", "Install"}, {"B", "A"}, {"A", "B"}};
    engine::RemovalChoice choice = Choose(round, {{"Uninstall", "A", "2"}, {"Uninstall", "B", "2"}});
    EXPECT_EQ(choice.components, Names{"A"});
    EXPECT_TRUE(choice.kept.empty());
    // B kept at the top keeps A, which it lists, too.
    choice = Choose(round, {{"Uninstall", "A", "2"}, {"Uninstall", "B", "0"}});
    EXPECT_TRUE(choice.components.empty());
    EXPECT_EQ(choice.kept, (Names{"A", "B"}));
}

// Top-level components that a round leads to from one of them: only the
// one that the others lie below is named.
TEST(RemovalChoice, ARoundBelowOneTopLevelComponentNamesOnlyThatOne) {
    testsupport::MachineImage image;
    const engine::RemovalChoice choice =
        Choose({{"Fonts", "Install"}, {"Printing", "Install"}, {"Tools", "Install"}, {"Hub", "Tools"},
                {"Fonts", "Hub"}, {"Printing", "Hub"}, {"Tools", "Hub"}},
               {{"Uninstall", "Fonts", "2"}, {"Uninstall", "Printing", "2"}, {"Uninstall", "Tools", "2"}});
    EXPECT_EQ(choice.components, Names{"Tools"});
    EXPECT_TRUE(choice.kept.empty());
}

// Product P with a part below two components: Fonts (with its own part
// Glyphs) below Printing and below Tools.Status; Extra at the top and below
// Tools.Help.
const Links kSharedRecord = {{"Printing", "Install"}, {"Driver", "Printing"}, {"Fonts", "Printing"},
                             {"Glyphs", "Fonts"},     {"Tools", "Install"},  {"Status", "Tools"},
                             {"Fonts", "Status"},     {"Panel", "Status"},   {"Help", "Tools"},
                             {"Extra", "Help"},       {"Extra", "Install"},  {"Uninstaller", "Install"}};

// A part goes only where every place that lists it chooses it; none of
// what goes is named below another that goes.
const Case kSharedCases[] = {
    {"Everything",
     {{"Uninstall", "Printing", "2"}, {"Uninstall", "Tools", "2"}, {"Uninstall", "Extra", "2"}},
     {"Printing", "Tools"}, {}, {}, {}, &kSharedRecord},
    // The gathering's dotted form says the same.
    {"GatheredEverything",
     {{"Uninstall", "Printing", "2"}, {"Uninstall", "Tools", "2"}, {"Uninstall", "Extra", "2"},
      {"Printing", "Fonts", "2"}, {"Tools.Status", "Fonts", "2"}, {"Printing.Fonts", "Glyphs", "2"},
      {"Tools.Status.Fonts", "Glyphs", "2"}, {"Tools.Help", "Extra", "2"}},
     {"Printing", "Tools"}, {}, {}, {}, &kSharedRecord},
    {"OneParentKept", {{"Uninstall", "Printing", "2"}, {"Uninstall", "Tools", "0"}}, {"Printing"}, {}, {},
     {"Fonts", "Glyphs"}, &kSharedRecord},
    {"OtherParentKept",
     {{"Uninstall", "Tools", "2"}, {"Uninstall", "Printing", "0"}, {"Uninstall", "Extra", "2"}},
     {"Tools"}, {}, {}, {"Fonts", "Glyphs"}, &kSharedRecord},
    // Kept at the top: a top-level key is one more place that lists it.
    {"KeptAtTheTop", {{"Uninstall", "Tools", "2"}, {"Uninstall", "Extra", "0"}}, {"Tools"}, {}, {},
     {"Extra", "Fonts", "Glyphs"}, &kSharedRecord},
    // A parent that stays but chooses the part lets it go.
    {"StayingParentChoosesIt",
     {{"Uninstall", "Printing", "2"}, {"Uninstall", "Tools", "1"}, {"Tools", "Status", "1"}, {"Status", "Fonts", "2"}},
     {"Printing"}, {}, {}, {}, &kSharedRecord},
    {"ChosenBelowOneOnly",
     {{"Uninstall", "Printing", "1"}, {"Printing", "Fonts", "2"}, {"Uninstall", "Tools", "0"}},
     {}, {}, {}, {"Fonts", "Glyphs"}, &kSharedRecord},
    {"ChosenBelowBoth",
     {{"Uninstall", "Printing", "1"}, {"Printing", "Fonts", "2"}, {"Uninstall", "Tools", "1"},
      {"Tools", "Status", "1"}, {"Tools.Status", "Fonts", "3"}},
     {"Fonts"}, {}, {}, {}, &kSharedRecord},
    // A kept part's own part that a key chooses still goes, and only once.
    {"KeptPartsChosenPart",
     {{"Uninstall", "Tools", "2"}, {"Uninstall", "Printing", "1"}, {"Printing", "Fonts", "1"}, {"Fonts", "Glyphs", "2"},
      {"Uninstall", "Extra", "2"}},
     {"Glyphs", "Tools"}, {}, {}, {"Fonts"}, &kSharedRecord},
};

INSTANTIATE_TEST_SUITE_P(PartsBelowTwo, RemovalChoiceCases, ::testing::ValuesIn(kSharedCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Each entry of the product's part of the record is one place, the top
// named "Install"; another product's entries are none.
TEST(RemovalChoice, PlacesListingAComponentAreItsProductsEntries) {
    testsupport::MachineImage image;
    UninstallLog record(2);
    record.SetProductKey("Q");
    ASSERT_TRUE(record.AddComponent("Fonts", "Install", false));
    Enter(record, kSharedRecord);
    EXPECT_EQ(engine::PlacesListing(record, "Fonts"), (Names{"Printing", "Status"}));
    EXPECT_EQ(engine::PlacesListing(record, "extra"), (Names{"Install", "Help"}));
    EXPECT_EQ(engine::PlacesListing(record, "Driver"), Names{"Printing"});
    EXPECT_TRUE(engine::PlacesListing(record, "Missing").empty());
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

namespace {

// Layers of two components, each listing both of the next layer, every key
// 1 (what the tree save writes for partly checked items) but the last
// layer's: each part is read once whatever the number of chains to it.
TEST(RemovalChoice, SharedLayersAreReadOncePerPart) {
    testsupport::MachineImage image;
    const int kLayers = 40;
    UninstallLog record(2);
    record.SetProductKey("P");
    IniFile script(false);
    const auto name = [](int layer, char side) { return std::string(1, side) + std::to_string(layer); };
    for (char side : {'A', 'B'}) {
        ASSERT_TRUE(record.AddComponent(name(0, side), "Install", false));
        script.SetValue("Uninstall", name(0, side), "1");
    }
    for (int layer = 1; layer < kLayers; ++layer)
        for (char parent : {'A', 'B'})
            for (char side : {'A', 'B'}) {
                ASSERT_TRUE(record.AddComponent(name(layer, side), name(layer - 1, parent), false));
                script.SetValue(name(layer - 1, parent), name(layer, side),
                                layer + 1 < kLayers || side == 'B' ? "1" : "2");
            }
    const engine::RemovalChoice choice = engine::ReadRemovalChoice(script, record);
    EXPECT_EQ(choice.components, Names{name(kLayers - 1, 'A')});
    EXPECT_TRUE(choice.kept.empty());
}

// A chain of 10,000 parts, each key 1 but the last part's: the reader
// keeps no stack as deep as the record (on the stack a Windows thread has).
TEST(RemovalChoice, ADeepChainOfPartlyChosenPartsIsRead) {
    testsupport::MachineImage image;
    const int kDepth = 10000;
    UninstallLog record(2);
    record.SetProductKey("P");
    IniFile script(false);
    const auto name = [](int i) { return "C" + std::to_string(i); };
    ASSERT_TRUE(record.AddComponent(name(0), "Install", false));
    script.SetValue("Uninstall", name(0), "1");
    for (int i = 1; i < kDepth; ++i) {
        ASSERT_TRUE(record.AddComponent(name(i), name(i - 1), false));
        script.SetValue(name(i - 1), name(i), i + 1 < kDepth ? "1" : "2");
    }
    engine::RemovalChoice choice;
    testsupport::OnWindowsStack([&] { choice = engine::ReadRemovalChoice(script, record); });
    EXPECT_EQ(choice.components, Names{name(kDepth - 1)});
    EXPECT_TRUE(choice.kept.empty());
}

// A component named like the record's top ("Install", any case) is never
// followed: its parts would be the top's. It stays, and so does every
// component above it, with its own entry; what else they hold goes as
// chosen.
const Links kNamedInstallRecord = {{"A", "Install"},  {"INSTALL", "A"}, {"A1", "A"}, {"A11", "A1"},
                                   {"B", "Install"},  {"B1", "B"},      {"install", "B1"},
                                   {"C", "Install"},  {"C1", "C"}};

const Case kNamedInstallCases[] = {
    {"Everything",
     {{"Uninstall", "A", "2"}, {"Uninstall", "B", "2"}, {"Uninstall", "C", "2"}},
     {"C", "A1"}, {}, {}, {"A", "B", "B1", "INSTALL"}, &kNamedInstallRecord},
    {"ChosenBelowItsParent",
     {{"Uninstall", "A", "1"}, {"A", "INSTALL", "2"}, {"A", "A1", "2"}},
     {"A1"}, {}, {}, {}, &kNamedInstallRecord},
    {"PartlyChosenBelowItsParent",
     {{"Uninstall", "B", "1"}, {"B", "B1", "1"}, {"B1", "install", "1"}, {"install", "C", "2"}},
     {}, {}, {}, {}, &kNamedInstallRecord},
    {"OthersGoAsChosen", {{"Uninstall", "C", "2"}, {"Uninstall", "B", "0"}}, {"C"}, {}, {}, {},
     &kNamedInstallRecord},
};

INSTANTIATE_TEST_SUITE_P(NamedInstall, RemovalChoiceCases, ::testing::ValuesIn(kNamedInstallCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
