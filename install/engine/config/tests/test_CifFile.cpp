#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CifExtReq.h"
#include "CifFile.h"
#include "CifTestUtil.h"
#include "ConfigFixture.h"
#include "ImageFiles.h"
#include "IniFile.h"
#include "RegistryTestUtil.h"

namespace {

using ciftest::Items;
using ciftest::LoadCif;
using configtest::ConfigTest;
typedef std::vector<std::string> Lines;

std::vector<CStdString> Texts(std::initializer_list<const char*> texts) {
    return std::vector<CStdString>(texts.begin(), texts.end());
}

TEST(CifFile, MatchLabels) {
    const std::vector<CStdString> xp = Texts({"TRUE", "XP", "NT_XP", "2K_XP", "X86", "PRO"});
    struct Case {
        std::vector<CStdString> labels;
        bool expected;
    } cases[] = {
        {{}, true},
        {Texts({"XP"}), true},
        {Texts({"XP", "VISTA"}), true},
        {Texts({"VISTA"}), false},
        // Recognised as an OS label, looked up with case.
        {Texts({"xp"}), false},
        // Both groups must be satisfied.
        {Texts({"XP", "PRO"}), true},
        {Texts({"XP", "HOME"}), false},
        {Texts({"VISTA", "PRO"}), false},
        {Texts({"HOME", "PRO"}), true},
        // 2K_XP is no OS label: it needs an OS label of its own beside it.
        {Texts({"2K_XP"}), true},
        {Texts({"2K_XP", "VISTA"}), false},
        {Texts({"TRUE"}), true},
        {Texts({"FALSE"}), false},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const CStdString& l : c.labels) trace += l + ",";
        SCOPED_TRACE(trace);
        EXPECT_EQ(CifFile::MatchLabels(c.labels, xp), c.expected);
    }
}

const char kLabelledActions[] =
    "[Defines]\n"
    "ON=<SetLabel, 1, EQ:NUM, 1>\n"
    "OFF=<SetLabel, 1, EQ:NUM, 2>\n"
    "[Comp_Actions]\n"
    "File, plain\n"
    "[XP,VISTA]File, xp-vista\n"
    "[2K_XP,VISTA]File, 2kxp-vista\n"
    "[xp]File, lower-xp\n"
    "[TRUE]File, true\n"
    "[$ON$]File, on\n"
    "[$OFF$]File, off\n"
    "[9X]File, 9x\n"
    "[ X64 , NT_XP]File, x64-ntxp\n"
    "[VISTA64]File, vista64\n";

