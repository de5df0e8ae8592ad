#include <gtest/gtest.h>

#include <filesystem>

#include "BidiUnstAction.h"
#include "ComponentFixture.h"
#include "ComponentInfo.h"
#include "CustomFactory.h"
#include "FailingRegistry.h"
#include "GenericComponent.h"
#include "ImageFiles.h"
#include "Killer.h"
#include "Registry.h"
#include "RegistryTestUtil.h"
#include "RemovalHolds.h"
#include "ServiceAction.h"
#include "ServiceState.h"
#include "TextFileAction.h"
#include "WaitAction.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using componenttest::ScriptedAction;
using componenttest::Texts;

class GenericComponentTest : public componenttest::ComponentTest {
protected:
    // A parent P with one child C under "Install", each with one install and
    // one uninstall action that answer as told.
    std::unique_ptr<GenericComponent> Tree(bool parentOk, bool childOk) {
        auto parent = Plain("P");
        auto child = Plain("C");
        parent->actions.Add(new ScriptedAction(&journal, "P", parentOk));
        parent->uninstallActions.Add(new ScriptedAction(&journal, "-P", parentOk));
        child->actions.Add(new ScriptedAction(&journal, "C", childOk));
        child->uninstallActions.Add(new ScriptedAction(&journal, "-C", childOk));
        EXPECT_TRUE(Record().AddComponent("P", "Install", false));
        EXPECT_TRUE(Record().AddComponent("C", "P", false));
        parent->AddSubComponent(child.release());
        return parent;
    }
    Texts journal;
};

TEST_F(GenericComponentTest, InstallAnswersForItsSetAndItsChildren) {
    struct Case {
        bool parentOk, childOk, expected;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parentOk << c.childOk);
        journal.clear();
        auto tree = Tree(c.parentOk, c.childOk);
        EXPECT_EQ(tree->Install(), c.expected);
        // Every child is installed and both stay recorded, whatever failed.
        EXPECT_EQ(journal, (Texts{"P", "C"}));
        EXPECT_TRUE(Record().IsComponentInstalled("C", true));
        EXPECT_TRUE(Record().RemoveComponent("C", false));
        EXPECT_TRUE(Record().RemoveComponent("P", false));
    }
}

// One action of each kind that fails, in a set that goes on past it: the
// install fails where the failure leaves undone what the action was to make,
// so that the install does not say done over an incomplete product; it
// stays done where what failed is no part of the product.
TEST_F(GenericComponentTest, AFailedActionFailsTheInstallWhenItLeftSomethingUndone) {
    enum Fault { None, RegistryFails };
    struct Case {
        const char* keyword;
        std::vector<CStdString> arguments;
        Fault fault;
        bool installs;
    } cases[] = {
        {"RegistryEntry", {"ADD", "HKLM", "SOFTWARE\\Acme", "InstallDir", "STR", "C:\\Acme"}, RegistryFails, false},
        {"File", {"COPY", "C:\\Media\\missing.exe", "C:\\Acme\\missing.exe"}, None, false},
        // Its folder cannot be made: a file of that name is in the way.
        {"File", {"COPY", "C:\\Media\\tool.exe", "C:\\Blocked\\Sub\\tool.exe"}, None, false},
        {"Shortcut", {"ADD", "C:\\Blocked\\Links", "C:\\Media\\tool.exe", "Tool", "", "", ""}, None, false},
        {"Service", {"Create", "AcmeSvc", "F01FF", "10", "3", "C:\\Acme\\svc.exe"}, RegistryFails, false},
        {"Monitor", {"Create", "Acme Monitor", "missing.dll"}, None, false},
        {"IniFile", {"UPDATE", "C:\\Blocked\\acme.ini", "Section", "Key", "Value"}, None, false},
        // Not a part of the product: a program run, a service start.
        {"RunProgram", {"C:\\Media\\missing.exe", "TRUE", "1"}, None, true},
        {"Service", {"Start", "NoSuchService"}, None, true},
    };
    imagefiles::Put("C:\\Media\\tool.exe", "tool");
    imagefiles::Put("C:\\Blocked", "a file, not a folder");
    CustomFactory factory;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " " << c.arguments[0]);
        // A name of its own for each case, to find its own log line.
        const std::string name = "Case" + std::to_string(number++);
        auto component = Plain(name.c_str());
        ASSERT_TRUE(Record().AddComponent(name.c_str(), "Install", false));
        component->actions.Add(factory.makeAction(c.keyword, c.arguments));
        ASSERT_EQ(component->actions.GetActions().size(), 1u);
        component->actions.Add(new ScriptedAction(&journal, "after"));
        journal.clear();
        bool installed = false;
        {
            std::unique_ptr<testsupport::FailingRegistryWrites> failing;
            if (c.fault == RegistryFails) failing.reset(new testsupport::FailingRegistryWrites());
            installed = component->Install();
        }
        EXPECT_EQ(installed, c.installs);
        // The set goes on past the failure: what it can still make, it makes.
        EXPECT_EQ(journal, (Texts{"after"}));
        EXPECT_EQ(Logged("GenericComponent::Install: " + name + " is not complete"), !c.installs);
        Record().RemoveComponent(name.c_str(), false);
    }
}

