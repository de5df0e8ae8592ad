/*
 * Tests the behaviour of CStdString that callers rely on. This covers null and resource-identifier
 * pointers read as empty, operands that point into the string itself, clamped sub-string and
 * delete indices, and ASCII-only trimming and case changes. It also covers search and replace
 * counts, case-insensitive comparisons whose signs and map order are checked case by case,
 * Format's cap at 43008 characters, buffer access and conversion to wxString. Most tests are
 * tables run through one EXPECT, with the case's label as the failure message.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <wx/string.h>

#include "CStdString.h"

namespace {

// Comparisons only promise a sign, so results are cut down to -1, 0 or 1 before they are matched.
int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

TEST(CStdString, ConstructionFromPointers) {
    EXPECT_TRUE(CStdString(static_cast<const char*>(nullptr)).empty());
    // A resource identifier is not a text.
    EXPECT_TRUE(CStdString(reinterpret_cast<const char*>(0x0065)).empty());
    EXPECT_EQ(CStdString("abc"), "abc");

    CStdString s("hello");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.empty());
    s += static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.empty());
}

TEST(CStdString, AssignAndAppendFromOwnCharacters) {
    CStdString s("abcdef");
    // The source points into the string's own buffer, so the assignment has to keep the characters
    // before it overwrites them.
    s = s.c_str() + 2;
    EXPECT_EQ(s, "cdef");
    CStdString t("xy");
    t += t.c_str();  // has to grow while reading itself
    EXPECT_EQ(t, "xyxy");
    CStdString u("self");
    const CStdString& alias = u;
    // Assigning the string to itself through a reference has to leave the text unchanged.
    u = alias;
    EXPECT_EQ(u, "self");
}

TEST(CStdString, Concatenation) {
    CStdString a("ab");
    EXPECT_EQ(a + CStdString("cd"), "abcd");
    EXPECT_EQ(a + "cd", "abcd");
    EXPECT_EQ("cd" + a, "cdab");
    EXPECT_EQ('x' + a, "xab");
    EXPECT_EQ(a + static_cast<const char*>(nullptr), "ab");
    EXPECT_EQ(static_cast<const char*>(nullptr) + a, "ab");
}

TEST(CStdString, SubStrings) {
    const CStdString s("abcd");
    // Mid clamps its arguments. A negative start moves to 0 without adding to the count, so
    // Mid(-2, 2) is "ab". A negative count, or a start at or past the length, gives an empty text.
    struct Case {
        const char* what;
        CStdString got;
        const char* want;
    } cases[] = {
        {"Mid past end", s.Mid(5, 3), ""},
        {"Mid negative first", s.Mid(-2, 2), "ab"},
        {"Mid negative count", s.Mid(1, -1), ""},
        {"Mid cut at end", s.Mid(2, 10), "cd"},
        {"Mid at length", s.Mid(4, 1), ""},
        {"Mid to end", s.Mid(1), "bcd"},
        {"Left -1", s.Left(-1), ""},
        {"Left 2", s.Left(2), "ab"},
        {"Left 10", s.Left(10), "abcd"},
        {"Right 10", s.Right(10), "abcd"},
        {"Right 1", s.Right(1), "d"},
        {"Right -3", s.Right(-3), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(CStdString, Delete) {
    // Delete returns the new length. A negative index clamps to 0, so (-5, 1) removes "a"; a count
    // past the end stops at the end; an index at or past the length changes nothing.
    struct Case {
        int index, count;
        const char* want;
        int length;
    } cases[] = {{1, 2, "ad", 2}, {-5, 1, "bcd", 3}, {2, 100, "ab", 2}, {4, 1, "abcd", 4}, {9, 1, "abcd", 4}};
    for (const Case& c : cases) {
        CStdString s("abcd");
        EXPECT_EQ(s.Delete(c.index, c.count), c.length) << c.index << "," << c.count;
        EXPECT_EQ(s, c.want) << c.index << "," << c.count;
    }
}

TEST(CStdString, Trimming) {
    // Only blank, tab, LF, VT, FF and CR count as space, so 0xA0 stays on either side.
    struct Case {
        const char* what;
        std::string in;
        int op;  // 0 TrimLeft, 1 TrimRight, 2 TrimLeft('x'), 3 TrimRight('x'), 4 TrimRight(" ;")
        std::string want;
    } cases[] = {
        {"blanks and tabs alone", " \t \t", 1, ""},
        {"left keeps 0xA0", "\xA0 a", 0, "\xA0 a"},
        {"left all classes", "\t\n\v\f\r a ", 0, "a "},
        {"right", " a \r\n", 1, " a"},
        {"left char", "xxaxx", 2, "axx"},
        {"right char", "xxaxx", 3, "xxa"},
        {"right set", "a; ;", 4, "a"},
        {"right 0xA0 not space", "a\xA0", 1, "a\xA0"},
    };
    for (const Case& c : cases) {
        CStdString s(c.in);
        switch (c.op) {
            case 0: s.TrimLeft(); break;
            case 1: s.TrimRight(); break;
            case 2: s.TrimLeft('x'); break;
            case 3: s.TrimRight('x'); break;
            case 4: s.TrimRight(" ;"); break;
        }
        EXPECT_EQ(s, c.want) << c.what;
    }
}

// 0xE9 and 0xC9 come through all four calls unchanged, while 'a' and 'Z' switch case.
TEST(CStdString, CaseConversionOnlyTouchesAsciiLetters) {
    CStdString s("aZ\xE9\xC9!");
    s.MakeUpper();
    EXPECT_EQ(s, "AZ\xE9\xC9!");
    s.MakeLower();
    EXPECT_EQ(s, "az\xE9\xC9!");
    s.ToUpper();
    EXPECT_EQ(s, "AZ\xE9\xC9!");
    s.ToLower();
    EXPECT_EQ(s, "az\xE9\xC9!");
}

// Find's second argument is the first index to look at. ReverseFind's is the last start index
// allowed, so ReverseFind("bc", 3) passes over the match at 4 and finds 1, and a limit of 0 finds
// nothing.
TEST(CStdString, FindAndReverseFind) {
    const CStdString s("abcabc");
    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find("bc", 2), 4);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.Find("a", 10), -1);
    EXPECT_EQ(s.ReverseFind("bc"), 4);
    EXPECT_EQ(s.ReverseFind("bc", 3), 1);
    EXPECT_EQ(s.ReverseFind("bc", 0), -1);
    EXPECT_EQ(s.ReverseFind("zz"), -1);
}

// Replace returns the number of matches. A null or empty search text replaces nothing, and a null
// replacement deletes each match. Replaced text is not searched again, so "aaa" with "a" to "aa"
// gives six a's and a count of 3.
TEST(CStdString, Replace) {
    struct Case {
        const char* in;
        const char* sub;
        const char* rep;
        const char* want;
        int count;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"a.b.c", ".", "", "abc", 2},
        {"abc", "", "x", "abc", 0},
        {"abc", nullptr, "x", "abc", 0},
        {"abc", "b", nullptr, "ac", 1},
        {"abab", "ab", "b", "bb", 2},
    };
    for (const Case& c : cases) {
        CStdString s(c.in);
        EXPECT_EQ(s.Replace(c.sub, c.rep), c.count) << c.in;
        EXPECT_EQ(s, c.want) << c.in;
    }
    // Texts that point into the text itself.
    CStdString self("ab");
    // Both arguments point into the buffer being changed: the search text is "ab" and the
    // replacement "b", so the one match leaves "b".
    EXPECT_EQ(self.Replace(self.c_str(), self.c_str() + 1), 1);
    EXPECT_EQ(self, "b");
    CStdString p("a/b/c");
    EXPECT_EQ(p.Replace('/', '\\'), 2);
    EXPECT_EQ(p, "a\\b\\c");
}

// A megabyte with a match every other byte, in one pass.
TEST(CStdString, ReplaceInALargeTextWithManyMatches) {
    // 2^19 pairs "a;" make a text of 1 MiB. Turning each ';' into CR LF grows it to 3 * 2^19
    // bytes.
    std::string text;
    for (int i = 0; i < (1 << 19); ++i) text += "a;";
    CStdString s(text);
    EXPECT_EQ(s.Replace(";", "\r\n"), 1 << 19);
    EXPECT_EQ(s.size(), 3u << 19);
    EXPECT_EQ(s.substr(0, 6), "a\r\na\r\n");
    EXPECT_EQ(s.Replace("\r\n", ""), 1 << 19);
    EXPECT_EQ(s, std::string(1 << 19, 'a'));
}

TEST(CStdString, CompareNoCaseSigns) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"ABC", "abc", 0},
        {"a", "\xE9", 1},    // 0xE9 counts as a negative byte
        {"\xE9", "a", -1},
        {"a", "ab", -1},
        {"ab", "a", 1},
        {"a\x80", "a", -1},  // a high byte sorts before the end of the other text
        {"abc", "ABD", -1},
        {"", "", 0},
        {"[", "a", -1},      // '[' (0x5B) < 'a' once 'A' is lowered; no upper-case folding
    };
    // ssicmp is run over the same table, so it has to agree with CompareNoCase, signed bytes
    // included.
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CStdString(c.a).CompareNoCase(c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(ssicmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    }
    // A null first pointer compares equal to an empty text.
    EXPECT_EQ(ssicmp(nullptr, ""), 0);
}

TEST(CStdString, CollateNoCaseIsReversedAndUnsigned) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a", "b", 1},
        {"b", "a", -1},
        {"ABC", "abc", 0},
        {"a", "\xE9", 1},   // unsigned: 'a' sorts before 0xE9
        {"ab", "abc", 1},   // shorter sorts first
        {"abc", "ab", -1},
    };
    // CollateNoCase gives the sign opposite to a plain ascending order and takes bytes as
    // unsigned. "a" against "b" is positive, and a text against a longer one that starts with it
    // is positive too.
    for (const Case& c : cases) EXPECT_EQ(Sign(CStdString(c.a).CollateNoCase(c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_TRUE(CStdString("ABC").EqualsNoCase("abc"));
    EXPECT_FALSE(CStdString("ABC").EqualsNoCase("abcd"));
    // Embedded NULs count in the string's own length.
    EXPECT_FALSE(CStdString(std::string("a\0b", 3)).EqualsNoCase("a"));
}

TEST(CStdString, CaseInsensitiveMapIteratesDescending) {
    std::map<CStdString, int, StdStringLessNoCase> m;
    m["Alpha"] = 1;
    m["beta"] = 2;
    m["alpha"] = 3;
    // "Alpha" and "alpha" are one key under StdStringLessNoCase, and begin() yields "beta", so
    // iteration runs in descending order.
    ASSERT_EQ(m.size(), 2u);
    auto it = m.begin();
    EXPECT_EQ(it->first, "beta");
    ++it;
    EXPECT_EQ(it->first, "Alpha");  // keeps the case in which it was first set
    EXPECT_EQ(it->second, 3);       // with the value given last

    std::map<CStdString, int, StdStringLessNoCase> order{{"ab", 0}, {"abc", 0}, {"alpha", 0}, {"Zeta", 0}};
    std::string seen;
    for (const auto& kv : order) seen += kv.first + " ";
    // Descending order also puts a text before its own prefix, "abc" before "ab". "Zeta" comes
    // first because case is folded, so 'Z' ranks above 'a'.
    EXPECT_EQ(seen, "Zeta alpha abc ab ");
}

TEST(CStdString, FormatGrowsAndCutsAt43008) {
    struct Case {
        size_t length;
        size_t want;
    } cases[] = {{0, 0}, {10, 10}, {2047, 2047}, {2048, 2048}, {2049, 2049}, {3000, 3000},
                 {43007, 43007}, {43008, 43008}, {43009, 43008}, {50000, 43008}};
    // Texts up to 43008 characters come back whole, including those past 2048 where the buffer has
    // to grow. Longer output is cut to exactly 43008. The final 'y' shows whether the tail was
    // kept or cut.
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        if (c.length) text.back() = 'y';
        CStdString s("old");
        s.Format("%s", text.c_str());
        EXPECT_EQ(s.size(), c.want) << c.length;
        EXPECT_EQ(s, text.substr(0, c.want)) << c.length;
    }
    // Several arguments survive the retries: each attempt uses a fresh copy.
    std::string big(10000, 'b');
    CStdString s;
    s.Format("%d-%s-%d-%s", 7, big.c_str(), 9, "end");
    EXPECT_EQ(s, "7-" + big + "-9-end");
}

TEST(CStdString, Buffers) {
    CStdString s("ab");
    // GetBuf(n) pads with NUL up to n characters and keeps the old ones. GetBufferSetLength sets
    // the length exactly, and a negative length gives an empty string.
    char* p = s.GetBuf(5);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(std::string(p, 5), std::string("ab\0\0\0", 5));
    p = s.GetBuf(1);  // never shortens
    EXPECT_EQ(s.size(), 5u);
    s.GetBufferSetLength(1);
    EXPECT_EQ(s, "a");
    s.GetBufferSetLength(-3);
    EXPECT_TRUE(s.empty());
    CStdString e;
    // Even an empty string hands out a pointer that is not null.
    EXPECT_NE(e.GetBuf(), nullptr);
}

TEST(CStdString, ToWxStringConvertsFromTheAnsiCodePage) {
    // Code page 1252 maps these bytes as follows: 0xE9 stays U+00E9, 0x80 becomes the euro sign
    // U+20AC, and 0x81, which that code page leaves unassigned, passes through as U+0081.
    CStdString s("caf\xE9 \x80 \x81");
    wxString w = s.ToWxString();
    ASSERT_EQ(w.length(), 8u);
    EXPECT_EQ(static_cast<wxUint32>(w[3].GetValue()), 0xE9u);
    EXPECT_EQ(static_cast<wxUint32>(w[5].GetValue()), 0x20ACu);
    EXPECT_EQ(static_cast<wxUint32>(w[7].GetValue()), 0x81u);
    EXPECT_TRUE(CStdString().ToWxString().empty());
}

}  // namespace
