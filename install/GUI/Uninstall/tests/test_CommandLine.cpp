// The uninstaller's command line, as one table of arguments and what each
// leaves in the application object.
#include <gtest/gtest.h>

#include <memory>

#include "DebugLog.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "NlsFile.h"
#include "UninstallApp.h"
#include "winshim/testing.h"

namespace {

// Parse inserts this path as argument zero. A relative "/I:" name resolves against its folder, as
// in the table's script.isf row.
const char kProgram[] = "C:\\Program Files\\Acme\\Uninstall\\Uninstall.exe";

struct Parsed {
    bool gui, silent, several;
    std::string language, mode, variablesText, scriptFile;
};

// The arguments are stored statically before the app is made, so each Parse replaces the previous
// set.
std::unique_ptr<UninstallApp> Parse(std::vector<CStdString> arguments) {
    arguments.insert(arguments.begin(), kProgram);
    UninstallApp::SetProgramArguments(arguments);
    std::unique_ptr<UninstallApp> app(new UninstallApp);
    app->ParseCommandLine();
    return app;
}

// The braces follow the field order of Parsed.
Parsed Facts(UninstallApp& app) {
    return {app.IsGuiRun(),           app.IsSilent(),       app.AllowsSeveralInstances(),
            app.GetLanguage(),        app.GetMode(),        app.GetVariablesText(),
            app.GetInputScript().GetFileName()};
}

// TearDown clears the debug log's file name, which is global, so a log named by "/O:" does not
// carry into the next test.
class CommandLine : public ::testing::Test {
protected:
    void TearDown() override { GetDebugLog().SetFileName(""); }
    testsupport::MachineImage image_;
    winshim::testing::ScopedProgramWindowsPath program_{kProgram};
};

// In the table, "/S" without a colon is not silent and "/M:" with one does not allow several
// instances, while "/Many" does. "/I:" ends the GUI run without making it silent, and the last
// "/L:" wins. Variables text keeps every "name=value" argument in order, duplicates included.
// "/V=1" is not a variable because it starts with a slash.
TEST_F(CommandLine, EachSwitchAndArgumentForm) {
    const std::string dir = "C:\\Program Files\\Acme\\Uninstall";
    struct Case {
        std::vector<CStdString> arguments;
        Parsed expected;
    } cases[] = {
        {{}, {true, false, false, "", "uninstall", "", ""}},
        {{"/S:"}, {false, true, false, "", "uninstall", "", ""}},
        {{"/s:anything"}, {false, true, false, "", "uninstall", "", ""}},
        {{"/S"}, {true, false, false, "", "uninstall", "", ""}},
        {{"/L:de"}, {true, false, false, "de", "uninstall", "", ""}},
        {{"/l:fr", "/L:it"}, {true, false, false, "it", "uninstall", "", ""}},
        {{"/R:repair"}, {true, false, false, "", "repair", "", ""}},
        {{"/M"}, {true, false, true, "", "uninstall", "", ""}},
        {{"/m"}, {true, false, true, "", "uninstall", "", ""}},
        {{"/Many"}, {true, false, true, "", "uninstall", "", ""}},
        {{"/M:"}, {true, false, false, "", "uninstall", "", ""}},
        {{"/X:1", "/", "/Q", "plain", "-S:"}, {true, false, false, "", "uninstall", "", ""}},
        {{"/I:script.isf"}, {false, false, false, "", "uninstall", "", dir + "\\script.isf"}},
        {{"/i:C:\\work\\a.isf"}, {false, false, false, "", "uninstall", "", "C:\\work\\a.isf"}},
        {{"A=1", "b=x=y", "a=2"}, {true, false, false, "", "uninstall", "A=1\nb=x=y\na=2\n", ""}},
        {{"/V=1"}, {true, false, false, "", "uninstall", "", ""}},
        {{"=lone"}, {true, false, false, "", "uninstall", "=lone\n", ""}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<UninstallApp> app = Parse(c.arguments);
        const Parsed got = Facts(*app);
        // Rows are labelled by their first argument, or "(none)" for the empty row.
        const std::string label = c.arguments.empty() ? std::string("(none)") : std::string(c.arguments[0]);
        EXPECT_EQ(got.gui, c.expected.gui) << label;
        EXPECT_EQ(got.silent, c.expected.silent) << label;
        EXPECT_EQ(got.several, c.expected.several) << label;
        EXPECT_EQ(got.language, c.expected.language) << label;
        EXPECT_EQ(got.mode, c.expected.mode) << label;
        EXPECT_EQ(got.variablesText, c.expected.variablesText) << label;
        EXPECT_EQ(got.scriptFile, c.expected.scriptFile) << label;
        // The toolkit is needed exactly when the run shows windows.
        EXPECT_EQ(UninstallApp::WantsWindows(c.arguments), c.expected.gui) << label;
    }
}

// Three entries, because "Path" and "PATH" name the same variable; "e=" keeps an empty value.
TEST_F(CommandLine, VariablesAreNamedWithoutRegardToCaseAndTheLastOneWins) {
    std::unique_ptr<UninstallApp> app = Parse({"Path=C:\\x", "b=x=y", "PATH=C:\\y", "e="});
    VariablesMap& variables = app->GetVariables();
    EXPECT_EQ(variables.size(), 3u);
    EXPECT_EQ(variables["path"], "C:\\y");
    EXPECT_EQ(variables["B"], "x=y") << "a second = belongs to the value";
    EXPECT_EQ(variables["e"], "");
}

TEST_F(CommandLine, TheScriptSwitchReadsTheFileAndTheLogSwitchNamesTheLog) {
    imagefiles::Put("C:\\Program Files\\Acme\\Uninstall\\mine.isf", "[Uninstall]\r\nTools=2\r\n");
    std::unique_ptr<UninstallApp> app = Parse({"/O:trace.log", "/I:mine.isf"});
    EXPECT_EQ(app->GetInputScript().GetValue("Uninstall", "Tools"), "2");
    // A backslash is added only when the current folder does not already end in one, as a drive
    // root such as "C:\" does.
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    std::string expected = current;
    if (expected.back() != '\\') expected += "\\";
    EXPECT_EQ(GetDebugLog().GetFileName(), expected + "trace.log") << "a bare log name lies in the current folder";

    // Reassigning destroys the first app before the second parse runs.
    app = Parse({"/O:C:\\logs\\u.log", "/I:C:\\none.isf"});
    EXPECT_EQ(GetDebugLog().GetFileName(), "C:\\logs\\u.log");
    EXPECT_EQ(app->GetInputScript().GetFileName(), "C:\\none.isf") << "a missing script keeps its name";
    EXPECT_FALSE(app->IsGuiRun());
}

// A GUI run reads its command line and configuration on a thread of its own
// while the toolkit starts; the start-up takes what was read there.
TEST_F(CommandLine, TheStartUpUsesTheConfigurationReadAhead) {
    // The folder must exist so that the log named by "/O:" can be written there.
    imagefiles::MakeFolder("C:\\logs");
    imagefiles::Put("C:\\Program Files\\Acme\\Config\\NLS\\de.nls", "[Global]\r\nGreeting=Hallo\r\n");
    UninstallApp::SetProgramArguments({kProgram, "/L:de", "/O:C:\\logs\\ahead.log", "Name=value", "/M"});
    {
        UninstallApp app;
        app.ReadConfigurationAhead();
        app.RunWithoutWindows();
        EXPECT_EQ(app.GetLanguage(), "de");
        EXPECT_EQ(NlsFile::GetString("Greeting"), "Hallo");
        EXPECT_EQ(app.GetVariables()["name"], "value");
        EXPECT_EQ(app.GetVariablesText(), "Name=value\n");
        EXPECT_TRUE(app.AllowsSeveralInstances());
        EXPECT_TRUE(app.IsGuiRun());
    }
    // These checks run after the app has been destroyed at the end of the block above.
    EXPECT_EQ(GetDebugLog().GetFileName(), "C:\\logs\\ahead.log");
    const std::string log = imagefiles::Get("C:\\logs\\ahead.log");
    EXPECT_NE(log.find("| Uninstall GUI"), std::string::npos) << "the banner belongs in the log the command line names:\n"
                                                               << log;
}

TEST_F(CommandLine, AnApplicationGoneBeforeItsStartUpWaitsForTheConfigurationReadAhead) {
    imagefiles::Put("C:\\Program Files\\Acme\\Config\\NLS\\fr.nls", "[Global]\r\nGreeting=Salut\r\n");
    UninstallApp::SetProgramArguments({kProgram, "/L:fr", "A=1"});
    // Twenty quick create-and-destroy rounds give destruction many chances to overlap the reading
    // still in progress.
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<UninstallApp> app(new UninstallApp);
        app->ReadConfigurationAhead();
        // A toolkit that cannot start deletes the application at once; the
        // reading must not outlive the object it fills.
        app.reset();
    }
    UninstallApp app;
    app.ReadConfigurationAhead();
    // A second call does not read again: the variables text below holds "A=1\n" just once.
    app.ReadConfigurationAhead();
    app.RunWithoutWindows();
    EXPECT_EQ(app.GetLanguage(), "fr");
    EXPECT_EQ(app.GetVariablesText(), "A=1\n") << "read once";
}

TEST_F(CommandLine, SplitAtCommaTakesTwoTrimmedFields) {
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"Tools,ACME", "Tools", "ACME"},
        {"Tools", "Tools", ""},
        {"A.A1,ACME,more", "A.A1", "ACME"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Starting both fields at "old" shows that each is overwritten even when the text has no
        // such field.
        CStdString first = "old", second = "old";
        SplitAtComma(c.text, first, second);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

}  // namespace
