// The entries of a lines file's INI lines in the install record, and the
// taking out of one product's lines from the file at its removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Environment.h"
#include "IniFile.h"
#include "LinesFile.h"
#include "SetupActionFixture.h"
#include "UninstallLog.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::Get;
using imagefiles::Put;
using imagefiles::Utf16Le;
using setupactions::SetupActionTest;

namespace {

class LinesFileTest : public SetupActionTest {};

LinesFile::IniLine Key(const char* file, const char* section, const char* key) {
    LinesFile::IniLine line;
    line.file = file;
    line.section = section;
    line.key = key;
    return line;
}

LinesFile::IniLine Added(const char* section, const char* key, char separator, const char* value) {
    LinesFile::IniLine line = Key("C:\\f.ini", section, key);
    line.appended = true;
    line.separator = separator;
    line.value = value;
    return line;
}

LinesFile::IniHeader Header(const char* section) { return LinesFile::IniHeader{"C:\\f.ini", section}; }

TEST_F(LinesFileTest, EntriesReadBackAsTheLinesTheyList) {
    const LinesFile::IniLine lines[] = {
        Key("C:\\Program Files\\Common Files\\Kappa\\k.ini", "Products", "PrintSuite"),
        // The field separator, the escape and "=" in any field.
        Key("C:\\50%\\a=b.ini", "Sec|tion=1", "%7C"),
        Added("Paths", "List", '|', "C:\\a|b=%"),
        Added("Paths", "List", ';', "x"),
    };
    for (const LinesFile::IniLine& line : lines) {
        const CStdString item = LinesFile::ItemOf(line);
        SCOPED_TRACE(item);
        const int type = LinesFile::TypeOf(line);
        EXPECT_EQ(type, line.appended ? UninstallLog::ItemIniValue : UninstallLog::ItemIniKey);
        // The record takes it as the key of an entry that reads back.
        UninstallLog& record = GlobalUninstallLog();
        EXPECT_TRUE(record.AddItem(type, "", item));
        EXPECT_EQ(Recorded(type), std::vector<std::string>{item});
        record.RemoveItem(type, "", item);
        LinesFile::IniLine read;
        ASSERT_TRUE(LinesFile::Parse(type, item, read));
        EXPECT_EQ(read.file, line.file);
        EXPECT_EQ(read.section, line.section);
        EXPECT_EQ(read.key, line.key);
        EXPECT_EQ(read.appended, line.appended);
        if (line.appended) {
            EXPECT_EQ(read.separator, line.separator);
            EXPECT_EQ(read.value, line.value);
        }
        // Read as the other kind it is no line.
        EXPECT_FALSE(LinesFile::Parse(line.appended ? UninstallLog::ItemIniKey : UninstallLog::ItemIniValue, item, read));
    }
    // What is no entry of these is not followed.
    LinesFile::IniLine read;
    for (const char* item : {"C:\\f.ini|S", "C:\\f.ini|S|K|,v|w", "|S|K", "C:\\f.ini||K", "C:\\f.ini|S|%41", ""})
        EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemIniKey, item, read)) << item;
    EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemIniValue, "C:\\f.ini|S|K|,", read));
    EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemFile, "C:\\f.ini|S|K", read));
}

// Two spellings of one file, and of one section and key, lead to one place.
TEST_F(LinesFileTest, AnEntryLeadsWhereItsFileSectionAndKeyLead) {
    Put("C:\\Program Files\\Common Files\\Kappa\\k.ini", "[S]\r\n");
    const CStdString a = LinesFile::ItemOf(Key("C:\\Program Files\\Common Files\\Kappa\\k.ini", "Products", "Print"));
    const CStdString b = LinesFile::ItemOf(Key("C:\\PROGRA~1\\COMMON~1\\kappa\\K.INI", "PRODUCTS", "print"));
    EXPECT_EQ(LinesFile::PlaceOf(UninstallLog::ItemIniKey, a), LinesFile::PlaceOf(UninstallLog::ItemIniKey, b));
    EXPECT_EQ(GlobalUninstallLog().PlaceOf(UninstallLog::ItemIniKey, a), LinesFile::PlaceOf(UninstallLog::ItemIniKey, b));
    const CStdString other = LinesFile::ItemOf(Key("C:\\Program Files\\Common Files\\Kappa\\k.ini", "Products", "Scan"));
    EXPECT_NE(LinesFile::PlaceOf(UninstallLog::ItemIniKey, a), LinesFile::PlaceOf(UninstallLog::ItemIniKey, other));
    // Never inside the file's folder, as the folder's removal looks there.
    EXPECT_EQ(LinesFile::PlaceOf(UninstallLog::ItemIniKey, a).Find("?_Lines\n"), 0);
}

