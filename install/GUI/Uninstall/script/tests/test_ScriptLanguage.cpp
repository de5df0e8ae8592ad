/*
 * Tests for a small script language: sections of a script file are parsed into chosen actions
 * through if/else chains, those actions are queued as pending, and they are later run through an
 * extension. ScriptFixture loads script text with an optional RecordingExtension. The extension
 * supplies variables, a restart flag and per-action answers, and it records each action offered to
 * it. Conditions are decided while ScriptControl::parseSection reads a section, and RunScript then
 * performs the queued actions. Helper parts such as statement splitting, argument splitting,
 * string and number comparison, tree paths and placeholder formatting are tested on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFiles.h"
#include "ScriptFormat.h"
#include "ScriptHost.h"
#include "ScriptTestSupport.h"
#include "ScriptTreePaths.h"

namespace {

// Each parse case sets flag to "1" before loading, so kTrue holds and kFalse fails; every "<T>"
// and "<F>" in the cases depends on that assignment.
const char* kTrue = "CheckVariable(flag,eq,1)";
const char* kFalse = "CheckVariable(flag,eq,2)";

// Each search resumes after the inserted text, so text that a replacement brings in is never
// searched again; replacing "<T>" in "<T>\n<T>" yields two copies of kTrue.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// T and F in a case's lines stand for a condition that holds and one that
// does not.
std::string WithConditions(const std::string& lines) { return Replace(Replace(lines, "<T>", kTrue), "<F>", kFalse); }

// name becomes the gtest case name through the lambda at the instantiation. chosen is the expected
// Chosen result: actions joined by " ; ", each a name followed by a comma and its raw argument
// text, as "C,x, y" for C(x, y), or the bare name when there are no arguments.
struct ParseCase {
    const char* name;
    const char* lines;
    const char* chosen;
};

class ScriptParsing : public ::testing::TestWithParam<ParseCase> {};

// "[S]" is put in front and a newline after, so each case is one section named S; the ASSERT stops
// the case before Chosen is read from a script that failed to load.
TEST_P(ScriptParsing, ChoosesTheActionsOfTheBranchesThatHold) {
    RecordingExtension extension;
    extension.variables["flag"] = "1";
    ScriptFixture script("[S]\n" + WithConditions(GetParam().lines) + "\n", &extension);
    ASSERT_TRUE(script.loaded);
    EXPECT_EQ(ScriptFixture::Chosen("S"), GetParam().chosen);
}

// A "}" at the top level ends the section, and nothing after it is chosen, even behind an else. A
// chain stops at the first branch that holds. A condition counts only when written as name() with
// no blank before the parenthesis and no parentheses around it; unknown names and wrong argument
// counts are false. Action text runs to the last ")" on the line, so "B(2))" keeps "2)".
INSTANTIATE_TEST_SUITE_P(
    Language, ScriptParsing,
    ::testing::Values(
        ParseCase{"OnlyActions", "A(1)\nB()\nC(x, y)", "A,1 ; B ; C,x, y"},
        ParseCase{"IfHolds", "if <T>\n{\nA()\n}\nB()", "A ; B"},
        ParseCase{"ElseTakenWhenIfFails", "if <F>\n{\nA()\n} else\n{\nB()\n}\nC()", "B ; C"},
        ParseCase{"ElseIfChainStopsAtFirstThatHolds",
                  "if <F>\n{\nA()\n} else if <T>\n{\nB()\n} else if <T>\n{\nC()\n} else\n{\nD()\n}", "B"},
        ParseCase{"ChainFallsToElse", "if <F>\n{\nA()\n} else if <F>\n{\nB()\n} else\n{\nD()\n}", "D"},
        ParseCase{"TopLevelBraceEndsTheSection", "A()\n}\nB()", "A"},
        ParseCase{"TopLevelElseIsNeverChosen", "A()\n} else\n{\nB()\n}\nC()", "A"},
        ParseCase{"ElseAfterALoneBraceDoesNotContinueTheChain", "D()\nif <F>\n{\nA()\n}\n} else\n{\nB()\n}\nC()",
                  "D"},
        ParseCase{"LinesBetweenIfAndBraceAreIgnored", "if <T>\nIgnored()\n{\nA()\n}", "A"},
        ParseCase{"NestedIfsTakeTheirPlace", "if <T>\n{\nif <F>\n{\nA()\n} else\n{\nB()\n}\nC()\n}\nD()",
                  "B ; C ; D"},
        ParseCase{"NestedIfInABranchNotChosen", "if <F>\n{\nif <T>\n{\nA()\n}\n}\nB()", "B"},
        ParseCase{"MissingClosingBraceEndsWithTheSection", "if <T>\n{\nA()\nB()", "A ; B"},
        ParseCase{"KeywordsInAnyCase", "IF <F>\n{\nA()\n} ELSE\n{\nB()\n}", "B"},
        ParseCase{"IfWithoutConditionIsNeverChosen", "if\n{\nA()\n}\nB()", "B"},
        ParseCase{"LineWithoutParenthesesIsSkipped", "A\nB()", "B"},
        ParseCase{"EmptyNameIsSkipped", "(x)\nB()", "B"},
        ParseCase{"TextAfterTheLastParenthesisIsIgnored", "A(1) trailing\nB(2))", "A,1 ; B,2)"},
        ParseCase{"TrueWithParenthesesHolds", "if true()\n{\nA()\n}", "A"},
        ParseCase{"TrueWithoutParenthesesFails", "if true\n{\nA()\n} else\n{\nB()\n}", "B"},
        ParseCase{"ParenthesesAroundTheConditionFail", "if (true())\n{\nA()\n} else\n{\nB()\n}", "B"},
        ParseCase{"BlankBeforeTheParenthesisFails", "if true ()\n{\nA()\n} else\n{\nB()\n}", "B"},
        ParseCase{"UnknownConditionIsFalse", "if NoSuchCondition(1)\n{\nA()\n} else\n{\nB()\n}", "B"},
        ParseCase{"WrongArgumentCountIsFalse", "if CheckVariable(flag,eq)\n{\nA()\n} else\n{\nB()\n}", "B"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Each failure must appear as one whole log line; the blank before the colon after "for" is part
// of the expected text.
TEST(ScriptParsingLog, FailuresNameTheLineOrCondition) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script("[S]\nA\nif (x)\n{\nB()\n}\nif Nope(1)\n{\nC()\n}\n", &extension);
    // The result is ignored; the call makes section S parse so that its failures reach the log.
    ScriptFixture::Chosen("S");
    const std::vector<std::string> lines = log.Lines();
    // Only whole lines match; a line that merely contains the text does not count.
    auto has = [&lines](const std::string& text) {
        for (const std::string& l : lines)
            if (l == text) return true;
        return false;
    };
    EXPECT_TRUE(has("ScriptBlock::Parse: Failure parsing statement: A"));
    EXPECT_TRUE(has("ScriptBlock::evalCondition: parseAction failed for : (x)"));
    EXPECT_TRUE(has("ScriptBlock::evalCondition: Action name is invalid: Nope"));
}

// A section whose "if" blocks nest the given number of levels, the action
// A() in the innermost.
std::string NestedIfs(int levels) {
    std::string text = "[S]\n";
    for (int i = 0; i < levels; ++i) text += "if true()\n{\n";
    text += "A()\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    return text;
}

// parsed is the value parseSection is expected to return for that depth.
struct NestingCase {
    const char* name;
    int levels;
    bool parsed;
};

class ScriptNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(ScriptNesting, BlocksNestedTooDeeplyRefuseTheSection) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    ScriptFixture script(NestedIfs(GetParam().levels), &extension);
    // The file loads even when too deep, because depth is checked only when the section is parsed.
    ASSERT_TRUE(script.loaded);
    EXPECT_EQ(ScriptControl::parseSection("S"), GetParam().parsed);
    std::vector<CStdString> chosen;
    // A refused section queues nothing and writes three log lines, the section name on its own
    // tab-indented line between them.
    ScriptControl::TakePendingActions(chosen);
    if (GetParam().parsed) {
        EXPECT_EQ(chosen, std::vector<CStdString>{"A"});
        EXPECT_TRUE(log.Lines().empty());
    } else {
        EXPECT_TRUE(chosen.empty());
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ScriptBlock::Parse: Blocks nested deeper than 64 levels, not parsed.",
                                                         "\tS", "ScriptControl::parseSection: Block parsing failed."}));
    }
}

// kMaxBlockDepth levels still parse and one more fails; the expected log text gives the limit as
// 64.
INSTANTIATE_TEST_SUITE_P(Language, ScriptNesting,
                         ::testing::Values(NestingCase{"AtTheLimit", ScriptBlock::kMaxBlockDepth, true},
                                           NestingCase{"OneBeyond", ScriptBlock::kMaxBlockDepth + 1, false},
                                           // 0.7 MB of script: deep enough to exhaust the stack unbounded.
                                           NestingCase{"FiftyThousandLevels", 50000, false}),
                         [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

// A refused section does not stop the file from loading; section T after it still parses and
// chooses B.
TEST(ScriptNesting, OtherSectionsStillRunAfterARefusedOne) {
    RecordingExtension extension;
    ScriptFixture script(NestedIfs(ScriptBlock::kMaxBlockDepth + 1) + "[T]\nif true()\n{\nB()\n}\n", &extension);
    EXPECT_EQ(ScriptFixture::Chosen("S"), "");
    EXPECT_EQ(ScriptFixture::Chosen("T"), "B");
}

TEST(ScriptParsingTime, ConditionsAreDecidedWhileTheSectionIsParsed) {
    // The inner condition of a branch that is not chosen still runs: reading
    // a variable that was never set creates it.
    RecordingExtension extension;
    extension.variables["flag"] = "1";
    ScriptFixture script(WithConditions("[S]\nif <F>\n{\nif CheckVariable(created,eq,empty)\n{\nA()\n}\n}\n"),
                         &extension);
    EXPECT_EQ(ScriptFixture::Chosen("S"), "");
    // Only the key's existence is checked; the value it was created with is not.
    EXPECT_EQ(extension.variables.count("created"), 1u);
}

// words lists the pieces splitStatement is expected to return for line.
struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

class StatementWords : public ::testing::TestWithParam<SplitCase> {};

// Blanks split words only before the first "("; from there the rest of the line is one word, as in
// "if CheckValue(a b, eq, c d)". Blanks around words are dropped ("  {  " gives "{"), and "if true
// ()" gives three words, which is why BlankBeforeTheParenthesisFails treats the condition as
// false.
TEST_P(StatementWords, SplitAtBlanksBeforeTheFirstParenthesis) {
    std::vector<CStdString> words;
    ScriptBlock::splitStatement(GetParam().line, words);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Language, StatementWords,
    ::testing::Values(SplitCase{"  {  ", {"{"}}, SplitCase{"}", {"}"}}, SplitCase{"}   else", {"}", "else"}},
                      SplitCase{"if CheckValue(a b, eq, c d)", {"if", "CheckValue(a b, eq, c d)"}},
                      SplitCase{"} else if  IsAdmin()", {"}", "else", "if", "IsAdmin()"}},
                      SplitCase{"SetValue(Name, a b)", {"SetValue(Name, a b)"}},
                      SplitCase{"if true ()", {"if", "true", "()"}}));

// action is written as in a script; name and arguments are what SplitActionText is expected to
// give after parseAction.
struct ArgumentCase {
    const char* action;
    const char* name;
    std::vector<std::string> arguments;
};

class ActionArguments : public ::testing::TestWithParam<ArgumentCase> {};

// parseAction must accept every case; SplitActionText then cuts the text into the name and its
// arguments.
TEST_P(ActionArguments, SplitAtEveryComma) {
    CStdString text;
    ASSERT_TRUE(ScriptBlock::parseAction(GetParam().action, text));
    CStdString name;
    std::vector<CStdString> args;
    SplitActionText(text, name, args);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end()), GetParam().arguments);
}

// Leading blanks of an argument are dropped and trailing ones kept ("c d "), an empty middle
// argument stays, the empty one after a final comma is dropped, "Cmd()" gives no arguments, and
// the comma after "f(x)" still separates.
INSTANTIATE_TEST_SUITE_P(
    Language, ActionArguments,
    ::testing::Values(ArgumentCase{"Cmd()", "Cmd", {}}, ArgumentCase{"Cmd(a b,  c d )", "Cmd", {"a b", "c d "}},
                      ArgumentCase{"Cmd(a,,b)", "Cmd", {"a", "", "b"}}, ArgumentCase{"Cmd(a,)", "Cmd", {"a"}},
                      ArgumentCase{"Cmd(f(x),y)", "Cmd", {"f(x)", "y"}},
                      ArgumentCase{"Cmd( x ,  y  )", "Cmd", {"x", "y  "}}));

struct CompareCase {
    const char* left;
    const char* right;
    const char* op;
    bool result;
};

class StringComparison : public ::testing::TestWithParam<CompareCase> {};

// On failure the message shows both operands and the operator.
TEST_P(StringComparison, ByOperator) {
    EXPECT_EQ(ScriptBlock::compareStrings(GetParam().left, GetParam().right, GetParam().op), GetParam().result)
        << GetParam().left << " " << GetParam().op << " " << GetParam().right;
}

// "eq" ignores case and surrounding blanks, and "empty" on the right matches a blank-only left
// side. "lt" and "gt" compare as text, so "10" is less than "9". "includes" respects case,
// "begins" is anchored at the start, and an unknown operator such as "is" gives false even for
// equal strings.
INSTANTIATE_TEST_SUITE_P(
    Language, StringComparison,
    ::testing::Values(CompareCase{"ABC", "abc", "eq", true}, CompareCase{"abc", "empty", "eq", false},
                      CompareCase{"   ", "EMPTY", "eq", true}, CompareCase{" abc ", "abc", "EQ", true},
                      CompareCase{"abc", "abd", "ne", true}, CompareCase{"10", "9", "lt", true},
                      CompareCase{"b", "A", "gt", true}, CompareCase{"ab", "abc", "lt", true},
                      CompareCase{"hello world", "o w", "includes", true},
                      CompareCase{"hello", "HELLO", "includes", false}, CompareCase{"hello", "he", "begins", true},
                      CompareCase{"hello", "el", "begins", false}, CompareCase{"abab", "ab", "ends", false},
                      CompareCase{"ab", "abc", "ends", false}, CompareCase{"xab", "ab", "ends", true},
                      CompareCase{"a", "a", "is", false}));

// Operators match without regard to case ("EQ"); "lte" is not one of them, so it gives false even
// for 5 and 5.
TEST(NumberComparison, SignedOperatorsOnly) {
    EXPECT_TRUE(ScriptBlock::compareNumbers(-1, "lt", 0));
    EXPECT_TRUE(ScriptBlock::compareNumbers(5, "EQ", 5));
    EXPECT_TRUE(ScriptBlock::compareNumbers(5, "ne", 6));
    EXPECT_TRUE(ScriptBlock::compareNumbers(7, "gt", 6));
    EXPECT_FALSE(ScriptBlock::compareNumbers(5, "lte", 5));
}

// lookup is the name asked for; chosen is the expected Chosen result, empty when the section does
// not exist.
struct SectionCase {
    const char* lookup;
    const char* chosen;
};

class ScriptFileSections : public ::testing::TestWithParam<SectionCase> {};

// Headers and comments as the reader takes them.
const char* kSectionFile =
    "Stray()\n"
    "[Main]\n"
    "  ; a comment\n"
    "# another\n"
    "\n"
    "   First()   \n"
    "  [Main.Init]   \n"
    "Init()\n"
    "[ Blank]\n"
    "Blank()\n"
    "[]\n"
    "Empty()\n"
    "x [Not]()\n"
    "[main]\n"
    "Second()\n";

TEST_P(ScriptFileSections, FoundByNameWithoutRegardToCase) {
    // No extension is passed because none of these sections holds a condition.
    ScriptFixture script(kSectionFile, nullptr);
    ASSERT_TRUE(script.loaded);
    EXPECT_EQ(ScriptFixture::Chosen(GetParam().lookup), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Language, ScriptFileSections,
                         ::testing::Values(SectionCase{"MAIN", "First"}, SectionCase{"main.init", "Init"},
                                           SectionCase{" Blank", "Blank"}, SectionCase{"Blank", ""},
                                           SectionCase{"", "Empty ; x [Not]"}, SectionCase{"Stray", ""}));

TEST(ScriptFile, Utf16FileIsReadAsText) {
    // The file is UTF-16 little-endian with CRLF line ends; the expected action holds é as the
    // single byte 0xE9.
    imagefiles::Put("C:\\scripts\\wide.cgf", imagefiles::Utf16Le(u"[W]\r\nA(\u00e9)\r\n"));
    ASSERT_TRUE(ScriptControl::Initialize(nullptr, nullptr, "C:\\scripts\\wide.cgf"));
    EXPECT_EQ(ScriptFixture::Chosen("W"), "A,\xe9");
    // Initialize was called directly rather than through the fixture, so the test must call
    // Shutdown itself.
    ScriptControl::Shutdown();
}

TEST(ScriptFile, MissingFileIsLoggedAndLeavesNoSections) {
    imagefiles::LogCapture log;
    // Initialize returns false, and afterwards no section can be parsed; Shutdown is still called.
    EXPECT_FALSE(ScriptControl::Initialize(nullptr, nullptr, "C:\\scripts\\none.cgf"));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ScriptControl::Initialize: Script file does not exist:C:\\scripts\\none.cgf"});
    EXPECT_FALSE(ScriptControl::parseSection("Main"));
    ScriptControl::Shutdown();
}

// Only the tail of the logged path is compared, so the test does not depend on the folder in front
// of it.
TEST(ScriptFile, EmptyNameMeansMainInTheConfigFolder) {
    imagefiles::LogCapture log;
    EXPECT_FALSE(ScriptControl::Initialize(nullptr, nullptr, ""));
    ASSERT_EQ(log.Lines().size(), 1u);
    const std::string line = log.Lines()[0];
    const std::string tail = "\\config\\main.cgf";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    ScriptControl::Shutdown();
}

// The runners build "<window>.Init", "<window>.EnableControls" and "<window>.<control>.<event>"
// and match them without regard to case. An empty window name or a missing section returns false.
// The chosen actions collect in order as pending until TakePendingActions empties them.
TEST(ScriptSections, RunnersBuildTheSectionNames) {
    ScriptFixture script("[W.Init]\nI()\n[W.EnableControls]\nE()\n[W.Ok.ButtonClick]\nB()\n", nullptr);
    EXPECT_FALSE(ScriptControl::RunInitSection(""));
    EXPECT_FALSE(ScriptControl::RunEnableControlsSection(""));
    EXPECT_TRUE(ScriptControl::RunInitSection("w"));
    EXPECT_TRUE(ScriptControl::RunEnableControlsSection("W"));
    EXPECT_TRUE(ScriptControl::RunEventSection("W", "OK", "buttonclick"));
    EXPECT_FALSE(ScriptControl::RunEventSection("W", "Cancel", "ButtonClick"));
    std::vector<CStdString> pending;
    ScriptControl::TakePendingActions(pending);
    EXPECT_EQ(pending, (std::vector<CStdString>{"I", "E", "B"}));
    EXPECT_TRUE(ScriptControl::PendingActions().empty());
}

// The answers are keyed by the lower-cased action name. Each offer is the name and its arguments
// joined by "|", leading blanks trimmed. Answer 1 means handled; a name no one handles is logged
// and skipped, and the run goes on. After the answer of 0, the remaining Mine(after) is never
// offered, yet RunScript still returns true.
TEST(ScriptRun, ExtensionIsAskedFirstAndItsFailureDropsTheRest) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    extension.answers["mine"] = 1;
    extension.answers["fails"] = 0;
    ScriptFixture script("[S]\nMine(a, b)\nNotAnyones(x)\nFails()\nMine(after)\n", &extension);
    ScriptControl::parseSection("S");
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"Mine|a|b", "NotAnyones|x", "Fails"}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ScriptControl::RunScript: Action name is invalid: NotAnyones"});
}

// runsection is offered to the extension first and then runs Inner; Break ends both Inner and S,
// so Mark(never) and Mark(3) are never offered and RunScript returns false.
TEST(ScriptRun, BreakInARunSectionStopsTheCallerToo) {
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    ScriptFixture script("[S]\nMark(1)\nrunsection(Inner)\nMark(3)\n[Inner]\nMark(2)\nBreak()\nMark(never)\n",
                         &extension);
    ScriptControl::parseSection("S");
    EXPECT_FALSE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"Mark|1", "runsection|Inner", "Mark|2", "Break"}));
}

// After the run of S, parsing T queues exactly its one action, and the second run performs it.
TEST(ScriptRun, ActionsChosenDuringARunWaitForTheNext) {
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    ScriptFixture script("[S]\nMark(1)\n[T]\nMark(2)\n", &extension);
    ScriptControl::parseSection("S");
    extension.answers["queue"] = 1;
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    ScriptControl::parseSection("T");
    EXPECT_EQ(ScriptControl::PendingActions().size(), 1u);
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"Mark|1", "Mark|2"}));
}

TEST(ScriptRun, ChainsOfSectionsStopAtTheDepthLimit) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    // S0 runs S1, which runs S2 ... each a section of its own.
    std::string text;
    // kMaxRunDepth + 8 sections each run the next, so the chain is longer than the limit; exactly
    // kMaxRunDepth marks are offered before the run stops.
    for (int i = 0; i < ScriptControl::kMaxRunDepth + 8; ++i)
        text += "[S" + std::to_string(i) + "]\nMark(a)\nRunSection(S" + std::to_string(i + 1) + ")\n";
    ScriptFixture script(text, &extension);
    ScriptControl::parseSection("S0");
    EXPECT_FALSE(ScriptControl::RunScript(nullptr));
    size_t marks = 0;
    for (const std::string& o : extension.offered) marks += o == "Mark|a";
    EXPECT_EQ(marks, static_cast<size_t>(ScriptControl::kMaxRunDepth));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ScriptControl::RunScript: Sections run each other too deeply; run stopped.");
    // The stopped run leaves nothing pending; the raw entry pushed below, in the "name,arguments"
    // form, then runs normally.
    EXPECT_TRUE(ScriptControl::PendingActions().empty());
    // The interpreter is usable again afterwards.
    extension.offered.clear();
    ScriptControl::PendingActions().push_back("Mark,again");
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Mark|again"});
}

// offered is the expected list of offers, refused the section named in the log, and refusals how
// many times it is refused; each refusal writes two lines.
struct RaiseCase {
    const char* name;
    const char* script;
    std::vector<std::string> offered;
    const char* refused;  // the section named by the log lines
    int refusals;
};

class ScriptRaisedAgain : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(ScriptRaisedAgain, SectionRaisedWhileItRunsIsNotRunAgain) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    ScriptFixture script(GetParam().script, &extension);
    ScriptControl::parseSection("A");
    // A refusal does not stop the run: the raising section goes on with its next action, as Mark|2
    // shows.
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, GetParam().offered);
    std::vector<std::string> lines;
    for (int i = 0; i < GetParam().refusals; ++i) {
        lines.push_back("ScriptControl::parseSection: Section raised while it runs, not run again.");
        lines.push_back(std::string("\t") + GetParam().refused);
    }
    EXPECT_EQ(log.Lines(), lines);
    EXPECT_TRUE(ScriptControl::PendingActions().empty());
}

// In ThroughAnotherSection, B raises A while A runs, so A is refused, B goes on to b2, and then A
// goes on with a2.
INSTANTIATE_TEST_SUITE_P(
    Language, ScriptRaisedAgain,
    ::testing::Values(
        RaiseCase{"ItsOwnAction", "[A]\nMark(1)\nRunSection(a)\nMark(2)\n",
                  {"Mark|1", "RunSection|a", "Mark|2"}, "A", 1},
        RaiseCase{"ThroughAnotherSection", "[A]\nMark(a)\nRunSection(B)\nMark(a2)\n[B]\nMark(b)\nRunSection(A)\nMark(b2)\n",
                  {"Mark|a", "RunSection|B", "Mark|b", "RunSection|A", "Mark|b2", "Mark|a2"}, "A", 1},
        // B may run twice one after the other inside A; only A is refused.
        RaiseCase{"AfterASiblingRun", "[A]\nRunSection(B)\nRunSection(B)\n[B]\nMark(b)\nRunSection(A)\n",
                  {"RunSection|B", "Mark|b", "RunSection|A", "RunSection|B", "Mark|b", "RunSection|A"}, "A", 2}),
    [](const ::testing::TestParamInfo<RaiseCase>& info) { return std::string(info.param.name); });

// A may run again once its earlier run has ended, both in separate runs and twice within one run
// of B. A run stopped by Break still lets the same section run in the next run, and none of this
// writes a log line.
TEST(ScriptRun, SectionRunsAgainAfterItsRunEnded) {
    imagefiles::LogCapture log;
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    ScriptFixture script("[A]\nMark(a)\n[B]\nRunSection(A)\nRunSection(A)\n[Stop]\nMark(s)\nBreak()\n", &extension);
    for (int i = 0; i < 2; ++i) {
        ScriptControl::parseSection("A");
        EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    }
    // Sections run one after the other within one run.
    ScriptControl::parseSection("B");
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    // A run stopped by Break ends its sections' runs as well.
    ScriptControl::parseSection("Stop");
    EXPECT_FALSE(ScriptControl::RunScript(nullptr));
    ScriptControl::parseSection("Stop");
    EXPECT_FALSE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"Mark|a", "Mark|a", "RunSection|A", "Mark|a", "RunSection|A",
                                                          "Mark|a", "Mark|s", "Break", "Mark|s", "Break"}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ScriptRun, SectionsTakenWithoutARunAreNotRunning) {
    RecordingExtension extension;
    extension.answers["mark"] = 1;
    ScriptFixture script("[A]\nMark(a)\nRunSection(B)\n[B]\nMark(b)\n", &extension);
    // B was chosen but its actions were taken away unperformed: when A's run
    // raises it, it runs.
    ScriptControl::parseSection("B");
    std::vector<CStdString> taken;
    ScriptControl::TakePendingActions(taken);
    ScriptControl::parseSection("A");
    EXPECT_TRUE(ScriptControl::RunScript(nullptr));
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"Mark|a", "RunSection|B", "Mark|b"}));
}

TEST(ScriptResolve, GoesThroughTheExtensionOnly) {
    CStdString out = "before";
    {
        ScriptFixture script("", nullptr);
        EXPECT_FALSE(ResolveScriptString("text", out));
        EXPECT_EQ(out, "before");
        // The framework's windows resolve in place: without an answer the text stays.
        EXPECT_EQ(ResolveScriptString(CStdString("text")), "text");
    }
    RecordingExtension extension;
    extension.variables["v"] = "value";
    ScriptFixture script("", &extension);
    EXPECT_TRUE(ResolveScriptString("!v", out));
    EXPECT_EQ(out, "value");
    EXPECT_EQ(ResolveScriptString(CStdString("!v")), "value");
    EXPECT_FALSE(ResolveScriptString("?x", out));
}

// Without an extension both conditions are false, so the chain falls to the else and C is chosen.
TEST(ScriptBlocks, PlainBlockWithoutExtensionHasNoContext) {
    ScriptFixture script("[S]\nif IsRebootSet()\n{\nA()\n} else if CheckVariable(x,eq,empty)\n{\nB()\n} else\n{\nC()\n}\n",
                         nullptr);
    EXPECT_EQ(ScriptFixture::Chosen("S"), "C");
}

// With restart set, IsRebootSet holds even though it is given an argument.
TEST(ScriptBlocks, ExtensionGivesTheContext) {
    RecordingExtension extension;
    extension.restart = true;
    ScriptFixture script("[S]\nif IsRebootSet(ignored)\n{\nA()\n}\n", &extension);
    EXPECT_EQ(ScriptFixture::Chosen("S"), "A");
}

// all is passed as the third argument of TreePathSelected; result is the expected answer.
struct TreePathCase {
    const char* selected;
    const char* given;
    bool all;
    bool result;
};

class TreePaths : public ::testing::TestWithParam<TreePathCase> {};

TEST_P(TreePaths, MatchByElement) {
    EXPECT_EQ(TreePathSelected(GetParam().selected, GetParam().given, GetParam().all), GetParam().result);
}

// Elements match without regard to case, and "Printer#" matches "Printer3" but not "Other". A
// deeper selected path matches a shorter given one only when all is true. A selected path shorter
// than the given one never matches.
INSTANTIATE_TEST_SUITE_P(
    Conditions, TreePaths,
    ::testing::Values(TreePathCase{"Printers.Printer3", "printers.printer3", false, true},
                      TreePathCase{"Printers.Printer3", "Printers.Printer#", false, true},
                      TreePathCase{"Printers.Other", "Printers.Printer#", false, false},
                      TreePathCase{"Printers.Printer3.Port", "Printers", false, false},
                      TreePathCase{"Printers.Printer3.Port", "Printers", true, true},
                      TreePathCase{"Drivers.X", "Printers", true, false},
                      TreePathCase{"Printers", "Printers.Printer#", true, false}));

struct FormatCase {
    const char* text;
    const char* markers;
    const char* result;
};

class PlaceholderFormat : public ::testing::TestWithParam<FormatCase> {};

// The values "C:", "12" and "40" are used in order; markers lists the characters that start a
// placeholder.
TEST_P(PlaceholderFormat, OnlyOwnPlaceholdersTakeValues) {
    EXPECT_EQ(FormatPlaceholders(GetParam().text, {"C:", "12", "40"}, GetParam().markers), GetParam().result);
}

// With "#%" the "#s" and "#d" placeholders take values, and with "%" alone "#s" stays as written.
// "%n", "%p" and "%x" stay and take no value, a "%" followed by a blank stays, and "%5s" takes a
// value without the width. A fourth "%s" past the three values stays.
INSTANTIATE_TEST_SUITE_P(
    Format, PlaceholderFormat,
    ::testing::Values(FormatCase{"Drive #s: #d MB free, #d MB needed.", "#%", "Drive C:: 12 MB free, 40 MB needed."},
                      FormatCase{"%s has %ld", "%", "C: has 12"}, FormatCase{"%n%p%x %s", "%", "%n%p%x C:"},
                      FormatCase{"100% sure %5s", "%", "100% sure C:"},
                      FormatCase{"%s %s %s %s", "%", "C: 12 40 %s"}, FormatCase{"#s", "%", "#s"}));

}  // namespace