// A service there already (an install run again) is what a Create was to
// make: the install is done; one that could not be made fails it.
TEST_F(GenericComponentTest, AServiceThereAlreadyIsNoFailedCreate) {
    CustomFactory factory;
    const std::vector<CStdString> create = {"Create", "AcmeSvc", "F01FF", "10", "3", "C:\\Acme\\svc.exe"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto component = Plain("P");
        ASSERT_TRUE(Record().AddComponent("P", "Install", false));
        component->actions.Add(factory.makeAction("Service", create));
        EXPECT_TRUE(component->Install());
    }
    EXPECT_TRUE(Logged("ServiceControl::Create: tried to create a service that already exists!"));
}

TEST_F(GenericComponentTest, AnOlderVersionRunsNoOwnActionButTheChildren) {
    auto tree = Tree(true, true);
    tree->versionOk = false;
    EXPECT_TRUE(tree->Install());
    EXPECT_EQ(journal, (Texts{"C"}));
    EXPECT_TRUE(Logged("PInstall: An newer version of the component already exists on the disk."));
}

TEST_F(GenericComponentTest, RecordRulesAfterInstall) {
    // Not logged: out of the record at once.
    auto quiet = Plain("Quiet");
    quiet->logIt = false;
    ASSERT_TRUE(Record().AddComponent("Quiet", "Install", false));
    EXPECT_TRUE(quiet->Install());
    EXPECT_FALSE(Record().IsComponentInstalled("Quiet", true));
    EXPECT_TRUE(Logged("GenericComponent::Install: not logging component Quiet"));

    // A placeholder without child objects stays while the record lists
    // members for it, and goes when it lists none.
    auto group = Plain("Group");
    group->placeholder = true;
    ASSERT_TRUE(Record().AddComponent("Group", "Install", false));
    ASSERT_TRUE(Record().AddComponent("Member", "Group", false));
    EXPECT_TRUE(group->Install());
    EXPECT_TRUE(Record().IsComponentInstalled("Group", true));
    EXPECT_TRUE(Logged("GenericComponent::Install: Not logging component Group. It has no subcomponents."));
    ASSERT_TRUE(Record().RemoveComponent("Member", false));
    EXPECT_TRUE(group->Install());
    EXPECT_FALSE(Record().IsComponentInstalled("Group", true));

    // A placeholder with child objects is never removed by its install.
    auto parent = Tree(true, true);
    parent->placeholder = true;
    EXPECT_TRUE(parent->Install());
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));
}

TEST_F(GenericComponentTest, FreezesAndResumesAcrossInstallCalls) {
    auto component = Plain("F");
    component->actions.Add(new ScriptedAction(&journal, "a"));
    component->actions.Add(new ScriptedAction(&journal, "b", true, true));
    component->actions.Add(new ScriptedAction(&journal, "c"));
    EXPECT_TRUE(component->Install());  // a frozen set is no failure
    EXPECT_EQ(component->actions.GetState(), Frozen);
    EXPECT_TRUE(Logged("[--Installing F : "));
    EXPECT_FALSE(Logged("[--Un-freezing"));
    EXPECT_TRUE(component->Install());
    EXPECT_TRUE(Logged("[--Un-freezing F : "));
    EXPECT_EQ(journal, (Texts{"a", "b", "b", "c"}));
    // A finished set does not run again.
    EXPECT_TRUE(component->Install());
    EXPECT_EQ(journal.size(), 4u);
}