TEST_F(ConfigTest, ActionLinesBySystem) {
    struct Case {
        const char* os;
        Lines actions;
    } cases[] = {
        {"98", {"File, plain", "File, true", "File, on", "File, 9x"}},
        {"2000", {"File, plain", "File, true", "File, on", "File, x64-ntxp"}},
        {"XP", {"File, plain", "File, xp-vista", "File, true", "File, on", "File, x64-ntxp"}},
        // XP x64 is NT 5.2: not "XP".
        {"XP64", {"File, plain", "File, true", "File, on", "File, x64-ntxp"}},
        {"VISTA", {"File, plain", "File, xp-vista", "File, true", "File, on"}},
        {"VISTA64", {"File, plain", "File, xp-vista", "File, true", "File, on", "File, x64-ntxp", "File, vista64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        UseImage(c.os);
        auto cif = LoadCif(kLabelledActions);
        EXPECT_TRUE(cif->InitDefines(nullptr));
        CStdStringList out;
        EXPECT_TRUE(cif->GetActions("Comp", "_Actions", out, true));
        EXPECT_EQ(Items(out), c.actions);
    }
}

TEST_F(ConfigTest, RequirementLabelsEnableActionLines) {
    const std::string actions =
        "[Comp_Actions]\n"
        "[XP,PRO]File, pro\n"
        "[XP]File, xp\n";
    for (bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "holds" : "fails");
        auto cif = LoadCif(actions + "[Comp_ExtReq]\n" + (holds ? "a, EQ, a" : "a, EQ, b") + ", , PRO\nError: no\n");
        CStdStringList out;
        // Before the requirements are evaluated there are no labels of theirs.
        EXPECT_TRUE(cif->GetActions("Comp", "_Actions", out, true));
        EXPECT_EQ(Items(out), Lines{"File, xp"});
        CifExtReq* requirements = cif->GetExtReq("Comp", "_ExtReq");
        ASSERT_NE(requirements, nullptr);
        EXPECT_TRUE(requirements->isValid());
        requirements->IsExtReqSatisfied();
        // The cached list is the one asked for actions.
        EXPECT_EQ(cif->GetExtReq("Comp", "_ExtReq"), requirements);
        out.clear();
        EXPECT_TRUE(cif->GetActions("Comp", "_Actions", out, true));
        EXPECT_EQ(Items(out), (holds ? Lines{"File, pro", "File, xp"} : Lines{"File, xp"}));
    }
}

TEST_F(ConfigTest, MalformedLabelPartFailsAndEmptiesTheList) {
    auto cif = LoadCif(
        "[Comp_Actions]\n"
        "File, first\n"
        "[XP File, broken\n"
        "File, never\n");
    imagefiles::LogCapture log;
    CStdStringList out;
    out.push_back("from an earlier call");
    EXPECT_FALSE(cif->GetActions("Comp", "_Actions", out, true));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(log.Lines(), Lines{"CifFile::GetActions: Incorrect Action format for action #2 ; Component=Comp, "
                                 "Section=_Actions, CIF=C:\\pkg\\comp.cif"});
}

TEST_F(ConfigTest, ActionLinesStopAtTheFirstMissingKey) {
    auto cif = LoadCif(
        "[Gap]\n"
        "KEY#001=File, one\n"
        "KEY#002=File, two\n"
        "KEY#004=File, four\n"
        "[Generated]\n"
        "File, same\n"
        "Name=Value\n"
        "File, same\n"
        "File, third\n");
    CStdStringList out;
    EXPECT_TRUE(cif->GetActions("Comp", "Gap", out, false));
    EXPECT_EQ(Items(out), (Lines{"File, one", "File, two"}));
    // Appended after what was there, in file order, duplicates kept; name=value lines are no actions.
    EXPECT_TRUE(cif->GetActions("Comp", "Generated", out, false));
    EXPECT_EQ(Items(out), (Lines{"File, one", "File, two", "File, same", "File, same", "File, third"}));
}

TEST_F(ConfigTest, SixtyFourBitSectionsOnlyUnderWow64) {
    const char text[] =
        "[Comp_Actions]\n"
        "File, plain\n"
        "[Comp_Actions_64]\n"
        "File, wide\n"
        "[Comp_Cleanup]\n"
        "File, cleanup\n"
        "[Extra]\n"
        "File, extra\n"
        "[Extra_64]\n"
        "File, extra-wide\n";
    struct Case {
        const char* os;
        Lines actions;
    } cases[] = {
        {"XP", {"File, plain", "File, cleanup", "File, extra"}},
        {"XP64", {"File, wide", "File, cleanup", "File, extra"}},
        {"VISTA64", {"File, wide", "File, cleanup", "File, extra"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        UseImage(c.os);
        auto cif = LoadCif(text);
        imagefiles::LogCapture log;
        CStdStringList out;
        EXPECT_TRUE(cif->GetActions("Comp", "_Actions", out, true));
        EXPECT_TRUE(cif->GetActions("Comp", "_Cleanup", out, true));
        // A section reached by GoToSection is taken by its exact name.
        EXPECT_TRUE(cif->GetActions("Comp", "Extra", out, false));
        // Missing: nothing, and only the named section is worth a log line.
        EXPECT_TRUE(cif->GetActions("Comp", "_Uninstall", out, true));
        EXPECT_TRUE(cif->GetActions("Comp", "Nowhere", out, false));
        EXPECT_EQ(Items(out), c.actions);
        EXPECT_EQ(log.Lines(), Lines{"CifFile::GetActions: Invalid section Nowhere in Component Comp"});
    }
}

TEST_F(ConfigTest, OnlyTheFirstLabelledEntryOfAKeyDecides) {
    struct Case {
        const char* os;
        const char* first;  // null: false
    } cases[] = {{"XP", "A"}, {"2000", "A"}, {"98", nullptr}, {"VISTA", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        UseImage(c.os);
        auto cif = LoadCif(
            "[First]\n"
            "[NT_XP]Requires=A\n"
            "[9X]Requires=B\n"
            "Requires=C\n"
            "[Plain]\n"
            "Requires=Base, Printers\n"
            "[Other]\n"
            "[VISTA64]Requires=D\n"
            "[Unlabelled]\n"
            "[]Requires=E\n");
        CStdString value = "untouched";
        EXPECT_EQ(cif->getSection("First")->GetLabelledValue("requires", value), c.first != nullptr);
        if (c.first) {
            EXPECT_EQ(value, c.first);
        }
        EXPECT_TRUE(cif->getSection("Plain")->GetLabelledValue("Requires", value));
        EXPECT_EQ(value, "Base, Printers");
        EXPECT_FALSE(cif->getSection("Other")->GetLabelledValue("Requires", value));
        EXPECT_FALSE(cif->getSection("Plain")->GetLabelledValue("Missing", value));
        // An empty label part is no label at all.
        EXPECT_TRUE(cif->getSection("Unlabelled")->GetLabelledValue("Requires", value));
        EXPECT_EQ(value, "E");
    }
}

TEST_F(ConfigTest, ValuesHaveTheirReferencesSubstituted) {
    configtest::PutIni("C:\\pkg\\script.isf", "[HP]\nKnown=from script\n");
    IniFile script("C:\\pkg\\script.isf");
    imagefiles::LogCapture log;
    auto cif = LoadCif(
        "[Defines]\n"
        "A=alpha\n"
        "COPY=$A$\n"
        "HOLDER=<ReadReg, HKLM, Software\\Vendor, Holder>\n"
        "[Main]\n"
        "Both=$A$ and $COPY$\n"
        "Twice=$A$-$A$\n"
        "Lone=cost $5\n"
        "Unknown=[$NOPE$]\n"
        "Script=$Known$\n"
        "Holder=$HOLDER$\n"
        "$A$=keys stay\n");
    testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Holder", "$A$");
    CifSection* main = cif->getSection("Main");
    ASSERT_NE(main, nullptr);
    CStdString value;
    // Before the defines exist, values come out as written.
    EXPECT_TRUE(main->GetValue("Both", value));
    EXPECT_EQ(value, "$A$ and $COPY$");

    ASSERT_TRUE(cif->InitDefines(nullptr));
    struct Case {
        const char* key;
        const char* value;
    } withoutScript[] = {
        {"Both", "alpha and alpha"}, {"Twice", "alpha-alpha"}, {"Lone", "cost $5"},
        // No define, no script: an empty answer, so the reference goes.
        {"Unknown", "[]"},          {"Script", ""},
        // A value holding a reference is not searched again.
        {"Holder", "$A$"},
    };
    for (const Case& c : withoutScript) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(main->GetValue(c.key, value));
        EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(main->GetValue("$A$", value));
    EXPECT_EQ(value, "keys stay");

    // With a script that has the instance's section, a key it lacks is no answer.
    ASSERT_TRUE(cif->InitDefines(&script));
    cif->SetComponentName("Printers.Driver#HP");
    struct Case withScript[] = {{"Unknown", "[$NOPE$]"}, {"Script", "from script"}, {"Both", "alpha and alpha"}};
    for (const Case& c : withScript) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(main->GetValue(c.key, value));
        EXPECT_EQ(value, c.value);
    }
    // The walk hands out substituted values too.
    std::vector<std::string> walked;
    CStdString key;
    for (main->Reset(); main->GetCurrentValue(key, value); main->Next()) walked.push_back(value);
    EXPECT_EQ(walked.front(), "alpha and alpha");

    cif->ReleaseDefines();
    EXPECT_FALSE(cif->AreDefinesReady());
    EXPECT_TRUE(main->GetValue("Both", value));
    EXPECT_EQ(value, "$A$ and $COPY$");
    EXPECT_TRUE(log.Lines().empty());
}

// Substituted values are never searched again, also when the text refers to
// a define that a value spells, alone or run together: replacing it there
// too would multiply the text with each reference.
TEST_F(ConfigTest, SubstitutedValuesAreNotSearchedForTheTextsReferences) {
    // D1 comes out as "$D1" 2^11 times: "$D1$D1$D1...", which spells "$D1$".
    std::string defines = "[Defines]\nA=alpha\nHOLDER=<ReadReg, HKLM, Software\\Vendor, Holder>\n";
    const int levels = 12;
    for (int i = 1; i < levels; ++i)
        defines += "D" + std::to_string(i) + "=$D" + std::to_string(i + 1) + "$$D" + std::to_string(i + 1) + "$\n";
    defines += "D" + std::to_string(levels) + "=$D1\n";
    testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Holder", "$A$");
    imagefiles::LogCapture log;
    auto cif = LoadCif(defines + "[Main]\nHolderAndA=$HOLDER$ $A$\nSpelled=$D1$$D1$\nSpelledAndA=$D1$-$A$\n");
    ASSERT_TRUE(cif->InitDefines(nullptr));
    std::string d1;
    for (int i = 0; i < 1 << (levels - 1); ++i) d1 += "$D1";
    const struct {
        const char* key;
        std::string value;
    } cases[] = {
        {"HolderAndA", "$A$ alpha"},
        {"Spelled", d1 + d1},
        {"SpelledAndA", d1 + "-alpha"},
    };
    CifSection* main = cif->getSection("Main");
    ASSERT_NE(main, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CStdString value;
        EXPECT_TRUE(main->GetValue(c.key, value));
        // Sizes first: a text searched again is megabytes long.
        EXPECT_EQ(value.size(), c.value.size());
        EXPECT_TRUE(value == c.value) << value.Left(80);
    }
    EXPECT_TRUE(log.Lines().empty());
}

// The substitution as plainly as it can be said: each reference that the scan
// meets (from a "$" to the next, then on after it) is replaced at each of its
// places in the parts of the text as given that are left, left to right.
std::string PlainSubstitution(const std::string& text, const std::map<std::string, std::string>& answers) {
    struct Piece {
        std::string text;
        bool given;
    };
    std::vector<Piece> pieces{{text, true}};
    for (size_t first = text.find('$'); first != std::string::npos;) {
        const size_t second = text.find('$', first + 1);
        if (second == std::string::npos) break;
        const std::string reference = text.substr(first, second - first + 1);
        first = text.find('$', second + 1);
        auto answer = answers.find(reference);
        if (answer == answers.end()) continue;
        std::vector<Piece> next;
        for (const Piece& piece : pieces) {
            if (!piece.given) {
                next.push_back(piece);
                continue;
            }
            size_t done = 0;
            for (size_t at = piece.text.find(reference); at != std::string::npos;
                 at = piece.text.find(reference, done)) {
                next.push_back({piece.text.substr(done, at - done), true});
                next.push_back({answer->second, false});
                done = at + reference.size();
            }
            next.push_back({piece.text.substr(done), true});
        }
        pieces.swap(next);
    }
    std::string out;
    for (const Piece& piece : pieces) out += piece.text;
    return out;
}

class ReferenceShapes : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // With the instance's section in a script, a name that no define
        // and no key answers is no answer, and its reference stays.
        configtest::PutIni("C:\\pkg\\script.isf", "[HP]\nKnown=from script\n");
        script_.reset(new IniFile("C:\\pkg\\script.isf"));
        testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Holder", "$A$");
        cif_ = LoadCif(
            "[Defines]\n"
            "A=alpha\n"
            "H=<ReadReg, HKLM, Software\\Vendor, Holder>\n"
            "[Main]\n");
        ASSERT_TRUE(cif_->InitDefines(script_.get()));
        cif_->SetComponentName("Printers.Driver#HP");
        main_ = cif_->getSection("Main");
        ASSERT_NE(main_, nullptr);
    }
    std::string Resolved(const std::string& text) {
        CStdString value = text;
        main_->ResolveDefines(value);
        return value;
    }
    const std::map<std::string, std::string> answers_{{"$A$", "alpha"}, {"$H$", "$A$"}, {"$Known$", "from script"}};
    std::unique_ptr<IniFile> script_;
    std::unique_ptr<CifFile> cif_;
    CifSection* main_ = nullptr;
};

// Shapes where a reference's place is shared with another's: the first one
// the scan answers keeps the "$" they share.
TEST_F(ReferenceShapes, EachPlaceOfTheTextIsReplacedOnceInScanOrder) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"$A$A$", "alphaA$"},
        {"$A$ $Q$A$", "alpha $Qalpha"},  // "$A$" answered first takes the "$" that closes "$Q$"
        {"$Q$A$ $A$", "$Q$A$ $A$"},      // the scan meets "$Q$" and "$ $" only
        {"x$Q$$A$y", "x$Q$alphay"},
        {"$H$$A$", "$A$alpha"},
        {"$Known$-$A$-$Known$", "from script-alpha-from script"},
        {"$", "$"},
        {"$$", "$$"},
        {"", ""},
        {"cost $5 or $A$", "cost $5 or $A$"},  // the scan meets "$5 or $" first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Resolved(c.text), c.expected);
        EXPECT_EQ(PlainSubstitution(c.text, answers_), c.expected);
    }
}

