// Memory, free space, processor clock, the administrator test and the
// restart, each on a machine image made for the case. The cached facts are
// asked from a fresh process each time (systemfacts_probe).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Environment.h"
#include "FileUtil.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "SystemFacts.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace {

const char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

void ChangeFacts(const testsupport::MachineImage& image, const std::function<void(winshim::MachineFacts&)>& change) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    change(facts);
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
}

// The registry's clock value; none removes it.
void SetRegistryMHz(const DWORD* mhz) {
    if (mhz) {
        EXPECT_TRUE(testutil::SetDwordValue(HKEY_LOCAL_MACHINE, kProcessorKey, "~MHz", *mhz));
        return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "~MHz");
    RegCloseKey(key);
}

// The probe started with the given steps; its first answer is read at once.
class Probe : public testsupport::HelperProcess {
public:
    explicit Probe(std::vector<std::string> steps) : HelperProcess(SYSTEMFACTS_PROBE_PATH, std::move(steps)) {}
};

// Runs the probe to its end and returns its answers.
std::vector<std::string> Answer(std::vector<std::string> steps) {
    Probe probe(std::move(steps));
    EXPECT_TRUE(probe.started());
    std::vector<std::string> lines = {probe.reply()};
    for (std::string line = probe.ReadLine(); !line.empty(); line = probe.ReadLine()) lines.push_back(line);
    EXPECT_EQ(probe.Stop(), 0);
    return lines;
}

using Answers = std::vector<std::string>;

// The process runs with a normal user's token, as a process that the layer
// started with one does.
std::unique_ptr<testsupport::ScopedEnvironmentVariable> NormalUserToken() {
    return std::make_unique<testsupport::ScopedEnvironmentVariable>("WINSHIM_TOKEN", "normaluser");
}

std::string Journal() { return testsupport::ReadFileBytes(winshim::JournalPath()); }

TEST(SystemFacts, PhysicalMemoryInWholeMB) {
    struct Case {
        DWORD memoryMB;
        const char* expected;
    } cases[] = {
        {512, "512"},
        {1536, "1536"},
        // What GlobalMemoryStatus gives a 32-bit program beyond 2 GB.
        {4096, "2048"},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image("XP");
        ChangeFacts(image, [&](winshim::MachineFacts& f) { f.memoryMB = c.memoryMB; });
        EXPECT_EQ(Answer({"memory"}), Answers{c.expected}) << c.memoryMB;
    }
}

TEST(SystemFacts, FreeDiskSpaceOfTheDriveOfAPath) {
    testsupport::MachineImage image("XP");
    ChangeFacts(image, [](winshim::MachineFacts& f) {
        for (winshim::DriveFacts& d : f.drives)
            if (d.letter == 'C') d.freeMB = 12345;
    });
    EXPECT_EQ(GetFreeDiskSpaceMB("C:\\"), 12345);
    EXPECT_EQ(GetFreeDiskSpaceMB("C:\\WINDOWS"), 12345);
    EXPECT_EQ(GetFreeDiskSpaceMB("Q:\\"), 0) << "no such drive";
    EXPECT_EQ(GetFreeDiskSpaceMB("C:\\No such folder"), 0);
}

TEST(SystemFacts, ProcessorClockFromWmiElseTheRegistry) {
    const DWORD registry = 1333;
    struct Case {
        const char* what;
        DWORD wmiMHz;
        bool wmi;
        const DWORD* registry;
        const char* expected;
    } cases[] = {
        {"WMI answers", 1800, true, &registry, "1800"},
        {"WMI says 0", 0, true, &registry, "1333"},
        {"WMI says 0, no registry value", 0, true, nullptr, "0"},
        {"WMI unreachable", 1800, false, &registry, "-1"},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image("XP");
        ChangeFacts(image, [&](winshim::MachineFacts& f) {
            f.processorMHz = c.wmiMHz;
            f.wmi = c.wmi;
        });
        SetRegistryMHz(c.registry);
        EXPECT_EQ(Answer({"cpu"}), Answers{c.expected}) << c.what;
    }
}