TEST_F(GenericComponentTest, FinishedSetsAreNotRunAgain) {
    auto component = Plain("S");
    ActionSet& failing = component->preInstallActions;
    failing.Add(new ScriptedAction(&journal, "x", false));
    EXPECT_FALSE(component->RunActionSet(failing, "", true));
    EXPECT_FALSE(component->RunActionSet(failing, "", true));
    ActionSet& done = component->postInstallActions;
    done.Add(new ScriptedAction(&journal, "y"));
    EXPECT_TRUE(component->RunActionSet(done, "", false));
    const size_t lines = log->Lines().size();
    EXPECT_TRUE(component->RunActionSet(done, "", true));
    EXPECT_EQ(journal, (Texts{"x", "y"}));
    EXPECT_EQ(log->Lines().size(), lines);
}

TEST_F(GenericComponentTest, PhaseTextNamesTheComponentAndSetsTheTotal) {
    // "%s" is replaced as text: a "%" that the texts leave in place is
    // harmless.
    configtest::LoadTexts("en",
                          "Verb=Installing 100%n\nINSTALLING=%Verb% %s\nUNINSTALLING=Removing %s\n"
                          "[Components]\nTool=The Tool %d\n");
    componenttest::Sink sink;
    auto tool = Plain("Tool");
    tool->actions.Add(new ScriptedAction(&journal, "a", true, false, 3));
    tool->cleanupActions.Add(new ScriptedAction(&journal, "b", true, false, 4));
    tool->uninstallActions.Add(new ScriptedAction(&journal, "u", true, false, 5));
    tool->SetGuiTransfer(&sink);
    EXPECT_TRUE(tool->Install());
    ASSERT_TRUE(Record().AddComponent("Tool", "Install", false));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Tool", "C:\\Tool\\tool.exe"));
    EXPECT_TRUE(tool->Uninstall());
    EXPECT_EQ(sink.texts, (Texts{"Installing 100%n The Tool %d", "Removing The Tool %d"}));
    // Install: actions and cleanup; removal: the uninstall set and the
    // recorded file.
    EXPECT_EQ(sink.totals, (std::vector<int>{7, 6}));

    // With a full name of its own the component shows its instance name.
    sink.texts.clear();
    auto instance = Plain("A");
    instance->SetFullName("Tools.Tool#A");
    instance->SetGuiTransfer(&sink);
    EXPECT_EQ(instance->GetDisplayName(), "A");
    EXPECT_TRUE(instance->Install());
    EXPECT_EQ(sink.texts, (Texts{"Installing 100%n A"}));
}

TEST_F(GenericComponentTest, UninstallAsksEveryChildAndKeepsTheParentWhenOneFails) {
    auto tree = Tree(true, false);
    auto second = Plain("C2");
    second->uninstallActions.Add(new ScriptedAction(&journal, "-C2"));
    ASSERT_TRUE(Record().AddComponent("C2", "P", false));
    tree->AddSubComponent(second.release());
    imagefiles::Put("C:\\Acme\\p.dll", "p");
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "P", "C:\\Acme\\p.dll"));

    EXPECT_FALSE(tree->Uninstall());
    EXPECT_EQ(journal, (Texts{"-C", "-C2"}));
    EXPECT_TRUE(Logged("C: Failed to uninstall component!"));
    // The failed child and the parent stay with their items; the other child went.
    EXPECT_TRUE(Record().IsComponentInstalled("C", true));
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));
    EXPECT_FALSE(Record().IsComponentInstalled("C2", true));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\p.dll"));
}

