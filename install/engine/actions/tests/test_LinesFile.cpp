// The entries of a lines file's INI lines in the install record, and the
// taking out of one product's lines from the file at its removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Environment.h"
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
