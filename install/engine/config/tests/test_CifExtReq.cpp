/*
 * These tests check how requirement statements are compared, classified, validated and evaluated,
 * mostly through tables of cases. EvaluateComparison compares two texts using an operator field of
 * the form OP or OP:TYPE. CifExtReq::getStatementType sorts one statement into a numbered kind. A
 * CifExtReq built from a statement list reports isValid, a result from IsExtReqSatisfied, an error
 * message and labels. LogCapture records the exact log lines that rejected operators, failed
 * requirements and validity faults produce.
 */
#include <gtest/gtest.h>

#include "CifExtReq.h"
#include "ConfigFixture.h"
#include "ImageFiles.h"

namespace {

using configtest::ConfigTest;
using configtest::Strings;

// Wraps the three texts in the braced argument EvaluateComparison takes, so every comparison test
// calls it the same way.
bool Compare(const char* left, const char* op, const char* right) { return EvaluateComparison({left, op, right}); }

// Each row is left, operator field, right and the expected outcome; rows with no type behave as
// text. For example, "1.2" LT:VER "1.2.0" holds while EQ:VER does not, so a shorter version with
// an equal prefix counts as smaller.
TEST(EvaluateComparison, OperatorsByType) {
    struct Case {
        const char* left;
        const char* op;
        const char* right;
        bool expected;
    } cases[] = {
        // Texts: only equality, without regard to case and to quotes around the right side.
        {"Laser", "EQ", "laser", true},
        {"Laser", "EQ", "\"LASER\"", true},
        {"Laser", "EQ", "\"\"Laser", true},
        {"\"Laser\"", "EQ", "Laser", false},
        {"Laser", "NE", "Inkjet", true},
        {"Laser", "NE", "\"laser\"", false},
        {"a", "LT", "b", false},
        {"b", "GT:STR", "a", false},
        {"a", "LTE", "a", false},
        {"a|b", "HAS", "a", false},
        // Numbers, read as strtol reads them.
        {"10", "GT:NUM", "9", true},
        {"10", "LT:num", "9", false},
        {" 12abc", "EQ:NUM", "12", true},
        {"abc", "EQ:NUM", "0", true},
        {"-3", "LTE:NUM", "-3", true},
        {"4", "GTE:NUM", "5", false},
        {"4", "NE:NUM", "5", true},
        {"", "EQ:NUM", "", false},
        {"", "NE:NUM", "1", false},
        {"1", "LT:NUM", "", false},
        {"1", "HAS:NUM", "1", false},
        // Versions.
        {"1.10", "GT:VER", "1.9", true},
        {"1.2", "LT:VER", "1.2.0", true},
        {"1.2", "EQ:VER", "1.2.0", false},
        {"1.2", "NE:VER", "1.2.0", true},
        {"2", "GT:VER", "1.9.9", true},
        {"1.2.3", "EQ:VER", "1.2.3", true},
        {"1.2.3", "GTE:VER", "1.2.3", true},
        {"1.2.3", "LTE:VER", "1.2.4", true},
        {"", "LT:VER", "1.0", false},
        {"1.0", "NE:VER", "", false},
        // Lists: only HAS, without regard to case, quotes kept.
        {"a|b|c", "HAS:LST", "B", true},
        {"a| b |c", "HAS:LST", "b", true},
        {"a|b|c", "HAS:LST", "d", false},
        {"a|\"b\"", "HAS:LST", "b", false},
        {"a|b|c", "EQ:LST", "a|b|c", false},
        // Blanks around operator and type.
        {"x", " eq : str ", "X", true},
    };
    for (const Case& c : cases) {
        // The row is named in any failure message, since each row's EXPECT_EQ is on the same
        // source line.
        SCOPED_TRACE(std::string(c.left) + " " + c.op + " " + c.right);
        EXPECT_EQ(Compare(c.left, c.op, c.right), c.expected);
    }
}

TEST_F(ConfigTest, UnknownOperatorOrTypeNeverHolds) {
    // The capture keeps only lines logged while it exists, so the checks below see just these four
    // calls.
    imagefiles::LogCapture log;
    EXPECT_FALSE(Compare("a", "EQQ", "a"));
    EXPECT_FALSE(Compare("a", "", "a"));
    EXPECT_FALSE(Compare("1", "EQ:INT", "1"));
    // A field of three parts keeps the default type.
    EXPECT_TRUE(Compare("a", "EQ:NUM:x", "a"));
    // Only three lines are expected: the three-part field "EQ:NUM:x" logs nothing and compares as
    // text.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"EvaluateComparison: Invalid comparison operator: EQQ",
                                        "EvaluateComparison: Invalid comparison operator: ",
                                        "EvaluateComparison: Invalid comparison type: EQ:INT"}));
}