TEST_F(GenericComponentTest, UninstallRemovesTheRecordedItems) {
    auto tree = Tree(true, true);
    imagefiles::Put("C:\\Acme\\p.dll", "p");
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "P", "C:\\Acme\\p.dll"));
    EXPECT_TRUE(tree->Uninstall());
    EXPECT_EQ(journal, (Texts{"-C", "-P"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\p.dll"));
    EXPECT_FALSE(Record().HasInstalledComponents());
    EXPECT_TRUE(Logged("[--Uninstalling: P--]"));
}

// The registry store failing from some write on: the component reports the
// failure and stays listed with what stays of it, and the next run, with the
// store working again, removes the rest.
TEST_F(GenericComponentTest, WhatCouldNotBeRemovedKeepsTheComponentListed) {
    auto component = Plain("P");
    ASSERT_TRUE(Record().AddComponent("P", "Install", false));
    imagefiles::Put("C:\\Acme\\p.dll", "p");
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme", "Path", "C:\\Acme"));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "P", "C:\\Acme\\p.dll"));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "P", "HKLM,Software\\Acme,Path"));
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(component->Uninstall());
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\p.dll"));
    EXPECT_TRUE(Registry().ValueExists("HKLM", "Software\\Acme", "Path"));
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));
    EXPECT_TRUE(Record().HasItem(UninstallLog::ItemRegValue, "P", "HKLM,Software\\Acme,Path"));
    EXPECT_FALSE(Record().HasItem(UninstallLog::ItemFile, "P", "C:\\Acme\\p.dll"));
    EXPECT_TRUE(Logged("GenericComponent::Uninstall: P stays; not removed:"));
    EXPECT_TRUE(Logged("\tHKLM,Software\\Acme,Path"));

    EXPECT_TRUE(component->Uninstall());
    EXPECT_FALSE(Registry().ValueExists("HKLM", "Software\\Acme", "Path"));
    EXPECT_FALSE(Record().HasInstalledComponents());
}

// The package's own DELETE of its text line cannot rewrite the file (it is
// read-only): the removal fails and the component stays listed, the file
// as it was, also with a record of an earlier release, which lists no
// line; once the file can be written, the next run takes the line out. A
// listed line that the DELETE did not take (the package's line names
// another text) goes by the record.
TEST_F(GenericComponentTest, ATextLineThatCouldNotBeTakenOutKeepsTheComponent) {
    const std::string file = "C:\\Data\\products.txt";
    const std::string before = "mine\r\n\r\nKappa Print\r\nKappa Tools";
    const auto make = [&] {
        auto component = Plain("P");
        component->uninstallActions.Add(new TextFileAction({"DELETE", file.c_str(), "Kappa Print"}));
        return component;
    };
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "lines listed" : "an earlier release's record");
        ASSERT_TRUE(Record().AddComponent("P", "Install", false));
        for (const char* line : {"Kappa Print", "Kappa Tools"}) {
            if (listed) {
                ASSERT_TRUE(Record().AddItem(UninstallLog::ItemTextLine, "P", file + "|" + line));
            }
        }
        imagefiles::Put(file, before);
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(make()->Uninstall());
        EXPECT_EQ(imagefiles::Get(file), before);
        EXPECT_TRUE(Record().IsComponentInstalled("P", true));
        EXPECT_TRUE(Logged("TextFileAction::deleteFromFile: could not rewrite the file products.txt (it is "
                           "read-only); it is left as it was."));
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
        EXPECT_TRUE(make()->Uninstall());
        EXPECT_EQ(imagefiles::Get(file), listed ? "mine\r\n\r\n" : "mine\r\n\r\nKappa Tools");
        EXPECT_FALSE(Record().HasInstalledComponents());
    }
}