// What an UPDATE set, with the value it replaced, reads back from the
// record as itself, whatever the values hold (the field separator, the
// escape, "=", a TAB, blanks at either end, quotes); it lies inside its
// key's place, apart from the values of the key's list.
TEST_F(LinesFileTest, AValueSetEntryReadsBackAndLeadsInsideItsKey) {
    const auto set = [](bool replaced, const char* before, const char* own) {
        LinesFile::IniSet value;
        value.file = "C:\50%\a=b.ini";
        value.section = "Sec|tion";
        value.key = "K=1";
        value.replaced = replaced;
        value.before = before;
        value.own = own;
        return value;
    };
    const LinesFile::IniSet sets[] = {
        set(true, "\"old host\"  ", " a|b=%25\tc "), set(true, "", ""), set(false, "", "new"), set(true, "same", "same"),
        // A line ending CR CR LF, one with a lone CR in it: the CR is the value's.
        set(true, "old\r", "new"), set(true, "old\rNext=1", "new\r"),
    };
    for (const LinesFile::IniSet& value : sets) {
        const CStdString item = LinesFile::ItemOf(value);
        SCOPED_TRACE(item);
        const int type = LinesFile::TypeOf(value);
        EXPECT_EQ(type, value.replaced ? UninstallLog::ItemIniReplaced : UninstallLog::ItemIniSet);
        EXPECT_TRUE(GlobalUninstallLog().AddItem(type, "", item));
        EXPECT_EQ(Recorded(type), std::vector<std::string>{item});
        GlobalUninstallLog().RemoveItem(type, "", item);
        LinesFile::IniSet read;
        ASSERT_TRUE(LinesFile::Parse(type, item, read));
        EXPECT_EQ(read.file, value.file);
        EXPECT_EQ(read.section, value.section);
        EXPECT_EQ(read.key, value.key);
        EXPECT_EQ(read.replaced, value.replaced);
        EXPECT_EQ(read.before, value.before);
        EXPECT_EQ(read.own, value.own);
        const CStdString key = LinesFile::PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(LinesFile::KeyLineOf(value)));
        EXPECT_EQ(LinesFile::PlaceOf(type, item).Find((key + "\n").c_str()), 0);
        EXPECT_EQ(GlobalUninstallLog().PlaceOf(type, item), LinesFile::PlaceOf(type, item));
    }
    // No value of the key's list leads where a value set does.
    LinesFile::IniLine listed = Added("S", "K", ',', "v");
    const LinesFile::IniSet value{"C:\f.ini", "S", "K", true, "", "v"};
    EXPECT_NE(LinesFile::PlaceOf(UninstallLog::ItemIniValue, LinesFile::ItemOf(listed)),
              LinesFile::PlaceOf(UninstallLog::ItemIniReplaced, LinesFile::ItemOf(value)));
    // What is no such entry is not followed.
    LinesFile::IniSet read;
    for (const char* item : {"C:\f.ini|S|K|old", "C:\f.ini|S|K|old|new|x", "|S|K|old|new", "C:\f.ini|S|K|%4|new",
                             "C:\f.ini|S|K|a%0Ab|new"})
        EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemIniReplaced, item, read)) << item;
    EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemIniSet, "C:\f.ini|S|K|old|new", read));
    EXPECT_FALSE(LinesFile::Parse(UninstallLog::ItemIniKey, "C:\f.ini|S|K||new", read));
}

// The value of a value set entry: its type's code, which every reader
// reads, then its order in the key's history and its marks, read back as
// written; an entry of an earlier release (the code alone) has no order.
TEST_F(LinesFileTest, AValueSetEntrysValueHoldsItsOrderAndMarks) {
    const struct {
        bool replaced;
        unsigned long order;
        bool byUser, bare;
        const char* code;
    } cases[] = {
        {true, 0, false, false, "5"},      {true, 1, false, false, "5,1"},  {false, 12, false, false, "6,12"},
        {true, 3, true, false, "5,3,u"},   {true, 4, false, true, "5,4,n"}, {true, 999999999, true, true, "5,999999999,un"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        LinesFile::IniSet value{"C:\\f.ini", "S", "K", c.replaced, c.replaced ? "old" : "", "new"};
        value.order = c.order;
        value.byUser = c.byUser;
        value.bare = c.bare;
        const CStdString code = LinesFile::CodeOf(value);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::atoi(code.c_str()), std::atoi(UninstallLog::CodeOf(LinesFile::TypeOf(value)).c_str()));
        EXPECT_TRUE(UninstallLog::ItemReadsBack("Part_Lines", LinesFile::ItemOf(value), code));
        LinesFile::IniSet read;
        LinesFile::ReadCode(code, read);
        EXPECT_EQ(read.order, value.order);
        EXPECT_EQ(read.byUser, value.byUser);
        EXPECT_EQ(read.bare, value.bare && value.order > 0);
        EXPECT_EQ(LinesFile::OrderIn(code), value.order);
    }
    LinesFile::IniSet read;
    for (const char* code : {"5,", "5,x", "5,-1", "5,1234567890", "5 1"}) {
        LinesFile::ReadCode(code, read);
        EXPECT_EQ(read.order, 0u) << code;
    }
}