// Generated texts of references, stray "$" and names with and without
// answers: the same result as the plain substitution. Fixed seed.
TEST_F(ReferenceShapes, GeneratedTextsComeOutAsThePlainSubstitutionGivesThem) {
    std::mt19937 rng(7);
    // No blanks: the table trims them off a name ("$ Known$" is answered).
    const char* const bits[] = {"$", "A", "H", "Q", "Known", "-", "$A$", "$H$", "$Q$"};
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k)
            text += bits[std::uniform_int_distribution<int>(0, 8)(rng)];
        SCOPED_TRACE(text);
        ASSERT_EQ(Resolved(text), PlainSubstitution(text, answers_));
    }
}

// A line of 60 KB: 20,000 references of one define among references of a
// hundred others and text without references.
TEST_F(ConfigTest, ALongLineOfManyReferencesComesOutWhole) {
    std::string defines = "[Defines]\nA=alpha\n";
    for (int d = 0; d < 100; ++d) defines += "D" + std::to_string(d) + "=v" + std::to_string(d) + "\n";
    std::string line, expected;
    for (int i = 0; i < 20000; ++i) {
        line += "$A$";
        expected += "alpha";
        if (i % 200 == 0) {
            const std::string d = std::to_string(i / 200);
            line += "$D" + d + "$ ";
            expected += "v" + d + " ";
        }
        if (i % 1000 == 999) {
            line += "5%-";
            expected += "5%-";
        }
    }
    auto cif = LoadCif(defines + "[Main]\nLong=" + line + "\n");
    ASSERT_TRUE(cif->InitDefines(nullptr));
    CifSection* main = cif->getSection("Main");
    ASSERT_NE(main, nullptr);
    CStdString value;
    ASSERT_TRUE(main->GetValue("Long", value));
    EXPECT_EQ(value.size(), expected.size());
    EXPECT_TRUE(value == expected) << value.Left(80);
}