// A run stopped while the component's removal had the spooler stopped: the
// next run's wait for the spooler starts it again and goes on with the
// actions, and only then removes the items. With the spooler disabled the
// removal cannot go on: the component stays with its items and says so.
TEST_F(GenericComponentTest, AWaitForAStoppedServiceStartsItOrKeepsTheComponent) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        ResetProcessInstallRecord();
        Record().SetProductKey(componenttest::kProduct);
        journal.clear();
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
        ASSERT_NE(spooler, nullptr);
        SERVICE_STATUS status;
        if (testsupport::ServiceStateOf("Spooler") != SERVICE_STOPPED) {
            ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
        }
        CloseServiceHandle(spooler);
        CloseServiceHandle(manager);
        ASSERT_EQ(testsupport::ServiceStateOf("Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
        ASSERT_TRUE(testutil::SetDwordValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Spooler",
                                            "Start", disabled ? SERVICE_DISABLED : SERVICE_AUTO_START));

        auto component = Plain("Printer");
        component->uninstallActions.Add(new WaitAction({"SERVICE", "Spooler"}));
        component->uninstallActions.Add(new ScriptedAction(&journal, "-monitor"));
        ASSERT_TRUE(Record().AddComponent("Printer", "Install", false));
        imagefiles::Put("C:\\Acme\\langmon.dll", "m");
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Printer", "C:\\Acme\\langmon.dll"));

        EXPECT_EQ(component->Uninstall(), !disabled);
        EXPECT_EQ(journal, disabled ? Texts{} : Texts{"-monitor"});
        EXPECT_EQ(imagefiles::Exists("C:\\Acme\\langmon.dll"), disabled);
        EXPECT_EQ(Record().IsComponentInstalled("Printer", true), disabled);
        EXPECT_EQ(testsupport::ServiceStateOf("Spooler"),
                  static_cast<DWORD>(disabled ? SERVICE_STOPPED : SERVICE_RUNNING));
        EXPECT_EQ(Logged("GenericComponent::Uninstall: Printer stays: its uninstall actions wait"), disabled);
    }
}

// A run whose record-driven part took the library of the component's
// BidiUnst line and then stopped (here: a value it could not delete): the
// line ran before, as the record says, so a run again finds it done and
// finishes the removal. A library gone without that (the user took it) is
// still a failure, and an install again makes the line needed again.
TEST_F(GenericComponentTest, ABidiUnstLineWhoseLibraryThisRemovalTookIsDoneInARunAgain) {
    winshim::testing::ScopedVirtualClock clock;
    const std::string library = "C:\\Program Files\\Vendor\\Bidi\\TavQxr.dll";
    const auto make = [&] {
        auto component = Plain("P");
        component->uninstallActions.Add(new BidiUnstAction({library.c_str()}));
        return component;
    };
    ASSERT_TRUE(Record().AddComponent("P", "Install", false));
    imagefiles::Put(library, "");
    std::filesystem::copy_file(QXR_LIBRARY, imagefiles::HostPath(library),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Acme", "Path", "C:\\Acme"));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "P", library));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "P", "HKLM,Software\\Acme,Path"));
    {
        testsupport::FailingRegistryWrites failing;
        ASSERT_TRUE(failing.active());
        EXPECT_FALSE(make()->Uninstall());
    }
    EXPECT_FALSE(imagefiles::Exists(library));
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));
    EXPECT_TRUE(RemovalHolds::LinesRan("P"));

    EXPECT_TRUE(make()->Uninstall());
    EXPECT_TRUE(Logged("BidiUnstAction::Perform: " + library + " went with an earlier run of this removal"));
    EXPECT_FALSE(Registry().ValueExists("HKLM", "Software\\Acme", "Path"));
    EXPECT_FALSE(Record().HasInstalledComponents());

    // Without the record's word the missing library fails the line; an
    // install takes that word back.
    ASSERT_TRUE(Record().AddComponent("P", "Install", false));
    EXPECT_FALSE(make()->Uninstall());
    EXPECT_TRUE(Record().SetSpecial("P", RemovalHolds::kLinesRan, "1"));
    EXPECT_TRUE(make()->Install());
    EXPECT_FALSE(RemovalHolds::LinesRan("P"));
}