// Expected kinds: 3 for "Error:" in any case after leading blanks, with no blank before the colon;
// 1 for four or five fields with a non-empty message; 2 for two or three fields, or an empty
// message followed by a label; 0 otherwise. An escaped comma does not split a field, so "a\\, EQ"
// is one field.
TEST(CifExtReq, StatementKinds) {
    struct Case {
        const char* statement;
        int kind;
    } cases[] = {
        {"Error: Not supported:true", 3},
        {"  error:msg", 3},
        {"ERROR:", 3},
        {"Error : msg", 0},
        {"Error", 0},
        {"a, EQ, b, message", 1},
        {"a, EQ, b, message, LABEL", 1},
        {"a, EQ", 2},
        {"a, EQ, b", 2},
        {"a, EQ, b, , LABEL", 2},
        {"a", 0},
        {"", 0},
        {"a\\, EQ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(CifExtReq::getStatementType(c.statement), c.kind);
    }
}

// result is the value IsExtReqSatisfied should return: 0 when satisfied, -1 when failed, and -2
// when the failing message carries a ":true" flag in any case ("msg:yes" stays -1).
struct ListCase {
    std::vector<CStdString> statements;
    int result;
    const char* errorText;
    std::vector<std::string> labels;
};

// A run of statements with no message fails only when all of them fail, as the "both failed" row
// shows; one passing statement lets the run's error statement be skipped.
TEST_F(ConfigTest, StatementListsEvaluate) {
    const ListCase cases[] = {
        {{"Error: Not supported:true"}, -2, "Not supported", {}},
        {{"Error:"}, -1, "", {}},
        {{"a, EQ, a", "Error: msg"}, 0, "", {}},
        {{"a, EQ, b", "Error: msg"}, -1, "msg", {}},
        {{"a, EQ, b", "c, EQ, c", "Error: msg:TRUE"}, 0, "", {}},
        {{"a, EQ, a", "c, EQ, d", "Error: msg:TRUE"}, 0, "", {}},
        {{"a, EQ, b", "c, EQ, d", "Error: both failed:true"}, -2, "both failed", {}},
        {{"a, EQ, b", "Error: msg:yes"}, -1, "msg", {}},
        {{"a, EQ, b, Wrong model:true"}, -2, "Wrong model", {}},
        {{"a, EQ, b, Wrong model:false"}, -1, "Wrong model", {}},
        {{"a, EQ, b, Wrong model"}, -1, "Wrong model", {}},
        {{"a, EQ, a, never shown, FIRST", "b, EQ, b, never shown, SECOND"}, 0, "", {"FIRST", "SECOND"}},
        // A label without a message: the run's error statement is skipped.
        {{"a, EQ, a, , LAB", "Error: msg"}, 0, "", {"LAB"}},
        {{"a, EQ, b, , LAB", "c, EQ, c, , OTHER", "Error: msg"}, 0, "", {"OTHER"}},
        // After the skipped error statement the list goes on.
        {{"a, EQ, a", "Error: first", "x, EQ, y, second:true"}, -2, "second", {}},
        {{"a, EQ, b, first", "x, EQ, y, second"}, -1, "first", {}},
        // The escaped comma stays in the field.
        {{"a\\,b, EQ, A\\,B", "Error: msg"}, 0, "", {}},
        {{"a\\,b, EQ, a", "Error: no comma"}, -1, "no comma", {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.statements.front() + (c.statements.size() > 1 ? " / " + c.statements[1] : ""));
        // Each list is built fresh, so no message or label carries over from one row to the next.
        CifExtReq list(c.statements);
        EXPECT_TRUE(list.isValid());
        EXPECT_EQ(list.IsExtReqSatisfied(), c.result);
        // Starting from "untouched" shows that GetErrorMessage overwrites the text with "" when
        // there is no message and it returns false.
        CStdString text = "untouched";
        EXPECT_EQ(list.GetErrorMessage(text), *c.errorText != '\0');
        EXPECT_EQ(text, c.errorText);
        // The leading "TRUE" shows that GetLabels appends to the vector instead of replacing it;
        // it is erased before the comparison.
        std::vector<CStdString> labels{"TRUE"};
        EXPECT_EQ(list.GetLabels(labels), !c.labels.empty());
        labels.erase(labels.begin());
        EXPECT_EQ(Strings(labels), c.labels);
    }
}

// A second evaluation adds the same label again, giving {"LAB","LAB"}. The passing "msg" statement
// leaves no message.
TEST_F(ConfigTest, EvaluatingAgainKeepsLabelsAndTheLastMessage) {
    CifExtReq list({"a, EQ, a, , LAB", "b, EQ, b, msg"});
    EXPECT_EQ(list.IsExtReqSatisfied(), 0);
    EXPECT_EQ(list.IsExtReqSatisfied(), 0);
    std::vector<CStdString> labels;
    list.GetLabels(labels);
    EXPECT_EQ(Strings(labels), (std::vector<std::string>{"LAB", "LAB"}));

    // A single failing statement flagged ":true" gives -2 and its message, with the flag stripped.
    CifExtReq failing({"a, EQ, b, first:true"});
    EXPECT_EQ(failing.IsExtReqSatisfied(), -2);
    CStdString text;
    EXPECT_TRUE(failing.GetErrorMessage(text));
    EXPECT_EQ(text, "first");
}

// Only failures that end in a message are logged, each under the method that found it. The error
// statement's text is trimmed, so "Not here " is logged as "Not here". The third list, which has
// no message at all, logs nothing.
TEST_F(ConfigTest, FailuresWithMessagesAreLogged) {
    imagefiles::LogCapture log;
    CifExtReq({"a, EQ, b, Needs XP:true"}).IsExtReqSatisfied();
    CifExtReq({"a, EQ, b", "Error: Not here :false"}).IsExtReqSatisfied();
    CifExtReq({"a, EQ, b", "c, EQ, c"}).IsExtReqSatisfied();
    std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"CifExtReq::evaluateStatTokens: Needs XP",
                                                "CifExtReq::IsExtReqSatisfied: Not here"}));
}