TEST_F(ConfigTest, RequirementListsAreCachedPerSection) {
    auto cif = LoadCif(
        "[Defines]\n"
        "MODEL=Laser 5\n"
        "[Comp_ExtReq]\n"
        "$MODEL$, EQ, laser 5, Wrong model:true\n"
        "[Empty_ExtReq]\n");
    EXPECT_EQ(cif->GetExtReq("Empty", "_ExtReq"), nullptr);
    EXPECT_EQ(cif->GetExtReq("Missing", "_ExtReq"), nullptr);
    // Statements are read with their defines substituted.
    ASSERT_TRUE(cif->InitDefines(nullptr));
    CifExtReq* list = cif->GetExtReq("Comp", "_ExtReq");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isValid());
    EXPECT_EQ(list->IsExtReqSatisfied(), 0);
    EXPECT_EQ(cif->GetExtReq("comp", "_EXTREQ"), list);
}

TEST_F(ConfigTest, FileState) {
    configtest::LoadTexts("en");
    CifFile cif(true);
    EXPECT_EQ(cif.GetLanguage(), "en");
    EXPECT_TRUE(cif.IsValid());
    EXPECT_FALSE(cif.AreDefinesReady());
    cif.SetLanguage("");
    EXPECT_EQ(cif.GetLanguage(), "en");
    cif.SetLanguage("de");
    EXPECT_EQ(cif.GetLanguage(), "de");
    // Every section of the file is a CIF section, also one added later.
    EXPECT_NE(dynamic_cast<CifSection*>(cif.GetOrCreateSection("New")), nullptr);
    EXPECT_EQ(cif.GetOrCreateSection("new"), cif.getSection("NEW"));
    EXPECT_EQ(cif.GetInstallDir("Comp"), "");
}


