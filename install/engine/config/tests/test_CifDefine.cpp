/*
 * Tests CifDefine, the table that evaluates CIF define texts. Each table is built from name/text
 * pairs and an optional input script, evaluates its defines when constructed, and is then queried
 * with Lookup for a component. Before every test the fixture imports a registry and a product.ini
 * into a fresh XP image. Table and RunCases build the tables, and imagefiles::LogCapture collects
 * the log lines written while they are built. Later tests drive CifFile::InitDefines and
 * VerifyHostName, which loads the fake host-name library copied into the image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "CifDefine.h"
#include "CifExtReq.h"
#include "CifFile.h"
#include "CifTestUtil.h"
#include "ConfigFixture.h"
#include "DriversIni.h"
#include "ImageFiles.h"
#include "IniFile.h"
#include "NlsFile.h"
#include "ProductIni.h"
#include "RegistryTestUtil.h"
#include "SystemPath.h"
#include "WindowsStack.h"
#include "winshim/advapi32/regfile.h"
#include "winshim/testing.h"

namespace {

using ciftest::LoadCif;
using configtest::ConfigTest;
using configtest::PutIni;
// Log lines as LogCapture returns them, compared whole and in order.
typedef std::vector<std::string> Lines;
// Pairs kept in order; they are copied into a DefineMap, so a name given twice keeps its later
// text.
typedef std::vector<std::pair<std::string, std::string>> Defines;
// The expected value of a define whose initialisation failed: not looked up.
const char kNotLookedUp[] = "(not looked up)";

// SetUp imports this into the image's registry. Number is a DWORD read back as "42", Loop holds a
// reference to X, and Share ends in a dollar sign; the define cases use the last two to show that
// inserted values are not evaluated again.
const char kRegistry[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Vendor]
@="default text"
"Text"="hello"
"Number"=dword:0000002a
"Empty"=""
"Loop"="$X$"
"Share"="\\\\srv\\pkg$"
"Percent"="100%"
)";

// Table and RunCases both write their scripts here, so each new script replaces the file of the
// one before.
const char kScriptPath[] = "C:\\pkg\\input.isf";

class CifDefineTest : public ConfigTest {
protected:
    // The base SetUp runs first and gives a fresh image with emptied process state; the registry
    // and product.ini are put into that. ProductKey and OEMDisplay come out as the built-in
    // defines PRODUCT_KEY and OEM, as DefineTexts expects.
    void SetUp() override {
        ConfigTest::SetUp();
        std::string error;
        ASSERT_TRUE(winshim::ImportRegText(kRegistry, error)) << error;
        PutIni("C:\\pkg\\product.ini", "[GENERAL]\nProductKey=Acme Print\nOEMDisplay=Acme\n");
        ASSERT_TRUE(ProductIni::Read("C:\\pkg\\product.ini"));
    }

    // The table of the defines, evaluated with an input script of that text
    // (null: none).
    std::unique_ptr<CifDefine> Table(const Defines& defines, const char* script = nullptr) {
        CifDefine::DefineMap raw;
        for (const auto& d : defines) raw[d.first] = d.second;
        // script_ is owned by the fixture, and the table gets only its raw pointer; resetting it
        // first drops the previous script before its file is rewritten.
        script_.reset();
        if (script) {
            PutIni(kScriptPath, script);
            script_ = std::make_unique<IniFile>(kScriptPath);
        }
        return std::make_unique<CifDefine>(raw, script_.get());
    }

    // Wraps the name in dollar signs because Lookup takes a reference as written, so "D0" becomes
    // "$D0$". A failed lookup yields "unanswered", which keeps it apart from an empty value.
    static CStdString Value(CifDefine& table, const char* component, const char* name) {
        CStdString value;
        if (!table.Lookup(component, CStdString("$") + name + "$", value)) return "unanswered";
        return value;
    }

    std::unique_ptr<IniFile> script_;
};

// One define, looked up for a component after initialisation.
struct DefineCase {
    const char* what;
    Defines defines;
    const char* name;
    // kNotLookedUp here skips the lookup, for cases whose table fails to initialise.
    std::string expected;
    bool initialized;
    // Every line written during construction, exactly and in order; an empty list means nothing
    // was logged.
    Lines log;
};

// The default arguments live on this declaration only, so the definition below cannot repeat them.
void RunCases(CifDefineTest* test, const std::vector<DefineCase>& cases, const char* script = nullptr,
              const char* component = "");

TEST_F(CifDefineTest, DefineTexts) {
    // A missing value without StopOnFail gives an empty text and keeps the table initialised.
    // StopOnFail, a wrong field count or a cycle makes initialisation fail, with the lines listed.
    // "  <  Foo, x >> " names no known function and comes out as "Foo, x".
    const std::vector<DefineCase> cases = {
        {"missing registry value", {{"V", "<ReadReg, HKLM, Software\\X, Missing>"}}, "V", "", true, {}},
        {"missing value, StopOnFail",
         {{"V", "<ReadReg, HKLM, Software\\X, Missing, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadReg> define function failed for(HKLM, Software\\X, Missing)"}},
        {"arguments evaluated before the read",
         {{"K", "Software"}, {"V", "<ReadReg, HKLM, $K$\\Vendor, Nothing, stoponfail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadReg> define function failed for(HKLM, Software\\Vendor, Nothing)"}},
        {"two fields",
         {{"V", "<ExistReg, HKLM>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ExistReg> define function."}},
        {"six fields",
         {{"V", "<ReadReg, HKLM, K, V, StopOnFail, extra>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ReadReg> define function."}},
        {"token 1", {{"V", "<GetToken, a;b;c, 1, ;>"}}, "V", "b", true, {}},
        {"token 3", {{"V", "<GetToken, a;b;c, 3, ;>"}}, "V", "", true, {}},
        {"token of nothing", {{"V", "<GetToken>"}}, "V", "", true, {}},
        {"empty separator", {{"L", "x,y,z"}, {"V", "<GetToken, $L$, 1, >"}}, "V", "y", true, {}},
        {"not a function", {{"V", "  <  Foo, x >> "}}, "V", "Foo, x", true, {}},
        {"reference with a tail", {{"A", "$B$\\sub"}, {"B", "C:\\x"}}, "A", "C:\\x\\sub", true, {}},
        {"undefined name", {{"A", "pre$NOWHERE$post"}}, "A", "prepost", true, {}},
        {"a system variable", {{"A", "$WINDOWS_DIR$\\x"}}, "A", "C:\\WINDOWS\\x", true, {}},
        {"built-in define", {}, "PRODUCT_KEY", "Acme Print", true, {}},
        {"built-in OS_ARCH", {}, "OS_ARCH", "x86", true, {}},
        {"built-in replaces a file define", {{"OEM", "mine"}}, "OEM", "Acme", true, {}},
        {"ReadIsf without a script", {{"V", "<ReadIsf, A, Key, StopOnFail>"}}, "V", "", true, {}},
        {"ReadIsf count",
         {{"V", "<ReadIsf, A>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ReadIsf> define function."}},
        // Cycles fail instead of running away.
        {"itself",
         {{"A", "$A$"}},
         "A",
         kNotLookedUp,
         false,
         {"CifDefine::resolveStrDefine: String define -- $A$ -- could not be resolved for $A$"}},
        {"through another",
         {{"A", "x$B$"}, {"B", "$A$"}},
         "A",
         kNotLookedUp,
         false,
         {// B first: the table walks its names in descending order. A, met
          // inside B, is not evaluated again on its own.
          "CifDefine::resolveStrDefine: String define -- x$B$ -- could not be resolved for $B$",
          "CifDefine::resolveStrDefine: String define -- $A$ -- could not be resolved for $A$"}},
        // A value that holds its own reference is inserted once.
        {"value holding its reference",
         {{"X", "<ReadReg, HKLM, Software\\Vendor, Loop>"}, {"Y", "a$X$b"}},
         "Y",
         "a$X$b",
         true,
         {}},
        {"value holding a dollar",
         {{"S", "<ReadReg, HKLM, Software\\Vendor, Share>"}, {"B", "bee"}, {"Y", "$S$ and $B$"}},
         "Y",
         "\\\\srv\\pkg$ and bee",
         true,
         {}},
        {"user text holding a percent", {{"Y", "%Rate% and %Rate%"}}, "Y", "100% and 100%", true, {}},
        {"missing user text", {{"Y", "a %Missing%"}}, "Y", "a #Missing#", true, {}},
    };
    // The texts are loaded here, after SetUp reset them, so %Rate% has a value and %Missing% has
    // none; the missing one shows as #Missing#.
    configtest::LoadTexts("en", "Rate=100%\n");
    RunCases(this, cases);
}

// Each case gets its own table, its own log capture and, when a script is given, a freshly written
// script file, so no case sees another's state.
void RunCases(CifDefineTest* test, const std::vector<DefineCase>& cases, const char* script, const char* component) {
    for (const DefineCase& c : cases) {
        SCOPED_TRACE(c.what);
        imagefiles::LogCapture log;
        CifDefine::DefineMap raw;
        for (const auto& d : c.defines) raw[d.first] = d.second;
        std::unique_ptr<IniFile> ini;
        if (script) {
            PutIni(kScriptPath, script);
            ini = std::make_unique<IniFile>(kScriptPath);
        }
        // Construction evaluates the defines. The log is compared before the lookup, so lines
        // written by Lookup itself are never checked.
        CifDefine table(raw, ini.get());
        EXPECT_EQ(table.IsInitialized(), c.initialized);
        EXPECT_EQ(log.Lines(), c.log);
        if (c.expected != kNotLookedUp) {
            CStdString value;
            EXPECT_TRUE(table.Lookup(component, CStdString("$") + c.name + "$", value));
            EXPECT_EQ(value, c.expected);
        }
    }
    (void)test;
}

// Defines that each refer twice to the next: every define is evaluated once
// (without that, forty levels would take 2^40 evaluations), and a text
// stops growing at 64 KB, a reference that would pass that left as written.
TEST_F(CifDefineTest, DoublingReferencesAreEvaluatedOnceAndBounded) {
    const int levels = 40;
    // ref(5) is "$D5$". table() makes D0 to D38 from the given text and makes D39 the plain "x".
    const auto ref = [](int i) { return "$D" + std::to_string(i) + "$"; };
    const auto table = [&](const std::function<std::string(int)>& text) {
        Defines defines;
        for (int i = 0; i + 1 < levels; ++i) defines.push_back({"D" + std::to_string(i), text(i)});
        defines.push_back({"D" + std::to_string(levels - 1), "x"});
        return Table(defines);
    };
    {
        SCOPED_TRACE("values that stay small");
        imagefiles::LogCapture log;
        // GetToken takes element 1 of "$D(i+1)$;$D(i+1)$", so every level comes out as "x" and no
        // text grows; this finishes only because each define is evaluated once.
        auto small = table([&](int i) { return "<GetToken, " + ref(i + 1) + ";" + ref(i + 1) + ", 1, ;>"; });
        EXPECT_TRUE(small->IsInitialized());
        EXPECT_EQ(Value(*small, "", "D0"), "x");
        EXPECT_TRUE(log.Lines().empty());
    }
    SCOPED_TRACE("values that double");
    imagefiles::LogCapture log;
    // Each level doubles the next: D38 is "xx", and D(39-k) would hold 2^k characters, which
    // reaches 2^16 at D23.
    auto doubling = table([&](int i) { return ref(i + 1) + ref(i + 1); });
    EXPECT_TRUE(doubling->IsInitialized());
    // D23 holds 2^16 characters, the most a text may hold; D22 cannot take
    // even one of them. Above it the texts grow again from D22's ten
    // characters until D9 can take only one copy of D10.
    EXPECT_EQ(Value(*doubling, "", "D23"), std::string(1u << 16, 'x'));
    // D22's text "$D23$$D23$" is ten characters long; putting in even one copy of D23 would make
    // 65541, so both references stay.
    EXPECT_EQ(Value(*doubling, "", "D22"), ref(23) + ref(23));
    EXPECT_EQ(Value(*doubling, "", "D21"), ref(23) + ref(23) + ref(23) + ref(23));
    const std::string d10 = Value(*doubling, "", "D10");
    // From D22 upward each define holds ten times 2^k characters, k levels above D22, so D10 has
    // 10 × 4096 = 40960. In D9 the first copy gives 40965 characters and the second would give
    // 81920, so only the second reference stays.
    EXPECT_EQ(d10.size(), 10u << 12);
    EXPECT_EQ(Value(*doubling, "", "D9"), d10 + ref(10));
    for (int i = 0; i < levels; ++i) EXPECT_LE(Value(*doubling, "", ("D" + std::to_string(i)).c_str()).size(), 1u << 16);
    // Each reference left is logged once: two in D22, one in each of D9 to D0.
    const Lines lines = log.Lines();
    // Twelve lines: two for the references in D22, and one for each of D9 to D0, each of which
    // keeps one reference to the define below it.
    ASSERT_EQ(lines.size(), 12u);
    // The first line is D22's and carries its whole ten-character text; the other lines are
    // checked only for the message.
    EXPECT_EQ(lines[0], "CifDefine::resolveStrDefine: String define -- " + ref(23) + ref(23) +
                            " -- grows beyond 65536 bytes; $D23$ not resolved");
    for (const std::string& line : lines) EXPECT_NE(line.find(" -- grows beyond 65536 bytes; $D"), std::string::npos);
}

// A text longer than 64 KB as read: references that do not lengthen it
// are replaced, each one that would lengthen it past the limit stays.
TEST_F(CifDefineTest, ATextLongerThanTheLimitStillShrinks) {
    imagefiles::LogCapture log;
    std::string shrinking;
    // 25000 copies of "$S$" make 75000 characters, over the limit. Each replacement by "y"
    // shortens the text by two, so all of them go through and leave 25000 characters.
    for (int i = 0; i < 25000; ++i) shrinking += "$S$";
    const std::string padding(70000, 'a');
    auto table = Table({{"SHRINKING", shrinking}, {"S", "y"}, {"SAME", padding + "$S$$E$"}, {"E", "abc"},
                        {"GROWING", padding + "$L$$S$"}, {"L", "a longer value"}});
    EXPECT_TRUE(table->IsInitialized());
    EXPECT_EQ(Value(*table, "", "SHRINKING"), std::string(25000, 'y'));
    EXPECT_EQ(Value(*table, "", "SAME"), padding + "yabc");
    EXPECT_EQ(Value(*table, "", "GROWING"), padding + "$L$y");
    // The log line quotes only the first 64 characters of the text.
    EXPECT_EQ(log.Lines(), Lines{"CifDefine::resolveStrDefine: String define -- " + padding.substr(0, 64) +
                                 " -- grows beyond 65536 bytes; $L$ not resolved"});
}

// Defines nested deeper than any package nests them are refused with a log
// line rather than followed as deep as the file goes (on the stack a
// Windows thread has); those less deep than that resolve.
TEST_F(CifDefineTest, DefinesNestedTooDeepAreRefused) {
    // chain(n) makes D0 to D(n-1), each wrapping the next one in parentheses, with the last being
    // "x".
    const auto chain = [this](int levels) {
        Defines defines;
        for (int i = 0; i + 1 < levels; ++i)
            defines.push_back({"D" + std::to_string(i), "($D" + std::to_string(i + 1) + "$)"});
        defines.push_back({"D" + std::to_string(levels - 1), "x"});
        return Table(defines);
    };
    {
        SCOPED_TRACE("90 levels");
        imagefiles::LogCapture log;
        auto table = chain(90);
        EXPECT_TRUE(table->IsInitialized());
        // Ninety levels nest 89 pairs of parentheses around "x", which stays under the
        // 100-reference depth the log message names.
        EXPECT_EQ(Value(*table, "", "D0"), std::string(89, '(') + "x" + std::string(89, ')'));
        EXPECT_TRUE(log.Lines().empty());
    }
    SCOPED_TRACE("10,000 levels");
    imagefiles::LogCapture log;
    std::unique_ptr<CifDefine> table;
    // The table is built inside the lambda and handed out through the captured pointer;
    // ASSERT_TRUE(table) checks that construction returned.
    testsupport::OnWindowsStack([&] { table = chain(10000); });
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->IsInitialized());
    const Lines lines = log.Lines();
    // Where the chain is refused depends on which define the table evaluates
    // first; each refusal names its define.
    const auto refused = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        // rfind(..., 0) == 0 tests that the line starts with that prefix.
        return line.rfind("CifDefine::getDefine: define $D", 0) == 0 &&
               line.find("$ lies more than 100 references deep; not resolved") != std::string::npos;
    });
    EXPECT_GE(refused, 1);
    // D9999 is the plain "x" with no references, so it still answers even though initialisation
    // failed.
    EXPECT_EQ(Value(*table, "", "D9999"), "x");
}

// Names that hold a NUL byte and agree up to it: each define is still
// evaluated once, for itself. Forty levels that each refer three times to the
// next never finish without that; the values are those of the same defines
// named without the NUL.
TEST_F(CifDefineTest, NamesHoldingANulAreEvaluatedOnceEach) {
    const int levels = 40;
    const auto values = [&](const std::string& infix) {
        const auto name = [&](int i) { return "D" + infix + std::to_string(i); };
        const auto ref = [&](int i) { return "$" + name(i + 1) + "$"; };
        Defines defines;
        // Each define refers three times to the next, so D(39-k) would hold 3^k characters.
        for (int i = 0; i + 1 < levels; ++i) defines.push_back({name(i), ref(i) + ref(i) + ref(i)});
        defines.push_back({name(levels - 1), "x"});
        imagefiles::LogCapture log;
        auto table = Table(defines);
        EXPECT_TRUE(table->IsInitialized());
        std::vector<std::string> found;
        for (int i = 0; i < levels; ++i) {
            CStdString value;
            EXPECT_TRUE(table->Lookup("", "$" + name(i) + "$", value)) << i;
            found.push_back(value);
        }
        // The forty values, and how many lines were logged while the table was built.
        return std::make_pair(found, log.Lines().size());
    };
    const auto plain = values("");
    // std::string("\0", 1) is needed: built from a bare "\0" the string would be empty and the
    // infix would vanish.
    auto withNul = values(std::string("\0", 1));
    // The references left as written, named as in the other table.
    for (std::string& value : withNul.first) value.erase(std::remove(value.begin(), value.end(), '\0'), value.end());
    EXPECT_EQ(plain.first.back(), "x");
    EXPECT_EQ(plain.first[levels - 2], "xxx");
    // levels - 11 is D29, ten levels above the plain D39: 3^10 = 59049 characters, still within
    // 2^16. The next define up would need 177147.
    EXPECT_EQ(plain.first[levels - 11], std::string(59049, 'x'));
    for (int i = 0; i < levels; ++i) {
        EXPECT_EQ(withNul.first[i], plain.first[i]) << "D" << i;
        EXPECT_LE(withNul.first[i].size(), 1u << 16);
    }
    // Each reference left as written is logged once in both.
    EXPECT_EQ(withNul.second, plain.second);
    EXPECT_GT(plain.second, 0u);
}

// Names that differ only after a NUL byte stay different defines, in their
// values and in the references of other defines; case still does not count.
TEST_F(CifDefineTest, NamesDifferingAfterANulStayApart) {
    const std::string nul(1, '\0');
    // Three names start with A: two differ only after the NUL, and plain A has none. CASE refers
    // to A-NUL-one in other case, and MISSING refers to a name that is not defined.
    auto table = Table({{"A" + nul + "one", "1"},
                        {"A" + nul + "two", "2"},
                        {"A", "0"},
                        {"BOTH", "$A" + nul + "two$-$A" + nul + "one$-$A$"},
                        {"CASE", "$a" + nul + "ONE$"},
                        {"MISSING", "[$A" + nul + "three$]"}});
    ASSERT_TRUE(table->IsInitialized());
    const struct {
        std::string name;
        const char* expected;
    } cases[] = {
        {"A" + nul + "one", "1"}, {"A" + nul + "two", "2"}, {"A", "0"}, {"a" + nul + "TWO", "2"},
        {"BOTH", "2-1-0"},       {"CASE", "1"},            {"MISSING", "[]"},
    };
    for (const auto& c : cases) {
        // The NUL is shown as "\0" in the trace to keep the message readable; only the first NUL
        // is replaced.
        std::string shown = c.name;
        const size_t at = shown.find('\0');
        if (at != std::string::npos) shown.replace(at, 1, "\\0");
        SCOPED_TRACE(shown);
        CStdString value;
        EXPECT_TRUE(table->Lookup("", "$" + c.name + "$", value));
        // MISSING's undefined reference is dropped, which leaves "[]".
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(CifDefineTest, SetLabelOnTheArchitecture) {
    // OS_ARCH follows the image: on XP it is x86, so IS64 is FALSE, while XP64 and VISTA64 make it
    // TRUE.
    for (auto [os, expected] : {std::pair{"XP", "FALSE"}, {"XP64", "TRUE"}, {"VISTA64", "TRUE"}}) {
        SCOPED_TRACE(os);
        UseImage(os);
        // NUM compares 10 with 9 as numbers (GT:NUM) and is TRUE even though a fifth field
        // follows.
        auto table = Table({{"IS64", "<SetLabel, $OS_ARCH$, EQ, x64>"},
                            {"NUM", "<SetLabel, 10, GT:NUM, 9, ignored>"},
                            {"TYPO", "<SetLabel, a, EQQ, a>"},
                            {"NOTYPE", "<SetLabel, 1, EQ:INT, 1>"}});
        EXPECT_EQ(Value(*table, "", "IS64"), expected);
        EXPECT_EQ(Value(*table, "", "NUM"), "TRUE");
        // A misspelt operator or type enables nothing.
        EXPECT_EQ(Value(*table, "", "TYPO"), "FALSE");
        EXPECT_EQ(Value(*table, "", "NOTYPE"), "FALSE");
    }
}

// Sections named after instances. Driver and Install end their InstallDir in "\", and lookups
// return it without that; HP holds a key of its own.
const char kInstallScript[] =
    "[Driver]\nInstallDir=C:\\drv\\\n"
    "[Printers]\nInstallDir=C:\\printers\n"
    "[Install]\nInstallDir=C:\\inst\\\n"
    "[HP]\nMYDIR=D:\\mine\n";

TEST_F(CifDefineTest, InstallDirAndCurrentComponent) {
    struct Case {
        const char* script;  // null: none
        const char* component;
        const char* installDir;
        const char* bin;  // a define over INSTALL_DIR, evaluated for the instance
        const char* current;
        // "unanswered" when the instance's section lacks the key; empty when there is no such
        // section or no script.
        const char* mydir;
    } cases[] = {
        {kInstallScript, "Printers.Driver#HP", "C:\\drv", "C:\\inst\\bin", "HP", "D:\\mine"},
        // The instance's section is there, the key is not: no answer.
        {kInstallScript, "Printers.Driver", "C:\\drv", "C:\\drv\\bin", "Driver", "unanswered"},
        {"[Printers]\nInstallDir=C:\\printers\\\n[Driver]\nInstallDir=\n", "Printers.Driver#HP", "C:\\printers",
         "C:\\Program Files\\Acme Print\\bin", "HP", ""},
        {"[Install]\nInstallDir=\n[HP]\nInstallDir=D:\\hp\\\n", "Printers.Driver#HP", "", "D:\\hp\\bin", "HP",
         "unanswered"},
        {nullptr, "Printers.Driver#HP", "C:\\Program Files\\Acme Print", "C:\\Program Files\\Acme Print\\bin", "HP",
         ""},
        {nullptr, "Solo", "C:\\Program Files\\Acme Print", "C:\\Program Files\\Acme Print\\bin", "Solo", ""},
    };
    // In the first case INSTALL_DIR comes from [Driver], BIN evaluated for the instance comes from
    // [Install], CURRENT_COMP is the part after "#", and MYDIR is read from [HP]. Without "#" the
    // current component is the part after the dot.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.component) + (c.script ? " with script" : " without script"));
        auto table = Table({{"BIN", "$INSTALL_DIR$\\bin"}, {"WHO", "$CURRENT_COMP$"}}, c.script);
        EXPECT_TRUE(table->IsInitialized());
        // The name is matched without regard to case, so "install_dir" counts as mutable.
        EXPECT_TRUE(table->IsMutable("install_dir"));
        EXPECT_EQ(Value(*table, c.component, "INSTALL_DIR"), c.installDir);
        EXPECT_EQ(Value(*table, c.component, "BIN"), c.bin);
        EXPECT_EQ(Value(*table, c.component, "CURRENT_COMP"), c.current);
        EXPECT_EQ(Value(*table, c.component, "WHO"), c.current);
        EXPECT_EQ(Value(*table, c.component, "MYDIR"), c.mydir);
    }
}

TEST_F(CifDefineTest, MutableValuesNeverLandInsideAText) {
    auto table = Table({{"BIN", "$INSTALL_DIR$\\bin"},
                        {"OUTER", "x$BIN$"},
                        {"TOKEN", "<GetToken, $BIN$, 0, \\>"},
                        {"FILE", "<ExistFile, $INSTALL_DIR$\\a.txt>"}},
                       kInstallScript);
    // Without a component the whole text waits for one.
    CStdString text = "y$OUTER$";
    // resolveStrDefine succeeds but replaces the whole text with MUTABLE_DEF, because OUTER rests
    // on BIN and BIN rests on INSTALL_DIR.
    EXPECT_TRUE(table->resolveStrDefine(text, ""));
    EXPECT_EQ(text, "MUTABLE_DEF");
    EXPECT_EQ(Value(*table, "Printers.Driver#HP", "OUTER"), "xC:\\inst\\bin");
    // TOKEN splits "C:\inst\bin" at backslashes and takes element 0, "C:". FILE asks for
    // C:\inst\a.txt, which the image does not hold.
    EXPECT_EQ(Value(*table, "Printers.Driver#HP", "TOKEN"), "C:");
    EXPECT_EQ(Value(*table, "Printers.Driver#HP", "FILE"), "FALSE");

    // An INSTALL_DIR of the file that needs a component leaves it to the script.
    auto own = Table({{"INSTALL_DIR", "$CURRENT_COMP$\\dir"}}, kInstallScript);
    EXPECT_TRUE(own->IsMutable("INSTALL_DIR"));
    EXPECT_EQ(Value(*own, "Printers.Driver#HP", "INSTALL_DIR"), "C:\\drv");

    // One that evaluates to a folder fixes it, trailing "\" removed.
    auto fixed = Table({{"INSTALL_DIR", "$WINDOWS_DRIVE$\\fixed\\"}, {"D", "$INSTALL_DIR$\\x"}}, kInstallScript);
    EXPECT_FALSE(fixed->IsMutable("INSTALL_DIR"));
    // WINDOWS_DRIVE is C: in this image, so "C:\fixed\" becomes "C:\fixed". D needs no component
    // because INSTALL_DIR is no longer mutable.
    EXPECT_EQ(Value(*fixed, "Printers.Driver#HP", "INSTALL_DIR"), "C:\\fixed");
    EXPECT_EQ(Value(*fixed, "", "D"), "C:\\fixed\\x");
}

TEST_F(CifDefineTest, CyclesThroughMutableLookupsFail) {
    imagefiles::LogCapture log;
    // At initialisation A waits for a component, so nothing fails yet. Looked up for the HP
    // instance, A gives "HP$B$", B leads back to A, and the lookup fails.
    auto table = Table({{"A", "$CURRENT_COMP$$B$"}, {"B", "$A$"}}, kInstallScript);
    EXPECT_TRUE(table->IsInitialized());
    CStdString value;
    EXPECT_FALSE(table->Lookup("Printers.Driver#HP", "$A$", value));
    EXPECT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back(),
              "CifDefine::resolveStrDefine: String define -- HP$B$ -- could not be resolved for $B$");
}

TEST_F(CifDefineTest, ReadIsf) {
    // For [S], AllKeyNames lists only X and V, leaving out Y, Z (" 0 ") and W (empty); allkeys
    // leaves out only W.
    const char script[] =
        "[A]\nKey=a\n"
        "[B]\nKey=b\n"
        "[C]\nOther=c\n"
        "[S]\nX=1\nY=0\nZ= 0 \nW=\nV=5\n";
    // Section names are joined by "|". StopOnFail names the first section that lacks the key in
    // its log line.
    const std::vector<DefineCase> cases = {
        {"both", {{"V", "<ReadIsf, A|B, Key>"}}, "V", "a|b", true, {}},
        {"missing from the first", {{"V", "<ReadIsf, C|B, Key>"}}, "V", "b", true, {}},
        {"missing from the last", {{"V", "<ReadIsf, A|C, Key>"}}, "V", "", true, {}},
        {"missing section", {{"V", "<ReadIsf, A|Nowhere|B, Key>"}}, "V", "b", true, {}},
        {"key names", {{"V", "<ReadIsf, S, AllKeyNames>"}}, "V", "X|V", true, {}},
        {"all keys", {{"V", "<ReadIsf, S, allkeys>"}}, "V", "1|0|0|5", true, {}},
        {"key names of two", {{"V", "<ReadIsf, A|S, AllKeyNames>"}}, "V", "Key|X|V", true, {}},
        {"StopOnFail",
         {{"V", "<ReadIsf, A|C, Key, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadIsf> define function failed for (C, Key)"}},
        {"StopOnFail, section",
         {{"V", "<ReadIsf, Nowhere, Key, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadIsf> define function failed for (Nowhere, Key)"}},
    };
    RunCases(this, cases, script);
}

TEST_F(CifDefineTest, RegistryFunctions) {
    // Added after SetUp's import so that the cases below can set NoData against Empty.
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "NoData", REG_SZ, ""));
    // Number, a DWORD, reads back in decimal as "42"; a ReadReg without a value name reads the
    // key's default value.
    const std::vector<DefineCase> cases = {
        {"text", {{"V", "<ReadReg, HKLM, Software\\Vendor, Text>"}}, "V", "hello", true, {}},
        {"number", {{"V", "<ReadReg, HKLM, Software\\Vendor, Number>"}}, "V", "42", true, {}},
        {"empty value is a value", {{"V", "<ReadReg, HKLM, Software\\Vendor, Empty, StopOnFail>"}}, "V", "", true, {}},
        {"default value", {{"V", "<ReadReg, HKLM, Software\\Vendor>"}}, "V", "default text", true, {}},
        {"key", {{"V", "<ExistReg, HKLM, Software\\Vendor>"}}, "V", "TRUE", true, {}},
        {"no key", {{"V", "<ExistReg, HKLM, Software\\Nobody>"}}, "V", "FALSE", true, {}},
        {"value", {{"V", "<ExistReg, HKLM, Software\\Vendor, Text>"}}, "V", "TRUE", true, {}},
        // An empty text still has its terminator; a value without data is empty.
        {"empty text", {{"V", "<ExistReg, HKLM, Software\\Vendor, Empty>"}}, "V", "TRUE", true, {}},
        {"no data", {{"V", "<ExistReg, HKLM, Software\\Vendor, NoData>"}}, "V", "FALSE", true, {}},
        {"no data to read",
         {{"V", "<ReadReg, HKLM, Software\\Vendor, NoData, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadReg> define function failed for(HKLM, Software\\Vendor, NoData)"}},
        {"no value", {{"V", "<ExistReg, HKLM, Software\\Vendor, Nothing>"}}, "V", "FALSE", true, {}},
        // Needs a component: nothing is read, nothing fails yet.
        {"mutable key", {{"V", "<ReadReg, HKLM, $INSTALL_DIR$, X, StopOnFail>"}}, "V", "MUTABLE_DEF", true, {}},
        {"label from the registry",
         {{"ON", "<ExistReg, HKLM, Software\\Vendor>"}, {"V", "[$ON$]"}},
         "V",
         "[TRUE]",
         true,
         {}},
    };
    RunCases(this, cases);
}

TEST_F(CifDefineTest, FileFunctions) {
    // settings.ini has a line without "=", which ReadIni reaches under the generated key KEY#001;
    // section and key names match without regard to case.
    PutIni("C:\\pkg\\settings.ini", "[Paths]\nloose line\nTarget=C:\\target\n[Empty]\n");
    imagefiles::Put("C:\\pkg\\driver.dll", "binary");
    imagefiles::Put("C:\\pkg\\plain.txt", "text");
    // Only driver.dll gets a version resource; plain.txt has none, so ReadFileVer gives an empty
    // text.
    ASSERT_TRUE(winshim::testing::SetFileVersion("C:\\pkg\\driver.dll", "5.1.2600.7"));
    const std::vector<DefineCase> cases = {
        {"ini value", {{"V", "<ReadIni, C:\\pkg\\settings.ini, paths, TARGET>"}}, "V", "C:\\target", true, {}},
        {"generated key", {{"V", "<ReadIni, C:\\pkg\\settings.ini, Paths, KEY#001>"}}, "V", "loose line", true, {}},
        {"missing key", {{"V", "<ReadIni, C:\\pkg\\settings.ini, Paths, Nope>"}}, "V", "", true, {}},
        {"missing file, StopOnFail",
         {{"V", "<ReadIni, C:\\pkg\\none.ini, Paths, Target, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <ReadIni> define function failed for (C:\\pkg\\none.ini, Paths, Target)"}},
        {"ini count",
         {{"V", "<ReadIni, C:\\pkg\\settings.ini, Paths>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ReadIni> define function."}},
        {"version", {{"V", "<ReadFileVer, C:\\pkg\\driver.dll>"}}, "V", "5.1.2600.7", true, {}},
        {"no version", {{"V", "<ReadFileVer, C:\\pkg\\plain.txt>"}}, "V", "", true, {}},
        {"version count",
         {{"V", "<ReadFileVer>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ReadFileVer> define function."}},
        {"exists", {{"V", "<ExistFile, C:\\pkg\\plain.txt>"}}, "V", "TRUE", true, {}},
        {"does not exist", {{"V", "<ExistFile, C:\\pkg\\none.txt>"}}, "V", "FALSE", true, {}},
        {"exist count",
         {{"V", "<ExistFile, a, b>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ExistFile> define function."}},
    };
    RunCases(this, cases);
}

TEST_F(CifDefineTest, ShortName) {
    imagefiles::Put("C:\\Program Files\\Long Folder Name\\readme file.txt", "x");
    // A path that fits the buffer while its short form would not: each folder
    // "+" (no 8.3 name) becomes two characters longer, and the call refuses.
    std::string deep = "C:\\d";
    // The long path is 4 + 240 + 6 = 250 characters; each "+" growing by two adds 240 more in its
    // short form.
    for (int i = 0; i < 120; ++i) deep += "\\+";
    imagefiles::Put(deep + "\\f.txt", "x");
    // When GetShortPathName fails, the define keeps the path as given and logs the error code, and
    // the table stays initialised.
    const std::vector<DefineCase> cases = {
        {"8.3", {{"V", "<ShortName, $PROGRAMFILES_DIR$\\Long Folder Name\\readme file.txt>"}}, "V",
         "C:\\PROGRA~1\\LONGFO~1\\README~1.TXT", true, {}},
        {"missing",
         {{"V", "<ShortName, C:\\pkg\\none.txt>"}},
         "V",
         "C:\\pkg\\none.txt",
         true,
         {"CifDefine::getDefine: GetShortPathName failed with code 2"}},
        {"does not fit", {{"V", "<ShortName, " + deep + "\\f.txt>"}}, "V", deep + "\\f.txt", true,
         {"CifDefine::getDefine: GetShortPathName failed with code 206"}},
        {"count",
         {{"V", "<ShortName>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <ShortName> define function."}},
    };
    RunCases(this, cases);
}

TEST_F(CifDefineTest, InitDefinesUsesTheFilesLanguage) {
    PutIni("C:\\pkg\\nls\\en.nls", "[Global]\nGreeting=Hello, world\n");
    PutIni("C:\\pkg\\nls\\de.nls", "[Global]\nGreeting=Hallo, Welt\n");
    // The texts start in English; the CIF's language is set to German before InitDefines.
    ASSERT_TRUE(NlsFile::InitializeFromFiles(PathObject("C:\\pkg\\nls"), "en"));
    auto cif = LoadCif(
        "[Defines]\n"
        "WHOLE=  %Greeting%\n"
        "PART=Say %Greeting% twice\n"
        "[Comp_ExtReq]\n"
        "$WHOLE$, EQ, hallo\\, welt, no\n"
        "[Main]\n"
        "Text=$PART$\n");
    cif->SetLanguage("de");
    EXPECT_TRUE(cif->InitDefines(nullptr));
    // The texts are back in the language first used.
    EXPECT_EQ(GetCurrentLanguage(), "en");
    CStdString value;
    EXPECT_TRUE(cif->getSection("Main")->GetValue("Text", value));
    // The comma of the inserted text is escaped as "\,".
    EXPECT_EQ(value, "Say Hallo\\, Welt twice");
    // The escaped comma survives the splitting of a statement.
    CifExtReq* list = cif->GetExtReq("Comp", "_ExtReq");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->IsExtReqSatisfied(), 0);

    // ReleaseDefines puts back the raw texts, so InitDefines can run again in another language.
    cif->ReleaseDefines();
    EXPECT_TRUE(cif->getSection("Main")->GetValue("Text", value));
    EXPECT_EQ(value, "$PART$");
    cif->SetLanguage("en");
    EXPECT_TRUE(cif->InitDefines(nullptr));
    EXPECT_TRUE(cif->getSection("Main")->GetValue("Text", value));
    EXPECT_EQ(value, "Say Hello\\, world twice");
}

TEST_F(CifDefineTest, AFailedDefineLeavesTheLaterOnesAndTheBuiltInsOut) {
    testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Moving", "before");
    auto cif = LoadCif(
        "[Defines]\n"
        "ALPHA=<ReadReg, HKLM, Software\\Vendor, Moving>\n"
        "MIDDLE=<ReadReg, HKLM, Software\\Vendor, Missing, StopOnFail>\n"
        "ZULU=<ReadReg, HKLM, Software\\Vendor, Moving>\n"
        "[Main]\n"
        "Values=$ALPHA$ $ZULU$ [$WINDOWS_DIR$] [$PRODUCT_KEY$]\n");
    imagefiles::LogCapture log;
    // InitDefines fails because MIDDLE has StopOnFail and no value.
    EXPECT_FALSE(cif->InitDefines(nullptr));
    // Evaluated in descending name order: ZULU, MIDDLE, then ALPHA, whose
    // message would appear too.
    EXPECT_EQ(log.Lines(), Lines{"CifDefine::getDefine: <ReadReg> define function failed for(HKLM, "
                                 "Software\\Vendor, Missing)"});
    // The defines still count as ready after the failure.
    EXPECT_TRUE(cif->AreDefinesReady());
    // Changing the value after InitDefines tells a stored value ("before") apart from one read
    // again at lookup ("after").
    testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Moving", "after");
    CStdString value;
    EXPECT_TRUE(cif->getSection("Main")->GetValue("Values", value));
    // ZULU was stored; ALPHA is evaluated again at each lookup; the built-in
    // defines are missing, and a system variable does not stand in for them.
    EXPECT_EQ(value, "after before [] []");
}

TEST_F(CifDefineTest, GetPrinterInfo) {
    PutIni("C:\\pkg\\Drivers.ini",
           "[Laser 100]\nStreams=PCL6, PS\nDefaultDriver=PCL6\nPCL6.INF=l100pcl.inf\nPS.INF=l100ps.inf\n");
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    // The fourth field is left empty and the fifth names the stream. The kind matches without
    // regard to case ("InfFile", "inffile"). Name and unknown models give an empty text unless
    // StopOnFail is given.
    const std::vector<DefineCase> cases = {
        {"default stream", {{"V", "<GetPrinterInfo, Laser 100, InfFile>"}}, "V", "l100pcl.inf", true, {}},
        {"named stream", {{"S", "PS"}, {"V", "<GetPrinterInfo, Laser 100, inffile, , $S$>"}}, "V", "l100ps.inf", true,
         {}},
        {"other kind", {{"V", "<GetPrinterInfo, Laser 100, Name>"}}, "V", "", true, {}},
        {"unknown model", {{"V", "<GetPrinterInfo, Ghost, InfFile>"}}, "V", "", true, {}},
        {"StopOnFail",
         {{"V", "<GetPrinterInfo, Ghost, InfFile, StopOnFail>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: <GetPrinterInfo> define function failed for(Ghost, InfFile)"}},
        {"count",
         {{"V", "<GetPrinterInfo, Laser 100>"}},
         "V",
         kNotLookedUp,
         false,
         {"CifDefine::getDefine: Wrong number of parms for <GetPrinterInfo> define function."}},
    };
    RunCases(this, cases);
}

TEST_F(CifDefineTest, GetLanguageDir) {
    for (const char* folder : {"de", "en", "fr"}) imagefiles::MakeFolder(std::string("C:\\pkg\\lang\\") + folder);
    imagefiles::Put("C:\\pkg\\lang\\ja", "a file, not a language folder");
    for (const char* folder : {"fr", "it"}) imagefiles::MakeFolder(std::string("C:\\pkg\\other\\") + folder);
    imagefiles::Put("C:\\pkg\\nls\\en.nls", "[Global]\n");
    imagefiles::Put("C:\\pkg\\nls\\de.nls", "[Global]\n");
    imagefiles::Put("C:\\pkg\\nlsfr\\fr.nls", "[Global]\n");
    imagefiles::Put("C:\\pkg\\nlsja\\ja.nls", "[Global]\n");
    struct Case {
        const char* texts;
        const char* language;
        const char* folder;
        const char* expected;
    } cases[] = {
        // The user's language (English) has texts: the current language decides.
        {"nls", "de", "lang", "de"},
        {"nls", "en", "lang", "en"},
        {"nls", "de", "other", "fr"},
        // It has none: the user's locale decides.
        {"nlsfr", "fr", "lang", "en"},
        {"nlsja", "ja", "lang", "en"},
        {"nlsfr", "fr", "other", "fr"},
    };
    // Each case reloads the texts from its own folder in its own language before a table is built.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texts) + " " + c.language + " " + c.folder);
        ASSERT_TRUE(NlsFile::InitializeFromFiles(PathObject(CStdString("C:\\pkg\\") + c.texts), c.language));
        ASSERT_EQ(GetCurrentLanguage(), c.language);
        auto table = Table({{"V", std::string("<GetLanguageDir, C:\\pkg\\") + c.folder + ">"}});
        EXPECT_EQ(Value(*table, "", "V"), c.expected);
    }
    // Without the folder argument the table does not initialise.
    auto table = Table({{"V", "<GetLanguageDir>"}});
    EXPECT_FALSE(table->IsInitialized());
}

// The fake host-name library copied into the image where the package keeps it.
class VerifyHostNameTest : public CifDefineTest {
protected:
    static std::string Folder() {
        // On a WOW64 image the x64 folder is used, else the x86 folder.
        return SystemPath(SystemPathMediaRoot, true).GetDir() + "\\Common\\" + (IsWow64() ? "x64" : "x86");
    }
    static void PutLibrary(const std::string& name) {
        // FAKE_HCP_LIBRARY names the fake library built on the host. Its bytes are copied into the
        // image under the given name, and an empty read fails the test.
        std::ifstream in(FAKE_HCP_LIBRARY, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_FALSE(bytes.str().empty());
        imagefiles::Put(Folder() + "\\" + name, bytes.str());
    }
    // VerifyHostName(current, candidate) and the log lines it wrote.
    std::pair<std::string, Lines> Verify(const char* current, const char* candidate) {
        imagefiles::LogCapture log;
        // A define that evaluates to nothing is how a candidate comes out empty.
        auto table = Table({{"CANDIDATE", candidate}, {"V", std::string("<VerifyHostName, ") + current + ", $CANDIDATE$>"}});
        EXPECT_TRUE(table->IsInitialized());
        return {Value(*table, "", "V"), log.Lines()};
    }
};

TEST_F(VerifyHostNameTest, AnswersOfTheLibrary) {
    for (const char* os : {"XP", "XP64"}) {
        SCOPED_TRACE(os);
        UseImage(os);
        SetUp();
        PutLibrary("printhcp.dll");
        struct Case {
            const char* candidate;
            const char* value;
            Lines log;
        } cases[] = {
            {"alias", "alias", {}},
            {"longalias", "longalias", {}},
            {"same", "mypc", {}},
            {"unknown", "mypc", {}},
            {"toosmall", "mypc", {"ResolveHostName failed with error code : 122"}},
            {"denied", "mypc", {"ResolveHostName failed with error code : 5"}},
            {"overlong", "overlong", {}},
            {"", "mypc", {}},
        };
        // The candidate is kept when the library answers with another name (alias, longalias). The
        // current name stays when the library answers with the current name, returns no name or
        // fails, and also when no candidate is given. A failure is logged with its code; the
        // unterminated "overlong" answer gives back the candidate.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.candidate);
            auto [value, log] = Verify("mypc", c.candidate);
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(log, c.log);
        }
    }
}

TEST_F(VerifyHostNameTest, WithoutAUsableLibraryTheCurrentNameStays) {
    // No library: only a non-empty candidate looks for one.
    EXPECT_EQ(Verify("mypc", ""), (std::pair<std::string, Lines>{"mypc", {}}));
    EXPECT_EQ(Verify("mypc", "alias"),
              (std::pair<std::string, Lines>{"mypc", {"Can't locate *hcp.dll in : " + Folder()}}));
    // A folder of that name is no library.
    imagefiles::MakeFolder(Folder() + "\\dirhcp.dll");
    EXPECT_EQ(Verify("mypc", "alias").second, Lines{"Can't locate *hcp.dll in : " + Folder()});

    // Not loadable, and without the export.
    imagefiles::Put(Folder() + "\\brokenhcp.dll", "not a library");
    EXPECT_EQ(Verify("mypc", "alias"), (std::pair<std::string, Lines>{"mypc", {}}));
    PutLibrary("alphahcp.dll");
    {
        // alphahcp.dll sorts before brokenhcp.dll, so it is the one used; while its export is
        // hidden, the current name stays.
        winshim::testing::ScopedEntryPointMissing missing("alphahcp.dll", "ResolveHostName");
        EXPECT_EQ(Verify("mypc", "alias").first, "mypc");
    }
    // With the export back, the library answers and the candidate is kept.
    EXPECT_EQ(Verify("mypc", "alias").first, "alias");
}

TEST_F(VerifyHostNameTest, OfSeveralLibrariesTheFirstByNameWithoutCase) {
    PutLibrary("ahcp.dll");
    // Before it by bytes, after it without regard to case; it would not load.
    imagefiles::Put(Folder() + "\\Zhcp.dll", "decoy");
    auto [value, log] = Verify("mypc", "alias");
    EXPECT_EQ(value, "alias");
    // The chosen library is logged before its answer.
    EXPECT_EQ(log, Lines{"CifDefine::getDefine: VerifyHostName uses " + Folder() + "\\ahcp.dll"});
    EXPECT_EQ(Verify("mypc", "denied").second,
              (Lines{"CifDefine::getDefine: VerifyHostName uses " + Folder() + "\\ahcp.dll",
                     "ResolveHostName failed with error code : 5"}));
    // One argument instead of two makes initialisation fail.
    auto table = Table({{"V", "<VerifyHostName, a>"}});
    EXPECT_FALSE(table->IsInitialized());
}

}  // namespace
