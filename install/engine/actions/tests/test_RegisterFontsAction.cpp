/*
 * Builds TrueType files in memory and checks how the font action reads their names, copies them
 * and registers them. `FontFile` writes a big-endian header, a table directory and a naming table.
 * `Shape` lets a case break one field at a time, and `Reader` calls the reading methods directly.
 * The action tests check the copied file, the registry value and what the uninstall log records.
 * The fault tests first run the action counting image changes with `WINSHIM_FAULT`, then rerun it
 * from the same state with that numbered change failing once.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "Environment.h"
#include "RegisterFontsAction.h"
#include "RegistryTestUtil.h"
#include "SetupActionFixture.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::Exists;
using imagefiles::Put;
using setupactions::SetupActionTest;
using Strings = std::vector<std::string>;

namespace {

// Writes big-endian, high byte first, as the font format stores numbers: 0x0102 gives the bytes 01
// 02.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// The high half goes first, so 0x00010000 becomes 00 01 00 00.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// One naming record; its bytes go into storage as given, with no encoding applied.
struct Name {
    int nameId;
    std::string bytes;  // as stored
};

// What a test may set wrong in the file.
struct Shape {
    // 0x00010000 is the only version for which the cases expect a family; 0x00020000 and
    // 0x4F54544F both expect none.
    uint32_t version = 0x00010000;
    // Zero writes the real count of 2 directory records.
    uint32_t numTables = 0;  // 0: the tables written
    // Zero points at 44, where the naming table follows the directory.
    uint32_t nameOffset = 0;  // 0: where the naming table is
    uint32_t count = 0;       // 0: the records written
    // A shift of 0xFF00 puts every string beyond the file's end.
    uint32_t stringShift = 0;  // added to every string's offset
};

// A font file with a "head" table record, then the "name" table record and
// the naming table holding the names in order.
std::string FontFile(const std::vector<Name>& names, const Shape& shape = {}) {
    std::string out;
    // The 12-byte header: version, table count, then six zero bytes for the search fields.
    Put32(out, shape.version);
    Put16(out, shape.numTables ? shape.numTables : 2);
    out.append(6, '\0');
    // 12 header bytes plus two 16-byte directory records: the naming table starts at 44.
    const uint32_t table = 12 + 2 * 16;
    out += "head";
    // The head record's checksum, offset and length are all zero; only the name record is
    // followed.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    out += "NAME";  // tags are compared without regard to case
    // Checksum, then the naming table's offset, then a zero length.
    Put32(out, 0);
    Put32(out, shape.nameOffset ? shape.nameOffset : table);
    Put32(out, 0);
    // Naming header: format 0, record count, and storage offset 6 + 12 per record, so two names
    // put storage at 30.
    Put16(out, 0);
    Put16(out, shape.count ? shape.count : static_cast<uint32_t>(names.size()));
    Put16(out, 6 + 12 * static_cast<uint32_t>(names.size()));
    std::string storage;
    for (const Name& n : names) {
        // Platform 1, encoding 0, language 0, then the name id, length and offset into storage.
        Put16(out, 1);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<uint32_t>(n.nameId));
        Put16(out, static_cast<uint32_t>(n.bytes.size()));
        Put16(out, static_cast<uint32_t>(storage.size()) + shape.stringShift);
        storage += n.bytes;
    }
    // Storage follows the last record, matching the offset written above.
    return out + storage;
}

// Puts a zero byte before each character, so "Ab" gives 00 41 00 62; the cases expect such records
// to yield no family.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back('\0');
        out.push_back(c);
    }
    return out;
}

// The reader and the display name, reached as the action reaches them.
class Reader : public RegisterFontsAction {
public:
    // The source and folder are never read by the name methods, which take the path as an
    // argument.
    Reader() : RegisterFontsAction({"C:\\src\\f.ttf", "C:\\WINDOWS\\Fonts\\"}) {}
    using RegisterFontsAction::displayName;
};

class FontActionTest : public SetupActionTest {};

// Name id 1 is the family. The display name joins family and style with a space, so a font with no
// names displays as " ".
TEST_F(FontActionTest, NameReader) {
    struct Case {
        const char* what;
        std::string file;
        bool familyFound;
        std::string family;
        std::string display;
    } cases[] = {
        {"family and style", FontFile({{1, "Arial"}, {2, "Bold"}}), true, "Arial", "Arial Bold"},
        {"regular style left out", FontFile({{1, "Arial"}, {2, "regular"}}), true, "Arial", "Arial"},
        {"single-byte record after a UTF-16 one",
         FontFile({{1, Utf16("Arial")}, {2, Utf16("Bold")}, {1, "Arial"}, {2, "Bold"}}), true, "Arial", "Arial Bold"},
        {"UTF-16 only", FontFile({{1, Utf16("Arial")}, {2, Utf16("Bold")}}), true, "", " "},
        {"text cut at its zero", FontFile({{1, std::string("Ari\0al", 6)}}), true, "Ari", "Ari "},
        {"no such name", FontFile({{4, "Arial Bold"}}), false, "", " "},
        {"version not 1.0", FontFile({{1, "Arial"}}, Shape{0x00020000}), false, "", " "},
        {"OpenType outlines are not 1.0", FontFile({{1, "Arial"}}, Shape{0x4F54544F}), false, "", " "},
        {"table past the end", FontFile({{1, "Arial"}}, Shape{0x00010000, 0, 0x7FFFFFF0}), false, "", " "},
        {"string past the end", FontFile({{1, "Arial"}}, Shape{0x00010000, 0, 0, 0, 0xFF00}), true, "", " "},
        {"0xFFFF tables", FontFile({{1, "Arial"}}, Shape{0x00010000, 0xFFFF}), true, "Arial", "Arial "},
        {"0xFFFF name records", FontFile({{1, "Arial"}}, Shape{0x00010000, 0, 0, 0xFFFF}), true, "Arial", "Arial "},
        {"too short", "\x00\x01\x00", false, "", " "},
        {"empty", "", false, "", " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("C:\\src\\f.ttf", c.file);
        Reader reader;
        // Starts from "left over" so the failing cases show the reader empties the output.
        CStdString family = "left over", display;
        EXPECT_EQ(reader.GetFontInfoFromFile("C:\\src\\f.ttf", 1, &family), c.familyFound);
        EXPECT_EQ(family, c.family);
        reader.GetFontDisplayName("C:\\src\\f.ttf", &display);
        EXPECT_EQ(display, c.display);
    }
    // A missing file also fails and empties the output; an empty path logs and fails.
    Reader reader;
    CStdString out = "x";
    EXPECT_FALSE(reader.GetFontInfoFromFile("C:\\src\\none.ttf", 1, &out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(reader.GetFontInfoFromFile("", 1, &out));
    EXPECT_TRUE(Logged("RegisterFontsAction::GetFontInfoFromFile: fontFile is NULL.  Can't continue. "));
}

// The key under which these tests find Windows NT font entries.
const char kNtFonts[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// A font is copied into the fonts folder. Its display name maps to the file name as REG_SZ, and
// the copy and the value are recorded for uninstall.
TEST_F(FontActionTest, RegistersOneFont) {
    Put("C:\\src\\arialbd.ttf", FontFile({{1, "Arial"}, {2, "Bold"}}));
    RegisterFontsAction action({"C:\\src\\arialbd.ttf", "C:\\WINDOWS\\Fonts\\"});
    EXPECT_EQ(action.weight, 1);
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(Exists("C:\\WINDOWS\\Fonts\\arialbd.ttf"));
    const auto value = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kNtFonts, "Arial Bold");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    // 12 bytes: the 11-character name plus its terminating zero.
    EXPECT_EQ(value.bytes, std::string("arialbd.ttf", 12));
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), Strings{"C:\\WINDOWS\\Fonts\\arialbd.ttf"});
    EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), Strings{std::string("HKLM,") + kNtFonts + ",Arial Bold"});

    // Differs in case and destination, yet compares equal once both have read their display name.
    RegisterFontsAction same({"c:\\src\\ARIALBD.ttf", "C:\\elsewhere\\"});
    EXPECT_FALSE(action.IsEqual(&same));  // the display name is known only once performed
    EXPECT_TRUE(same.Perform());
    EXPECT_TRUE(action.IsEqual(&same));
}

// A pattern copies every match; only files with a family get a value.
TEST_F(FontActionTest, RegistersEveryFontOfAPattern) {
    Put("C:\\src\\a.ttf", FontFile({{1, "Alpha"}, {2, "Regular"}}));
    Put("C:\\src\\b.ttf", FontFile({{1, "Beta"}, {2, "Italic"}}));
    Put("C:\\src\\c.ttf", "not a font");  // copied, not registered
    EXPECT_TRUE(RegisterFontsAction({"C:\\src\\*.ttf", "C:\\WINDOWS\\Fonts\\"}).Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemRegValue),
              (Strings{std::string("HKLM,") + kNtFonts + ",Alpha", std::string("HKLM,") + kNtFonts + ",Beta Italic"}));
    // Three copies, one of them the file that is not a font.
    EXPECT_EQ(Recorded(UninstallLog::ItemFile).size(), 3u);
    // The unnamed file leaves no value named " ".
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kNtFonts, " ").found);
    EXPECT_TRUE(LoggedPart("RegisterFontsAction::RegisterFont: the font C:\\src\\c.ttf has no family name"));

    // A pattern with no match fails the action.
    EXPECT_FALSE(RegisterFontsAction({"C:\\src\\*.otf", "C:\\WINDOWS\\Fonts\\"}).Perform());
    EXPECT_TRUE(Logged("RegisterFontsAction::Perform: Source path is invalid: C:\\src\\*.otf"));
}

TEST_F(FontActionTest, AFileWithoutFontsIsNotRegistered) {
    // Swaps in version 2.0 and keeps the rest. `RegisterFont`, given the family outright, still
    // fails at adding the font resource and writes no value.
    Put("C:\\src\\named.ttf", std::string("\x00\x02\x00\x00", 4) + FontFile({{1, "Named"}}).substr(4));
    Reader reader;
    EXPECT_FALSE(reader.RegisterFont("C:\\src\\named.ttf", "named.ttf", "Named"));
    EXPECT_TRUE(Logged("RegisterFontsAction::RegisterFont: failed to add font resource."));
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kNtFonts, "Named").found);
}

// Change descriptions may differ in case from the path, so both are compared in upper case.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One failed write of a font's copy (a disk full for a moment): that font
// is not registered under a file that is not there, and the action fails,
// so that the install does not say done; of a pattern, the other font is
// copied and registered all the same.
TEST_F(FontActionTest, AFontWhoseCopyFailsIsNotRegisteredAndFailsTheAction) {
    Put("C:\\src\\a.ttf", FontFile({{1, "Alpha"}, {2, "Regular"}}));
    Put("C:\\src\\b.ttf", FontFile({{1, "Beta"}, {2, "Italic"}}));
    const std::string alpha = std::string("HKLM,") + kNtFonts + ",Alpha";
    const std::string beta = std::string("HKLM,") + kNtFonts + ",Beta Italic";
    const struct Case {
        const char* source;
        Strings registered;  // with b.ttf's copy failing
        Strings copied;
    } cases[] = {
        {"C:\\src\\b.ttf", {}, {}},
        {"C:\\src\\*.ttf", {alpha}, {"C:\\WINDOWS\\Fonts\\a.ttf"}},
    };
    // Clears copies, values and the uninstall log so the faulted run starts from the counted run's
    // state. Otherwise the change numbers would not line up.
    const auto reset = [] {
        for (const char* file : {"C:\\WINDOWS\\Fonts\\a.ttf", "C:\\WINDOWS\\Fonts\\b.ttf"}) DeleteFileA(file);
        for (const char* name : {"Alpha", "Beta Italic"}) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNtFonts, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
            RegDeleteValueA(key, name);
            RegCloseKey(key);
        }
        GlobalUninstallLog().Clear();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Counted with nothing failing; the log is off, as what is said
        // once in a process would shift the numbers.
        reset();
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        GetDebugLog().SetFileName("");
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            EXPECT_TRUE(RegisterFontsAction({c.source, "C:\\WINDOWS\\Fonts\\"}).Perform());
        }
        GetDebugLog().SetFileName("C:\\logs\\test.log");
        // The number of the first write to the copy of b.ttf, found among the counted changes.
        unsigned long long write = 0;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
            if (!write && change.kind == "write" && Upper(change.what).find("FONTS\\B.TTF") != std::string::npos)
                write = change.number;
        ASSERT_NE(write, 0u);

        reset();
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            // Fails only the change with that number; every other write succeeds.
            testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("failonce:" + std::to_string(write)).c_str());
            EXPECT_FALSE(RegisterFontsAction({c.source, "C:\\WINDOWS\\Fonts\\"}).Perform());
        }
        EXPECT_TRUE(LoggedPart("RegisterFontsAction::Perform: the font file C:\\src\\b.ttf was not copied to"));
        EXPECT_FALSE(Exists("C:\\WINDOWS\\Fonts\\b.ttf"));
        EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kNtFonts, "Beta Italic").found);
        // A single file leaves nothing recorded. The pattern still records a.ttf's copy and value.
        EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), c.registered);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), c.copied);
        // The tests expect a failure of this action to leave nothing undone.
        EXPECT_TRUE(RegisterFontsAction({c.source, "C:\\WINDOWS\\Fonts\\"}).FailureLeavesUndone());
    }
}

// Of a pattern, a font whose entry could not be written (its one registry
// write failing) fails the action; the other font is registered.
TEST_F(FontActionTest, AFontOfAPatternWhoseEntryFailsFailsTheAction) {
    Put("C:\\src\\a.ttf", FontFile({{1, "Alpha"}, {2, "Regular"}}));
    Put("C:\\src\\b.ttf", FontFile({{1, "Beta"}, {2, "Italic"}}));
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    GetDebugLog().SetFileName("");
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_TRUE(RegisterFontsAction({"C:\\src\\*.ttf", "C:\\WINDOWS\\Fonts\\"}).Perform());
    }
    GetDebugLog().SetFileName("C:\\logs\\test.log");
    // The number of the registry change that writes the Beta Italic value.
    unsigned long long write = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (!write && change.kind == "registry" && change.what.find("Beta Italic") != std::string::npos)
            write = change.number;
    ASSERT_NE(write, 0u);
    // Removes what the counted run made, so the faulted run repeats it change for change.
    for (const char* file : {"C:\\WINDOWS\\Fonts\\a.ttf", "C:\\WINDOWS\\Fonts\\b.ttf"}) DeleteFileA(file);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kNtFonts, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "Alpha");
    RegDeleteValueA(key, "Beta Italic");
    RegCloseKey(key);
    GlobalUninstallLog().Clear();

    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        // Fails only the registry change with that number.
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(write)).c_str());
        EXPECT_FALSE(RegisterFontsAction({"C:\\src\\*.ttf", "C:\\WINDOWS\\Fonts\\"}).Perform());
    }
    // Matched exactly, including the double space the action logs.
    EXPECT_TRUE(Logged("RegisterFontsAction::Perform: failed to make the registry  entry for the font Beta Italic."));
    EXPECT_FALSE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kNtFonts, "Beta Italic").found);
    EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), Strings{std::string("HKLM,") + kNtFonts + ",Alpha"});
}

// The fixture is given "98", the platform under which the key checked below is expected.
class FontActionOn98 : public SetupActionTest {
protected:
    FontActionOn98() : SetupActionTest("98") {}
};

// On this platform the value goes under the Windows key rather than the Windows NT one.
TEST_F(FontActionOn98, UsesTheFontsKeyOfWindows) {
    Put("C:\\src\\a.ttf", FontFile({{1, "Alpha"}, {2, "Bold"}}));
    EXPECT_TRUE(RegisterFontsAction({"C:\\src\\a.ttf", "C:\\WINDOWS\\FONTS\\"}).Perform());
    EXPECT_TRUE(
        testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts", "Alpha Bold")
            .found);
}

}  // namespace
