/*
 * Tests CustomFactory, which turns CIF text into components and actions. The tests cover how
 * keywords map to action classes and names split into instance and full names. They also cover the
 * main section's facts and the five action lists with their platform labels and GoToSection
 * chains, including loop detection. Further tests cover the log lines of failed creations, version
 * checks against the saved record, the input script's language and language requirements that bind
 * installs but not removals. The last tests install and remove one CIF component under several
 * product keys of the process record, and check that a shared service, port or port monitor stays
 * until the last product's removal takes it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <typeinfo>

#include "BidiUnstAction.h"
#include "CabFileAction.h"
#include "CifFile.h"
#include "CopyInfAction.h"
#include "ComponentFixture.h"
#include "CustomFactory.h"
#include "EnvVariableAction.h"
#include "FileAction.h"
#include "IniFile.h"
#include "IniFileAction.h"
#include "InstallFactory.h"
#include "MonitorAction.h"
#include "MsiPackageInstallAction.h"
#include "MutexAction.h"
#include "NlsFile.h"
#include "PortAction.h"
#include "PostMessageAction.h"
#include "RebootAlertAction.h"
#include "RegisterFontsAction.h"
#include "RegistryAction.h"
#include "RunLibAction.h"
#include "RunProgramAction.h"
#include "ScanAction.h"
#include "ServiceAction.h"
#include "ServiceControl.h"
#include "ShortcutAction.h"
#include "TextFileAction.h"
#include "UninstallerComponent.h"
#include "UnzipAction.h"
#include "WaitAction.h"
#include "WindowsMessageAction.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using componenttest::Texts;

const char kCif[] = "C:\\Config\\test.cif";

class FactoryTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        PutProductIni();
    }
    // Makes the component from a CIF file of that text.
    std::unique_ptr<InstallComponent> Make(const std::string& name, const std::string& cifText) {
        configtest::PutIni(kCif, cifText);
        // Each call makes a new CifFile. The factory gets only a raw pointer, and the member keeps
        // the file alive after Make for the tests that read cif afterwards.
        cif = std::make_unique<CifFile>(true);
        cif->SetFileName(kCif);
        // doMake hands over a new object, or null when creation fails; the unique_ptr takes
        // ownership.
        return std::unique_ptr<InstallComponent>(factory.doMake(name, cif.get()));
    }
    // Each action of a set: the destination of a File action, else its class.
    static Texts Describe(const ActionSet& set) {
        Texts out;
        for (Action* action : set.GetActions()) {
            // Type names are compared only against typeid(...).name() from the same build, so
            // their spelling does not matter.
            if (auto* file = dynamic_cast<FileAction*>(action))
                out.push_back(file->GetDestination());
            else
                out.push_back(typeid(*action).name());
        }
        return out;
    }
    // Installs the component of that CIF text as the product's installer
    // enters it (install), or removes it; each fault is the test's.
    void InstallOrRemove(const char* product, const char* name, const std::string& cifText, bool install) {
        Record().SetProductKey(product);
        auto component = Make(name, cifText);
        ASSERT_NE(component, nullptr);
        if (install) {
            ASSERT_TRUE(Record().SetSpecial(name, UninstallLog::kOwnItemsListed, "1"));
            ASSERT_TRUE(Record().AddComponent(name, "Install", false));
            EXPECT_TRUE(component->Install());
        } else {
            EXPECT_TRUE(component->Uninstall());
            // A successful removal must also take the component out of the record under the
            // current product key.
            EXPECT_FALSE(Record().IsComponentInstalled(name, true));
        }
    }
    static bool PortThere(const std::string& name) {
        for (const winshim::PortDescription& port : winshim::ListPorts())
            if (port.name == name) return true;
        return false;
    }
    CustomFactory factory;
    std::unique_ptr<CifFile> cif;
};

TEST_F(FactoryTest, EachKeywordMakesItsAction) {
    struct Case {
        const char* keyword;
        const std::type_info& type;
    } cases[] = {
        {"File", typeid(FileAction)},
        {"FILE", typeid(FileAction)},
        {"file", typeid(FileAction)},
        {"EnvVariable", typeid(EnvVariableAction)},
        {"IniFile", typeid(IniFileAction)},
        {"Monitor", typeid(MonitorAction)},
        {"MsiPackage", typeid(MsiPackageInstallAction)},
        {"Mutex", typeid(MutexAction)},
        {"Reboot", typeid(RebootAlertAction)},
        {"RegisterFont", typeid(RegisterFontsAction)},
        {"RegistryEntry", typeid(RegistryAction)},
        {"RunProgram", typeid(RunProgramAction)},
        {"runprogramasuser", typeid(RunProgramAction)},
        {"RunLibFunction", typeid(RunLibAction)},
        {"Scan", typeid(ScanAction)},
        {"Shortcut", typeid(ShortcutAction)},
        {"Service", typeid(ServiceAction)},
        {"TextFile", typeid(TextFileAction)},
        {"Unzip", typeid(UnzipAction)},
        {"port", typeid(PortAction)},
        {"PostMessage", typeid(PostMessageAction)},
        {"BidiUnst", typeid(BidiUnstAction)},
        {"Wait", typeid(WaitAction)},
        {"WindowsMessage", typeid(WindowsMessageAction)},
        {"CopyInf", typeid(CopyInfAction)},
        {"CABFILE", typeid(CabFileAction)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Every keyword is accepted with no arguments. Keywords match whatever their case: "file"
        // and "runprogramasuser" also match.
        std::unique_ptr<Action> action(factory.makeAction(c.keyword, {}));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(typeid(*action), c.type);
    }
    // The arguments of Reboot are ignored.
    std::unique_ptr<Action> reboot(factory.makeAction("Reboot", {"NOW", "FORCE"}));
    EXPECT_NE(dynamic_cast<RebootAlertAction*>(reboot.get()), nullptr);
    // Made from a copy of the arguments, as the action's own constructor makes it.
    std::unique_ptr<Action> file(factory.makeAction("File", {"COPY", "C:\\a.txt", "C:\\b.txt"}));
    FileAction same({"COPY", "C:\\a.txt", "C:\\b.txt"});
    EXPECT_TRUE(same.IsEqual(file.get()));
    const size_t lines = log->Lines().size();
    // "GoToSection" is not an action keyword, because it is handled where the lists are read.
    // Neither it nor the other unknown names makes an action or adds a log line.
    for (const char* unknown : {"Files", "", "GoToSection", "Registry"})
        EXPECT_EQ(factory.makeAction(unknown, {"x"}), nullptr) << unknown;
    EXPECT_EQ(log->Lines().size(), lines);
}

TEST_F(FactoryTest, NamesComeFromTheFullName) {
    const std::string cifText = "[Monitor]\nVersion=1\n[Printer]\nVersion=2\n[uNiNsTaLlEr]\nVersion=3\n";
    struct Case {
        const char* name;
        const char* instance;
        const char* fullName;  // stored only when it differs from the component
        bool uninstaller;
    } cases[] = {
        {"Tools.Monitor#A", "A", "Tools.Monitor#A", false},
        {"Drivers.Printer", "Printer", "", false},
        {"Drivers.Printer#", "Printer", "", false},
        {"Printer#2", "2", "Printer#2", false},
        {"Drivers.Printer#printer", "printer", "", false},
        {"Tools.uNiNsTaLlEr", "uNiNsTaLlEr", "", true},
    };
    // The instance is the text after '#', or the name after the last dot when that text is empty.
    // The full name is kept only when the instance differs from the component name, compared
    // without case: "Drivers.Printer#printer" keeps none. Any case of "uninstaller" makes an
    // UninstallerComponent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto component = Make(c.name, cifText);
        ASSERT_NE(component, nullptr);
        auto* generic = dynamic_cast<GenericComponent*>(component.get());
        ASSERT_NE(generic, nullptr);
        EXPECT_EQ(generic->GetName(), c.instance);
        EXPECT_EQ(generic->GetFullName(), c.fullName);
        EXPECT_EQ(dynamic_cast<UninstallerComponent*>(generic) != nullptr, c.uninstaller);
    }
}

TEST_F(FactoryTest, FactsOfTheMainSection) {
    // The source folder must exist, or creation fails, as the "missing source folder" case shows.
    imagefiles::MakeFolder("C:\\Media\\Tool");
    auto component = Make("Tools.Tool",
                          "[Defines]\nINSTALL_DIR=C:\\Acme\\Tool\\\nMEDIA=C:\\Media\n"
                          "[Tool]\nSourceLocation=$MEDIA$\\Tool\nVersion=1.2.3\nOEMCommon=1\nLog=false\n"
                          "PlaceHolder=True\n[2K_VISTA]Requires=Driver, Fonts\nPlatform=2K,XP\n"
                          "SubComponents=A, B\nGroupComponents=G\nTemplates=T1,T2\n");
    ASSERT_NE(component, nullptr);
    auto* tool = dynamic_cast<GenericComponent*>(component.get());
    // $MEDIA$ is replaced from [Defines], and the trailing backslash of INSTALL_DIR is dropped, so
    // "C:\Acme\Tool\" becomes "C:\Acme\Tool".
    EXPECT_EQ(tool->GetSourceLocation(), "C:\\Media\\Tool");
    EXPECT_EQ(tool->GetVersion(), "1.2.3");
    EXPECT_EQ(tool->GetInstallDir(), "C:\\Acme\\Tool");
    EXPECT_TRUE(tool->IsOemCommon());
    EXPECT_FALSE(tool->logIt);
    EXPECT_TRUE(tool->placeholder);
    EXPECT_TRUE(tool->versionOk);
    EXPECT_EQ(configtest::Strings(tool->GetRequires()), (Texts{"Driver", "Fonts"}));
    EXPECT_EQ(configtest::Strings(tool->GetPlatform()), (Texts{"2K", "XP"}));
    EXPECT_EQ(configtest::Strings(tool->GetSubComponentNames()), (Texts{"A", "B"}));
    EXPECT_EQ(configtest::Strings(tool->GetGroupComponents()), (Texts{"G"}));
    EXPECT_EQ(configtest::Strings(tool->GetTemplates()), (Texts{"T1", "T2"}));

    // Defaults.
    component = Make("Plain", "[Plain]\nOEMCommon=yes\nLog=no\nPlaceHolder=1\n");
    auto* plain = dynamic_cast<GenericComponent*>(component.get());
    // Only "1" sets OEMCommon, only "false" clears Log and only "True" sets PlaceHolder, so "yes",
    // "no" and "1" leave the defaults.
    EXPECT_FALSE(plain->IsOemCommon());
    EXPECT_TRUE(plain->logIt);
    EXPECT_FALSE(plain->placeholder);
    EXPECT_TRUE(plain->GetRequires().empty());
}

TEST_F(FactoryTest, FiveListsInFileOrderWithLabelsAndSections) {
    auto component = Make("Tool",
                          "[Tool]\n"
                          "[Tool_Actions]\nFile, COPY, C:\\s\\1, C:\\d\\1\n[9X]File, COPY, C:\\s\\9x, C:\\d\\9x\n"
                          "[2K_VISTA,XP]File, COPY, C:\\s\\nt, C:\\d\\nt\nGoToSection, More\n"
                          "GoToSection, Missing\nFile, COPY, \"C:\\s\\a, b\", C:\\d\\last\n"
                          "[More]\nFile, COPY, C:\\s\\more, C:\\d\\more\nReboot\n"
                          "[Tool_Cleanup]\nFile, COPY, C:\\s\\c, C:\\d\\cleanup\n"
                          "[Tool_PreInstall]\nFile, COPY, C:\\s\\c, C:\\d\\pre\n"
                          "[Tool_PostInstall]\nFile, COPY, C:\\s\\c, C:\\d\\post\n"
                          "[Tool_Uninstall]\nFile, DELETE, C:\\d\\1\nScan, UNINSTALL\n");
    ASSERT_NE(component, nullptr);
    auto* tool = dynamic_cast<GenericComponent*>(component.get());
    // The [9X] line does not run on this image. GoToSection More puts More's copy and its Reboot
    // at that point, and the line naming a missing section is logged and skipped. The quoted
    // argument keeps its comma.
    EXPECT_EQ(Describe(tool->actions), (Texts{"C:\\d\\1", "C:\\d\\nt", "C:\\d\\more", typeid(RebootAlertAction).name(),
                                              "C:\\d\\last"}));
    EXPECT_EQ(Describe(tool->cleanupActions), (Texts{"C:\\d\\cleanup"}));
    EXPECT_EQ(Describe(tool->preInstallActions), (Texts{"C:\\d\\pre"}));
    EXPECT_EQ(Describe(tool->postInstallActions), (Texts{"C:\\d\\post"}));
    // A DELETE line has no destination, so Describe gives an empty text for it.
    EXPECT_EQ(Describe(tool->uninstallActions), (Texts{"", typeid(ScanAction).name()}));
    FileAction quoted({"COPY", "C:\\s\\a, b", "C:\\d\\last"});
    EXPECT_TRUE(quoted.IsEqual(tool->actions.GetActions().back()));
    EXPECT_TRUE(Logged("CifFile::GetActions: Invalid section Missing in Component Tool"));
}

// The services and ports that the uninstall list's Delete lines name are
// known to the component, also those whose labels keep them from running
// here (the vendor's condition): the removal leaves them to those lines.
// Other lists' lines and other operations name nothing.
TEST_F(FactoryTest, TheUninstallListsDeleteLinesNameTheirItemsAlsoWhereTheyDoNotRun) {
    auto component = Make("Tool",
                          "[Tool]\n"
                          "[Tool_Actions]\nService, Delete, InstallSide\nPort, Delete, IP_InstallSide\n"
                          "[Tool_Uninstall]\n[9X]Service, Delete, KappaStatus\nPort, Delete, IP_Kappa, "
                          "Standard TCP/IP Port\nService, Stop, KappaOther\n[9X]Port, Delete, \"IP_Held\"\n"
                          "GoToSection, More\n[More]\nService, Delete, KappaMore\n");
    ASSERT_NE(component, nullptr);
    auto* tool = dynamic_cast<GenericComponent*>(component.get());
    // Three actions remain: the unlabelled Port Delete, the Service Stop, and the Service Delete
    // reached through More. The two [9X] lines do not run here, but they are still named below.
    EXPECT_EQ(tool->uninstallActions.GetActions().size(), 3u);
    const std::vector<std::pair<int, CStdString>> named = {{UninstallLog::ItemService, "KappaStatus"},
                                                           {UninstallLog::ItemPort, "IP_Held"},
                                                           {UninstallLog::ItemPort, "IP_Kappa"},
                                                           {UninstallLog::ItemService, "KappaMore"}};
    std::vector<std::pair<int, CStdString>> got = tool->namedByUninstallLines;
    std::vector<std::pair<int, CStdString>> expected = named;
    // The order of namedByUninstallLines is not checked, so both lists are sorted before the
    // comparison.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

TEST_F(FactoryTest, SectionsThatLeadBackAreNotFollowed) {
    auto component = Make("Tool",
                          "[Tool]\n[Tool_Actions]\nFile, COPY, C:\\s, C:\\d\\main\nGoToSection, A\n"
                          "[A]\nFile, COPY, C:\\s, C:\\d\\a\nGoToSection, B\nGoToSection, B\n"
                          "[B]\nFile, COPY, C:\\s, C:\\d\\b\nGoToSection, a\nGoToSection, Tool_Actions\n");
    ASSERT_NE(component, nullptr);
    // B is read twice from A (no loop), but never leads back into A or the list itself.
    EXPECT_EQ(Describe(component->actions), (Texts{"C:\\d\\main", "C:\\d\\a", "C:\\d\\b", "C:\\d\\b"}));
    int loops = 0;
    for (const std::string& line : log->Lines())
        if (line.rfind("CustomFactory::getActionList: GoToSection ", 0) == 0) ++loops;
    EXPECT_EQ(loops, 4);
    EXPECT_TRUE(Logged("CustomFactory::getActionList: GoToSection a leads back into a section being read, not "
                       "followed; Component=Tool, Section=B, CIF=C:\\Config\\test.cif"));
}

// On 64-bit Windows the "_64" list is read in place of the plain one and may
// go on to it: the plain list is not on the chain then. Only a section that
// is being read is a loop.
TEST_F(FactoryTest, A64BitListMayGoOnToThePlainList) {
    const std::string text = "[Tool]\n"
                             "[Tool_Actions_64]\nFile, COPY, C:\\s, C:\\d\\x64\nGoToSection, tool_actions\n"
                             "[Tool_Actions]\nFile, COPY, C:\\s, C:\\d\\plain\nGoToSection, Tool_Actions_64\n"
                             "GoToSection, Tool_Actions\n";
    struct Case {
        const char* os;
        Texts actions;
        std::string loop;  // the section that leads back into one being read
    } cases[] = {
        {"XP64", {"C:\\d\\x64", "C:\\d\\plain"}, "Tool_Actions_64"},
        {"XP", {"C:\\d\\plain", "C:\\d\\x64"}, "tool_actions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        // The image changes with each case, so product.ini is put again on the new image.
        UseImage(c.os);
        PutProductIni();
        // The old capture is destroyed before the new one is made, so the two captures are never
        // alive together.
        log.reset();
        log.reset(new imagefiles::LogCapture);
        auto component = Make("Tool", text);
        ASSERT_NE(component, nullptr);
        // On XP64 the _64 list goes on to the plain list; the plain list's jumps to _64 and to
        // itself are loops. On XP the plain list goes to _64; _64's "tool_actions" and the plain
        // list's own jump are loops.
        EXPECT_EQ(Describe(component->actions), c.actions);
        int loops = 0;
        for (const std::string& line : log->Lines())
            if (line.rfind("CustomFactory::getActionList: GoToSection ", 0) == 0) ++loops;
        EXPECT_EQ(loops, 2);
        EXPECT_TRUE(Logged("CustomFactory::getActionList: GoToSection " + c.loop + " leads back"));
    }
}

TEST_F(FactoryTest, ServiceFromItsSection) {
    auto component = Make("Driver",
                          "[Defines]\nBIN=C:\\Acme\n[Driver]\n[Driver_Actions]\nService, Create, Helper\n"
                          "Service, Start, Helper\n"
                          "[Helper]\nDisplayName=AcmeHelper\nStartType=3\nBinaryPath=$BIN$\\helper.exe\n");
    ASSERT_NE(component, nullptr);
    const std::vector<Action*>& actions = component->actions.GetActions();
    ASSERT_EQ(actions.size(), 2u);
    // The display name stands in the service-name place.
    ServiceAction expected({"Create", "AcmeHelper", "", "", "3", "C:\\Acme\\helper.exe", "", ""});
    EXPECT_TRUE(expected.IsEqual(actions[0]));
    // The first argument does not affect the action; only the section name does.
    std::unique_ptr<ServiceAction> made(factory.makeServiceAction("ignored", "Helper", cif.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsEqual(actions[0]));
    // An empty section name makes no action.
    EXPECT_EQ(factory.makeServiceAction("Driver", "", cif.get()), nullptr);
}

TEST_F(FactoryTest, FailuresMakeNothing) {
    struct Case {
        const char* what;
        const char* cifText;
        Texts lines;  // the log lines, in order
    } cases[] = {
        {"no main section",
         "[Other]\n",
         {"CustomFactory::createObject: Could not find main section for component Tool, CIF=C:\\Config\\test.cif",
          "CustomFactory::doMake: Could not create object for component Acme.Tool"}},
        {"unknown keyword",
         "[Tool]\n[Tool_Uninstall]\nFile, DELETE, C:\\x\nFiles, COPY, a, b\n",
         {"CustomFactory::getActionList: Invalid action name Files, Component=Tool, Section=_Uninstall, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::doMake: Fatal error making action lists for component Acme.Tool"}},
        {"missing service section",
         "[Tool]\n[Tool_Actions]\nService, Create, Nowhere\n",
         {"CustomFactory::makeServiceAction: Service section does not exist, Section=Nowhere",
          "CustomFactory::getActionList: Create service failed for Nowhere, Component=Tool, Section=_Actions, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::getActionList: Invalid action name Service, Component=Tool, Section=_Actions, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::doMake: Fatal error making action lists for component Acme.Tool"}},
        {"service without a section name",
         "[Tool]\n[Tool_Actions]\nservice, create\n",
         {"CustomFactory::getActionList: Create service failed for , Component=Tool, Section=_Actions, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::getActionList: Invalid action name service, Component=Tool, Section=_Actions, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::doMake: Fatal error making action lists for component Acme.Tool"}},
        {"platform tags compared with case",
         "[Tool]\nPlatform=xp, 9X\n",
         {"CustomFactory::createObject: Component Tool cannot run on this platform.",
          "CustomFactory::doMake: Could not create object for component Acme.Tool"}},
        {"missing source folder",
         "[Tool]\nSourceLocation=C:\\Nowhere\n",
         {"CustomFactory::createObject: Component Tool source location does not exist: C:\\Nowhere",
          "CustomFactory::doMake: Could not create object for component Acme.Tool"}},
        {"malformed label",
         "[Tool]\n[Tool_PostInstall]\n[XP File, COPY, a, b\n",
         {"CifFile::GetActions: Incorrect Action format for action #1 ; Component=Tool, Section=_PostInstall, "
          "CIF=C:\\Config\\test.cif",
          "CustomFactory::doMake: Fatal error making action lists for component Acme.Tool"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the lines this case adds are compared, because the capture spans the whole test.
        const size_t before = log->Lines().size();
        EXPECT_EQ(Make("Acme.Tool", c.cifText), nullptr);
        const Texts lines = log->Lines();
        EXPECT_EQ(Texts(lines.begin() + before, lines.end()), c.lines);
    }
    // A platform list that names the running system's tag.
    EXPECT_NE(Make("Acme.Tool", "[Tool]\nPlatform=xp, XP\n"), nullptr);
}

TEST_F(FactoryTest, VersionAgainstTheRecord) {
    struct Case {
        const char* cif;
        const char* recorded;
        bool ok;
    } cases[] = {
        {"1.2.10", "1.2.9", true}, {"1.2", "1.2.0", false}, {"1.2.0", "1.2", true}, {"1.2", "1.2", true},
        {"1.2", "", true},         {"", "9.9", true},       {"2.0", "10.0", false}, {"1.x.3", "1.0.2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cif) + " against " + c.recorded);
        {
            // The record is saved and goes out of scope before Make, so the factory finds the
            // version only in the file.
            UninstallLog record(2);
            record.SetProductKey(componenttest::kProduct);
            ASSERT_TRUE(record.AddComponent("A", "Install", false));
            if (*c.recorded) {
                ASSERT_TRUE(record.SetSpecial("A", "Version", c.recorded));
            }
            ASSERT_TRUE(record.Save());
        }
        // Known to the record by its instance name.
        auto component = Make("Tools.Tool#A", std::string("[Tool]\nVersion=") + c.cif + "\n");
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(dynamic_cast<GenericComponent*>(component.get())->versionOk, c.ok);
    }
}

TEST_F(FactoryTest, LanguageFromTheInputScript) {
    const std::string cifText = "[Defines]\nWORD=%Word%\n[Tool]\nTemplates=$WORD$\n";
    configtest::PutIni("C:\\texts\\de.nls", "[Global]\nWord=Wort\n");
    configtest::PutIni("C:\\texts\\en.nls", "[Global]\nWord=word\n");
    // The English texts are loaded first, so %Word% in the define gives "word".
    NlsFile::LoadFile("C:\\texts\\en.nls", "en");

    // Without an input script the file keeps its language and the defines see no script.
    auto component = Make("Tool", cifText);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(cif->GetLanguage(), "en");
    EXPECT_EQ(configtest::Strings(dynamic_cast<GenericComponent*>(component.get())->GetTemplates()), Texts{"word"});

    // A language of the component's own makes the defines anew.
    IniFile script(false);
    script.SetValue("Tool", "Language", "de");
    // EngineScript points at this local script, and the fixture's TearDown clears it.
    EngineScript = &script;
    NlsFile::LoadFile("C:\\texts\\de.nls", "de");
    // The same CifFile is made into a component again, now with the script's language set for
    // Tool.
    std::unique_ptr<InstallComponent> again(factory.doMake("Tool", cif.get()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(cif->GetLanguage(), "de");
    EXPECT_EQ(configtest::Strings(dynamic_cast<GenericComponent*>(again.get())->GetTemplates()), Texts{"Wort"});
    // The file was read afresh, not once more on top of itself.
    IniSection* main = cif->getSection("Tool");
    ASSERT_TRUE(main && main->Reset());
    int entries = 0;
    CStdString key, value;
    // GetCurrentValueWithDups counts duplicate keys as well, so a count of one shows that the
    // section was not appended to itself.
    for (; main->GetCurrentValueWithDups(key, value); main->Next()) ++entries;
    EXPECT_EQ(entries, 1);
}

// A component limited to some install languages installs only in them, but
// is made for its removal in any language; its other requirements still
// decide.
TEST_F(FactoryTest, LanguageRequirementsDecideInstallsNotRemovals) {
    const std::string onlyEnglishOrGerman =
        "[Scanner]\n[Scanner_ExtReq]\n$LANGUAGE$, EQ, en\n$LANGUAGE$, EQ, de\n"
        "Error: The scanner software is available in English and German only:true\n";
    const std::string alsoAnotherRequirement =
        onlyEnglishOrGerman + "$OS_ARCH$, EQ, nowhere, Needs another processor\n";
    const std::string languageWithMessage = "[Scanner]\n[Scanner_ExtReq]\n$LANGUAGE$, NE, he, Not in Hebrew:true\n";
    // Either language line passing meets the requirement. Hebrew blocks an install but not a
    // removal, and the removal logs why. The extra requirement still blocks even a removal, and so
    // does a line with its own message.
    struct Case {
        const char* language;
        const std::string* cif;
        bool removal;
        bool made;
    } cases[] = {
        {"he", &onlyEnglishOrGerman, false, false}, {"he", &onlyEnglishOrGerman, true, true},
        {"de", &onlyEnglishOrGerman, false, true},  {"en", &onlyEnglishOrGerman, true, true},
        {"he", &alsoAnotherRequirement, true, false}, {"he", &languageWithMessage, false, false},
        {"he", &languageWithMessage, true, true},
    };
    for (const char* language : {"en", "de", "he"})
        configtest::PutIni(std::string("C:\\texts\\") + language + ".nls", "[Global]\nWord=x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.removal ? " removal " : " install ") + *c.cif);
        NlsFile::LoadFile(std::string("C:\\texts\\") + c.language + ".nls", c.language);
        // The factory lives through all cases, so each case sets the mode it needs.
        factory.SetForRemoval(c.removal);
        const size_t before = log->Lines().size();
        EXPECT_EQ(Make("Scanner", *c.cif) != nullptr, c.made);
        const Texts lines = log->Lines();
        // The new log lines are printed into one text, so the search can match across them.
        const std::string all = ::testing::PrintToString(Texts(lines.begin() + before, lines.end()));
        if (!c.made) {
            EXPECT_NE(all.find("External requirements not satisfied for component Scanner"), std::string::npos) << all;
        }
        if (c.made && c.removal && std::string(c.language) == "he") {
            EXPECT_NE(all.find("the install language he does not meet the requirements of component Scanner; its "
                               "removal does not depend on it."),
                      std::string::npos)
                << all;
        }
    }
}

// Two products of one vendor share a status service: the first makes it,
// the second's Create is guarded by the vendor's condition (made only when
// missing), and the package's Delete runs only for the last of them. Both
// copy the service's program. The first product's removal leaves the
// service to its Delete line, which its condition kept from running, and
// hands it on to the other product, whose program file it runs; the last
// removal's Delete takes it with the program. In either order of removal
// the service serves the product that stays, and nothing is left at the end.
TEST_F(FactoryTest, TwoProductsShareAServiceThatTheLastRemovalTakes) {
    imagefiles::Put("C:\\Media\\kstatus.exe", "status");
    const auto cifText = [](bool createsHere, bool deletesHere) {
        std::string requirements;
        // Each requirement line always holds (1 EQ 1) and names a label. Without that line, lines
        // labelled MISSING or LAST do not run, as the second install and the first removal show.
        if (createsHere) requirements += "1, EQ, 1, Never:false, MISSING\n";
        if (deletesHere) requirements += "1, EQ, 1, Never:false, LAST\n";
        return "[Status]\n" + (requirements.empty() ? std::string() : "[Status_ExtReq]\n" + requirements) +
               "[Status_Actions]\nFile, COPY, C:\\Media\\kstatus.exe, C:\\Kappa\\kstatus.exe\n"
               "[MISSING]Service, Create, StatusSvc\n"
               "[Status_Uninstall]\n[LAST]Service, Delete, KappaStatus\n"
               "[StatusSvc]\nDisplayName=KappaStatus\nDesiredAccess=F01FF\nServiceType=10\nStartType=3\n"
               "BinaryPath=C:\\Kappa\\kstatus.exe\n";
    };
    const auto serviceThere = [] { return ServiceControl("KappaStatus", "", SC_MANAGER_CONNECT).IsThere(); };
    const auto install = [&](const char* product, bool createsHere) {
        InstallOrRemove(product, "Status", cifText(createsHere, false), true);
    };
    const auto remove = [&](const char* product, bool last) {
        InstallOrRemove(product, "Status", cifText(false, last), false);
    };
    // The record must end empty, so the second round starts as the first did.
    for (const bool printFirst : {true, false}) {
        SCOPED_TRACE(printFirst ? "PRINT goes first" : "SCAN goes first");
        ASSERT_NO_FATAL_FAILURE(install("PRINT", true));
        ASSERT_NO_FATAL_FAILURE(install("SCAN", false));
        ASSERT_TRUE(serviceThere());
        // The first removal leaves both the service and its program file for the product that
        // stays.
        ASSERT_NO_FATAL_FAILURE(remove(printFirst ? "PRINT" : "SCAN", false));
        EXPECT_TRUE(serviceThere());
        EXPECT_TRUE(imagefiles::Exists("C:\\Kappa\\kstatus.exe"));
        // Only the removal whose CIF lets the LAST line run takes the service and the program.
        ASSERT_NO_FATAL_FAILURE(remove(printFirst ? "SCAN" : "PRINT", true));
        EXPECT_FALSE(serviceThere());
        EXPECT_FALSE(imagefiles::Exists("C:\\Kappa\\kstatus.exe"));
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Three products of one vendor create one TCP/IP port and delete it under
// the vendor's condition for the last of them: the first makes it and lists
// it, the others find it listed by another product and list it too. Each
// removal but the last leaves it to the others, whatever its order; the
// last one's Delete takes it.
TEST_F(FactoryTest, ThreeProductsShareAPortThatTheLastRemovalTakes) {
    const auto cifText = [](bool deletesHere) {
        return std::string("[Port]\n") + (deletesHere ? "[Port_ExtReq]\n1, EQ, 1, Never:false, LAST\n" : "") +
               "[Port_Actions]\nPort, Create, IP_Kappa, Standard TCP/IP Port, , 10.0.0.7\n"
               "[Port_Uninstall]\n[LAST]Port, Delete, IP_Kappa, Standard TCP/IP Port\n";
    };
    const auto portThere = [] { return PortThere("IP_Kappa"); };
    const auto run = [&](const char* product, bool install, bool last) {
        InstallOrRemove(product, "Port", cifText(last), install);
    };
    // The three rotations make each product the last to be removed once.
    const std::vector<std::vector<const char*>> orders = {
        {"PRINT", "SCAN", "FAX"}, {"SCAN", "FAX", "PRINT"}, {"FAX", "PRINT", "SCAN"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(std::string(order[0]) + " goes first");
        for (const char* product : {"PRINT", "SCAN", "FAX"}) ASSERT_NO_FATAL_FAILURE(run(product, true, false));
        ASSERT_TRUE(portThere());
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(run(order[i], false, i + 1 == order.size()));
            // The port stays after every removal but the last.
            EXPECT_EQ(portThere(), i + 1 < order.size()) << "after " << order[i];
        }
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Two products of one vendor make one port monitor, each with a port of
// its own on it, and each deletes the monitor at its removal: the second
// finds the first's monitor and lists it too. The first removal takes its
// own port only, the other product's port and the monitor stay; the last
// removal takes its port and the monitor.
TEST_F(FactoryTest, TwoProductsShareAMonitorThatTheLastRemovalTakes) {
    winshim::testing::ScopedVirtualClock clock;
    // The monitor's file is put in place before either install.
    imagefiles::Put("C:\\WINDOWS\\system32\\kappamon.dll", "monitor");
    const auto cifText = [](const char* port) {
        return std::string("[Mon]\n[Mon_Actions]\nMonitor, Create, Kappa Monitor, kappamon.dll\n") +
               "Port, Create, " + port +
               ", Kappa Monitor, , 10.0.0.7\n[Mon_Uninstall]\nMonitor, Delete, Kappa Monitor\n";
    };
    const auto portThere = [](const char* name) { return PortThere(name); };
    const auto run = [&](const char* product, const char* port, bool install) {
        InstallOrRemove(product, "Mon", cifText(port), install);
    };
    for (const bool printFirst : {true, false}) {
        SCOPED_TRACE(printFirst ? "PRINT goes first" : "SCAN goes first");
        ASSERT_NO_FATAL_FAILURE(run("PRINT", "IP_Print", true));
        ASSERT_NO_FATAL_FAILURE(run("SCAN", "IP_Scan", true));
        ASSERT_TRUE(MonitorAction::MonitorExists("Kappa Monitor"));
        ASSERT_TRUE(portThere("IP_Print") && portThere("IP_Scan"));
        // The first removal takes only its own port; the monitor and the other product's port
        // stay.
        ASSERT_NO_FATAL_FAILURE(run(printFirst ? "PRINT" : "SCAN", printFirst ? "IP_Print" : "IP_Scan", false));
        EXPECT_TRUE(MonitorAction::MonitorExists("Kappa Monitor"));
        EXPECT_EQ(portThere("IP_Print"), !printFirst);
        EXPECT_EQ(portThere("IP_Scan"), printFirst);
        // The last removal takes its port and the monitor, which are the last things left on the
        // monitor.
        ASSERT_NO_FATAL_FAILURE(run(printFirst ? "SCAN" : "PRINT", printFirst ? "IP_Scan" : "IP_Print", false));
        EXPECT_FALSE(MonitorAction::MonitorExists("Kappa Monitor"));
        EXPECT_FALSE(portThere("IP_Print") || portThere("IP_Scan"));
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

}  // namespace