// Another vendor's service that the component's line stopped, and that its
// Delete rightly leaves, runs again before the component leaves the record;
// a run stopped before that (here: right after the lines ran) leaves the
// record saying so, and the run again starts it. A service that the user
// had stopped stays stopped.
TEST_F(GenericComponentTest, AServiceThatItsLinesStoppedRunsAgainEvenAfterAStoppedRun) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    for (const char* name : {"VendorSvc", "UserSvc"}) {
        SC_HANDLE service = CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, "C:\\svc.exe", nullptr,
                                           nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service, nullptr);
        if (std::string(name) == "VendorSvc") {
            ASSERT_TRUE(StartServiceA(service, 0, nullptr));
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    const auto make = [&] {
        auto component = Plain("P");
        for (const char* name : {"VendorSvc", "UserSvc"}) component->uninstallActions.Add(new ServiceAction({"Stop", name}));
        component->uninstallActions.Add(new ServiceAction({"Delete", "VendorSvc"}));
        return component;
    };
    ASSERT_TRUE(Record().AddComponent("P", "Install", false));
    // The product lists services, and not this one: its Delete leaves it.
    ASSERT_TRUE(Record().SetSpecial("P", UninstallLog::kServicesListed, "1"));
    {
        RemovalHolds::Lines lines("P");
        EXPECT_EQ(make()->uninstallActions.Thaw("P", false), Completed);
    }
    EXPECT_EQ(testsupport::ServiceStateOf("VendorSvc"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));

    EXPECT_TRUE(make()->Uninstall());
    EXPECT_EQ(testsupport::ServiceStateOf("VendorSvc"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(testsupport::ServiceStateOf("UserSvc"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Logged("RemovalHolds::LetGo: started VendorSvc again, which the uninstall lines of P stopped."));
    EXPECT_FALSE(Record().HasInstalledComponents());
}

TEST_F(GenericComponentTest, SharedComponentStaysWhileAnotherProductUsesIt) {
    auto shared = Plain("Common");
    shared->uninstallActions.Add(new ScriptedAction(&journal, "-Common"));
    imagefiles::Put("C:\\Acme\\common.dll", "c");
    ASSERT_TRUE(Record().AddComponent("Common", "Install", true));
    ASSERT_TRUE(Record().AddItem(UninstallLog::ItemFile, "Common", "C:\\Acme\\common.dll"));
    Record().SetProductKey("OTHER");
    ASSERT_TRUE(Record().AddComponent("Common", "Install", true));
    Record().SetProductKey(componenttest::kProduct);

    EXPECT_TRUE(shared->Uninstall());
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(Logged("GenericComponent::Uninstall: Not removing shared component Common"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\common.dll"));
    // The other product is the last user now: its removal takes it.
    Record().SetProductKey("OTHER");
    EXPECT_TRUE(shared->Uninstall());
    EXPECT_TRUE(Logged("GenericComponent::Uninstall: Removing shared component Common"));
    EXPECT_EQ(journal, (Texts{"-Common"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\common.dll"));
}

TEST_F(GenericComponentTest, SkippedComponentRemovesNothingButItsChildren) {
    auto tree = Tree(true, true);
    tree->skip = true;
    EXPECT_TRUE(tree->Uninstall());
    EXPECT_EQ(journal, (Texts{"-C"}));
    EXPECT_TRUE(Record().IsComponentInstalled("P", true));
}

TEST_F(GenericComponentTest, FindAndCollect) {
    auto root = Plain("Root");
    auto a = std::make_unique<GenericComponent>("A", "", "", "", false, std::vector<CStdString>{"X", "Y"},
                                                std::vector<CStdString>(), std::vector<CStdString>(),
                                                std::vector<CStdString>(), std::vector<CStdString>());
    auto deep = std::make_unique<GenericComponent>("Deep", "", "", "", false, std::vector<CStdString>{"y", "Z"},
                                                   std::vector<CStdString>(), std::vector<CStdString>(),
                                                   std::vector<CStdString>(), std::vector<CStdString>());
    a->AddSubComponent(deep.release());
    root->AddSubComponent(a.release());
    root->AddSubComponent(Plain("B").release());
    EXPECT_EQ(root->FindSubComponent("b", false)->GetName(), "B");
    EXPECT_EQ(root->FindSubComponent("deep", false), nullptr);
    EXPECT_EQ(root->FindSubComponent("DEEP", true)->GetName(), "Deep");
    CStdStringList required;
    root->CollectRequired(required);
    EXPECT_EQ(Texts(required.begin(), required.end()), (Texts{"X", "Y", "Z"}));
}

}  // namespace
