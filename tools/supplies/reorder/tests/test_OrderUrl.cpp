// The order page's address from the registry (".reg" fixtures), the locale
// and the browser command.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FileUtil.h"
#include "OrderUrl.h"
#include "SuppliesImage.h"

using suppliestest::SuppliesImage;

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// Registers the browser command: value is the .reg form of the unnamed value.
void RegisterBrowser(const SuppliesImage& image, const std::string& value) {
    // The value line is used as given, under the key's section after the header.
    image.ImportReg(std::string(kHeader) + "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\r\n@=" + value +
                    "\r\n\r\n");
}

// Whether the image's journal tells that the shell opened address.
bool ShellOpened(const SuppliesImage& image, const std::string& address) {
    return testsupport::ReadFileBytes(image.root() + "/journal.log").find("ShellExecute: open " + address) !=
           std::string::npos;
}

// The default "explorer " plus the blank BuildCommand adds gives the two blanks.
const char kPage[] = "explorer  http://" SUPPLIES_WEB_HOST_FOR_TESTS "/sna/printersupplies.aspx";

// Mixed-case names are dropped; KTL 0x46 gives 70, 0xffffffff gives -1, the commas of CRU become
// %2C, and the binary BIN gives an empty value. ",,SRV,Laser" is the key the printer "\\SRV\Laser"
// is expected to find.
const char kVeskValues[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies]\r\n"
    "\"ST\"=\"SVC12345\"\r\n"
    "\"SuppliesLowTimeout\"=dword:00002710\r\n"
    "\"OrderAppName\"=\"\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies\\Vesk ML-5]\r\n"
    "\"MODEL\"=\"ML 5 & co\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies\\Vesk ML-5\\,,SRV,Laser]\r\n"
    "\"KTL\"=dword:00000046\r\n"
    "\"AlreadyOrderedPct\"=dword:ffffffff\r\n"
    "\"KCMY\"=dword:ffffffff\r\n"
    "\"CRU\"=\"04,25000,20000,15000\"\r\n"
    "\"BIN\"=hex:01,02\r\n"
    "\r\n";

// Vesk without values gets all three defaults, another vendor only c and l; without a model the
// printer's values are not read even with a printer, an unknown printer keeps the model's values,
// and "FIRST" contains "ST", so no ST default is added.
TEST(OrderUrl, QueriesFromTheRegistry) {
    struct Case {
        const char* name;
        std::string reg;
        const char* vendor;
        const char* printer;
        const char* model;
        std::string query;
    } cases[] = {
        {"Vesk without values", "", "Vesk", "P", "M", "?MD=000000&ST=000&LC=00000409&c=us&l=en"},
        {"another vendor without values", "", "Tarvion", "P", "M", "?c=us&l=en"},
        {"three levels, upper-case names only, the printer's key escaped", kVeskValues, "Vesk", "\\\\SRV\\Laser",
         "Vesk ML-5",
         "?ST=SVC12345&MODEL=ML%205%20%26%20co&KTL=70&KCMY=-1&CRU=04%2C25000%2C20000%2C15000&BIN="
         "&MD=000000&LC=00000409&c=us&l=en"},
        {"no model: the vendor's level alone", kVeskValues, "Vesk", "\\\\SRV\\Laser", nullptr,
         "?ST=SVC12345&MD=000000&LC=00000409&c=us&l=en"},
        {"an unknown printer ends the descent", kVeskValues, "Vesk", "Other", "Vesk ML-5",
         "?ST=SVC12345&MODEL=ML%205%20%26%20co&MD=000000&LC=00000409&c=us&l=en"},
        {"letters ST inside a value suppress the default",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies]\r\n\"X\"=\"FIRST\"\r\n\r\n", "Vesk", nullptr, nullptr,
         "?X=FIRST&MD=000000&LC=00000409&c=us&l=en"},
    };
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        if (!c.reg.empty()) image.ImportReg(kHeader + c.reg);
        COrderUrl url;
        // A fresh COrderUrl per case so the separator starts at '?'.
        EXPECT_EQ(std::string(url.BuildCommand(c.vendor, c.printer, c.model)), std::string(kPage) + c.query) << c.name;
    }
}