// The component named to the file is the one every section reads its
// defines for: sections read with the file, one made after the naming, one
// left after others were removed, and all of them once the file is read
// again; a section taken out of the file reads no define once the file is
// gone.
TEST_F(ConfigTest, TheComponentNamedToTheFileReachesEverySection) {
    std::string text = "[Defines]\nA=alpha\n";
    for (int i = 0; i < 40; ++i) text += "[S" + std::to_string(i) + "]\nWho=$CURRENT_COMP$ $A$\n";
    auto cif = LoadCif(text);
    ASSERT_TRUE(cif->InitDefines(nullptr));
    const auto who = [&cif](const std::string& section) {
        CifSection* found = cif->getSection(section);
        CStdString value;
        if (!found || !found->GetValue("Who", value)) return std::string("(missing)");
        return std::string(value);
    };
    cif->SetComponentName("Printers.Driver#One");
    for (int i = 0; i < 40; ++i) ASSERT_EQ(who("S" + std::to_string(i)), "One alpha") << i;

    for (int i = 0; i < 40; i += 3) ASSERT_EQ(cif->RemoveSection("s" + std::to_string(i), false), nullptr);
    cif->GetOrCreateSection("Later")->AddValue("Who", "$CURRENT_COMP$");
    EXPECT_EQ(who("Later"), "One");
    std::unique_ptr<IniSection> detached(cif->RemoveSection("S1", true));
    ASSERT_NE(detached, nullptr);

    cif->SetComponentName("Printers.Driver#Two");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(who("S" + std::to_string(i)), i % 3 == 0 || i == 1 ? "(missing)" : "Two alpha") << i;
    EXPECT_EQ(who("Later"), "Two");
    CStdString value;
    ASSERT_TRUE(detached->GetValue("Who", value));
    EXPECT_EQ(value, "Two alpha");

    // Read again, as the factory does for another language.
    cif->Clear();
    ASSERT_TRUE(cif->Read(cif->GetFileName()));
    ASSERT_TRUE(cif->InitDefines(nullptr));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(who("S" + std::to_string(i)), "Two alpha") << i;
    cif->SetComponentName("Printers.Driver#Three");
    EXPECT_EQ(who("S39"), "Three alpha");

    cif.reset();
    ASSERT_TRUE(detached->GetValue("Who", value));
    EXPECT_EQ(value, "$CURRENT_COMP$ $A$");
}

}  // namespace