// The value that a key's line holds as the line holds it, set back over
// another value that was set, gives the line back byte for byte, whatever
// blanks either value begins or ends with.
TEST_F(LinesFileTest, AValueReadAsTheLineHoldsItIsSetBackByteForByte) {
    const struct {
        const char* line;
        const char* raw;
    } cases[] = {
        {"K=v", "v"},
        {"K = \"quoted value\"  ", "\"quoted value\"  "},
        {"  K\t=\t v;w", "v;w"},
        {"K=   ", "   "},
        {"K=", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("[S]\r\n") + c.line + "\r\nL=1\r\n";
        Put("C:\\f.ini", text);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        CStdString raw;
        ASSERT_TRUE(file.RawValueOf("S", "K", raw));
        EXPECT_EQ(raw, c.raw);
        for (const char* value : {" other ", "other", ""}) {
            file.SetValue("S", "K", value);
            EXPECT_TRUE(file.Holds("S", "K", value)) << value;
            file.SetBack("S", "K", value, raw);
            EXPECT_TRUE(file.Holds("S", "K", raw));
        }
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(Get("C:\\f.ini"), text);
    }
    // A value written over the one set is not held.
    Put("C:\\f.ini", "[S]\r\nK=x other \r\nL= other\r\n");
    LinesFile file("C:\\f.ini", true);
    ASSERT_TRUE(file.Read());
    EXPECT_FALSE(file.Holds("S", "K", " other "));
    EXPECT_FALSE(file.Holds("S", "K", "other"));
    EXPECT_TRUE(file.Holds("S", "L", " other"));
    EXPECT_TRUE(file.Holds("S", "L", "other"));
    CStdString raw;
    EXPECT_FALSE(file.RawValueOf("S", "Missing", raw));
    EXPECT_FALSE(file.RawValueOf("T", "K", raw));
    EXPECT_FALSE(file.Holds("S", "Missing", ""));
}

// A key twice in its section (under one header or two of its name) is read
// and set in its first line, as Windows' profile functions read and write
// it; set back, or its appended value taken out, the file is as it was, the
// later lines byte for byte throughout, in any of the file's forms.
TEST_F(LinesFileTest, AKeyTwiceIsReadAndSetInItsFirstLine) {
    const struct {
        const char* name;
        std::string before;
        const char* value;  // what the first line holds, as read
        const char* raw;    // the part SetValue replaces
        std::string set;    // the file with the key set to "new"
    } cases[] = {
        {"CR LF", "[S]\r\nK = one \r\nL=1\r\nK=two\r\n", "one", "one ", "[S]\r\nK = new\r\nL=1\r\nK=two\r\n"},
        {"LF with UTF-8's mark", "\xEF\xBB\xBF[S]\nK=one\nK=two\n", "one", "one", "\xEF\xBB\xBF[S]\nK=new\nK=two\n"},
        {"no final break", "[S]\r\nK=one\r\nK=two", "one", "one", "[S]\r\nK=new\r\nK=two"},
        {"a section reopened", "[S]\r\nk=one\r\n[T]\r\nK=t\r\n[s]\r\nK=two\r\n", "one", "one",
         "[S]\r\nk=new\r\n[T]\r\nK=t\r\n[s]\r\nK=two\r\n"},
        {"UTF-16", Utf16Le(u"[S]\r\nK=one\r\nK=two\r\n"), "one", "one", Utf16Le(u"[S]\r\nK=new\r\nK=two\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.ini", c.before);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        CStdString value, raw;
        ASSERT_TRUE(file.ValueOf("S", "K", value));
        EXPECT_EQ(value, c.value);
        ASSERT_TRUE(file.RawValueOf("S", "K", raw));
        EXPECT_EQ(raw, c.raw);
        EXPECT_TRUE(file.Holds("S", "K", c.raw));
        EXPECT_FALSE(file.Holds("S", "K", "two"));
        file.SetValue("S", "K", "new");
        EXPECT_TRUE(file.Holds("S", "K", "new"));
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(Get("C:\\f.ini"), c.set);

        LinesFile installed("C:\\f.ini", true);
        ASSERT_TRUE(installed.Read());
        EXPECT_TRUE(installed.Holds("S", "K", "new"));
        installed.SetBack("S", "K", "new", raw);
        ASSERT_TRUE(installed.Write());
        EXPECT_EQ(Get("C:\\f.ini"), c.before);
    }
    // An appended value leaves the first list, the one that the APPEND
    // extended; the same value in a later list is another's.
    Put("C:\\f.ini", "[S]\r\nL=a,d\r\nL=b,d\r\nL=d");
    LinesFile file("C:\\f.ini", true);
    ASSERT_TRUE(file.Read());
    EXPECT_TRUE(file.TakeOut({Added("S", "L", ',', "d")}));
    ASSERT_TRUE(file.Write());
    EXPECT_EQ(Get("C:\\f.ini"), "[S]\r\nL=a\r\nL=b,d\r\nL=d");
    // Nothing left of the first list: its line goes, the later ones stay.
    LinesFile again("C:\\f.ini", true);
    ASSERT_TRUE(again.Read());
    EXPECT_TRUE(again.TakeOut({Added("S", "L", ',', "a"), Added("S", "L", ',', "b")}));
    ASSERT_TRUE(again.Write());
    EXPECT_EQ(Get("C:\\f.ini"), "[S]\r\nL=b,d\r\nL=d");
}

// A file whose last line has no line break keeps ending without one: a
// line added after it takes the break before it, and taken out (with the
// header that it made) gives the break back, the file as it was.
TEST_F(LinesFileTest, AFileWithoutAFinalBreakKeepsEndingWithoutOne) {
    const struct {
        const char* name;
        std::string before;
        std::vector<std::pair<const char*, const char*>> keys;  // section and key set to "v"
        std::string set;
    } cases[] = {
        {"a key after the last", "[S]\r\nA=1", {{"S", "K"}}, "[S]\r\nA=1\r\nK=v"},
        {"two keys after the last", "[S]\nA=1", {{"S", "K"}, {"S", "L"}}, "[S]\nA=1\nK=v\nL=v"},
        {"a key after a header alone", "; mine\r\n[S]", {{"S", "K"}}, "; mine\r\n[S]\r\nK=v"},
        {"a section at the end", "\xEF\xBB\xBF[U]\nA=1", {{"S", "K"}}, "\xEF\xBB\xBF[U]\nA=1\n[S]\nK=v"},
        {"a key, then a section", "[S]\r\nA=1", {{"S", "K"}, {"T", "K"}}, "[S]\r\nA=1\r\nK=v\r\n[T]\r\nK=v"},
        {"a key into an earlier section", "[S]\r\nA=1\r\n[U]\r\nB=1", {{"S", "K"}},
         "[S]\r\nA=1\r\nK=v\r\n[U]\r\nB=1"},
        {"UTF-16, a section at the end", Utf16Le(u"[U]\r\nA=1"), {{"S", "K"}}, Utf16Le(u"[U]\r\nA=1\r\n[S]\r\nK=v")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.ini", c.before);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        std::vector<LinesFile::IniLine> keys;
        std::vector<LinesFile::IniHeader> headers;
        for (const auto& key : c.keys) {
            if (!file.HasSection(key.first)) headers.push_back(Header(key.first));
            file.SetValue(key.first, key.second, "v");
            keys.push_back(Key("C:\\f.ini", key.first, key.second));
        }
        EXPECT_TRUE(file.LastLineOpen());
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(Get("C:\\f.ini"), c.set);

        LinesFile installed("C:\\f.ini", true);
        ASSERT_TRUE(installed.Read());
        EXPECT_TRUE(installed.TakeOut(keys));
        installed.TakeOutHeaders(headers, [](const LinesFile::IniHeader&) { return false; });
        ASSERT_TRUE(installed.Write());
        EXPECT_EQ(Get("C:\\f.ini"), c.before);
    }
}

TEST_F(LinesFileTest, TakingOutOneProductsLinesLeavesTheRestAsItWas) {
    const struct Case {
        const char* name;
        std::string before;
        std::vector<LinesFile::IniLine> taken;
        bool ini;
        bool took;
        std::string after;  // as written back
        bool nothingElse;
    } cases[] = {
        {"its key, another's stays", "[P]\r\nA=1\r\nB=1\r\n\r\n", {Key("C:\\f.ini", "p", "a")}, true, true,
         "[P]\r\nB=1\r\n\r\n", false},
        {"its keys, empty sections left", "[P]\r\nA=1\r\n\r\n[Q]\r\n  a = 2 \r\n", {Key("C:\\f.ini", "P", "A"), Key("C:\\f.ini", "Q", "A")},
         true, true, "[P]\r\n\r\n[Q]\r\n", true},
        {"the same key of another section stays", "[P]\r\nA=1\r\n[Q]\r\nA=1\r\n", {Key("C:\\f.ini", "Q", "A")}, true, true,
         "[P]\r\nA=1\r\n[Q]\r\n", false},
        {"a comment is the user's", "[P]\r\n; mine\r\nA=1\r\n", {Key("C:\\f.ini", "P", "A")}, true, true,
         "[P]\r\n; mine\r\n", false},
        {"not there", "[P]\r\nB=1\r\n", {Key("C:\\f.ini", "P", "A")}, true, false, "[P]\r\nB=1\r\n", false},
        {"a section and key named with blanks", "[P]\r\nA=1\r\n", {Key("C:\\f.ini", " P ", " A")}, true, true,
         "[P]\r\n", true},
        {"an empty header leaves the section", "[P]\r\n[ ]\r\nA=1\r\n", {Key("C:\\f.ini", "P", "A")}, true, true,
         "[P]\r\n[ ]\r\n", true},
        {"its value leaves the list", "[P]\r\nL=a, b, c\r\n", {Added("P", "L", ',', "B")}, true, true,
         "[P]\r\nL=a, c\r\n", false},
        {"the first value", "[P]\r\nL=a;b\r\n", {Added("P", "L", ';', "a")}, true, true, "[P]\r\nL=b\r\n", false},
        {"the last value: the key goes", "[P]\r\nL=a\r\n", {Added("P", "L", ',', "a")}, true, true, "[P]\r\n", true},
        // The APPEND adds at the end, and never a value that is there: of
        // a list that holds the value twice (the user's and the product's),
        // the last is the product's.
        {"a value twice: the last", "[P]\r\nL=x,a,X\r\n", {Added("P", "L", ',', "x")}, true, true,
         "[P]\r\nL=x,a\r\n", false},
        {"two values of one list", "[P]\r\nL=a,b,c\r\n", {Added("P", "L", ',', "c"), Added("P", "L", ',', "a")}, true,
         true, "[P]\r\nL=b\r\n", false},
        {"a key and a value of its list", "[P]\r\nL=a,b\r\n", {Added("P", "L", ',', "a"), Key("C:\\f.ini", "P", "L")},
         true, true, "[P]\r\n", true},
        {"a value not in the list", "[P]\r\nL=a,b\r\n", {Added("P", "L", ',', "c")}, true, false, "[P]\r\nL=a,b\r\n",
         false},
        // A text file's lines are taken out by the package's own action: a
        // header is a line like any other there.
        {"text: blank lines only", "\r\n  \r\n\t\r\n", {}, false, false, "\r\n  \r\n\t\r\n", true},
        {"text: a header is a line", "\r\n[P]\r\n", {}, false, false, "\r\n[P]\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.ini", c.before);
        LinesFile file("C:\\f.ini", c.ini);
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.TakeOut(c.taken), c.took);
        EXPECT_EQ(file.Changed(), c.took);
        EXPECT_EQ(file.HoldsNothingElse(), c.nothingElse);
        if (c.took) {
            ASSERT_TRUE(file.Write());
            EXPECT_EQ(Get("C:\\f.ini"), c.after);
            EXPECT_FALSE(file.Changed());
        }
        EXPECT_EQ(Get("C:\\f.ini"), c.took ? c.after : c.before);
    }
}

LinesFile::TextLine Text(const char* text) { return LinesFile::TextLine{"C:\\f.txt", text}; }
// One after the APPEND's own line break.
LinesFile::TextLine Appended(const char* text) { return LinesFile::TextLine{"C:\\f.txt", text, true}; }

TEST_F(LinesFileTest, TextLineEntriesReadBackAsTheLinesTheyList) {
    const LinesFile::TextLine lines[] = {
        {"C:\\Program Files\\Common Files\\Kappa\\products.txt", "Kappa PrintSuite"},
        // The field separator, the escapes, "=", a TAB, a CR and blanks at
        // the end; blanks first and inside as they are.
        {"C:\\50%\\a=b.txt", "  a|b=%7C%41\t\r  "},
        {"C:\\f.txt", "[Header]"},
        {"C:\\f.txt", "Kappa PrintSuite", true},
        {"C:\\f.txt", "Kappa PrintSuite", true, 2},
        {"C:\\f.txt", "Kappa|12", false, 12},
    };
    for (const LinesFile::TextLine& line : lines) {
        const CStdString item = LinesFile::ItemOf(line);
        SCOPED_TRACE(item);
        UninstallLog& record = GlobalUninstallLog();
        EXPECT_TRUE(record.AddItem(UninstallLog::ItemTextLine, "", item));
        EXPECT_EQ(Recorded(UninstallLog::ItemTextLine), std::vector<std::string>{item});
        // Beside the INI lines, in the same section, told apart by its value.
        EXPECT_EQ(Recorded(UninstallLog::ItemIniKey), std::vector<std::string>{});
        EXPECT_EQ(record.getSection(UninstallLog::ItemTextLine, ""), record.getSection(UninstallLog::ItemIniKey, ""));
        record.RemoveItem(UninstallLog::ItemTextLine, "", item);
        LinesFile::TextLine read;
        ASSERT_TRUE(LinesFile::Parse(item, read));
        EXPECT_EQ(read.file, line.file);
        EXPECT_EQ(read.text, line.text);
        EXPECT_EQ(read.breakBefore, line.breakBefore);
        EXPECT_EQ(read.occurrence, line.occurrence);
    }
    LinesFile::TextLine read;
    for (const char* item : {"C:\\f.txt", "C:\\f.txt|", "C:\\f.txt|  %20", "|x", "C:\\f.txt|a|b", "C:\\f.txt|a%4",
                             "C:\\f.txt|a%zz", "C:\\f%41.txt|a", "C:\\f.txt|a%0Ab", "C:\\f.txt|%0A",
                             "C:\\f.txt|a|1", "C:\\f.txt|a|02", "C:\\f.txt|a|", "C:\\f.txt|a|2|3", ""})
        EXPECT_FALSE(LinesFile::Parse(item, read)) << item;
    // Its place is its file's and its text's, never inside a folder.
    Put("C:\\Kappa\\products.txt", "x");
    const CStdString a = LinesFile::ItemOf(LinesFile::TextLine{"C:\\Kappa\\products.txt", "Kappa"});
    const CStdString b = LinesFile::ItemOf(LinesFile::TextLine{"c:\\KAPPA\\PRODUCTS.TXT", "Kappa"});
    EXPECT_EQ(LinesFile::PlaceOf(UninstallLog::ItemTextLine, a), LinesFile::PlaceOf(UninstallLog::ItemTextLine, b));
    EXPECT_NE(LinesFile::PlaceOf(UninstallLog::ItemTextLine, a),
              LinesFile::PlaceOf(UninstallLog::ItemTextLine, LinesFile::ItemOf(LinesFile::TextLine{"C:\\Kappa\\products.txt", "Other"})));
    EXPECT_EQ(LinesFile::PlaceOf(UninstallLog::ItemTextLine, a).Find("?_Lines\n"), 0);
}

// Each text line given takes one line of exactly its text out, the last:
// what differs in case, in blanks or in what the code page reads back is
// another's.
TEST_F(LinesFileTest, TakingOutTextLinesTakesOneLineEachTheLast) {
    using namespace std::string_literals;
    const struct Case {
        const char* name;
        std::string before;
        std::vector<LinesFile::TextLine> taken;
        bool took;
        std::string after;
    } cases[] = {
        {"the last of two", "Kappa\r\nmine\r\nKappa\r\nmore\r\n", {Text("Kappa")}, true, "Kappa\r\nmine\r\nmore\r\n"},
        {"given twice, two", "Kappa\r\nmine\r\nKappa\r\nKappa", {Text("Kappa"), Text("Kappa")}, true, "Kappa\r\nmine\r\n"},
        {"a last line without a break", "mine\r\n\r\nKappa", {Text("Kappa")}, true, "mine\r\n\r\n"},
        {"two lines of one append", "mine\r\na\r\nb", {Text("a"), Text("b")}, true, "mine\r\n"},
        {"other case", "KAPPA\r\n", {Text("Kappa")}, false, "KAPPA\r\n"},
        {"blanks after it", "Kappa \r\n", {Text("Kappa")}, false, "Kappa \r\n"},
        {"a NUL after it", "Kappa\0x\r\n"s, {Text("Kappa")}, false, "Kappa\0x\r\n"s},
        {"not there", "mine\r\n", {Text("Kappa")}, false, "mine\r\n"},
        {"UTF-16", Utf16Le(u"mine\r\nKappa \u00e9\r\nB=\u3042\r\n"), {Text("Kappa \xe9")}, true,
         Utf16Le(u"mine\r\nB=\u3042\r\n")},
        // With the break that the APPEND wrote before it: the file as
        // before the APPEND, after the line before it too.
        {"its break, after a line's", "mine\r\n\r\nKappa", {Appended("Kappa")}, true, "mine\r\n"},
        {"its break, after a last line without one", "mine\r\nKappa", {Appended("Kappa")}, true, "mine"},
        {"its break, another's line after it", "mine\r\nKappa\r\nOther", {Appended("Kappa")}, true,
         "mine\r\nOther"},
        {"its break, two lines of one append", "mine\r\na\r\nb", {Appended("a"), Appended("b")}, true, "mine"},
        {"its break, the first line", "Kappa\r\nmine", {Appended("Kappa")}, true, "mine"},
        {"its break, UTF-16", Utf16Le(u"mine\r\nKappa"), {Appended("Kappa")}, true, Utf16Le(u"mine")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.txt", c.before);
        LinesFile file("C:\\f.txt", false);
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.TakeOut(c.taken), c.took);
        EXPECT_EQ(file.Changed(), c.took);
        if (c.took) {
            ASSERT_TRUE(file.Write());
        }
        EXPECT_EQ(Get("C:\\f.txt"), c.after);
    }
}

// What is not the product's stays byte for byte: line breaks of any kind,
// a last line without one, what follows a NUL, characters that the code
// page lacks. A line that the INI reader does not read whole (a NUL in it,
// a character the code page lacks, a last odd byte of UTF-16 text) is
// another's, whatever its key, and keeps the file.
TEST_F(LinesFileTest, WhatStaysKeepsItsBytes) {
    using namespace std::string_literals;
    const struct Case {
        const char* name;
        std::string before;
        std::vector<LinesFile::IniLine> taken;
        bool took;
        std::string after;
        bool nothingElse;
    } cases[] = {
        {"line feeds alone", "[P]\nA=1\nMine=2\n", {Key("C:\\f.ini", "P", "A")}, true, "[P]\nMine=2\n", false},
        {"mixed breaks, the last line without one", "[P]\r\nMine=2\nA=1\r\nlast", {Key("C:\\f.ini", "P", "A")}, true,
         "[P]\r\nMine=2\nlast", false},
        {"a list keeps its break", "[P]\nL=mine,Tool\nx", {Added("P", "L", ',', "Tool")}, true, "[P]\nL=mine\nx",
         false},
        {"a user's line with a NUL", "[P]\r\nA=1\r\nuser\0data\r\n"s, {Key("C:\\f.ini", "P", "A")}, true,
         "[P]\r\nuser\0data\r\n"s, false},
        {"its key with a NUL after the value", "[P]\r\nA=1\0junk\r\n"s, {Key("C:\\f.ini", "P", "A")}, false,
         "[P]\r\nA=1\0junk\r\n"s, false},
        {"a NUL on a line of its own", "[P]\r\nA=1\r\n\0\r\n"s, {Key("C:\\f.ini", "P", "A")}, true, "[P]\r\n\0\r\n"s,
         false},
        {"UTF-16: a user's line the code page lacks", Utf16Le(u"[P]\r\nA=1\r\nB=\u3042\r\n"),
         {Key("C:\\f.ini", "P", "A")}, true, Utf16Le(u"[P]\r\nB=\u3042\r\n"), false},
        {"UTF-16: its key with a value the code page lacks", Utf16Le(u"[P]\r\nA=\u3042\r\n"),
         {Key("C:\\f.ini", "P", "A")}, false, Utf16Le(u"[P]\r\nA=\u3042\r\n"), false},
        {"UTF-16: line feeds alone, a list", Utf16Le(u"[P]\nL=mine,Tool\n"), {Added("P", "L", ',', "tool")}, true,
         Utf16Le(u"[P]\nL=mine\n"), false},
        {"UTF-16: a last odd byte", Utf16Le(u"[P]\r\nA=1\r\n") + "x", {Key("C:\\f.ini", "P", "A")}, true,
         Utf16Le(u"[P]\r\n") + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.ini", c.before);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.TakeOut(c.taken), c.took);
        EXPECT_EQ(file.HoldsNothingElse(), c.nothingElse);
        if (c.took) {
            ASSERT_TRUE(file.Write());
        }
        EXPECT_EQ(Get("C:\\f.ini"), c.after);
    }
}

// A header entry reads back as itself, and leads where its file and
// section lead: the place of each line listed in the section begins there.
TEST_F(LinesFileTest, AHeaderEntryReadsBackAndLeadsAboveItsLines) {
    const LinesFile::IniHeader header{"C:\\50%\\a=b.ini", "Sec|tion"};
    const CStdString item = LinesFile::ItemOf(header);
    EXPECT_TRUE(GlobalUninstallLog().AddItem(UninstallLog::ItemIniHeader, "", item));
    EXPECT_EQ(Recorded(UninstallLog::ItemIniHeader), std::vector<std::string>{item});
    LinesFile::IniHeader read;
    ASSERT_TRUE(LinesFile::Parse(item, read));
    EXPECT_EQ(read.file, header.file);
    EXPECT_EQ(read.section, header.section);
    for (const char* bad : {"C:\\f.ini", "C:\\f.ini|S|K", "|S", "C:\\f.ini|", "C:\\f.ini|%41"})
        EXPECT_FALSE(LinesFile::Parse(bad, read)) << bad;
    Put("C:\\f.ini", "[S]\r\n");
    const CStdString place = LinesFile::HeaderPlaceOf(LinesFile::ItemOf(Header("Products")));
    EXPECT_EQ(place, LinesFile::HeaderPlaceOf(LinesFile::ItemOf(LinesFile::IniHeader{"c:\\F.INI", "PRODUCTS"})));
    EXPECT_EQ(GlobalUninstallLog().PlaceOf(UninstallLog::ItemIniHeader, LinesFile::ItemOf(Header("Products"))), place);
    const CStdString line = LinesFile::PlaceOf(UninstallLog::ItemIniKey, LinesFile::ItemOf(Key("C:\\f.ini", "products", "A")));
    EXPECT_EQ(line.Find((place + "\n").c_str()), 0);
}

// The first header of a section that the product's line made goes when
// nothing but blank and comment lines is left under any header of its name
// and no component lists a line there; what is around it stays byte for
// byte.
TEST_F(LinesFileTest, AHeaderGoesWhenNothingIsLeftUnderIt) {
    const struct Case {
        const char* name;
        std::string before;
        std::vector<LinesFile::IniHeader> headers;
        const char* listedIn;  // a section where a component lists a line
        std::string after;     // as before: nothing taken
    } cases[] = {
        {"an empty one", "[U]\r\nMine=1\r\n[P]\r\n\r\n", {Header("p")}, "", "[U]\r\nMine=1\r\n\r\n"},
        {"a comment under it stays", "[U]\nMine=1\n[P]\n; note\n", {Header("P")}, "", "[U]\nMine=1\n; note\n"},
        {"a key under it", "[P]\r\nMine=1\r\n", {Header("P")}, "", "[P]\r\nMine=1\r\n"},
        {"a key under a later header of its name", "[P]\r\n[U]\r\n[p]\r\nMine=1\r\n", {Header("P")}, "",
         "[P]\r\n[U]\r\n[p]\r\nMine=1\r\n"},
        {"the first of two empty ones", "[P]\r\n[U]\r\n[P]\r\n", {Header("P")}, "", "[U]\r\n[P]\r\n"},
        {"a line listed in it", "[U]\r\n[P]\r\n", {Header("P")}, "P", "[U]\r\n[P]\r\n"},
        {"a line listed elsewhere", "[U]\r\n[P]\r\n", {Header("P")}, "U", "[U]\r\n"},
        {"not there", "[U]\r\n", {Header("P")}, "", "[U]\r\n"},
        {"a line it cannot parse", "[P]\r\n=x\r\n", {Header("P")}, "", "[P]\r\n=x\r\n"},
        {"two of them", "[P]\r\n[U]\r\nA=1\r\n[Q]\r\n", {Header("Q"), Header("P")}, "", "[U]\r\nA=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("C:\\f.ini", c.before);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        const bool took = file.TakeOutHeaders(c.headers, [&](const LinesFile::IniHeader& header) {
            return header.section.EqualsNoCase(c.listedIn);
        });
        EXPECT_EQ(took, c.after != c.before);
        EXPECT_EQ(file.Changed(), took);
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(Get("C:\\f.ini"), c.after);
    }
}

// A file saved as UTF-8 with its byte-order mark: the first section is read
// past the mark, and the mark is written back.
TEST_F(LinesFileTest, TheFirstSectionIsReadPastAUtf8Mark) {
    Put("C:\\f.ini", "\xEF\xBB\xBF[P]\r\nA=1\r\nMine=\xC3\xA9\r\n");
    LinesFile file("C:\\f.ini", true);
    ASSERT_TRUE(file.Read());
    EXPECT_TRUE(file.HasSection("P"));
    CStdString value;
    EXPECT_TRUE(file.ValueOf("p", "a", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(file.TakeOut({Key("C:\\f.ini", "P", "A")}));
    ASSERT_TRUE(file.Write());
    EXPECT_EQ(Get("C:\\f.ini"), "\xEF\xBB\xBF[P]\r\nMine=\xC3\xA9\r\n");
    // Nothing but the mark and an empty section is nothing.
    Put("C:\\g.ini", "\xEF\xBB\xBF[P]\r\nA=1\r\n");
    LinesFile only("C:\\g.ini", true);
    ASSERT_TRUE(only.Read());
    EXPECT_TRUE(only.TakeOut({Key("C:\\g.ini", "P", "A")}));
    EXPECT_TRUE(only.HoldsNothingElse());
}

// Generated user files (comments, blank lines, quoted values, keys twice,
// lines before any section, sections reopened, line feeds alone or CR LF,
// the last line with its break or without): a product's key set into each
// and taken out again, with the header its line made, leaves the file byte
// for byte as it was; in between, the INI reader reads the product's key and
// every other value as before.
// A user's INI text of up to twelve lines of every kind: comments, blank
// lines, quoted values, keys twice, lines before any section, sections
// reopened, an empty header, lines it cannot parse; its lines end with line
// feeds alone or CR LF, now and then the other.
std::string UsersIni(std::mt19937& random) {
    const char* const sections[] = {"Products", "products", "User", " Other "};
    const char* const keys[] = {"A", "a", "Mine", "Path", "x y", "Kappa2"};
    const char* const values[] = {"1", "", "\"quoted, value\"", " spaced ", "a=b", "C:\\My Files"};
    const char* const others[] = {"; a comment", "# another", "", "   ", "=no key", "[]", "junk line"};
    const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    std::string text;
    const char* lineBreak = pick(2) ? "\r\n" : "\n";
    const size_t count = pick(12);
    for (size_t line = 0; line < count; ++line) {
        switch (pick(3)) {
            case 0: text += std::string("[") + sections[pick(4)] + "]"; break;
            case 1: text += std::string(keys[pick(6)]) + (pick(2) ? " = " : "=") + values[pick(6)]; break;
            default: text += others[pick(7)]; break;
        }
        text += pick(8) ? lineBreak : (*lineBreak == '\r' ? "\n" : "\r\n");
    }
    return text;
}

// The text without the line break at its end, if any.
std::string WithoutFinalBreak(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

TEST_F(LinesFileTest, AKeySetAndTakenOutLeavesAnyUsersFileAsItWas) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 300; ++round) {
        const std::string generated = UsersIni(random);
        // As generated, and with its last line without a break.
        for (const std::string& before : {generated, WithoutFinalBreak(generated)}) {
            SCOPED_TRACE(before);
            Put("C:\\f.ini", before);
            IniFile userRead(false);
            ASSERT_TRUE(userRead.Read("C:\\f.ini"));

            LinesFile file("C:\\f.ini", true);
            ASSERT_TRUE(file.Read());
            const bool made = !file.HasSection("PRODUCTS");
            file.SetValue("PRODUCTS", "Kappa", "1");
            ASSERT_TRUE(file.Write());
            IniFile read(false);
            ASSERT_TRUE(read.Read("C:\\f.ini"));
            EXPECT_EQ(read.GetValue("Products", "Kappa"), "1");
            read.GetSection("Products")->RemoveValue("Kappa");
            for (IniSection* section : userRead.GetSections())
                for (const auto& entry : section->GetEntries())
                    EXPECT_EQ(read.GetValue(section->GetName(), entry.first), entry.second) << entry.first;

            LinesFile again("C:\\f.ini", true);
            ASSERT_TRUE(again.Read());
            EXPECT_TRUE(again.TakeOut({Key("C:\\f.ini", "Products", "Kappa")}));
            if (made) {
                again.TakeOutHeaders({Header("Products")}, [](const LinesFile::IniHeader&) { return false; });
            }
            ASSERT_TRUE(again.Write());
            ASSERT_EQ(Get("C:\\f.ini"), before);
        }
    }
}

// Keys set one after the other into one read of a generated user file, and
// written once, give the bytes that each set into the file as the one before
// wrote it gives: the IniFile actions of a set that run together write what
// they write one by one.
TEST_F(LinesFileTest, KeysSetTogetherGiveTheBytesOfKeysSetOneByOne) {
    const char* const sections[] = {"Products", "User", "New", "Newer", " Other "};
    const char* const keys[] = {"A", "Mine", "Kappa", "x y"};
    std::mt19937 random(1217);
    for (int round = 0; round < 300; ++round) {
        const std::string before = UsersIni(random);
        SCOPED_TRACE(before);
        std::vector<std::pair<const char*, const char*>> set;
        for (size_t n = 1 + random() % 6; n > 0; --n) set.emplace_back(sections[random() % 5], keys[random() % 4]);
        Put("C:\\f.ini", before);
        for (size_t i = 0; i < set.size(); ++i) {
            LinesFile file("C:\\f.ini", true);
            ASSERT_TRUE(file.Read());
            file.SetValue(set[i].first, set[i].second, std::to_string(i));
            ASSERT_TRUE(file.Write());
        }
        const std::string oneByOne = Get("C:\\f.ini");
        Put("C:\\f.ini", before);
        LinesFile file("C:\\f.ini", true);
        ASSERT_TRUE(file.Read());
        for (size_t i = 0; i < set.size(); ++i) {
            CStdString value;
            file.SetValue(set[i].first, set[i].second, std::to_string(i));
            EXPECT_TRUE(file.ValueOf(set[i].first, set[i].second, value));
            EXPECT_EQ(value, std::to_string(i));
            EXPECT_TRUE(file.HasSection(set[i].first));
        }
        ASSERT_TRUE(file.Write());
        EXPECT_EQ(Get("C:\\f.ini"), oneByOne);
    }
}

// The lines that SetValue holds aside until Write are held as much as those
// read: the digest is that of the bytes Write writes, they are counted, and
// a text line among them is taken out.
TEST_F(LinesFileTest, LinesHeldAsideCountAsHeld) {
    Put("C:\\f.ini", "[P]\r\nA=1");
    LinesFile file("C:\\f.ini", true);
    ASSERT_TRUE(file.Read());
    file.SetValue("P", "B", "2");
    file.SetValue("Q", "C", "3");
    EXPECT_EQ(file.CountLines("C=3"), 1u);
    const CStdString held = file.Digest();
    ASSERT_TRUE(file.Write());
    LinesFile written("C:\\f.ini", true);
    ASSERT_TRUE(written.Read());
    EXPECT_EQ(written.Digest(), held);

    written.SetValue("Q", "D", "4");
    EXPECT_TRUE(written.TakeOut({LinesFile::TextLine{"C:\\f.ini", "D=4"}}));
    ASSERT_TRUE(written.Write());
    EXPECT_EQ(Get("C:\\f.ini"), "[P]\r\nA=1\r\nB=2\r\n[Q]\r\nC=3\r\n");
}

TEST_F(LinesFileTest, AFileIsWrittenBackInItsEncodingOrNotAtAll) {
    Put("C:\\u.ini", Utf16Le(u"[P]\r\nA=1\r\nB=\u00e9\r\n"));
    LinesFile file("C:\\u.ini", true);
    ASSERT_TRUE(file.Read());
    EXPECT_TRUE(file.TakeOut({Key("C:\\u.ini", "P", "A")}));
    ASSERT_TRUE(file.Write());
    EXPECT_EQ(Get("C:\\u.ini"), Utf16Le(u"[P]\r\nB=\u00e9\r\n"));

    EXPECT_FALSE(LinesFile("C:\\missing.ini", true).Read());
    EXPECT_TRUE(LoggedPart("LinesFile::Read: could not read C:\\missing.ini"));
    // A write that fails leaves the file as it was.
    Put("C:\\f.ini", "[P]\r\nA=1\r\nB=1\r\n");
    LinesFile held("C:\\f.ini", true);
    ASSERT_TRUE(held.Read());
    held.TakeOut({Key("C:\\f.ini", "P", "A")});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "failonce:1");
        EXPECT_FALSE(held.Write());
    }
    EXPECT_EQ(Get("C:\\f.ini"), "[P]\r\nA=1\r\nB=1\r\n");
    EXPECT_TRUE(LoggedPart("LinesFile::Write: could not write C:\\f.ini (error "));
    EXPECT_TRUE(held.Changed());
    // A read-only file is left as it is, and the log says so.
    ASSERT_TRUE(SetFileAttributesA("C:\\f.ini", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(held.Write());
    EXPECT_TRUE(Logged("LinesFile::Write: could not write C:\\f.ini (it is read-only); it is left as it was."));
    SetFileAttributesA("C:\\f.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Get("C:\\f.ini"), "[P]\r\nA=1\r\nB=1\r\n");
}

}  // namespace
