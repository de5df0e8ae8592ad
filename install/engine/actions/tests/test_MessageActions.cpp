// The actions that coordinate a removal with the rest of the machine:
// broadcast, wait for a service, message, mutex, bidi removal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServiceState.h"
#include "ActionSet.h"
#include "ActionTestSupport.h"
#include "BidiUnstAction.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "MachineImage.h"
#include "MutexAction.h"
#include "PostMessageAction.h"
#include "ServiceControl.h"
#include "WaitAction.h"
#include "WindowsMessageAction.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

using imagefiles::LogCapture;
using Args = std::vector<CStdString>;
using namespace actiontest;

namespace {

const DWORD kAccess = 0x34;

// Reads the current state of the named service from the machine image, so tests can compare it
// with SERVICE_STOPPED or SERVICE_RUNNING.
DWORD StateOf(const char* name) { return testsupport::ServiceStateOf(name); }

// Creates a demand-start, own-process service with this name in the image and then starts it.
// Returns false if either step fails, so callers assert on the result before relying on a running
// service.
bool MakeRunningService(const char* name) {
    ServiceControl control(name, "", 0x36);
    return control.Create("", "C:\\Program Files\\Vendor\\svc.exe", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                          SERVICE_DEMAND_START, nullptr) &&
           control.start();
}

// Each test gets a fresh machine image and log capture. Tests match captured log lines exactly,
// often counting only the lines added after a recorded size.
class MessageActionsTest : public ::testing::Test {
protected:
    testsupport::MachineImage image;
    LogCapture log;
};

// --- WindowsMessage ---

TEST_F(MessageActionsTest, BroadcastOnlyForTheKnownMessageName) {
    // In each row, sent says whether a broadcast reaches the journal and invalid says whether the
    // constructor logs a bad operation. Operation and name match regardless of case. An unknown
    // name is skipped without logging, and an unknown operation still lets Perform return true.
    struct Case {
        const char* operation;
        const char* name;
        bool sent;
        bool invalid;
    } cases[] = {{"Broadcast", "ShutdownApps", true, false},
                 {"broadcast", "SHUTDOWNAPPS", true, false},
                 {"Broadcast", "CloseAll", false, false},
                 {"Send", "ShutdownApps", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.name);
        // Journal lines are counted instead of checked for presence because the journal keeps
        // growing across iterations. The expected count is the earlier count plus one only for
        // rows that broadcast.
        const size_t before = JournalLinesWith("UWM_SHUTDOWN_APP-{DA1BECB7-4D99-4c99-9445-224AD08104ED}").size();
        const size_t logged = log.Lines().size();
        WindowsMessageAction action({c.operation, c.name});
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(JournalLinesWith("UWM_SHUTDOWN_APP-{DA1BECB7-4D99-4c99-9445-224AD08104ED}").size(),
                  before + (c.sent ? 1 : 0));
        const Strings lines = log.Lines();
        EXPECT_EQ(lines.size(), logged + (c.invalid ? 1 : 0));
        if (c.invalid) {
            EXPECT_EQ(lines.back(), std::string("WindowsMessageAction::ctor: Invalid operation: ") + c.operation);
        }
    }
}

// Pins IsEqual for each type. Broadcast, post and mutex compare their arguments without regard to
// case, and the mutex hold time takes part. A wait action equals nothing, not even itself. A bidi
// action reports equal both to a bidi action with another path and to a post action. Only bidi
// carries weight (20); the others sum to zero.
TEST_F(MessageActionsTest, EqualityOfTheSmallActions) {
    WindowsMessageAction broadcast({"Broadcast", "ShutdownApps"});
    WindowsMessageAction sameBroadcast({"BROADCAST", "shutdownapps"});
    WindowsMessageAction otherBroadcast({"Broadcast", "Other"});
    PostMessageAction post({"DISPLAY", "Title", "Text"});
    PostMessageAction samePost({"display", "TITLE", "text"});
    PostMessageAction otherMode({"LOG", "Title", "Text"});
    MutexAction mutex({"Create", "Name", "100"});
    MutexAction sameMutex({"create", "NAME", "100"});
    MutexAction otherTime({"Create", "Name", "200"});
    WaitAction wait({"SERVICE", "Spooler"});
    WaitAction sameWait({"SERVICE", "Spooler"});
    BidiUnstAction bidi({"C:\\a.dll"});
    BidiUnstAction otherBidi({"C:\\b.dll"});

    EXPECT_TRUE(broadcast.IsEqual(&sameBroadcast));
    EXPECT_FALSE(broadcast.IsEqual(&otherBroadcast));
    EXPECT_FALSE(broadcast.IsEqual(&post));
    EXPECT_TRUE(post.IsEqual(&samePost));
    EXPECT_FALSE(post.IsEqual(&otherMode));
    EXPECT_FALSE(post.IsEqual(&mutex));
    EXPECT_TRUE(mutex.IsEqual(&sameMutex));
    EXPECT_FALSE(mutex.IsEqual(&otherTime));
    EXPECT_FALSE(wait.IsEqual(&sameWait));
    EXPECT_FALSE(wait.IsEqual(&wait));
    EXPECT_TRUE(bidi.IsEqual(&otherBidi));
    EXPECT_TRUE(bidi.IsEqual(&post));
    EXPECT_EQ(bidi.weight, 20);
    EXPECT_EQ(post.weight + mutex.weight + wait.weight + broadcast.weight, 0);
}

// --- Wait ---

TEST_F(MessageActionsTest, WaitFreezesTheSetWhileTheServiceIsStopped) {
    // With the spooler stopped, the wait action needs a freeze. The first Thaw pass therefore
    // returns Frozen at index 0 before the log action runs.
    ASSERT_TRUE(SpoolerControl().stop(true));
    ActionSet set;
    set.Add(new WaitAction({"SERVICE", "spooler"}));
    set.Add(new PostMessageAction({"LOG", "After", "wait"}));
    EXPECT_EQ(set.Thaw("Comp", false), Frozen);
    EXPECT_EQ(set.GetResumeIndex(), 0u);
    // Resumed with the spooler still stopped: the set cannot freeze again.
    EXPECT_EQ(set.Thaw("Comp", true), Failed);

    // A second set repeats the first pass and then starts the spooler before resuming. The wait no
    // longer needs a freeze, so the set completes and the LOG action writes "After: wait".
    ActionSet again;
    again.Add(new WaitAction({"SERVICE", "Spooler"}));
    again.Add(new PostMessageAction({"LOG", "After", "wait"}));
    EXPECT_EQ(again.Thaw("Comp", false), Frozen);
    ASSERT_TRUE(SpoolerControl().start());
    EXPECT_EQ(again.Thaw("Comp", true), Completed);
    EXPECT_EQ(log.Lines().back(), "After: wait");
}

TEST_F(MessageActionsTest, WaitForOtherServices) {
    ASSERT_TRUE(MakeRunningService("Helper"));
    // A running service needs no freeze, and a missing one does. The PROCESS operation is rejected
    // in the constructor, yet the action still performs successfully and never asks for a freeze.
    struct Case {
        Args arguments;
        bool freezes;
    } cases[] = {{{"SERVICE", "Helper"}, false},
                 {{"SERVICE", "NoSuchService"}, true},
                 {{"PROCESS", "NoSuchService"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        WaitAction action(c.arguments);
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(action.NeedsFreeze(), c.freezes);
    }
    EXPECT_EQ(log.Lines().back(), "WaitAction::ctor: Invalid operation: PROCESS");
}

// --- PostMessage ---

TEST_F(MessageActionsTest, PostMessageModesWithAndWithoutSink) {
    // Each row gives the mode, whether a GUI sink is installed, Perform's result, what the sink
    // showed as "title|text" and the new log lines. DISPLAY needs the sink and fails without it,
    // LOG works either way and DISPLAYLOG does both. An unknown mode such as SHOW does nothing and
    // returns true.
    struct Case {
        const char* mode;
        bool withSink;
        bool result;
        Strings shown;
        Strings logged;
    } cases[] = {
        {"DISPLAY", true, true, {"Title|Text"}, {}},
        {"log", true, true, {}, {"Title: Text"}},
        {"DisplayLog", true, true, {"Title|Text"}, {"Title: Text"}},
        {"LOG", false, true, {}, {"Title: Text"}},
        {"DISPLAYLOG", false, false, {},
         {"PostMessageAction::postMessage: GuiTransfer is NULL and there is a message to be displayed."}},
        {"DISPLAY", false, false, {},
         {"PostMessageAction::postMessage: GuiTransfer is NULL and there is a message to be displayed."}},
        {"SHOW", true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.withSink ? " with sink" : " without sink"));
        RecordingSink sink;
        // A null sink exercises the path where no GuiTransfer exists. A fresh RecordingSink each
        // iteration keeps shown limited to this row.
        SinkInstalled installed(c.withSink ? &sink : nullptr);
        const size_t before = log.Lines().size();
        PostMessageAction action({c.mode, "Title", "Text"});
        EXPECT_EQ(action.Perform(), c.result);
        EXPECT_EQ(sink.shown, c.shown);
        EXPECT_EQ(LinesAfter(log.Lines(), before), c.logged);
    }
}

// --- Mutex ---

class MutexActionTest : public MessageActionsTest {
protected:
    void SetUp() override {
        // Installs the helper program in the image so each mutex test can launch it as a separate
        // process.
        InstallHostFile(TESTPROG_PROGRAM, "C:\\tools\\testprog.exe");
    }
};

TEST_F(MutexActionTest, HeldElsewhereGivesUpAfterHalfASecond) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The helper holds the mutex for 60000 ms, longer than the test runs, and is terminated at the
    // end. The command line is a writable array because CreateProcessA may modify it.
    char line[] = "C:\\tools\\testprog.exe hold-mutex Global\\TavRemoval 60000";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    // Until the program holds the mutex, taking it here succeeds at once.
    HANDLE probe = CreateMutexA(nullptr, FALSE, "Global\\TavRemoval");
    ASSERT_NE(probe, nullptr);
    bool held = false;
    // Polls up to 500 times with a 10 ms sleep, about 5 seconds. While a zero-timeout wait still
    // acquires the mutex, the helper has not taken it yet, so the probe releases it and retries.
    // The first failed wait means another process owns it.
    for (int i = 0; i < 500 && !held; ++i) {
        if (WaitForSingleObject(probe, 0) == WAIT_OBJECT_0) {
            ReleaseMutex(probe);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            held = true;
        }
    }
    CloseHandle(probe);
    ASSERT_TRUE(held);

    {
        // The virtual clock makes the elapsed tick count exact. The action gives up after 500 ms
        // although asked to hold for 3000, and Perform still returns true.
        winshim::testing::ScopedVirtualClock clock;
        MutexAction action({"Create", "TavRemoval", "3000"});
        const DWORD began = GetTickCount();
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(GetTickCount() - began, 500u);
    }
    // The helper is killed and waited for so it no longer owns the mutex afterwards.
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

TEST_F(MutexActionTest, FreeMutexIsHeldForTheHoldTime) {
    winshim::testing::ScopedVirtualClock clock;
    // The third argument is the hold time in milliseconds, and "250ms" still yields 250. A
    // negative value holds for 0. Open is rejected at construction, logs an invalid-operation
    // line, then performs at once and returns true.
    struct Case {
        Args arguments;
        DWORD elapsed;
    } cases[] = {{{"Create", "TavRemoval", "3000"}, 3000},
                 {{"create", "TavRemoval", "250ms"}, 250},
                 {{"Create", "TavRemoval", "-5"}, 0},
                 {{"Open", "TavRemoval", "3000"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2]);
        MutexAction action(c.arguments);
        const DWORD began = GetTickCount();
        EXPECT_TRUE(action.Perform());
        EXPECT_EQ(GetTickCount() - began, c.elapsed);
    }
    EXPECT_EQ(log.Lines().back(), "MutexAction::ctor: Invalid operation: Open");
    // The mutex was released: another taker gets it at once.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\TavRemoval");
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

// --- BidiUnst ---

const char kQxrLibrary[] = "C:\\Program Files\\Vendor\\Bidi\\TavQxr.dll";

// The OS name given to the image decides whether services exist. On "98" SetUp creates no service.
// Otherwise a running tavqxrs service is created so tests can check whether the action stopped it.
// The test library is placed at kQxrLibrary and scripted with Answer, Calls and Missing.
class BidiUnstTest : public ::testing::Test {
protected:
    explicit BidiUnstTest(const char* os = "XP") : image(os), hasServices(std::string(os) != "98") {}
    void SetUp() override {
        if (hasServices) {
            ASSERT_TRUE(MakeRunningService("tavqxrs"));
        }
    }
    // Builds a printer on the USB001 local port with its own driver. Each step asserts and prints
    // the error text on failure.
    void AddUsbPrinter() {
        std::string error;
        ASSERT_TRUE(winshim::AddPort({"USB001", "Local Port"}, error)) << error;
        winshim::DriverDescription driver;
        driver.name = "Tav Laser";
        driver.driverFile = "tavdrv.dll";
        driver.dataFile = "tavdrv.ppd";
        driver.configFile = "tavui.dll";
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        winshim::PrinterDescription printer;
        printer.name = "Tav USB";
        printer.driver = "Tav Laser";
        printer.port = "USB001";
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }

    testsupport::MachineImage image;
    LogCapture log;
    bool hasServices;
    TestLibrary library{QXR_LIBRARY, kQxrLibrary};
};

TEST_F(BidiUnstTest, UninstallsThroughTheLibraryAndStopsTheService) {
    // QxrRegisterApp is called with -1 and answers 77. The action then passes 77 to the uninstall
    // and unregister calls, as the expected call list shows.
    library.Answer("QxrRegisterApp 77\n");
    winshim::testing::ScopedVirtualClock clock;
    BidiUnstAction action({kQxrLibrary});
    const DWORD began = GetTickCount();
    EXPECT_TRUE(action.Perform()) << ::testing::PrintToString(log.Lines());
    // Only a lower bound of 3000 ms on virtual time is pinned, not the exact wait.
    EXPECT_GE(GetTickCount() - began, 3000u);
    EXPECT_EQ(library.Calls(), (Strings{"QxrRegisterApp -1", "QxrUninstallLCS 77 0 0", "QxrUnregisterApp 77"}));
    // Success leaves the service stopped and StopOnFailure false.
    EXPECT_EQ(StateOf("tavqxrs"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(action.StopOnFailure());
}

TEST_F(BidiUnstTest, LibraryFailuresStopTheSetAndKeepTheService) {
    // Each row scripts answers and can remove one entry point. When register is not answered it
    // returns 1, as the call lists show. A refused uninstall (code 5) still unregisters. With no
    // register entry nothing is called and -1 is logged. With no uninstall entry, the action
    // registers and unregisters and logs -1.
    struct Case {
        const char* what;
        std::string answers;
        const char* missingEntry;
        Strings logged;
        Strings calls;
    } cases[] = {
        {"uninstall refused", "QxrUninstallLCS 5\n", nullptr,
         {"BidiUnstAction::Perform: QxrUninstall returned code 5"},
         {"QxrRegisterApp -1", "QxrUninstallLCS 1 0 0", "QxrUnregisterApp 1"}},
        {"no register entry", "", "QxrRegisterApp", {"BidiUnstAction::Perform: QxrUninstall returned code -1"}, {}},
        {"no uninstall entry", "", "QxrUninstallLCS",
         {"BidiUnstAction::Perform: QxrUninstall returned code -1"},
         {"QxrRegisterApp -1", "QxrUnregisterApp 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library.Answer(c.answers);
        const auto missing = library.Missing(c.missingEntry);
        const size_t before = log.Lines().size();
        ActionSet set;
        set.Add(new BidiUnstAction({kQxrLibrary}));
        set.Add(new PostMessageAction({"LOG", "Not", "reached"}));
        // In every row the set fails before the following LOG action writes, and the service stays
        // running.
        EXPECT_EQ(set.Thaw("Comp", false), Failed);
        EXPECT_EQ(LinesAfter(log.Lines(), before), c.logged);
        EXPECT_EQ(library.Calls(), c.calls);
        EXPECT_EQ(StateOf("tavqxrs"), static_cast<DWORD>(SERVICE_RUNNING));
    }
}

// A missing DLL makes Perform return false, logs the path and LoadLibraryEx error 126 on
// tab-indented lines, and sets StopOnFailure.
TEST_F(BidiUnstTest, MissingLibraryIsLoggedWithTheLoadError) {
    BidiUnstAction action({"C:\\Program Files\\Vendor\\Bidi\\Gone.dll"});
    EXPECT_FALSE(action.Perform());
    EXPECT_TRUE(action.StopOnFailure());
    EXPECT_EQ(log.Lines(), (Strings{"BidiUnstAction::Perform: Failed to find QXR DLL.",
                                    "\tDLL Path: C:\\Program Files\\Vendor\\Bidi\\Gone.dll",
                                    "\tLoadLibraryEx error: 126"}));
    // Once failed, it stays failed.
    library.Answer("");
    winshim::testing::ScopedVirtualClock clock;
    EXPECT_TRUE(BidiUnstAction({kQxrLibrary}).Perform());
    EXPECT_TRUE(action.StopOnFailure());
}

// A USB printer keeps the component on Windows 98 only.
TEST_F(BidiUnstTest, UsbPrinterIsNoObstacleOnXP) {
    AddUsbPrinter();
    winshim::testing::ScopedVirtualClock clock;
    BidiUnstAction action({kQxrLibrary});
    // The printer is found on XP as well; only Perform's outcome differs from the 98 case.
    EXPECT_EQ(action.findUsbPrinter(), "Tav USB");
    EXPECT_TRUE(action.Perform());
}

// Runs the bidi tests on a "98" image, where SetUp creates no service.
class BidiUnst98Test : public BidiUnstTest {
protected:
    BidiUnst98Test() : BidiUnstTest("98") {}
};

TEST_F(BidiUnst98Test, UsbPrinterStopsTheRemoval) {
    {
        BidiUnstAction none({kQxrLibrary});
        // With no printer installed, the search returns an empty string.
        EXPECT_EQ(none.findUsbPrinter(), "");
    }
    AddUsbPrinter();
    ActionSet set;
    set.Add(new BidiUnstAction({kQxrLibrary}));
    set.Add(new PostMessageAction({"LOG", "Not", "reached"}));
    // The USB printer makes the bidi action fail before any library call, so the set stops and the
    // LOG action never writes.
    EXPECT_EQ(set.Thaw("Comp", false), Failed);
    EXPECT_EQ(log.Lines(), Strings{"BidiUnstAction::Perform: cannot uninstall Bidi becuase of USB printer: Tav USB"});
    EXPECT_TRUE(library.Calls().empty());
}

}  // namespace