// A fact asked twice by one process, the machine changed in between.
TEST(SystemFacts, FoundFactsAreKeptForTheProcess) {
    using Change = std::function<void(winshim::MachineFacts&)>;
    struct Case {
        const char* what;
        const char* step;
        Change before, between;
        const char* first;
        const char* second;
    } cases[] = {
        {"memory", "memory", [](winshim::MachineFacts& f) { f.memoryMB = 768; },
         [](winshim::MachineFacts& f) { f.memoryMB = 256; }, "768", "768"},
        {"processor clock", "cpu", [](winshim::MachineFacts& f) { f.processorMHz = 1800; },
         [](winshim::MachineFacts& f) { f.processorMHz = 900; }, "1800", "1800"},
        // Nothing was found: the next call asks again.
        {"clock after WMI was unreachable", "cpu",
         [](winshim::MachineFacts& f) {
             f.processorMHz = 2000;
             f.wmi = false;
         },
         [](winshim::MachineFacts& f) { f.wmi = true; }, "-1", "2000"},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image("XP");
        ChangeFacts(image, c.before);
        Probe probe({c.step, "wait", c.step});
        EXPECT_EQ(probe.reply(), c.first) << c.what;
        ChangeFacts(image, c.between);
        EXPECT_EQ(probe.Stop(), 0) << c.what;
        EXPECT_EQ(probe.ReadLine(), c.second) << c.what;
    }
}

TEST(SystemFacts, ProcessorClockLeavesTheCallersApartmentAlone) {
    testsupport::MachineImage image("XP");
    ChangeFacts(image, [](winshim::MachineFacts& f) { f.processorMHz = 1800; });
    // The thread is in a multithreaded apartment already: the clock is still
    // found, and the apartment is still there afterwards.
    EXPECT_EQ(Answer({"mta", "cpu", "apartment"}), (Answers{"0", "1800", "kept"}));
}

TEST(SystemFacts, AdministratorTest) {
    struct Case {
        const char* os;
        bool administrator;
        bool normalUserToken;
        bool expected;
    } cases[] = {
        {"XP", true, false, true},
        {"XP", false, false, false},
        {"2000", false, false, false},
        {"Vista", true, false, true},
        // The reduced token lists Administrators for deny only; the group's
        // attributes are not looked at.
        {"XP", true, true, true},
        {"XP", false, true, false},
        // No tokens on the 9x family: everybody is.
        {"98", false, false, true},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image(c.os);
        ChangeFacts(image, [&](winshim::MachineFacts& f) { f.administrator = c.administrator; });
        std::unique_ptr<testsupport::ScopedEnvironmentVariable> token;
        if (c.normalUserToken) token = NormalUserToken();
        EXPECT_EQ(IsAdministrator(), c.expected) << c.os << " " << c.administrator << " " << c.normalUserToken;
    }
}

const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

TEST(SystemFacts, RestartIsRequestedNotPerformed) {
    struct Case {
        const char* os;
        bool administrator;
        DWORD minimumWait;
    } cases[] = {
        {"XP", true, 0},
        // A user holds the shutdown privilege too.
        {"XP", false, 0},
        // Windows 98 is given 2 s first.
        {"98", true, 2000},
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image(c.os);
        ChangeFacts(image, [&](winshim::MachineFacts& f) { f.administrator = c.administrator; });
        // A restart left for later, to see that RebootSystem performs none.
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE, kRunOnce, "later", "C:\\WINDOWS\\notepad.exe"));
        winshim::testing::ScopedVirtualClock clock;
        const DWORD before = GetTickCount();
        RebootSystem();
        const DWORD waited = GetTickCount() - before;
        if (c.minimumWait) EXPECT_GE(waited, c.minimumWait) << c.os;
        else EXPECT_LT(waited, 2000u) << c.os;

        std::string request;
        EXPECT_TRUE(winshim::RestartRequested(&request)) << c.os;
        EXPECT_EQ(request, "restart (EWX_REBOOT | EWX_FORCE)");
        EXPECT_NE(Journal().find("ExitWindowsEx: restart (EWX_REBOOT | EWX_FORCE)"), std::string::npos) << Journal();
        EXPECT_TRUE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kRunOnce, "later").found)
            << "the restart is left to `winshim reboot`";
    }
}

TEST(SystemFacts, RestartRefusedWithoutTheShutdownPrivilege) {
    testsupport::MachineImage image("XP");
    // A normal user's token holds no shutdown privilege to enable.
    auto token = NormalUserToken();
    RebootSystem();
    EXPECT_FALSE(winshim::RestartRequested());
    EXPECT_EQ(Journal().find("ExitWindowsEx"), std::string::npos) << Journal();
}

}  // namespace