// User language 0x0411 gives LC=00000411, c=jp and l=ja.
TEST(OrderUrl, AJapaneseUserAndAJapaneseText) {
    SuppliesImage image("XP");
    image.SetUserLanguage(0x0411);
    EXPECT_EQ(std::string(COrderUrl().BuildCommand("Vesk", nullptr, nullptr)),
              std::string(kPage) + "?MD=000000&ST=000&LC=00000411&c=jp&l=ja");
    // A model name in code page 932 goes out byte by byte.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vesk\\Supplies", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // sizeof text includes the NUL, where strnlen stops; bytes of 0x80 and above are escaped and
    // the others pass as the letters the expected query shows, and this MD replaces the MD default
    // while ST and LC still get theirs.
    const char text[] = "\x83\x65\x83\x58\x83\x67";
    RegSetValueExA(key, "MD", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    EXPECT_EQ(std::string(COrderUrl().BuildCommand("Vesk", nullptr, nullptr)),
              std::string(kPage) + "?MD=%83e%83X%83g&ST=000&LC=00000411&c=jp&l=ja");
}

// A missing key or a value without '%' leaves "explorer "; otherwise the cut drops the placeholder
// and the quote before it, and a value that is just "%1" gives "".
TEST(OrderUrl, TheBrowserCommandIsCutBeforeItsArgument) {
    struct Case {
        const char* value;  // .reg form of the unnamed value; null: no key
        const char* command;
    } cases[] = {
        {nullptr, "explorer "},
        {"\"\\\"C:\\\\Program Files\\\\Web\\\\browse.exe\\\" -nohome \\\"%1\\\"\"",
         "\"C:\\Program Files\\Web\\browse.exe\" -nohome "},
        {"\"%1\"", ""},
        {"\"C:\\\\browse.exe\"", "explorer "},  // no "%": the default stays
    };
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        if (c.value) RegisterBrowser(image, c.value);
        EXPECT_EQ(COrderUrl().GetBrowserCommand(), c.command) << (c.value ? c.value : "none");
    }
}

