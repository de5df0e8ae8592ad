/*
 * Exercises IniFile and IniSection: reading single-byte, UTF-16 and UTF-8-marked files, splitting
 * and unquoting lines, case-blind keys and section names, merging, removal, and writing through a
 * temporary file that then replaces the target. Each case places its input with imagefiles::Put,
 * builds an IniFile from that path or fills one with SetValue and AddValue, and compares what
 * comes back. It reads results through imagefiles::Get, through the log lines a LogCapture
 * gathers, or through the helpers below that turn a section into plain vectors. The helpers walk a
 * section with Reset, a current-value reader and Next. Randomised cases use fixed seeds, so every
 * run sees the same sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ImageFiles.h"
#include "IniFile.h"
#include "win32.h"

using imagefiles::FolderNames;
using imagefiles::LogCapture;
using imagefiles::Utf16Le;
using Lines = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {

// The distinct keys of a section in file order, with their last values.
Pairs Entries(IniSection* section) {
    Pairs out;
    CStdString key, value;
    // Reset answers false on an empty section (see RemoveValueLeavesTheLineRecord), so the loop
    // ends before GetCurrentValue is asked; otherwise it stops when GetCurrentValue has no current
    // entry to give.
    for (bool more = section->Reset(); more && section->GetCurrentValue(key, value); section->Next())
        out.emplace_back(key, value);
    return out;
}

// Every line of a section in file order, duplicates included.
Pairs LineRecord(IniSection* section) {
    Pairs out;
    CStdString key, value;
    // Reset's answer is ignored here, and GetCurrentValueWithDups alone ends the loop. Unlike
    // GetCurrentValue, it yields every line read or added, so a key set twice appears twice and a
    // removed key still appears.
    for (section->Reset(); section->GetCurrentValueWithDups(key, value); section->Next()) out.emplace_back(key, value);
    return out;
}

// Names come in the order GetSections keeps them, with the case first given, so cases can check
// both order and which of two same-named sections survived.
Lines SectionNames(const IniFile& ini) {
    Lines names;
    for (IniSection* section : ini.GetSections()) names.push_back(section->GetName());
    return names;
}

// encoding is what GetEncoding should report after reading: 1 for the single-byte inputs here, 2
// for UTF-16.
struct RoundTrip {
    const char* name;
    std::string bytes;
    bool generateKeys;
    int encoding;
    std::string written;  // empty: the bytes read
};

TEST(IniFile, WritesBackWhatItReadByteForByte) {
    // Each section ends in a blank line and the single-byte text holds a byte above 0x7F, because
    // a byte-for-byte write-back needs both to survive unchanged.
    const std::string ansi = "[A]\r\nx=1\r\ny=caf\xE9\r\n\r\n[B]\r\nz=\r\n\r\n";
    const std::string keyless = "[Files]\r\nabc.dll\r\nx=1\r\ndef.sys\r\n\r\n[Other]\r\nghi\r\n\r\n";
    // In the comments case, '; head', '# note' and the blank line vanish and '[ A ]' is trimmed to
    // A. 'x = 1' and the later 'x=3' are one key, kept in first place with value 3. '[a]' reopens
    // A, so z joins it with an empty value. The result is [A] x=3 y=q z= and one blank line.
    const RoundTrip cases[] = {
        {"ansi", ansi, false, 1, ""},
        {"utf-16 with its mark", Utf16Le(u"[A]\r\nx=1\r\ny=caf\u00e9\r\n\r\n[B]\r\nz=\r\n\r\n"), false, 2, ""},
        {"keyless lines as bare lines", keyless, true, 1, ""},
        {"keyless lines in utf-16", Utf16Le(u"[Files]\r\nabc.dll\r\nx=1\r\ndef.sys\r\n\r\n[Other]\r\nghi\r\n\r\n"),
         true, 2, ""},
        {"bare line feeds become crlf", "[A]\nx=1\n", false, 1, "[A]\r\nx=1\r\n\r\n"},
        {"comments, blanks and quotes are not kept",
         "; head\r\n[ A ]\r\nx = 1\r\n\r\n# note\r\ny=\"q\"\r\nx=3\r\n[a]\r\nz\r\n", false, 1,
         "[A]\r\nx=3\r\ny=q\r\nz=\r\n\r\n"},
        {"value-less key with generated keys", "[A]\r\nk=\r\n", true, 1, "[A]\r\nk\r\n\r\n"},
        {"read past a utf-8 mark", "\xEF\xBB\xBF[A]\r\nx=1\r\n", false, 1, "[A]\r\nx=1\r\n\r\n"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put("C:\\ini\\in.ini", c.bytes);
        // The second argument turns generated keys on, so keyless lines read in become KEY#nnn
        // entries and are written back as bare lines.
        IniFile ini(CStdString("C:\\ini\\in.ini"), c.generateKeys);
        EXPECT_EQ(ini.GetFileName(), "C:\\ini\\in.ini");
        EXPECT_EQ(ini.GetEncoding(), c.encoding);
        // Writing to a second path first gives a reference; writing over the source then checks
        // that replacing the file just read yields the same bytes.
        ASSERT_TRUE(ini.Write("C:\\ini\\out.ini"));
        EXPECT_EQ(imagefiles::Get("C:\\ini\\out.ini"), c.written.empty() ? c.bytes : c.written);
        // Writing over the file it was read from replaces it and leaves nothing beside it.
        ASSERT_TRUE(ini.Write("C:\\ini\\in.ini"));
        EXPECT_EQ(imagefiles::Get("C:\\ini\\in.ini"), imagefiles::Get("C:\\ini\\out.ini"));
        EXPECT_FALSE(imagefiles::Exists("C:\\ini\\in.ini.tmp"));
    }
}

// The entries taken at once are those of a walk: each distinct key once, in
// the order first set, with the case first set and the last value; the
// section may then be changed while they are gone through.
TEST(IniFile, EntriesTakenAtOnceAreTheWalksAndOutliveChanges) {
    IniSection section("S");
    for (const auto& [key, value] : Pairs{{"B", "1"}, {"a", "2"}, {"b", "3"}, {"C", ""}, {"A", "4"}})
        section.AddValue(key, value);
    // Trace: B=1 opens B, a=2 opens a, b=3 updates B, C= opens C with an empty value, and A=4
    // updates a. The walk is therefore B=3, a=4, C=.
    const Pairs walked = Entries(&section);
    EXPECT_EQ(walked, (Pairs{{"B", "3"}, {"a", "4"}, {"C", ""}}));
    Pairs taken;
    // RemoveValue runs on each key while the loop still goes through GetEntries' result, so that
    // result must stay whole after the section changes; taken equal to walked shows it does.
    for (const auto& entry : section.GetEntries()) {
        taken.emplace_back(entry.first, entry.second);
        section.RemoveValue(entry.first);
    }
    EXPECT_EQ(taken, walked);
    EXPECT_TRUE(section.IsEmpty());
    EXPECT_TRUE(section.GetEntries().empty());
}

TEST(IniFile, KeylessLinesGetGeneratedKeysPerSection) {
    // In A, 'first' is keyless and 'second=' has an empty value, so both take generated keys,
    // KEY#001 and KEY#002, with the line's name as the value; 'name=v' keeps its own key.
    imagefiles::Put("C:\\ini\\keys.ini", "[A]\r\nfirst\r\nname=v\r\nsecond=\r\n[B]\r\nother\r\n[a]\r\nagain\r\n");
    IniFile ini(CStdString("C:\\ini\\keys.ini"), true);
    // The counter starts again in a reopened section, so its first keyless
    // line takes KEY#001 over.
    EXPECT_EQ(Entries(ini.GetSection("A")),
              Pairs({{"KEY#001", "again"}, {"name", "v"}, {"KEY#002", "second"}}));
    // The line record keeps both KEY#001 lines, where the walk above shows only the later value
    // for that key.
    EXPECT_EQ(LineRecord(ini.GetSection("A")),
              Pairs({{"KEY#001", "first"}, {"name", "v"}, {"KEY#002", "second"}, {"KEY#001", "again"}}));
    // B counts from 1 on its own, so its first keyless line is KEY#001 as well.
    EXPECT_EQ(Entries(ini.GetSection("B")), Pairs({{"KEY#001", "other"}}));

    // Without generation, every keyless or value-less line is a key with an empty value, and
    // 'again' in the reopened section becomes a fourth key.
    IniFile plain(CStdString("C:\\ini\\keys.ini"), false);
    EXPECT_EQ(Entries(plain.GetSection("A")),
              Pairs({{"first", ""}, {"name", "v"}, {"second", ""}, {"again", ""}}));
}

TEST(IniFile, GeneratedKeyNames) {
    // Numbers are zero-padded to three digits and wider ones are written in full: 42 gives
    // KEY#042, 1000 gives KEY#1000.
    const std::pair<int, const char*> cases[] = {{1, "KEY#001"},   {9, "KEY#009"},   {10, "KEY#010"}, {42, "KEY#042"},
                                                 {99, "KEY#099"},  {100, "KEY#100"}, {1000, "KEY#1000"}};
    for (const auto& c : cases) EXPECT_EQ(std::string(MakeGeneratedKey(c.first)), c.second) << c.first;
}

struct ParseCase {
    const char* line;
    const char* key;
    const char* value;
};

TEST(IniFile, SplitsNameValueLines) {
    // Only the first '=' splits the line, and key and value are trimmed of blanks and tabs. Then
    // one pair of double quotes around the whole value is removed, blanks inside it kept: 'k= "
    // spaced "' trims to '"  spaced "' and strips to '  spaced '. A bracketed name followed by
    // other text is not a header and becomes a whole-line key.
    const ParseCase cases[] = {
        {"key = value", "key", "value"},
        {"key=a=b", "key", "a=b"},
        {"k==v", "k", "=v"},
        {"key", "key", ""},
        {"key=", "key", ""},
        {"\tk \t=\t v w ", "k", "v w"},
        {"k=\"quoted\"", "k", "quoted"},
        {"k= \"  spaced \"", "k", "  spaced "},
        {"k=\"", "k", "\""},
        {"k=\"\"", "k", ""},
        {"k=\"a\"b\"", "k", "a\"b"},
        {"k=x\"", "k", "x\""},
        {"[A] ; not a header", "[A] ; not a header", ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        imagefiles::Put("C:\\ini\\parse.ini", std::string("[S]\r\n") + c.line + "\r\n");
        IniFile ini(CStdString("C:\\ini\\parse.ini"));
        EXPECT_EQ(Entries(ini.GetSection("S")), Pairs({{c.key, c.value}}));
        // Each line must leave S the only section, so none of them may be taken for a header.
        EXPECT_EQ(SectionNames(ini), Lines({"S"}));
    }
    // A line whose name before '=' is empty is refused by SplitNameValue.
    CStdString name = "n", value = "v";
    EXPECT_FALSE(SplitNameValue("=x", name, value));
}

TEST(IniFile, StripQuotesRemovesOnePairAfterTrimming) {
    // Trimming comes first. A pair is removed only when at least two characters start and end with
    // a double quote, so a lone quote stays and three quotes leave the middle one. Single quotes
    // are never stripped.
    const std::pair<const char*, const char*> cases[] = {
        {" \"x\" ", "x"}, {"\"\"", ""}, {"\"", "\""}, {"\"\"\"", "\""}, {"'x'", "'x'"}, {" plain ", "plain"}};
    for (const auto& c : cases) {
        CStdString text = c.first;
        StripQuotes(text);
        EXPECT_EQ(std::string(text), c.second) << c.first;
    }
}

TEST(IniFile, MalformedLinesAreReportedAndReadingGoesOn) {
    // Lines are counted from 1, comments and blanks included. An empty or blank-only header is
    // reported and leaves the current section as it was. After '[]' there is still no section, so
    // 'after=empty' is reported too. After '[  ]' the current section is still A, so k=v lands
    // there without a report.
    imagefiles::Put("C:\\ini\\bad.ini",
                    "orphan=1\r\n"      // 1
                    "; comment\r\n"     // 2
                    "[]\r\n"            // 3
                    "after=empty\r\n"   // 4
                    "\r\n"              // 5
                    "[A]\r\n"           // 6
                    "=x\r\n"            // 7
                    "[  ]\r\n"          // 8
                    "k=v\r\n"           // 9
                    "[B] ; note\r\n");  // 10
    LogCapture log;
    IniFile ini(CStdString("C:\\ini\\bad.ini"));
    // Each report gives the reader, the path and the file line, and reading goes on after it; the
    // blank and the comment line are never reported.
    EXPECT_EQ(log.Lines(), Lines({
                               "IniFile::Read C:\\ini\\bad.ini [line 1]: Data found that does not belong to any section",
                               "IniFile::Read C:\\ini\\bad.ini [line 3]: Empty section",
                               "IniFile::Read C:\\ini\\bad.ini [line 4]: Data found that does not belong to any section",
                               "IniFile::Read C:\\ini\\bad.ini [line 7]: Could not parse name=value line",
                               "IniFile::Read C:\\ini\\bad.ini [line 8]: Empty section",
                           }));
    EXPECT_EQ(SectionNames(ini), Lines({"A"}));
    // '[B] ; note' has text after its bracket, so it is a key of A rather than a header opening B.
    EXPECT_EQ(Entries(ini.GetSection("A")), Pairs({{"k", "v"}, {"[B] ; note", ""}}));
}

TEST(IniFile, KeysDifferingInCaseAreOneKey) {
    imagefiles::Put("C:\\ini\\case.ini", "[S]\r\nName=first\r\nother=o\r\nNAME=last\r\n");
    IniFile ini(CStdString("C:\\ini\\case.ini"));
    // Section look-up ignores case, so 's' finds S.
    IniSection* section = ini.GetSection("s");
    ASSERT_NE(section, nullptr);
    // The walk keeps the case first read, Name, with the last value; the line record keeps all
    // three lines.
    EXPECT_EQ(Entries(section), Pairs({{"Name", "last"}, {"other", "o"}}));
    EXPECT_EQ(LineRecord(section), Pairs({{"Name", "first"}, {"other", "o"}, {"NAME", "last"}}));
    EXPECT_EQ(ini.GetValue("S", "name"), "last");

    // A failed GetValue on the section leaves its output untouched, while IniFile::GetValue
    // answers an empty string for a missing key and a missing section alike.
    CStdString value = "kept";
    EXPECT_FALSE(section->GetValue("missing", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(ini.GetValue("S", "missing"), "");
    EXPECT_EQ(ini.GetValue("Missing", "name"), "");
}

// The second file is UTF-16 and its header differs in case from the first's. Reading it must merge
// MAIN into Main: b takes the later value, c is appended, and Only2 follows Only1.
TEST(IniFile, ReadingASecondFileMergesIntoItsSections) {
    imagefiles::Put("C:\\ini\\one.ini", "[Main]\r\na=1\r\nb=2\r\n[Only1]\r\nx=1\r\n");
    imagefiles::Put("C:\\ini\\two.ini", Utf16Le(u"[MAIN]\r\nb=20\r\nc=30\r\n[Only2]\r\ny=2\r\n"));
    IniFile ini(CStdString("C:\\ini\\one.ini"));
    EXPECT_EQ(ini.GetEncoding(), 1);
    ASSERT_TRUE(ini.Read("C:\\ini\\two.ini"));
    // The encoding follows the file read last, while the file name stays the one given at
    // construction.
    EXPECT_EQ(ini.GetEncoding(), 2);
    EXPECT_EQ(ini.GetFileName(), "C:\\ini\\one.ini");
    EXPECT_EQ(SectionNames(ini), Lines({"Main", "Only1", "Only2"}));
    EXPECT_EQ(Entries(ini.GetSection("main")), Pairs({{"a", "1"}, {"b", "20"}, {"c", "30"}}));

    // A failed read answers false and leaves the merged sections as they were.
    EXPECT_FALSE(ini.Read("C:\\ini\\missing.ini"));
    EXPECT_EQ(SectionNames(ini), Lines({"Main", "Only1", "Only2"}));
}

struct MergeCase {
    const char* name;
    Pairs target;
    Pairs other;
    bool overwrite;
    Pairs result;  // in key order
};

// Merge goes through the other section in descending order of case-folded key: zeta, alpha, abc,
// ab. That puts Zeta first and 'ab' after 'abc', its prefix. Without overwrite, a key already
// present in any case keeps its value. With overwrite it takes the new value but keeps its first
// case and place.
TEST(IniSection, MergeAddsInTheOtherSectionsMapOrder) {
    const MergeCase cases[] = {
        // The map of the other section iterates in descending order.
        {"into an empty section", {}, {{"a", "1"}, {"b", "2"}}, false, {{"b", "2"}, {"a", "1"}}},
        {"descending whatever the case", {}, {{"alpha", "1"}, {"Zeta", "2"}, {"abc", "3"}, {"ab", "4"}}, false,
         {{"Zeta", "2"}, {"alpha", "1"}, {"abc", "3"}, {"ab", "4"}}},
        {"existing keys kept", {{"x", "1"}, {"A", "old"}}, {{"a", "new"}, {"c", "3"}}, false,
         {{"x", "1"}, {"A", "old"}, {"c", "3"}}},
        {"existing keys overwritten", {{"x", "1"}, {"A", "old"}}, {{"a", "new"}, {"c", "3"}}, true,
         {{"x", "1"}, {"A", "new"}, {"c", "3"}}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        IniSection target("T"), other("O");
        for (const auto& e : c.target) target.AddValue(e.first, e.second);
        for (const auto& e : c.other) other.AddValue(e.first, e.second);
        target.Merge(other, c.overwrite);
        EXPECT_EQ(Entries(&target), c.result);
    }
}

// Keys and section names match when they are equal once A-Z are folded to
// a-z, and only then, whatever their length; bytes around the letters and
// above 0x7F do not fold.
TEST(IniSection, NamesMatchOnlyWhenEqualWithoutCase) {
    // Lengths on either side of 8 and 16, and punctuation between letters, are covered, so every
    // stretch of a comparison is checked against a twin that differs only in case.
    const std::pair<std::string, std::string> cases[] = {
        {"a", "A"},
        {"Seven77", "sEVEN77"},
        {"EightChr", "eIGHTcHR"},
        {"NineChars", "ninechars"},
        {"SixteenCharacter", "sixteencharacter"},
        {"Seventeen_Charact", "SEVENTEEN_CHARACT"},
        {"Mixed-1.2,3=X", "mIXED-1.2,3=x"},
        {std::string("nul\0Inside", 10), std::string("NUL\0inside", 10)},
    };
    // @ and ` differ by 0x20 as A and a do, and so do [ and {, yet they are not letters and must
    // not match. The other pairs differ in length, in the sixteenth character, or only above 0x7F.
    const std::pair<std::string, std::string> different[] = {
        {"@", "`"},                    // around A-Z and a-z
        {"[", "{"},
        {"Z", "z "},                   // length counts
        {"caf\xE9", "CAF\xC9"},        // no fold above 0x7F
        {"SixteenCharactex", "SIXTEENCHARACTEY"},
        {"abcdefgh", "abcdefg"},
    };
    IniSection section("S");
    // Each value is 'v' plus the key as added, so a look-up shows which entry it reached.
    for (const auto& c : cases) section.AddValue(CStdString(c.first), CStdString("v" + c.first));
    for (const auto& d : different) section.AddValue(CStdString(d.first), CStdString("v" + d.first));
    for (const auto& c : cases) {
        CStdString value;
        EXPECT_TRUE(section.GetValue(CStdString(c.second), value)) << c.second;
        EXPECT_EQ(value, "v" + c.first);
    }
    for (const auto& d : different) {
        CStdString value;
        EXPECT_FALSE(section.GetValue(CStdString(d.second), value)) << d.second;
    }
    // Set again in another case: still one key, in its first case, with the new value.
    section.AddValue("EIGHTCHR", "new");
    CStdString value;
    EXPECT_TRUE(section.GetValue("eightchr", value));
    EXPECT_EQ(value, "new");
    // EightChr was the third key added, so it stays at index 2 of the walk.
    EXPECT_EQ(Entries(&section)[2], std::make_pair(std::string("EightChr"), std::string("new")));

    // Section names follow the same rule: each case-changed twin finds its section, and the count
    // shows no twin made a second one.
    IniFile ini;
    for (const auto& c : cases) ini.SetValue(CStdString(c.first), "k", "1");
    for (const auto& c : cases) EXPECT_NE(ini.GetSection(CStdString(c.second)), nullptr) << c.second;
    EXPECT_EQ(ini.GetSections().size(), sizeof cases / sizeof cases[0]);
    EXPECT_EQ(ini.GetSection("@"), nullptr);
}

TEST(IniSection, RemoveValueLeavesTheLineRecord) {
    IniSection section("S");
    // An empty section's Reset answers false.
    EXPECT_FALSE(section.Reset());
    section.AddValue("a", "1");
    section.AddValue("B", "2");
    section.AddValue("c", "3");
    // Removing 'b' drops B from the walk but not from the line record, and removing a missing key
    // is ignored. Adding b again puts it at the end with its new case and value, not back in B's
    // place.
    section.RemoveValue("b");
    EXPECT_EQ(Entries(&section), Pairs({{"a", "1"}, {"c", "3"}}));
    EXPECT_EQ(LineRecord(&section), Pairs({{"a", "1"}, {"B", "2"}, {"c", "3"}}));
    section.RemoveValue("missing");
    section.AddValue("b", "again");
    EXPECT_EQ(Entries(&section), Pairs({{"a", "1"}, {"c", "3"}, {"b", "again"}}));
}

TEST(IniFile, SetValueCreatesSectionsAndRefusesEmptyNames) {
    LogCapture log;
    IniFile ini;
    EXPECT_EQ(ini.GetEncoding(), 1);
    ini.SetValue("First", "k", "1");
    // An empty section or value name is logged and changes nothing; 'FIRST'/'K' then updates
    // First's k rather than adding a section or key.
    ini.SetValue("", "k", "x");
    ini.SetValue("First", "", "x");
    ini.SetValue("second", "k", "2");
    ini.SetValue("FIRST", "K", "3");
    EXPECT_EQ(SectionNames(ini), Lines({"First", "second"}));
    EXPECT_EQ(Entries(ini.GetSection("first")), Pairs({{"k", "3"}}));
    EXPECT_EQ(log.Lines(), Lines({"IniFile::SetValue: section name cannot be empty",
                                  "IniFile::SetValue: value name cannot be empty"}));
    // Write does not create folders (a missing folder makes it fail further on), so the folder is
    // made first.
    imagefiles::MakeFolder("C:\\ini");
    ASSERT_TRUE(ini.Write("C:\\ini\\new.ini"));
    // Sections come in creation order, each line is name=value with CRLF, and each section is
    // followed by a blank line.
    EXPECT_EQ(imagefiles::Get("C:\\ini\\new.ini"), "[First]\r\nk=3\r\n\r\n[second]\r\nk=2\r\n\r\n");
}

TEST(IniFile, SectionsOfTheSameNameAddRemoveAndDetach) {
    LogCapture log;
    IniFile ini;
    // Two sections whose names differ only in case are added here: AddSection appends without
    // checking names, and a null section is logged and skipped.
    auto* first = new IniSection("Dup");
    auto* second = new IniSection("DUP");
    first->AddValue("k", "first");
    second->AddValue("k", "second");
    ini.AddSection(first);
    ini.AddSection(new IniSection("Other"));
    ini.AddSection(second);
    ini.AddSection(nullptr);
    EXPECT_EQ(log.Lines(), Lines({"IniFile::AddSection: attempted to add a NULL section!"}));
    EXPECT_EQ(SectionNames(ini), Lines({"Dup", "Other", "DUP"}));
    // Look-ups by name return the first of the two, and GetOrCreateSection finds it instead of
    // making another.
    EXPECT_EQ(ini.GetSection("dup"), first);
    EXPECT_EQ(ini.GetOrCreateSection("dup"), first);

    // With true the section is taken out and handed back, here into a unique_ptr that deletes it;
    // the second section of that name then answers for it.
    std::unique_ptr<IniSection> detached(ini.RemoveSection("dUP", true));
    EXPECT_EQ(detached.get(), first);
    EXPECT_EQ(ini.GetSection("Dup"), second);
    EXPECT_EQ(ini.GetValue("dup", "k"), "second");
    // With false the section is removed and nothing is returned; once no section of the name is
    // left, either form answers null.
    EXPECT_EQ(ini.RemoveSection("Dup", false), nullptr);
    EXPECT_EQ(ini.GetSection("Dup"), nullptr);
    EXPECT_EQ(ini.RemoveSection("Dup", true), nullptr);
    EXPECT_EQ(SectionNames(ini), Lines({"Other"}));

    // A created section is appended after the existing ones.
    IniSection* created = ini.GetOrCreateSection("New");
    EXPECT_EQ(SectionNames(ini), Lines({"Other", "New"}));
    EXPECT_EQ(ini.GetSection("NEW"), created);
    ini.Clear();
    EXPECT_TRUE(ini.GetSections().empty());
    EXPECT_EQ(ini.GetSection("Other"), nullptr);
}

// A file whose sections are of its own class, as the CIF reader makes them.
class TaggedSection : public IniSection {
public:
    using IniSection::IniSection;
    // Wrapping values in angle brackets marks which class served a look-up.
    bool GetValue(const CStdString& key, CStdString& value) const override {
        if (!IniSection::GetValue(key, value)) return false;
        value = "<" + value + ">";
        return true;
    }
};

class TaggedFile : public IniFile {
public:
    // Makes every section it creates a TaggedSection. Read builds its sections through this
    // override, while SetValue does not, as the case below shows.
    IniSection* GetOrCreateSection(const CStdString& name) override {
        IniSection* section = GetSection(name);
        if (!section) {
            section = new TaggedSection(name);
            AddSection(section);
        }
        return section;
    }
};

TEST(IniFile, ReadingMakesSectionsThroughTheVirtualFactory) {
    imagefiles::Put("C:\\ini\\tagged.ini", "[A]\r\nk=v\r\n");
    TaggedFile tagged;
    ASSERT_TRUE(tagged.Read("C:\\ini\\tagged.ini"));
    EXPECT_NE(dynamic_cast<TaggedSection*>(tagged.GetSection("A")), nullptr);
    // IniFile::GetValue goes through the section's virtual GetValue, so the brackets show.
    EXPECT_EQ(tagged.GetValue("A", "k"), "<v>");
    // SetValue makes plain sections.
    tagged.SetValue("B", "k", "v");
    EXPECT_EQ(dynamic_cast<TaggedSection*>(tagged.GetSection("B")), nullptr);
    // Writing fetches values through the section.
    ASSERT_TRUE(tagged.Write("C:\\ini\\tagged-out.ini"));
    // Write also fetches values through the section, so A's value is written with its brackets and
    // B's without.
    EXPECT_EQ(imagefiles::Get("C:\\ini\\tagged-out.ini"), "[A]\r\nk=<v>\r\n\r\n[B]\r\nk=v\r\n\r\n");
}

struct QuickCase {
    const char* section;
    const char* key;
    bool found;
    const char* value;
};

TEST(IniFile, QuickReadTakesTheFirstMatchingLine) {
    const std::string text =
        "k=before any header\r\n[S]\r\nk=first\r\n; k=comment\r\nk=second\r\n[ T ]\r\nt=1\r\n[T]\r\nu=\"2\"\r\n";
    // The same lines are tried as single-byte text and as UTF-16.
    for (const std::string& bytes : {text, Utf16Le(u"k=before any header\r\n[S]\r\nk=first\r\n; k=comment\r\n"
                                                    u"k=second\r\n[ T ]\r\nt=1\r\n[T]\r\nu=\"2\"\r\n")}) {
        imagefiles::Put("C:\\ini\\quick.ini", bytes);
        const QuickCase cases[] = {
            {"S", "k", true, "first"},
            {"s", "K", true, "first"},
            {"T", "u", true, "2"},
            {"T", "t", false, ""},  // the header's blanks are kept: " T " is another name
            {" T ", "t", true, "1"},
            {"S", "missing", false, ""},
            {"Missing", "k", false, ""},
        };
        for (const QuickCase& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key);
            // value starts as 'stale', so the cases show that a miss clears it to empty.
            CStdString value = "stale";
            EXPECT_EQ(QuickReadIniString("C:\\ini\\quick.ini", c.section, c.key, value), c.found);
            EXPECT_EQ(std::string(value), c.value);
        }
    }
    // A full read gives the last k of S, where the quick read gave the first.
    IniFile ini(CStdString("C:\\ini\\quick.ini"));
    EXPECT_EQ(ini.GetValue("S", "k"), "second");
    // The first section of a file saved as UTF-8 with its mark.
    imagefiles::Put("C:\\ini\\quick.ini", "\xEF\xBB\xBF[S]\r\nk=v\r\n");
    CStdString value;
    EXPECT_TRUE(QuickReadIniString("C:\\ini\\quick.ini", "S", "k", value));
    EXPECT_EQ(value, "v");
}

TEST(IniFile, QuickReadRefusesEmptyArgumentsAndLogsAMissingFile) {
    imagefiles::Put("C:\\ini\\quick2.ini", "[S]\r\nk=v\r\n");
    LogCapture log;
    CStdString value = "untouched";
    // An empty path, section or key answers false at once: nothing is logged and value keeps its
    // text.
    EXPECT_FALSE(QuickReadIniString("", "S", "k", value));
    EXPECT_FALSE(QuickReadIniString("C:\\ini\\quick2.ini", "", "k", value));
    EXPECT_FALSE(QuickReadIniString("C:\\ini\\quick2.ini", "S", "", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(log.Lines().empty());
    // A file that cannot be opened is logged, and value is cleared.
    EXPECT_FALSE(QuickReadIniString("C:\\ini\\nothere.ini", "S", "k", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(log.Lines(), Lines({"QuickReadIniString: could not open C:\\ini\\nothere.ini"}));
}

TEST(IniFile, UnreadableFileGivesAnEmptyObject) {
    LogCapture log;
    // A missing file at construction is not logged, unlike QuickReadIniString, and leaves an empty
    // object with the name kept and the default encoding 1.
    IniFile ini(CStdString("C:\\ini\\absent.ini"));
    EXPECT_TRUE(ini.GetSections().empty());
    EXPECT_EQ(ini.GetFileName(), "C:\\ini\\absent.ini");
    EXPECT_EQ(ini.GetEncoding(), 1);
    EXPECT_TRUE(log.Lines().empty());
}

struct WriteFailure {
    const char* name;
    const char* path;
    Lines log;
};

TEST(IniFile, FailedWriteLeavesTheOldFileIntact) {
    const std::string old = "[Old]\r\nkeep=me\r\n\r\n";
    imagefiles::Put("C:\\ini\\w\\target.ini", old);
    // A folder in the target's place: it cannot be replaced.
    ASSERT_TRUE(CreateDirectoryA("C:\\ini\\w\\folder.ini", nullptr));

    IniFile ini;
    ini.SetValue("New", "k", "v");
    // Error 3 is the Windows code for a missing path: the temporary beside the target cannot be
    // created, and Write makes no folder for it.
    const WriteFailure cases[] = {
        {"empty name", "", {"IniFile::Write: empty file name!"}},
        {"missing folder", "C:\\ini\\nofolder\\x.ini",
         {"IniFile::Write: no temporary file can be made beside C:\\ini\\nofolder\\x.ini (error 3)."}},
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(ini.Write(c.path));
        EXPECT_EQ(log.Lines(), c.log);
    }
    // The failed write must not have created the missing folder.
    EXPECT_FALSE(imagefiles::Exists("C:\\ini\\nofolder"));

    // Targets that cannot be replaced: the temporary file goes away, the
    // target stays as it was.
    imagefiles::Put("C:\\ini\\w\\readonly.ini", old);
    ASSERT_TRUE(SetFileAttributesA("C:\\ini\\w\\readonly.ini", FILE_ATTRIBUTE_READONLY));
    imagefiles::Put("C:\\ini\\w\\inuse.ini", old);
    // Opened with no sharing, so while it is held the file cannot be replaced.
    HANDLE held = CreateFileA("C:\\ini\\w\\inuse.ini", FILE_READ_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A folder, a read-only file and a held file all fail at the replace step. Only the text up to
    // the error code is compared, since the code differs by cause.
    for (const char* path : {"C:\\ini\\w\\folder.ini", "C:\\ini\\w\\readonly.ini", "C:\\ini\\w\\inuse.ini"}) {
        SCOPED_TRACE(path);
        LogCapture log;
        EXPECT_FALSE(ini.Write(path));
        Lines lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = std::string("IniFile::Write: Failed to replace ") + path + " (error ";
        EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
    }
    CloseHandle(held);
    EXPECT_EQ(FolderNames("C:\\ini\\w"), (Lines{"folder.ini", "inuse.ini", "readonly.ini", "target.ini"}))
        << "no temporary file is left";
    EXPECT_NE(GetFileAttributesA("C:\\ini\\w\\folder.ini") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(imagefiles::Get("C:\\ini\\w\\readonly.ini"), old);
    EXPECT_EQ(imagefiles::Get("C:\\ini\\w\\inuse.ini"), old);

    // The failures above left the old target untouched, and a write that can succeed replaces it.
    EXPECT_EQ(imagefiles::Get("C:\\ini\\w\\target.ini"), old);
    ASSERT_TRUE(ini.Write("C:\\ini\\w\\target.ini"));
    EXPECT_EQ(imagefiles::Get("C:\\ini\\w\\target.ini"), "[New]\r\nk=v\r\n\r\n");
}

// What lies beside the target under a name of its temporaries' form (the
// user's file, one that a stopped write left, which goes by the name its run
// announced) is no write's to take: the write takes the first number free
// and leaves them as they are. A temporary that a write in progress holds
// stays too.
TEST(IniFile, AWriteLeavesWhatLooksLikeItsTemporariesAlone) {
    const std::string target = "C:\\ini\\s\\target.ini";
    imagefiles::Put(target, "[Old]\r\n");
    imagefiles::Put(target + ".~1.tmp", "[Half");
    imagefiles::Put(target + ".~7.tmp", "");
    imagefiles::Put("C:\\ini\\s\\other.ini.~1.tmp", "another file's");
    IniFile ini;
    ini.SetValue("New", "k", "v");
    // Temporaries take the form target plus '.~N.tmp'. With ~1 and ~7 present, the folder
    // afterwards holds only the files put there, so the write removed its own temporary and
    // neither replaced nor deleted the existing ones.
    ASSERT_TRUE(ini.Write(target));
    EXPECT_EQ(imagefiles::Get(target), "[New]\r\nk=v\r\n\r\n");
    EXPECT_EQ(imagefiles::Get(target + ".~1.tmp"), "[Half");
    EXPECT_EQ(FolderNames("C:\\ini\\s"),
              (Lines{"other.ini.~1.tmp", "target.ini", "target.ini.~1.tmp", "target.ini.~7.tmp"}));
    // ~7 is deleted so the second part has a single existing temporary.
    DeleteFileA((target + ".~7.tmp").c_str());

    imagefiles::Put(target + ".~1.tmp", "a write in progress");
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Opened with full sharing, as a write in progress could hold it; the second write must go
    // around it and leave its content.
    HANDLE writer = CreateFileA((target + ".~1.tmp").c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ini.SetValue("New", "k", "w");
    ASSERT_TRUE(ini.Write(target));
    CloseHandle(writer);
    EXPECT_EQ(imagefiles::Get(target), "[New]\r\nk=w\r\n\r\n");
    EXPECT_EQ(imagefiles::Get(target + ".~1.tmp"), "a write in progress");
    EXPECT_EQ(FolderNames("C:\\ini\\s"), (Lines{"other.ini.~1.tmp", "target.ini", "target.ini.~1.tmp"}));
}

// Files beside the target keep their content whatever their names, and
// every write goes through a temporary file that is gone afterwards.
TEST(IniFile, WritingLeavesOtherFilesBesideTheTargetAlone) {
    const std::string theirs = "another program's text";
    // Names close to the temporary form but not of it show that the write neither uses nor removes
    // them.
    imagefiles::Put("C:\\ini\\b\\target.ini.tmp", theirs);
    imagefiles::Put("C:\\ini\\b\\target.tmp", theirs);
    IniFile ini;
    ini.SetValue("New", "k", "v");
    // Three writes in a row show that no temporary piles up.
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(ini.Write("C:\\ini\\b\\target.ini"));
    EXPECT_EQ(imagefiles::Get("C:\\ini\\b\\target.ini"), "[New]\r\nk=v\r\n\r\n");
    EXPECT_EQ(imagefiles::Get("C:\\ini\\b\\target.ini.tmp"), theirs);
    EXPECT_EQ(imagefiles::Get("C:\\ini\\b\\target.tmp"), theirs);
    EXPECT_EQ(FolderNames("C:\\ini\\b"), (Lines{"target.ini", "target.ini.tmp", "target.tmp"}));

    // A target in a drive's root has its temporary there as well.
    ASSERT_TRUE(ini.Write("C:\\rooted.ini"));
    EXPECT_EQ(imagefiles::Get("C:\\rooted.ini"), "[New]\r\nk=v\r\n\r\n");
}

}  // namespace

// What EntryReadsBack answers is what writing the entry and reading the file
// gives back.
TEST(IniFile, EntryReadsBackAgreesWithTheFile) {
    // An entry reads back when no reading rule changes it. A leading ';' or '#' makes a comment,
    // and blanks at either end are trimmed. '=' in a key moves the split: 'Laser = Floor 2=2'
    // reads as Laser with value 'Floor 2=2'. A line break splits the line, quotes around a value
    // are stripped, and '[x=y]' reads as a header. ';' or '#' later in a key, quotes around a key,
    // and a bracketed key followed by '=' are harmless.
    struct Case {
        std::string key, value;
        bool readsBack;
    } cases[] = {
        {"Office Laser", "2", true},
        {"[Floor 2] Laser", "2", true},
        {"\"Quoted\"", "2", true},
        {"a;b#c", "2", true},
        {"[Header]", "", true},
        {"key", "", true},
        {";Quiet Laser", "2", false},
        {"#2 Laser", "2", false},
        {"Laser = Floor 2", "2", false},
        {" Lead Blank", "2", false},
        {"Trail Blank ", "2", false},
        {"Tab\tEnd\t", "2", false},
        {"Line\nBreak", "2", false},
        {"key", " lead", false},
        {"key", "\"quoted\"", false},
        {"key", "a\nb=c", false},
        {"[x", "y]", false},
    };
    // Each case writes one entry into a fresh file and reads it with a new IniFile. The key must
    // find the same value exactly when EntryReadsBack said so.
    imagefiles::MakeFolder("C:\\ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "=" + c.value);
        EXPECT_EQ(EntryReadsBack(c.key, c.value), c.readsBack);
        IniFile written;
        written.SetValue("S", c.key, c.value);
        ASSERT_TRUE(written.Write("C:\\ini\\readback.ini"));
        IniFile read("C:\\ini\\readback.ini");
        IniSection* section = read.GetSection("S");
        CStdString value;
        // A missing section counts as not reading back.
        EXPECT_EQ(section && section->GetValue(c.key, value) && value == c.value, c.readsBack);
    }
    // An empty key never reads back.
    EXPECT_FALSE(EntryReadsBack("", "2"));
    // A carriage return alone ends a line for other readers of the file.
    EXPECT_FALSE(EntryReadsBack("Line\rBreak", "2"));
}

namespace {

// Sections and keys removed one by one in a random order, with names that
// differ only in case added again between: every look-up, the order of the
// sections and the keys left agree with a plain list kept beside them.
TEST(IniFile, RemovalsInAnyOrderKeepLookupsAndOrder) {
    std::mt19937 rng(7);
    IniFile ini;
    // Keys stays at index 0 and is never chosen for removal, since at starts from 1. 400 sections
    // and 400 keys leave enough for all 300 rounds.
    IniSection* keys = ini.GetOrCreateSection("Keys");
    std::vector<std::string> sections{"Keys"}, entries;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "S" + std::to_string(i);
        ini.GetOrCreateSection(name);
        sections.push_back(name);
        entries.push_back("K" + std::to_string(i));
        keys->AddValue(entries.back(), std::to_string(i));
    }
    const auto lowered = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        const size_t at = 1 + rng() % (sections.size() - 1);
        const std::string name = sections[at];
        // Removal goes by the lower-cased name, which must still find the section. Every seventh
        // round adds that lowered name back at the end, so a name differing only in case follows
        // its removal.
        ASSERT_EQ(ini.RemoveSection(lowered(name), false), nullptr);
        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(at));
        if (round % 7 == 0) {
            sections.push_back(lowered(name));
            ini.GetOrCreateSection(lowered(name));
        }
        const size_t key = rng() % entries.size();
        // The key is removed by its lowered name too, and the plain list drops it at the same
        // index.
        keys->RemoveValue(lowered(entries[key]));
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(key));
        // Every 50 rounds, each section and key left must still be found, and the section just
        // removed must be found only if it was added back.
        if (round % 50 == 0) {
            for (const std::string& left : sections) ASSERT_NE(ini.GetSection(left), nullptr) << left;
            EXPECT_EQ(ini.GetSection(name) != nullptr, round % 7 == 0) << name;
            for (const std::string& left : entries) ASSERT_FALSE(ini.GetValue("keys", left).empty()) << left;
        }
    }
    // The final sections and keys must equal the plain lists, so removals must not disturb the
    // order of what remains.
    EXPECT_EQ(SectionNames(ini), Lines(sections.begin(), sections.end()));
    Lines left;
    for (const auto& entry : keys->GetEntries()) left.push_back(entry.first);
    EXPECT_EQ(left, Lines(entries.begin(), entries.end()));
}

}  // namespace

namespace {

// Upper-cases each character with even odds; the names used are all lower-case, so the result
// differs from its source only in case.
std::string RandomCase(std::string text, std::mt19937& rng) {
    for (char& c : text)
        if (rng() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The reference rule for the plain list: equal length, and equal once folded with tolower.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A section's keys set, set again, removed and set again after removal in a
// random order and case, with look-ups, walks and emptiness asked between
// (some after a walk, some after many removals with none): each answer
// agrees with a plain list of the keys kept beside it.
TEST(IniSection, KeysRemovedAndSetAgainInAnyOrderAgreeWithAPlainList) {
    std::mt19937 rng(11);
    IniSection section("Items");
    Pairs plain;
    // Finds a key in the plain list by case-blind comparison, mirroring how the section matches
    // keys.
    const auto position = [&plain](const std::string& key) {
        return std::find_if(plain.begin(), plain.end(), [&key](const auto& entry) { return SameNoCase(entry.first, key); });
    };
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("key" + std::to_string(i));
    for (int round = 0; round < 6000; ++round) {
        const std::string key = RandomCase(names[rng() % names.size()], rng);
        // Removals come in runs, so that most of the section goes and holes
        // pile up before the next walk or look-up.
        const bool removing = (round / 400) % 2 == 0 ? rng() % 4 != 0 : rng() % 4 == 0;
        if (removing) {
            section.RemoveValue(key);
            const auto at = position(key);
            if (at != plain.end()) plain.erase(at);
        } else {
            const std::string value = std::to_string(round);
            // An update keeps the plain entry's first case and place and only changes its value,
            // the same rule the section keeps.
            section.AddValue(key, value);
            const auto at = position(key);
            if (at == plain.end())
                plain.emplace_back(key, value);
            else
                at->second = value;
        }
        // Emptiness is checked after every step, including after long runs of removals.
        ASSERT_EQ(section.IsEmpty(), plain.empty()) << round;
        // Every 97 rounds, each of the 200 names is looked up in a fresh random case, and a miss
        // must leave 'untouched' in value.
        if (round % 97 == 0)
            for (const std::string& name : names) {
                CStdString value("untouched");
                const auto at = position(name);
                ASSERT_EQ(section.GetValue(RandomCase(name, rng), value), at != plain.end()) << name << " " << round;
                ASSERT_EQ(std::string(value), at != plain.end() ? at->second : "untouched") << name;
            }
        // Every 331 rounds, the whole walk must equal the plain list in order and content.
        if (round % 331 == 0) {
            ASSERT_EQ(Entries(&section), plain) << round;
        }
    }
    EXPECT_EQ(Entries(&section), plain);
    Pairs taken;
    for (const auto& entry : section.GetEntries()) taken.emplace_back(entry.first, entry.second);
    EXPECT_EQ(taken, plain);
}

// Removing the key under the walk's cursor brings the next key under it, as
// when the list closed up at once.
TEST(IniSection, RemovingTheCurrentKeyDuringAWalkBringsTheNextOne) {
    IniSection section("S");
    Lines keys;
    for (int i = 0; i < 100; ++i) {
        keys.push_back("k" + std::to_string(i));
        section.AddValue(keys.back(), "v");
    }
    Lines seen, kept;
    CStdString key, value;
    // The loop calls Next only for kept keys, so after RemoveValue the cursor must already rest on
    // the following key. seen covering all 100 keys in order shows none was skipped or repeated.
    // Every third key seen is kept: k2, k5, k8 and so on.
    for (bool more = section.Reset(); more && section.GetCurrentValue(key, value);) {
        seen.push_back(key);
        if (seen.size() % 3 != 0) {
            section.RemoveValue(key);
        } else {
            kept.push_back(key);
            section.Next();
        }
    }
    EXPECT_EQ(seen, keys);
    Lines left;
    for (const auto& entry : Entries(&section)) left.push_back(entry.first);
    EXPECT_EQ(left, kept);
}

// What is written after removals is the keys left, in their order.
TEST(IniSection, WritesTheKeysLeftAfterRemovals) {
    IniFile ini;
    IniSection* section = ini.GetOrCreateSection("S");
    for (int i = 0; i < 100; ++i) section->AddValue("k" + std::to_string(i), std::to_string(i));
    // Removal uses upper-case K, so it must match the lower-case keys. It keeps those with i % 10
    // == 4, that is k4, k14 up to k94.
    for (int i = 0; i < 100; ++i)
        if (i % 10 != 4) section->RemoveValue("K" + std::to_string(i));
    // K0 was removed above, so adding it again appends it last, in its new case.
    section->AddValue("K0", "again");
    ASSERT_TRUE(ini.Write("C:\\holes.ini"));
    // Expected bytes: the header, the ten kept keys in order, K0=again, then the blank line ending
    // the section.
    std::string expected = "[S]\r\n";
    for (int i = 4; i < 100; i += 10) expected += "k" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    expected += "K0=again\r\n\r\n";
    EXPECT_EQ(imagefiles::Get("C:\\holes.ini"), expected);
}

}  // namespace
