/*
 * Tests the language text tables: loading .nls files, looking up keys by section, expanding %key%
 * and $name$ references through a Resolver, and switching languages. The tables and the current
 * language are global state, so GetString, ResolveText and GetCurrentLanguage return whatever the
 * last InitializeFromFiles, LoadFile or SwitchLanguage left behind. Most tests use NlsTexts, which
 * installs every fixture file into a fresh XP image and starts in English. The NlsLanguageChoice
 * tests build an image per case with their own files and user locale. Expansion is bounded three
 * ways: a key met inside itself, nesting beyond 32 levels and text beyond 1048576 bytes each leave
 * a #key# marker and log a line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "NlsFile.h"
#include "NlsFixture.h"
#include "SystemPath.h"

namespace {

using nlsfixture::Folder;
using nlsfixture::Wide;

// Looks the key up in the current tables. A missing key comes back wrapped in '#', as the cases
// below show.
std::string Text(const char* key) { return NlsFile::GetString(key); }

// A machine with the whole fixture and English loaded.
class NlsTexts : public ::testing::Test {
protected:
    // InitializeFromFiles reads the files that InstallAll has just put in the image, so it must
    // run second. The assert stops the test if English was not chosen.
    void SetUp() override {
        nlsfixture::InstallAll();
        ASSERT_TRUE(NlsFile::InitializeFromFiles(Folder(), "en"));
        ASSERT_EQ(GetCurrentLanguage(), "en");
    }
    // Members are built before SetUp runs, so the image exists when InstallAll writes into it.
    testsupport::MachineImage image_{"XP"};
};

// A key with no section is looked up in Global, and section and name match regardless of case.
// Only the first '.' splits, so "A.B.C" is the name "B.C" in section A, and ".Lead" is a name in
// Global. An empty key gives the marker "##".
TEST_F(NlsTexts, KeysBySectionAndGlobal) {
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"Title", "Printer Setup"},
        {"Global.Title", "Printer Setup"},
        {"global.TITLE", "Printer Setup"},
        {".Lead", "leading dot"},                // a leading '.' stays in the name
        {"A.B.C", "dotted name"},                // the first '.' splits
        {"Errors.PortFailed", "The port %s failed."},
        {"Errors.Nothing", "#Errors.Nothing#"},  // missing name
        {"Nowhere.Title", "#Nowhere.Title#"},    // missing section
        {"", "##"},
        {"Multi", "Line one\nLine two"},
        {"Percent", "100% done"},
        {"Hello", "Hello World"},
        {"Deep", "1 2 3"},
        {"Accent", "Caf\xE9"},
        // Common.nls and OEM.nls are merged over the language, OEM last.
        {"Company", "Example Printers"},
        {"Override", "from OEM.nls"},
        {"Errors.OemOnly", "OEM text"},
        {"Product", "Example Printers Printer Setup"},
    };
    // SCOPED_TRACE names the key in any failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Text(c.key), c.text);
    }
}

// %name% pairs are taken left to right from the text itself, so a lone '%' stays as it is. For
// "%Name%B%Company%" the pairs are Name and Company, with the plain text B kept between them:
// "WorldBExample Printers". $windows_dir$ is expanded as well, and a missing key becomes #key#.
TEST_F(NlsTexts, ResolveText) {
    struct Case {
        const char* text;
        const char* resolved;
    };
    const Case cases[] = {
        {"%Hello%!", "Hello World!"},
        {"100%", "100%"},
        {"no keys", "no keys"},
        {"%Name%%Company%", "WorldExample Printers"},
        {"%Name%B%Company%", "WorldBExample Printers"},
        {"%Missing%", "#Missing#"},
        {"%Errors.Nothing% and %Name%", "#Errors.Nothing# and World"},
        {"%Fonts%", "C:\\WINDOWS\\Fonts"},
        {"$windows_dir$ %Name%", "C:\\WINDOWS World"},
        // Pairs come from the text: in %A%B%C% the keys are A and C.
        {"%Name%Title%Name%", "WorldTitleWorld"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResolveText(c.text), c.resolved);
    }
}

// A '#'-wrapped marker such as "##" or "#Errors.Nothing#" counts as unresolved. A lone '#', or a
// text with no closing '#', counts as resolved.
TEST_F(NlsTexts, IsResolved) {
    EXPECT_FALSE(NlsFile::IsResolved(Text("Errors.Nothing")));
    EXPECT_FALSE(NlsFile::IsResolved("##"));
    EXPECT_TRUE(NlsFile::IsResolved("#"));
    EXPECT_TRUE(NlsFile::IsResolved("#open"));
    EXPECT_TRUE(NlsFile::IsResolved(Text("Title")));
}

// A key met again while it is still being expanded becomes its #key# marker. A key that refers to
// itself twice gives two markers, and later keys in the same text are still expanded.
TEST_F(NlsTexts, TextsThatReferToThemselvesStop) {
    imagefiles::LogCapture log;
    struct Case {
        const char* text;
        const char* resolved;
    };
    const Case cases[] = {
        {"%Self%", "Loop #Self#"},
        {"%Ping%", "Ping Pong #Ping#"},
        {"%Pong%", "Pong Ping #Pong#"},
        {"%Twice%", "#Twice##Twice#"},
        {"%Ping% and %Name%", "Ping Pong #Ping# and World"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ResolveText(c.text), c.resolved);
    }
    // GetString starts from the stored text of Self rather than from a %Self% reference, so it
    // goes one level deeper than ResolveText before the marker appears.
    EXPECT_EQ(Text("Self"), "Loop Loop #Self#");
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // Only the first logged line is checked; it names the key that refers to itself.
    EXPECT_EQ(lines.front(), "ExpandPercentKeys: The text of 'Self' refers to itself; not expanded.");
    // The texts without cycles are untouched.
    EXPECT_EQ(ResolveText("%Hello%"), "Hello World");
}

// A source whose every text names a new key: there is no cycle, only depth.
class EndlessResolver : public Resolver {
public:
    // Each answer names a new key: k gives <%k+%>, k+ gives <%k++%>, and so on. No name repeats,
    // so only the depth limit can stop the expansion.
    CStdString Resolve(const CStdString& name) override { return "<%" + name + "+%>"; }
};

TEST_F(NlsTexts, NestingIsBounded) {
    imagefiles::LogCapture log;
    EndlessResolver resolver;
    const std::string text = ExpandPercentKeys("%k%", resolver);
    // Thirty-two levels expand, each adding one '<' and one '>'. The 33rd reference, k followed by
    // 32 '+', is left as its marker.
    EXPECT_EQ(text, std::string(32, '<') + "#k" + std::string(32, '+') + "#" + std::string(32, '>'));
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ExpandPercentKeys: References nested deeper than 32; 'k" + std::string(32, '+') +
                            "' not expanded.");
}

// Key i names key i+1 twice; the last key is "x". Counts what it is asked.
class DoublingResolver : public Resolver {
public:
    explicit DoublingResolver(int levels) : levels_(levels) {}
    // Names are 'k' followed by a decimal level. Levels at or above levels_ answer "x", and each
    // lower level answers two references to the next level, so k0 fully expanded is 2^levels_ x's.
    CStdString Resolve(const CStdString& name) override {
        ++asked;
        const int level = std::stoi(name.substr(1));
        if (level >= levels_) return "x";
        const std::string next = "%k" + std::to_string(level + 1) + "%";
        return next + next;
    }
    // Counts Resolve calls. The tests compare it with levels_ + 1 to show that each distinct key
    // is asked only once.
    int asked = 0;

private:
    int levels_;
};

// With 18 levels there are 19 keys, k0 to k18. The count stays 19 even though k0 appears twice and
// every level doubles, so a key's expansion is reused within one text. Each k0 gives 2^18 = 262144
// x's.
TEST_F(NlsTexts, EachKeyIsExpandedOncePerText) {
    DoublingResolver resolver(18);
    const std::string text = ExpandPercentKeys("%k0% %k0%", resolver);
    EXPECT_EQ(resolver.asked, 19);
    EXPECT_EQ(text, std::string(1u << 18, 'x') + " " + std::string(1u << 18, 'x'));
}

// k0 would give 2^30 bytes. The output stays within 2^20 bytes plus the two brackets, and the
// first logged line names k10 as the reference left unexpanded. Every key is still asked once: 31
// calls.
TEST_F(NlsTexts, ExpandedTextsAreBoundedInSize) {
    imagefiles::LogCapture log;
    DoublingResolver resolver(30);
    const std::string text = ExpandPercentKeys("<%k0%>", resolver);
    EXPECT_EQ(resolver.asked, 31);
    EXPECT_LE(text.size(), (1u << 20) + 2);
    EXPECT_EQ(text.front(), '<');
    EXPECT_EQ(text.back(), '>');
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "ExpandPercentKeys: The text grows beyond 1048576 bytes; 'k10' not expanded.");
}

// Twenty texts that each name the next twice, read from a language file.
TEST_F(NlsTexts, DoublingTextsOfALanguageFile) {
    std::string file = "[Global]\n";
    // Writes A=%B%%B% through T=%U%%U%, twenty letters in all, each naming the next letter twice.
    for (char c = 'A'; c < 'U'; ++c) file += std::string(1, c) + "=%" + char(c + 1) + "%%" + char(c + 1) + "%\n";
    file += "U=x\n";
    const std::string path = std::string(nlsfixture::kFolder) + "\\doubling.nls";
    imagefiles::Put(path, file);
    // Loading with a language code replaces the tables, so after this only the keys of
    // doubling.nls are known.
    NlsFile::LoadFile(path, "en");
    // A lies twenty levels above U, so it expands to 2^20 = 1048576 x's. That is exactly the size
    // limit, and a text of exactly that size is still expanded.
    EXPECT_EQ(Text("A"), std::string(1u << 20, 'x'));
    EXPECT_EQ(Text("T"), "xx");
}

TEST_F(NlsTexts, OtherResolversPlugIn) {
    class Upper : public Resolver {
    public:
        CStdString Resolve(const CStdString& name) override {
            CStdString text = name;
            text.MakeUpper();
            return text;
        }
    } upper;
    // Any Resolver can answer the %name% pairs; "%d%%d%" shows that adjacent pairs both expand.
    // $WINDOWS_DRIVE$ is still expanded by ExpandPercentKeys itself.
    EXPECT_EQ(ExpandPercentKeys("a %b% c %d%%d% $WINDOWS_DRIVE$", upper), "a B c DD C:");
}

TEST_F(NlsTexts, LanguagesFound) {
    // The languages come from the .nls file names in the folder, in name order. Common.nls and
    // OEM.nls are not listed; they are merged over a language rather than being one.
    const CStdStringList languages = NlsFile::GetLanguages();
    EXPECT_EQ(std::vector<CStdString>(languages.begin(), languages.end()),
              (std::vector<CStdString>{"de", "el", "en", "ja", "ru", "zh_HK"}));
}

TEST_F(NlsTexts, SwitchLanguage) {
    imagefiles::LogCapture log;
    // Switching to the current language returns false and logs nothing.
    EXPECT_FALSE(NlsFile::SwitchLanguage("en"));  // already current
    EXPECT_TRUE(log.Lines().empty());

    ASSERT_TRUE(NlsFile::SwitchLanguage("de"));
    EXPECT_EQ(GetCurrentLanguage(), "de");
    EXPECT_EQ(Text("Hello"), "Hallo Welt");
    EXPECT_EQ(Text("Override"), "from OEM.nls");
    // A switch replaces the tables, though Common.nls and OEM.nls are merged in again.
    EXPECT_EQ(Text("Multi"), "#Multi#");  // nothing of English is left
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"NlsFile::SwitchLanguage: Language changed from 'en' to 'de'."});

    // The same code in other letters reloads.
    EXPECT_TRUE(NlsFile::SwitchLanguage("DE"));
    EXPECT_EQ(GetCurrentLanguage(), "DE");

    // Empty goes back to the language used before the first switch.
    EXPECT_TRUE(NlsFile::SwitchLanguage(""));
    EXPECT_EQ(GetCurrentLanguage(), "en");
    EXPECT_EQ(Text("Hello"), "Hello World");
}

// The Windows code depends on the language name passed in, not on the file. Every case loads
// de.nls, yet each expects its own code along with the German title.
TEST_F(NlsTexts, LoadFileSetsTheWindowsLanguageCode) {
    struct Case {
        const char* language;
        const char* code;
    };
    const Case cases[] = {{"zh_TW", "0404"}, {"en", "0009"}, {"pt_BR", "0416"}, {"zh", "0804"},
                          {"xx", "0000"},    {"zu", "035 "}};
    const std::string file = std::string(nlsfixture::kFolder) + "\\de.nls";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        NlsFile::LoadFile(file, c.language);
        EXPECT_EQ(NlsFile::GetWindowsLanguageCode(), c.code);
        EXPECT_EQ(GetCurrentLanguage(), c.language);
        EXPECT_EQ(Text("Title"), "Druckereinrichtung");
    }
    // Without a language the file is merged over the tables.
    NlsFile::LoadFile(std::string(nlsfixture::kFolder) + "\\OEM.nls", "");
    EXPECT_EQ(Text("Title"), "Druckereinrichtung");
    EXPECT_EQ(Text("Override"), "from OEM.nls");
    EXPECT_EQ(GetCurrentLanguage(), "zu");
    // A missing file adds nothing.
    NlsFile::LoadFile(std::string(nlsfixture::kFolder) + "\\none.nls", "fr");
    EXPECT_EQ(Text("Title"), "#Title#");
    EXPECT_EQ(GetCurrentLanguage(), "fr");
}

// Texts of languages whose code page is not the machine's (1252) keep the
// bytes of their own code page: ANSI files as they are, UTF-16 files
// converted to it.
TEST_F(NlsTexts, TextsInTheLanguagesCodePage) {
    struct Case {
        const char* language;
        unsigned codePage;
        std::u16string title;
    };
    const Case cases[] = {
        {"ja", 932, u"\u30D7\u30EA\u30F3\u30BF\u306E\u8A2D\u5B9A"},
        {"zh_HK", 950, u"\u5370\u8868\u6A5F\u8A2D\u5B9A"},  // a UTF-16 file
        {"ru", 1251, u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0430 "
                     u"\u043F\u0440\u0438\u043D\u0442\u0435\u0440\u0430"},
        {"el", 1253, u"\u03A1\u03CD\u03B8\u03BC\u03B9\u03C3\u03B7 \u03B5\u03BA\u03C4\u03C5\u03C0\u03C9\u03C4\u03AE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(NlsFile::SwitchLanguage(c.language));
        EXPECT_EQ(NlsFile::GetCodePage(), c.codePage);
        EXPECT_EQ(Wide(Text("Title"), c.codePage), c.title);
        EXPECT_EQ(Text("Company"), "Example Printers");
    }
    ASSERT_TRUE(NlsFile::SwitchLanguage("ja"));
    EXPECT_EQ(Wide(Text("Hello"), 932), u"\u3053\u3093\u306B\u3061\u306F \u4E16\u754C");
}

// In Shift-JIS the second byte of a character may be a backslash: it starts
// no "\n" escape.
TEST_F(NlsTexts, EscapesInDoubleByteText) {
    // The Escape text shows that "\n" still becomes a newline after a double-byte character. In
    // Katakana the 'n' stays literal.
    ASSERT_TRUE(NlsFile::SwitchLanguage("ja"));
    EXPECT_EQ(Wide(Text("Escape"), 932), u"\u30BD\u8868\u793A\n\u6B21");
    EXPECT_EQ(Wide(Text("Katakana"), 932), u"\u30BDnote");
}

TEST(NlsLanguageChoice, ByCodeGroupTwoLettersAndUserLocale) {
    struct Case {
        std::vector<std::string> files;
        LANGID userLangId;
        const char* wanted;
        const char* chosen;
    };
    const std::vector<std::string> four = {"de.nls", "en.nls", "fr.nls", "zh_HK.nls", "Common.nls", "OEM.nls"};
    const Case cases[] = {
        {four, 0x0409, "de", "de"},
        {four, 0x0409, "zh_TW", "zh_HK"},
        {four, 0x0409, "fr_CA", "fr"},
        {four, 0x0409, "pt_BR", "en"},
        {four, 0x0c07, "", "de"},          // the user's locale de_AT
        {four, 0x0404, "", "zh_HK"},       // zh_TW
        {four, 0x0411, "", "en"},          // ja_JP, not there
        {four, 0x0409, "1036", "fr"},      // a language identifier: fr_FR
        {{"no.nls"}, 0x0409, "nb_NO", "no"},
        {{"fr.nls", "de.nls"}, 0x0409, "ja", "de"},
        {{"Common.nls", "OEM.nls"}, 0x0409, "de", "en"},
        {{"he.nls"}, 0x0409, "iw", "he"},
        {{"de.nls", "en.nls", "LangConv.ini"}, 0x0409, "de_AT", "de"},
        {{"en.nls", "ja.nls", "LangConv.ini"}, 0x0409, "ko", "ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wanted) + " / " + std::to_string(c.userLangId));
        // Each case gets a fresh image. The user locale is set before the files are installed and
        // before InitializeFromFiles reads both.
        testsupport::MachineImage image("XP");
        nlsfixture::ChangeFacts([&](winshim::MachineFacts& f) { f.userLangId = c.userLangId; });
        nlsfixture::Install(c.files);
        ASSERT_TRUE(NlsFile::InitializeFromFiles(Folder(), c.wanted));
        EXPECT_EQ(GetCurrentLanguage(), c.chosen);
    }
}

TEST(NlsLanguageChoice, ConversionFileIsLogged) {
    testsupport::MachineImage image("XP");
    nlsfixture::InstallAll();
    imagefiles::LogCapture log;
    ASSERT_TRUE(NlsFile::InitializeFromFiles(Folder(), "de_AT"));
    EXPECT_EQ(GetCurrentLanguage(), "de");
    // Exactly one line is logged, and only because the language passed in was replaced.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"- Passed in language: de_AT, using language de"});
}

TEST(NlsLanguageChoice, NoTextFilesLeaveMarkedKeys) {
    testsupport::MachineImage image("XP");
    imagefiles::MakeFolder(nlsfixture::kFolder);
    imagefiles::LogCapture log;
    // An empty folder still initializes: the language is en, no languages are listed and every
    // lookup gives a marker.
    ASSERT_TRUE(NlsFile::InitializeFromFiles(Folder(), ""));
    EXPECT_EQ(GetCurrentLanguage(), "en");
    EXPECT_TRUE(NlsFile::GetLanguages().empty());
    EXPECT_EQ(NlsFile::GetString("Title"), "#Title#");
    // Neither a missing LangConv.ini nor missing files are logged.
    EXPECT_TRUE(log.Lines().empty());
}

// The progress window resolves texts on a worker thread while the GUI may
// switch the language: every text comes whole from one language.
TEST_F(NlsTexts, LookupsWhileTheLanguageSwitches) {
    // Four readers resolve two keys per text while the main thread switches 100 times. A result
    // that mixes German and English counts in mixed. lookups > 0 proves the readers actually ran
    // during the switches.
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0}, lookups{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const std::string hello = ResolveText("%Hello%, %Name%");
                if (hello != "Hello World, World" && hello != "Hallo Welt, Welt") ++mixed;
                ++lookups;
            }
        });
    for (int i = 0; i < 100; ++i) {
        // Every switch changes the language (en to de first, then back and forth), so each one
        // returns true.
        ASSERT_TRUE(NlsFile::SwitchLanguage(i % 2 == 0 ? "de" : "en"));
        EXPECT_EQ(Text("Name"), i % 2 == 0 ? "Welt" : "World");
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(lookups, 0);
}

}  // namespace
