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
    EXPECT_FALSE(CStdStringList().Contains("alpha"));
    // An out-of-order element behind a greater one is not found: the scan stops.
    l.push_back("bravo");
    EXPECT_FALSE(l.Contains("bravo"));
}

// Lists that keep an order of their own are appended to; a sorted add into
// such a list inserts before the first element not less, as the walk from the
// front always did. Appends that keep the order leave the list sorted.
TEST(SortedList, AppendsKeepTheirOrderAndSortedAddsStillWork) {
    struct Case {
        std::vector<std::pair<char, const char*>> steps;  // 'p' push_back, 'a' Add
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {{{'p', "b"}, {'p', "c"}, {'a', "a"}, {'a', "bb"}, {'p', "d"}, {'a', "cc"}}, {"a", "b", "bb", "c", "cc", "d"}},
        {{{'p', "z"}, {'p', "a"}, {'a', "m"}}, {"m", "z", "a"}},
        {{{'a', "b"}, {'p', "a"}, {'a', "a"}, {'a', "c"}}, {"a", "b", "a", "c"}},
        {{{'p', "x"}, {'p', "X"}, {'a', "y"}}, {"x", "X", "y"}},
    };
    for (const Case& c : cases) {
        CStdStringList l(0);
        for (const auto& step : c.steps) {
            if (step.first == 'p')
                l.push_back(step.second);
            else
                l.Add(step.second);
        }
        EXPECT_EQ(Items(l), c.list);
        CStdStringList copy(l);
        EXPECT_EQ(Items(copy), c.list);
    }
    CStdStringList l;
    l.push_back("b");
    l.push_back("a");
    l.clear();
    for (const char* s : {"c", "a", "b"}) l.Add(s);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(l.Contains("B"));
}

// Texts added one after another, with the list that results and what each
// Add answered, for each rule: order by the comparison, equal elements
// newest first, duplicates refused only where the list is unique.
TEST(SortedList, OrderAndUniquenessTable) {
    struct Case {
        int flags;
        std::vector<const char*> added;
        std::vector<std::string> list;
        std::vector<bool> accepted;
    };
    const Case cases[] = {
        {0, {"b", "B", "a", "b", "A"}, {"A", "a", "b", "B", "b"}, {true, true, true, true, true}},
        {CStdStringList::Unique, {"b", "B", "a", "b", "A"}, {"a", "b"}, {true, false, true, false, false}},
        {CStdStringList::CaseSensitive, {"b", "B", "a", "b", "A"}, {"A", "B", "a", "b", "b"},
         {true, true, true, true, true}},
        {CStdStringList::Unique | CStdStringList::CaseSensitive, {"b", "B", "a", "b", "A"}, {"A", "B", "a", "b"},
         {true, true, true, false, true}},
        {0, {"x3", "x1", "X2", "x1", "X1"}, {"X1", "x1", "x1", "X2", "x3"}, {true, true, true, true, true}},
        {0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        CStdStringList l(c.flags);
        std::vector<bool> accepted;
        for (const char* text : c.added) accepted.push_back(l.Add(text));
        EXPECT_EQ(Items(l), c.list) << "flags " << c.flags;
        EXPECT_EQ(accepted, c.accepted) << "flags " << c.flags;
        EXPECT_EQ(l.size(), c.list.size());
        for (const std::string& text : c.list) EXPECT_TRUE(l.Contains(text));
    }
}

// A copy keeps the order, the flags and the rule of the list copied, and
// goes on by that rule.
TEST(SortedList, CopiesKeepOrderAndRule) {
    CStdStringList original(0);
    for (const char* text : {"b", "Abc", "aBC", "C"}) original.Add(text);
    CStdStringList copy(original);
    EXPECT_EQ(Items(copy), (std::vector<std::string>{"aBC", "Abc", "b", "C"}));
    EXPECT_TRUE(copy.Add("ABC"));
    EXPECT_EQ(Items(copy), (std::vector<std::string>{"ABC", "aBC", "Abc", "b", "C"}));
    EXPECT_EQ(original.size(), 4u);

    CStdStringList assigned;
    assigned.Add("z");
    assigned = original;
    EXPECT_EQ(assigned.flags, 0);
    EXPECT_EQ(Items(assigned), Items(original));
    EXPECT_TRUE(assigned.Contains("ABC"));

    const std::vector<CStdStringList> lists = {original, original};
    EXPECT_EQ(Items(lists[1]), Items(original));
    EXPECT_TRUE(lists[1].Contains("c"));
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