namespace {

// The lines that the test program wrote as the browser (its command line
// first); none when it did not start.
std::vector<std::string> BrowserLines(const SuppliesImage& image) {
    const std::string file = image.Host("C:\\url.txt");
    // Polls up to 250 times 20 ms, five seconds, for a complete line.
    for (int i = 0; i < 250 && testsupport::ReadFileBytes(file).find("\r\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return testsupport::SplitCrLfLines(testsupport::ReadFileBytes(file));
}

std::string BrowserLine(const SuppliesImage& image) {
    const std::vector<std::string> lines = BrowserLines(image);
    return lines.empty() ? std::string() : lines[0];
}

}  // namespace

TEST(OrderUrl, OpenStartsTheBrowserWithTheAddress) {
    SuppliesImage image("XP");
    image.InstallTestProgram("C:\\Tools\\testprog.exe");
    RegisterBrowser(image, "\"C:\\\\Tools\\\\testprog.exe write-cmdline C:\\\\url.txt \\\"%1\\\"\"");
    // The quote before "%1" is cut with it, so the address reaches testprog unquoted after its own
    // arguments; Tarvion gets no defaults, so only c and l follow the '?'.
    COrderUrl().Open("Tarvion", nullptr, nullptr);
    const std::vector<std::string> lines = BrowserLines(image);
    ASSERT_GE(lines.size(), 3u);
    // The program by its path, the address as its own argument.
    EXPECT_EQ(lines[0], "\"C:\\Tools\\testprog.exe\" write-cmdline C:\\url.txt http://" SUPPLIES_WEB_HOST_FOR_TESTS
                        "/sna/printersupplies.aspx?c=us&l=en");
    EXPECT_EQ(lines[2], "5") << "shown normally";

    // Without a registered browser, explorer shows it: the image's journal.
    SuppliesImage plain("XP");
    // With no browser registered in plain the command stays "explorer", which Open hands to
    // ShellExecuteA.
    COrderUrl().Open("Tarvion", nullptr, nullptr);
    EXPECT_TRUE(ShellOpened(plain, "http://" SUPPLIES_WEB_HOST_FOR_TESTS "/sna/printersupplies.aspx?c=us&l=en"));
}

// One object gives '?' once, then '&'. Names fail only for a lower-case letter, so "" passes and
// "x" fails. Space, '&', '=', '%' and '/' are escaped with upper-case hex, as are the high bytes
// 0x83 and 0xff.
TEST(OrderUrl, SeparatorsAndNames) {
    COrderUrl url;
    EXPECT_EQ(url.NextSeparator(), '?');
    EXPECT_EQ(url.NextSeparator(), '&');
    EXPECT_EQ(url.NextSeparator(), '&');
    for (const char* name : {"KTL", "", "ST_2", "C-1"}) EXPECT_TRUE(COrderUrl::IsUpperCaseName(name)) << name;
    for (const char* name : {"SuppliesLowTimeout", "OrderAppName", "AlreadyOrderedPct", "x"})
        EXPECT_FALSE(COrderUrl::IsUpperCaseName(name)) << name;
    const std::string raw = "aZ09-._~ &=%/\x83\xff";
    EXPECT_EQ(PercentEncode(raw.c_str(), raw.size()), "aZ09-._~%20%26%3D%25%2F%83%FF");
}

}  // namespace

TEST(OrderUrl, ABrowserPathWithBlanksOrAValueBeginningWithAPercentStillOpensThePage) {
    const std::string address = "http://" SUPPLIES_WEB_HOST_FOR_TESTS "/sna/printersupplies.aspx?c=us&l=en";
    {
        // Unquoted, with blanks in its folder.
        SuppliesImage image("XP");
        image.InstallTestProgram("C:\\Program Files\\Web Tools\\testprog.exe");
        RegisterBrowser(image, "\"C:\\\\Program Files\\\\Web Tools\\\\testprog.exe write-cmdline C:\\\\url.txt %1\"");
        COrderUrl().Open("Tarvion", nullptr, nullptr);
        EXPECT_EQ(BrowserLine(image),
                  "\"C:\\Program Files\\Web Tools\\testprog.exe\" write-cmdline C:\\url.txt " + address);
    }
    {
        // Nothing before the placeholder: the shell's association opens it.
        SuppliesImage image("XP");
        // "%1" alone leaves an empty command and so nothing to start.
        RegisterBrowser(image, "\"%1\"");
        COrderUrl().Open("Tarvion", nullptr, nullptr);
        EXPECT_TRUE(ShellOpened(image, address));
    }
}

// A quoted program keeps its blanks and loses the trailing blank of its arguments; ".EXE" is found
// in any case; with no ".exe" the program ends at the first blank; an empty command or an unclosed
// quote gives nothing.
TEST(OrderUrl, TheBrowserProgramIsSplitFromItsArguments) {
    struct Case {
        const char* command;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"\"C:\\Program Files\\Web\\browse.exe\" -nohome ", "C:\\Program Files\\Web\\browse.exe", "-nohome"},
        {"C:\\Program Files\\Web\\BROWSE.EXE -nohome", "C:\\Program Files\\Web\\BROWSE.EXE", "-nohome"},
        {"browse -x", "browse", "-x"},
        {"", "", ""},
        {"\"C:\\unclosed", "", ""},
    };
    for (const Case& c : cases) {
        const BrowserProgram split = SplitBrowserCommand(c.command);
        EXPECT_EQ(std::string(split.program), c.program) << c.command;
        EXPECT_EQ(std::string(split.arguments), c.arguments) << c.command;
    }
}
