#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineImage.h"
#include "Mutex.h"
#include "PeerProcess.h"
#include "RegistryTestUtil.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

bool MutexThere(const std::string& name) {
    HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    if (h) CloseHandle(h);
    return h != nullptr;
}

struct NameCase {
    const char* os;
    const char* created;  // the name the system object gets
    const char* absent;   // the other form, which must not exist
};

class MutexNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MutexNames, GlobalPrefixFromWindows2000On) {
    testsupport::MachineImage image(GetParam().os);
    Mutex mutex("PrinterSetupRunning");
    ASSERT_TRUE(mutex.IsValid());
    EXPECT_FALSE(mutex.Existed());
    EXPECT_TRUE(MutexThere(GetParam().created));
    EXPECT_FALSE(MutexThere(GetParam().absent));
    mutex.Close();
    EXPECT_FALSE(MutexThere(GetParam().created));
}

INSTANTIATE_TEST_SUITE_P(
    Mutex, MutexNames,
    ::testing::Values(NameCase{"XP", "Global\\PrinterSetupRunning", "PrinterSetupRunning"},
                      NameCase{"2000", "Global\\PrinterSetupRunning", "PrinterSetupRunning"},
                      NameCase{"98", "PrinterSetupRunning", "Global\\PrinterSetupRunning"},
                      NameCase{"NT4", "PrinterSetupRunning", "Global\\PrinterSetupRunning"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string("Windows") + info.param.os; });

TEST(Mutex, SecondObjectOnTheSameNameFindsItExisting) {
    testsupport::MachineImage image;
    Mutex first("Setup");
    Mutex second("Setup");
    EXPECT_FALSE(first.Existed());
    EXPECT_TRUE(second.Existed());
    // One system object behind both: taken through one, it is held for the other.
    EXPECT_TRUE(first.Wait(0));
    PeerProcess other({"mutex", "Setup"});
    EXPECT_EQ(other.reply(), "busy");
    EXPECT_TRUE(second.Release());
    EXPECT_FALSE(first.Release());
    second.Close();
    first.Close();
}

TEST(Mutex, ReleaseWithoutOwningItFails) {
    testsupport::MachineImage image;
    Mutex mutex("Setup");
    EXPECT_FALSE(mutex.Release());
    EXPECT_TRUE(mutex.Wait(0));
    EXPECT_TRUE(mutex.Release());
    EXPECT_FALSE(mutex.Release());
    mutex.Close();
    // Closed: every use answers false, and closing again does nothing.
    EXPECT_FALSE(mutex.IsValid());
    EXPECT_FALSE(mutex.Wait(0));
    EXPECT_FALSE(mutex.Release());
    mutex.Close();
}

// The single-instance guard: a second instance waits in vain while the first
// runs, and gets the mutex when the first has ended; a first instance that
// was killed leaves the mutex abandoned, which Wait reports as false although
// the waiter owns it from then on.
struct FirstEnd {
    const char* name;
    bool killed;
    bool waitAfterEnd;
};

class SingleInstance : public ::testing::TestWithParam<FirstEnd> {};

TEST_P(SingleInstance, SecondInstanceWaitsForTheFirst) {
    testsupport::MachineImage image;
    winshim::testing::ScopedVirtualClock clock;
    PeerProcess first({"mutex", "UninstallRunning"});
    ASSERT_EQ(first.reply(), "owned");

    Mutex second("UninstallRunning");
    ASSERT_TRUE(second.IsValid());
    EXPECT_TRUE(second.Existed());
    const DWORD before = GetTickCount();
    EXPECT_FALSE(second.Wait(500));
    // The whole time-out passed (on the virtual clock) before the answer.
    EXPECT_GE(GetTickCount() - before, 500u);
    EXPECT_FALSE(second.Release());

    if (GetParam().killed)
        first.Kill();
    else
        first.Stop();
    EXPECT_EQ(second.Wait(500), GetParam().waitAfterEnd);
    // Either way this instance owns the mutex now, so a third one is kept out.
    PeerProcess third({"mutex", "UninstallRunning"});
    EXPECT_EQ(third.reply(), "busy");
    EXPECT_TRUE(second.Release());
    EXPECT_FALSE(second.Release());
    second.Close();
}

INSTANTIATE_TEST_SUITE_P(Mutex, SingleInstance,
                         ::testing::Values(FirstEnd{"FirstEnds", false, true}, FirstEnd{"FirstIsKilled", true, false}),
                         [](const ::testing::TestParamInfo<FirstEnd>& info) { return info.param.name; });

TEST(Mutex, FirstInstanceKeepsTheSecondOut) {
    testsupport::MachineImage image;
    Mutex first("UninstallRunning");
    ASSERT_TRUE(first.Wait(0));
    {
        PeerProcess second({"mutex", "UninstallRunning"});
        EXPECT_EQ(second.reply(), "busy");
    }
    first.Close();  // releases it
    PeerProcess later({"mutex", "UninstallRunning"});
    EXPECT_EQ(later.reply(), "owned");
}

struct FailureCase {
    const char* os;
    const char* name;
    const char* taken;  // an event already using the name the mutex needs
    std::vector<std::string> log;
};

TEST(Mutex, CreationFailureIsLoggedOnce) {
    const FailureCase cases[] = {
        {"XP",
         "Setup\\Running",
         nullptr,
         {"Mutex::ctor: Could not get a handle to the mutex.", "\tMutex name: Global\\Setup\\Running",
          "\tError code: 3"}},
        {"98",
         "Setup\\Running",
         nullptr,
         {"Mutex::ctor: Could not get a handle to the mutex.", "\tMutex name: Setup\\Running", "\tError code: 3"}},
        {"XP",
         "Busy",
         "Global\\Busy",
         {"Mutex::ctor: Could not get a handle to the mutex.", "\tMutex name: Global\\Busy", "\tError code: 6"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.name);
        testsupport::MachineImage image(c.os);
        testutil::LogCapture log;
        HANDLE event = c.taken ? CreateEventA(nullptr, TRUE, FALSE, c.taken) : nullptr;
        Mutex mutex(c.name);
        EXPECT_FALSE(mutex.IsValid());
        EXPECT_FALSE(mutex.Existed());
        EXPECT_EQ(log.Lines(), c.log);
        EXPECT_FALSE(mutex.Wait(0));
        EXPECT_FALSE(mutex.Release());
        mutex.Close();
        EXPECT_EQ(log.Lines().size(), 3u);
        if (event) CloseHandle(event);
    }
}

}  // namespace