// The sequence rules the rows exercise: a run of two- or three-field statements must end in an
// Error statement, an Error statement must follow such a run, and a statement carrying its own
// message cannot be followed by one.
TEST_F(ConfigTest, EveryValidityFaultIsLogged) {
    struct Case {
        std::vector<CStdString> statements;
        std::vector<std::string> faults;
    } cases[] = {
        {{"Error : msg"}, {"The statement is invalid. ## Error : msg ##"}},
        {{"lonely"}, {"The statement is invalid. ## lonely ##"}},
        {{"a, EQ, b, m, L, extra"}, {"The statement has a wrong number of parameters. ## a, EQ, b, m, L, extra ##"}},
        {{"a, EQ, b", "Error: x, y"}, {"The statement has a wrong number of parameters. ## Error: x, y ##"}},
        {{"a, EQQ, b, m"}, {"The NON ERROR-statement contains an invalid comparison operator. ## a, EQQ, b, m ##"}},
        {{"a, , b, m"}, {"The NON ERROR-statement contains an invalid comparison operator. ## a, , b, m ##"}},
        {{"a, :NUM, b, m"}, {"The NON ERROR-statement contains an invalid comparison operator. ## a, :NUM, b, m ##"}},
        {{"a, EQ:INT, b, m"}, {"The NON ERROR-statement contains an invalid comparison type. ## a, EQ:INT, b, m ##"}},
        {{"a, EQ, b, msg:maybe"}, {"The NON ERROR-statement contains an invalid error type. ## a, EQ, b, msg:maybe ##"}},
        {{"Error: one", "Error: two"}, {"The statement is not in a valid sequence. ## Error: one ##"}},
        {{"a, EQ, b, m", "Error: two"}, {"The statement is not in a valid sequence. ## a, EQ, b, m ##"}},
        {{"a, EQ, b"}, {"The statement is not in a valid sequence. ## a, EQ, b ##"}},
        {{"a, EQ, b", "c, EQ, d, m"}, {"The statement is not in a valid sequence. ## a, EQ, b ##"}},
        // Checking goes on after a fault; each statement reports its first.
        {{"x", "a, BAD:BAD, b, m:maybe", "a, EQ, b"},
         {"The statement is invalid. ## x ##",
          "The NON ERROR-statement contains an invalid comparison operator. ## a, BAD:BAD, b, m:maybe ##",
          "The statement is not in a valid sequence. ## a, EQ, b ##"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements.front());
        // A new capture for each row keeps one row's fault lines out of the next row's check.
        imagefiles::LogCapture log;
        EXPECT_FALSE(CifExtReq(c.statements).isValid());
        std::vector<std::string> expected;
        // Every fault line carries the "CifExtReq::isValid: " prefix, added here so the table
        // stays short.
        for (const std::string& fault : c.faults) expected.push_back("CifExtReq::isValid: " + fault);
        EXPECT_EQ(log.Lines(), expected);
    }
    // The valid forms, the flag words in any case.
    for (std::vector<CStdString> valid : std::vector<std::vector<CStdString>>{
             {"a, eq:ver, b, m:TRUE"},
             {"a, has:lst, b, m:False", "a, EQ, b", "c, NE, d", "Error: x:whatever"},
             {"a, EQ, b, , L", "c, EQ, d", "Error: x"},
             {}}) {
        // An empty list counts as valid, as do flag words in any case and an error statement with
        // an arbitrary flag.
        EXPECT_TRUE(CifExtReq(valid).isValid());
    }
}

}  // namespace
