/*
 * Checks how Tokenizer splits a line at a separator character under its flags for quoting,
 * trimming and backslash escapes. Lines are drained through HasMoreTokens and NextToken, or all at
 * once through GetAllTokens. findSeparator is tested directly, since the index it returns is taken
 * after the escaping backslashes are removed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tokenizer.h"

namespace {

std::vector<std::string> Split(const char* text, char sep, int flags) {
    Tokenizer t(text, sep, flags);
    std::vector<std::string> out;
    CStdString token;
    while (t.HasMoreTokens()) {
        // Whenever HasMoreTokens is true, NextToken has to yield a token.
        EXPECT_TRUE(t.NextToken(token));
        out.push_back(token);
    }
    return out;
}

using V = std::vector<std::string>;

// A trailing separator adds no empty field ("a," gives one field), while a leading one does (",a"
// gives "" then "a"). An opening quote without its partner is kept as text, and the separators
// after it still split.
TEST(Tokenizer, Fields) {
    struct Case {
        const char* text;
        char sep;
        int flags;
        V want;
    } cases[] = {
        // empty fields
        {"a,,b", ',', 0, {"a", "", "b"}},
        {"a,", ',', 0, {"a"}},
        {",a", ',', 0, {"", "a"}},
        {"", ',', 0, {}},
        // trimming
        {" a , b ", ',', 0, {" a", "b "}},
        {" a , b ", ',', 2, {"a", "b "}},
        {"a ,\t b", ',', 0, {"a", "b"}},
        // quoting
        {"\"x,y\",z", ',', 1, {"x,y", "z"}},
        {"'x,y',z", ',', 1, {"x,y", "z"}},
        {"\"x,y,z", ',', 1, {"\"x", "y", "z"}},
        {"\"ab\"c,d", ',', 1, {"\"ab\"c", "d"}},
        {"\"x,y\",z", ',', 0, {"\"x", "y\"", "z"}},
        {"a,\"b,c\"", ',', 1, {"a", "b,c"}},
        {"\"\",x", ',', 1, {"", "x"}},
        {"  \"q,r\" ,s", ',', 3, {"q,r", "s"}},
        // backslash escapes
        {"a\\,b,c", ',', 6, {"a,b", "c"}},
        {"a\\,,b", ',', 6, {"a,", "b"}},
        {"\\,a", ',', 6, {",a"}},
        {",\\,a", ',', 6, {"", ",a"}},
        {"a\\,b,c", ',', 0, {"a\\", "b", "c"}},
        {"a\\\\,b", ',', 6, {"a\\,b"}},
        // other separators
        {"1.2.3.4", '.', 0, {"1", "2", "3", "4"}},
        {"prog.exe  /s /q", ' ', 3, {"prog.exe", "/s", "/q"}},  // blanks are white space too
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.sep, c.flags), c.want) << "[" << c.text << "]";
}

TEST(Tokenizer, NoMoreTokens) {
    Tokenizer blanks("   ", ',', 2);
    CStdString out("stale");
    // Trimming leaves nothing of "   ", so no token is given and the output string is emptied.
    EXPECT_FALSE(blanks.NextToken(out));
    EXPECT_TRUE(out.empty());

    // A null text is taken as holding no tokens.
    Tokenizer none(nullptr, ',', 0);
    EXPECT_FALSE(none.HasMoreTokens());
    EXPECT_FALSE(none.NextToken(out));
}

TEST(Tokenizer, GetAllTokensEmptiesTheVectorFirst) {
    std::vector<CStdString> out{"old"};
    Tokenizer t("a|b||c", '|', 0);
    // GetAllTokens drops the "old" entry before filling, and keeps the empty field between the two
    // bars.
    t.GetAllTokens(out);
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), (V{"a", "b", "", "c"}));
}

TEST(Tokenizer, FindSeparatorRemovesEscapes) {
    Tokenizer t("a\\,b\\,c,d", ',', 4);
    // The index refers to the text after the escaping backslashes are taken out: in "a,b,c,d" the
    // commas at 1 and 3 were escaped, so the separator found is the one at 5.
    EXPECT_EQ(t.findSeparator(0), 5);  // both backslashes removed: "a,b,c,d"
    // From index 6 only "d" is left, so -1 means no separator.
    EXPECT_EQ(t.findSeparator(6), -1);
}

// Escaped separators, and backslashes that escape nothing, each where the
// line holds them: every field as the line gives it, the escaping
// backslashes alone left out.
TEST(Tokenizer, EscapesAnywhereInTheLine) {
    // A backslash before anything but the separator stays in the field, as "a\\b" and the trailing
    // "c\\" show, and without the escape flag it is ordinary text.
    const struct {
        const char* text;
        int flags;
        V fields;
    } cases[] = {
        {"x\\,\\,y", Tokenizer::BackslashEscape, {"x,,y"}},
        {"\\,,", Tokenizer::BackslashEscape, {","}},
        {"a\\\\,b", Tokenizer::BackslashEscape, {"a\\,b"}},
        {"a\\b,c\\", Tokenizer::BackslashEscape, {"a\\b", "c\\"}},
        {" \\, a , b\\,c ,d ", Tokenizer::BackslashEscape | Tokenizer::TrimLeading, {", a", "b,c", "d "}},
        {"\"a,b\",c\\,d", Tokenizer::BackslashEscape | Tokenizer::Quoted, {"a,b", "c,d"}},
        {"\"a\\,b,c", Tokenizer::BackslashEscape | Tokenizer::Quoted, {"\"a,b", "c"}},
        {"x\\,y,z", 0, {"x\\", "y", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<CStdString> out;
        Tokenizer(c.text, ',', c.flags).GetAllTokens(out);
        EXPECT_EQ(std::vector<std::string>(out.begin(), out.end()), c.fields);
    }
}

}  // namespace
