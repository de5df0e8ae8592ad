#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CStdStringList.h"
#include "PathObject.h"

namespace {

std::vector<std::string> Items(const CStdStringList& l) { return std::vector<std::string>(l.begin(), l.end()); }

TEST(SortedList, UniqueRefusesEqualAndLeavesListUnchanged) {
    SortedList<CStdString> l(SortedList<CStdString>::Unique);
    EXPECT_TRUE(l.Add("b"));
    EXPECT_TRUE(l.Add("a"));
    EXPECT_TRUE(l.Add("c"));
    EXPECT_FALSE(l.Add("b"));
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.end()), (std::vector<std::string>{"a", "b", "c"}));
    // The base comparison of texts is case-sensitive.
    EXPECT_TRUE(l.Add("B"));
    EXPECT_EQ(l.front(), "B");
}

TEST(SortedList, EqualElementsStandNewestFirst) {
    CStdStringList l(0);  // not unique, case-insensitive
    EXPECT_TRUE(l.Add("x"));
    EXPECT_TRUE(l.Add("Abc"));
    EXPECT_TRUE(l.Add("aBC"));
    EXPECT_EQ(Items(l), (std::vector<std::string>{"aBC", "Abc", "x"}));
}

TEST(SortedList, ContainsStopsAtFirstGreater) {
    CStdStringList l;
    for (const char* s : {"delta", "alpha", "charlie"}) l.Add(s);
    EXPECT_TRUE(l.Contains("ALPHA"));
    EXPECT_TRUE(l.Contains("Delta"));
    EXPECT_FALSE(l.Contains("bravo"));
    EXPECT_FALSE(l.Contains("zulu"));
    // An out-of-order element behind a greater one is not found: the scan stops.
    l.push_back("bravo");
    EXPECT_FALSE(l.Contains("bravo"));
}

TEST(CStdStringList, FlagsSelectCaseRule) {
    CStdStringList unique;  // default flags 1
    EXPECT_EQ(unique.flags, 1);
    EXPECT_TRUE(unique.Add("Abc"));
    EXPECT_FALSE(unique.Add("aBC"));

    CStdStringList caseSensitive(0x11);
    EXPECT_TRUE(caseSensitive.Add("Abc"));
    EXPECT_TRUE(caseSensitive.Add("aBC"));
    EXPECT_FALSE(caseSensitive.Add("Abc"));
    EXPECT_EQ(Items(caseSensitive), (std::vector<std::string>{"Abc", "aBC"}));

    // Case-insensitive order puts high bytes first (signed comparison).
    CStdStringList l;
    l.Add("b");
    l.Add("\xE9t\xE9");
    l.Add("A");
    EXPECT_EQ(Items(l), (std::vector<std::string>{"\xE9t\xE9", "A", "b"}));
}

TEST(SortedList, OfPathObjects) {
    SortedList<PathObject> l(1);
    EXPECT_TRUE(l.Add(PathObject("C:\\b\\x.txt")));
    EXPECT_TRUE(l.Add(PathObject("C:\\a\\y.txt")));
    EXPECT_FALSE(l.Add(PathObject("c:\\B\\X.TXT")));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l.front().GetFullPath(), "C:\\a\\y.txt");
}

}  // namespace
