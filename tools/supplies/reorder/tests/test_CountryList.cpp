// The country list of the order dialog and the phone numbers read from
// "SUPPHONE.INI".
#include <gtest/gtest.h>

#include <fstream>

#include "CountryList.h"
#include "PhoneBook.h"
#include "SuppliesImage.h"
#include "winshim/testing.h"

using suppliestest::SuppliesImage;

namespace {

// One scenario: the bytes of SUPPHONE.INI, the user's language, the expected combo entries as
// "name:  number", and the selected index, -1 for none.
struct Case {
    const char* name;
    std::string ini;
    LANGID language;
    std::vector<std::string> entries;
    int selection;
};

TEST(CountryList, EntriesAndSelection) {
    const std::string longValue(300, '9');
    // Each number of a comma list is its own entry, named by the same position in its key's name
    // list; the selection is the last entry of the user's key, else the entry of a key spelled
    // exactly "0x0409", else -1.
    const Case cases[] = {
        {"two numbers, one name; the last entry of the user's key selected",
         "[phone numbers]\r\n0x0409=1-800\r\n0x0411=03-1111,03-2222\r\n[country names]\r\n0x0409=USA\r\n"
         "0x0411=Japan\r\n",
         0x0411, {"USA:  1-800", "Japan:  03-1111", "Japan:  03-2222"}, 2},
        {"names beyond the numbers are ignored", "[phone numbers]\r\n0x0407=49-1\r\n[country names]\r\n"
                                                 "0x0407=Germany,Austria\r\n",
         0x0407, {"Germany:  49-1"}, 0},
        {"a capital X matches the user's key", "[phone numbers]\r\n0X0411=03\r\n0x0409=1\r\n", 0x0411,
         {":  03", ":  1"}, 0},
        {"the fallback must be exactly 0x0409", "[phone numbers]\r\n0X0409=1\r\n0x0407=49\r\n", 0x040c,
         {":  1", ":  49"}, -1},
        {"the fallback", "[phone numbers]\r\n0x0407=49\r\n0x0409=1\r\n", 0x040c, {":  49", ":  1"}, 1},
        {"default lends its values and adds no entry",
         "[phone numbers]\r\ndefault=0800\r\n0x0407=\r\n[country names]\r\ndefault=Europe\r\n", 0x0407,
         {"Europe:  0800"}, 0},
        {"a key with no value and no default", "[phone numbers]\r\n0x0407=\r\n", 0x0407, {":  "}, 0},
        {"no section", "[other]\r\n0x0409=1\r\n", 0x0409, {}, -1},
        {"values cut to 259 characters", "[phone numbers]\r\n0x0409=" + longValue + "\r\n", 0x0409,
         {":  " + longValue.substr(0, 259)}, 0},
    };
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        // Written in binary through the image's host path so the CRLF line ends reach the reader
        // as given.
        std::ofstream(image.Host("C:\\SUPPHONE.INI"), std::ios::binary) << c.ini;
        const CountryList list = BuildCountryList("C:\\SUPPHONE.INI", c.language);
        std::vector<std::string> entries(list.entries.begin(), list.entries.end());
        EXPECT_EQ(entries, c.entries) << c.name;
        EXPECT_EQ(list.selection, c.selection) << c.name;
    }
}

TEST(CountryList, KeyNamesBeyondFiveHundredBytesAreLost) {
    SuppliesImage image("XP");
    std::string ini = "[phone numbers]\r\n";
    // Names 0x1000 to 0x1079, six characters each plus a NUL.
    for (int i = 0; i < 80; ++i) ini += "0x" + std::to_string(1000 + i) + "=" + std::to_string(i) + "\r\n";
    std::ofstream(image.Host("C:\\SUPPHONE.INI"), std::ios::binary) << ini;
    const std::vector<CStdString> keys = GetPhoneKeys("C:\\SUPPHONE.INI");
    // Seven bytes a name: 71 whole names take 497 bytes; one byte of the
    // next is left before the two closing NULs.
    ASSERT_EQ(keys.size(), 72u);
    EXPECT_EQ(keys[70], "0x1070");
    // The cut-off name survives as a one-character key.
    EXPECT_EQ(keys[71], "0");
}

// SupphonePath takes the folder from "InstallDir" under HKLM SOFTWARE\Tarvion\Kestrane when
// present, otherwise the running program's folder.
TEST(PhoneBook, TheFileLiesInTheReorderProgramsFolder) {
    SuppliesImage image("XP");
    {
        // Without "InstallDir": the program's own folder, never the drive's root.
        winshim::testing::ScopedProgramWindowsPath program("C:\\Program Files\\Monitor\\TONERMON.EXE");
        EXPECT_EQ(SupphonePath(), "C:\\Program Files\\Monitor\\SUPPHONE.INI");
    }
    image.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvion\\Kestrane]\r\n"
                    "\"InstallDir\"=\"C:\\\\Program Files\\\\Kestrane\"\r\n\r\n");
    EXPECT_EQ(SupphonePath(), "C:\\Program Files\\Kestrane\\SUPPHONE.INI");
    // The LANGID is zero-padded to four hex digits after "0x".
    EXPECT_EQ(LanguageKey(0x411), "0x0411");
}

}  // namespace
