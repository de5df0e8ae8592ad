/*
 * Checks GetSystemVariable, which answers a named fact of the machine as text, and
 * ExpandSystemVariables, which replaces each $NAME$ pair in a text with that answer. The
 * parameterised test prepares an XP and a 64-bit Vista machine through MakeMachine: it changes the
 * image's facts, installs the NLS files and loads the texts of one language. It then compares
 * every known name with its column. The other tests cover names in any case, NT4 with a language
 * outside the tables, the pairing rules for '$', and the limit of 1000 replacements that stops a
 * value referring to itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "MediaSearch.h"
#include "NlsFile.h"
#include "NlsFixture.h"
#include "SystemPath.h"
#include "SystemVariables.h"
#include "win32.h"

namespace {

// Month and day padded to two digits, then the four-digit year: eight characters, the form
// CURRENT_DATE is expected to give.
std::string Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%04u", now.wMonth, now.wDay, now.wYear);
    return text;
}

// The facts written into the image. language names the NLS texts loaded, which can differ from the
// user's language.
struct Machine {
    const char* os;
    LANGID userLangId;
    const char* computerName;
    const char* userName;
    DWORD memoryMB;
    DWORD processorMHz;
    uint64_t freeMB;
    const char* language;  // of the texts loaded
};

// A German user language with English texts shows that LANGUAGE and CODEPAGE follow the texts,
// while OS_LANG and HEX_LANG follow the user language. The Vista computer name has 17 characters,
// so COMPUTER_NAME shows the cut to 15 and the lower case.
const Machine kXP = {"XP", 0x0407, "PrintServer01", "Hans M\xFCller", 1024, 2800, 12345, "en"};
const Machine kVista64 = {"VISTA64", 0x0411, "ABCDEFGHIJKLMNOPQ", "Owner", 1536, 3000, 777, "ja"};

// The order matters: facts first, then the NLS files, then their loading. An ASSERT failure
// returns only from this function, not from the calling test.
void MakeMachine(const Machine& m) {
    nlsfixture::ChangeFacts([&](winshim::MachineFacts& f) {
        f.userLangId = m.userLangId;
        f.computerName = m.computerName;
        f.userName = m.userName;
        f.memoryMB = m.memoryMB;
        f.processorMHz = m.processorMHz;
        for (winshim::DriveFacts& d : f.drives)
            if (d.letter == 'C') d.freeMB = m.freeMB;
    });
    nlsfixture::InstallAll();
    ASSERT_TRUE(NlsFile::InitializeFromFiles(nlsfixture::Folder(), m.language));
}

// The columns are std::string so that a case can hold the text built by Today().
struct VariableCase {
    const char* name;
    std::string xp;
    std::string vista64;
};

// The memory size and the processor clock are found once per process, so
// each machine is a test of its own (CTest runs each in its own process).
class EveryName : public ::testing::TestWithParam<const Machine*> {};

TEST_P(EveryName, OnXPAndVista64) {
    // The machine is one of the two constants, so comparing its address with &kXP picks the
    // column.
    const Machine* m = GetParam();
    const std::vector<VariableCase> cases = {
        {"WINDOWS_DRIVE", "C:", "C:"},
        {"WINDOWS_DIR", "C:\\WINDOWS", "C:\\Windows"},
        {"SYSTEM_DIR", "C:\\WINDOWS\\system32", "C:\\Windows\\system32"},
        // A 32-bit program's view of a 64-bit Windows.
        {"PROGRAMFILES_DIR", "C:\\Program Files", "C:\\Program Files (x86)"},
        {"CURRENTUSER_DOCUMENTS_DIR", "C:\\Documents and Settings\\Owner\\My Documents",
         "C:\\Users\\Owner\\Documents"},
        {"SYSTEMFONTS_DIR", "C:\\WINDOWS\\Fonts", "C:\\Windows\\Fonts"},
        {"TEMP_DIR", "C:\\Documents and Settings\\Owner\\Local Settings\\Temp",
         "C:\\Users\\Owner\\AppData\\Local\\Temp"},
        {"SENDTO_DIR", "C:\\Documents and Settings\\Owner\\SendTo",
         "C:\\Users\\Owner\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
        {"CURRENTUSER_DESKTOP_DIR", "C:\\Documents and Settings\\Owner\\Desktop",
         "C:\\Users\\Owner\\Desktop"},
        {"ALLUSERS_DESKTOP_DIR", "C:\\Documents and Settings\\All Users\\Desktop", "C:\\Users\\Public\\Desktop"},
        {"DRIVER_DIR", "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86", "C:\\Windows\\system32\\spool\\drivers\\x64"},
        {"DRIVER_MULTI_OS_DIR", "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3",
         "C:\\Windows\\system32\\spool\\drivers\\x64\\3"},
        {"COMMONFILES_DIR", "C:\\Program Files\\Common Files", "C:\\Program Files (x86)\\Common Files"},
        {"COMMONAPPDATA_DIR", "C:\\Documents and Settings\\All Users\\Application Data", "C:\\ProgramData"},
        {"DRIVER_CAB", "C:\\WINDOWS\\Driver Cache\\i386\\driver.CAB",
         "C:\\Windows\\Driver Cache\\i386\\driver32.CAB"},
        {"LANGUAGE", "en", "ja"},
        {"CODEPAGE", "1252", "932"},
        {"OS_LANG", "de_DE", "ja_JP"},
        {"OS_ISOLANG", "de_DE", "ja_JP"},
        {"OS_CODEPAGE", "1252", "932"},
        {"HEX_LANG", "0x407", "0x411"},
        {"TAV_LANG_CODE", "2", "12"},
        {"IS_OS_NT", "FALSE", "FALSE"},
        {"OS_ARCH", "x86", "x64"},
        // A NetBIOS name has 15 characters at most.
        {"COMPUTER_NAME", "printserver01", "abcdefghijklmno"},
        {"USERNAME", "Hans M\xFCller", "Owner"},
        {"SYSTEM_CPU", "2800", "3000"},
        {"SYSTEM_MEMORY", "1024", "1536"},
        {"SYSTEM_SPACE", "12345", "777"},
        {"CURRENT_DATE", Today(), Today()},
        {"NO_SUCH_NAME", "", ""},
        {"", "", ""},
    };
    // The profile folders keep the name of the user that the image was made for.
    testsupport::MachineImage image(m->os);
    // This needs the image built just above, since it changes that image's facts and installs
    // files into it.
    MakeMachine(*m);
    for (const VariableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSystemVariable(c.name), m == &kXP ? c.xp : c.vista64);
    }
    // The media folders are those of the media search.
    EXPECT_EQ(GetSystemVariable("CD_ROOT_DIR"), SystemPath(SystemPathMediaRoot, false).GetDir());
    EXPECT_EQ(GetSystemVariable("GUESSED_ROOT_DIR"), GuessRootDir("", ""));
}

// The name generator makes the instance names XP and VISTA64.
INSTANTIATE_TEST_SUITE_P(SystemVariables, EveryName, ::testing::Values(&kXP, &kVista64),
                         [](const ::testing::TestParamInfo<const Machine*>& info) {
                             return std::string(info.param->os);
                         });

TEST(SystemVariables, NamesWithoutRegardToCase) {
    testsupport::MachineImage image("XP");
    // Names match without regard to case.
    EXPECT_EQ(GetSystemVariable("windows_dir"), "C:\\WINDOWS");
    EXPECT_EQ(GetSystemVariable("Os_Arch"), "x86");
}

TEST(SystemVariables, NtFourAndLanguagesOutsideTheTables) {
    testsupport::MachineImage image("NT4");
    nlsfixture::ChangeFacts([](winshim::MachineFacts& f) { f.userLangId = 0x0804; });
    // On NT4 IS_OS_NT is TRUE, while XP and Vista give FALSE. User language 0x0804 still gives a
    // HEX_LANG, a TAV_LANG_CODE of 13 and code page 936.
    EXPECT_EQ(GetSystemVariable("IS_OS_NT"), "TRUE");
    EXPECT_EQ(GetSystemVariable("HEX_LANG"), "0x804");
    EXPECT_EQ(GetSystemVariable("TAV_LANG_CODE"), "13");
    EXPECT_EQ(GetSystemVariable("OS_CODEPAGE"), "936");
    // Texts of a language that the table lacks.
    nlsfixture::Install({"xx.nls"});
    ASSERT_TRUE(NlsFile::InitializeFromFiles(nlsfixture::Folder(), "xx"));
    EXPECT_EQ(GetSystemVariable("LANGUAGE"), "xx");
    // A text language missing from the table gives its own name back, and an empty code page.
    EXPECT_EQ(GetSystemVariable("CODEPAGE"), "");
}

TEST(SystemVariables, Expansion) {
    testsupport::MachineImage image("XP");
    struct Case {
        const char* text;
        const char* expanded;
    };
    // Pairing, traced for "a$b$c$TEMP_DIR$": the first two '$' enclose the unknown name "b", which
    // becomes empty. That leaves "ac$TEMP_DIR$", whose pair then expands. "$$" is an empty name
    // and gives nothing, and a lone '$' at either end stays as it is.
    const Case cases[] = {
        {"$WINDOWS_DIR$\\Fonts", "C:\\WINDOWS\\Fonts"},
        {"$windows_dir$", "C:\\WINDOWS"},
        {"$NO_SUCH_NAME$x", "x"},
        {"$$", ""},
        {"a$$b", "ab"},
        {"cost: 5$", "cost: 5$"},
        {"$ at the start", "$ at the start"},
        {"no variables", "no variables"},
        {"", ""},
        // The first '$' pairs with the second, whatever lies between.
        {"a$b$c$TEMP_DIR$", "acC:\\Documents and Settings\\Owner\\Local Settings\\Temp"},
        {"$OS_ARCH$-$IS_OS_NT$-$OS_ARCH", "x86-FALSE-$OS_ARCH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpandSystemVariables(c.text), c.expanded);
    }
}

// A '$' that a value brings in pairs with the next one, as any other.
TEST(SystemVariables, DollarInAValue) {
    testsupport::MachineImage image("XP");
    nlsfixture::ChangeFacts([](winshim::MachineFacts& f) { f.userName = "Adm$n"; });
    // "$USERNAME$" becomes "Adm$n", so the text reads "Adm$n $OS_ARCH$". The value's '$' then
    // pairs with the next one, enclosing "n ", which is unknown and removed. What remains is
    // "AdmOS_ARCH$", whose last '$' has no partner.
    EXPECT_EQ(ExpandSystemVariables("$USERNAME$ $OS_ARCH$"), "AdmOS_ARCH$");
}

// A value that holds its own reference would be replaced for ever.
TEST(SystemVariables, ValueReferringToItselfStops) {
    testsupport::MachineImage image("XP");
    nlsfixture::ChangeFacts([](winshim::MachineFacts& f) { f.userName = "$USERNAME$"; });
    imagefiles::LogCapture log;
    // Each replacement brings back "$USERNAME$", so expansion stops at 1000 replacements and
    // returns the text as it then stands.
    EXPECT_EQ(ExpandSystemVariables("[$USERNAME$]"), "[$USERNAME$]");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ExpandSystemVariables: Stopped after 1000 replacements; a variable's value refers to itself.");
    // The second log line is the text at the point of stopping, indented with a tab.
    EXPECT_EQ(lines[1], "\t[$USERNAME$]");
    // Through the user texts as well.
    EXPECT_EQ(ResolveText("$USERNAME$"), "$USERNAME$");
}

}  // namespace
