/*
 * Checks the shim's kernel objects, meaning mutexes, events, file mappings and threads, along with
 * its tick count, against the results and error codes Win32 gives. Each Sync test runs inside its
 * own MachineImage, and the named objects it creates live in that image's name space. Holder
 * starts a helper process that creates, waits on, writes or reads an object by name and prints a
 * line, which the test reads before Stop or Kill ends it. Objects last only while a handle or view
 * keeps them, so a name closed in one step can be created fresh in the next. The last tests swap
 * in a virtual clock, under which time moves only through sleeps, time-outs and AdvanceClock.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

// The helper program holding a kernel object; it reports its first line and
// keeps the object until told to end.
class Holder : public testsupport::HelperProcess {
public:
    // The first argument names the helper's command and the rest are its object name and, for some
    // commands, a time-out in milliseconds, a text or an offset.
    explicit Holder(std::vector<std::string> args) : HelperProcess(SYNC_HOLDER_PATH, std::move(args)) {}
};

class Sync : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test body gets a fresh image that is torn
    // down afterwards.
    testsupport::MachineImage image_;
};

// Closes its handle on destruction unless h is null, so a test that closes a handle by hand sets h
// to nullptr to avoid a second CloseHandle.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() {
        if (h) CloseHandle(h);
    }
};

// ---- Mutexes ----------------------------------------------------------------

// The single-instance pattern: a second instance waits for the first one's
// mutex and gets it once the first one ends; abandoned when it was killed.
struct EndOfFirst {
    // Used as the test-name suffix by the instantiation's name generator.
    const char* name;
    // Chooses between Kill and Stop for the helper that owns the mutex.
    bool killed;
    // The result the second instance's wait must return once the owner is gone.
    DWORD expected;
};

class SingleInstance : public Sync, public ::testing::WithParamInterface<EndOfFirst> {};

TEST_P(SingleInstance, SecondProcessGetsTheMutexWhenTheFirstEnds) {
    const char* name = "Global\\PrinterSetupRunning";
    Holder first({"mutex", name});
    ASSERT_EQ(first.reply(), "owned");
    // Asking for initial ownership of a mutex that already exists still returns a handle, but it
    // grants no ownership and sets ERROR_ALREADY_EXISTS.
    Handle mine(CreateMutexA(nullptr, TRUE, name));
    ASSERT_NE(mine.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The helper still owns the mutex, so a 200 ms wait must time out.
    EXPECT_EQ(WaitForSingleObject(mine.h, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(ReleaseMutex(mine.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    if (GetParam().killed)
        first.Kill();
    else
        first.Stop();
    // Ten seconds is only an upper bound. A clean exit gives WAIT_OBJECT_0 and a kill gives
    // WAIT_ABANDONED, and both hand ownership to this thread.
    EXPECT_EQ(WaitForSingleObject(mine.h, 10000), GetParam().expected);
    // This thread acquired the mutex exactly once, so one release succeeds and a second one fails.
    EXPECT_TRUE(ReleaseMutex(mine.h));
    EXPECT_FALSE(ReleaseMutex(mine.h));
}

INSTANTIATE_TEST_SUITE_P(Mutex, SingleInstance,
                         ::testing::Values(EndOfFirst{"Exits", false, WAIT_OBJECT_0},
                                           EndOfFirst{"IsKilled", true, WAIT_ABANDONED}),
                         [](const ::testing::TestParamInfo<EndOfFirst>& info) { return info.param.name; });

TEST_F(Sync, MutexOfAnotherImageIsInvisible) {
    Holder other({"mutex", "Global\\Setup"});
    ASSERT_EQ(other.reply(), "owned");
    // Once a second image exists, the first image's mutex is no longer found by its name.
    testsupport::MachineImage second;
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\Setup"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Handle mine(CreateMutexA(nullptr, FALSE, "Global\\Setup"));
    ASSERT_NE(mine.h, nullptr);
    // ERROR_SUCCESS rather than ERROR_ALREADY_EXISTS shows that a new object was made.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The mutex was created unowned, so a zero time-out wait takes it at once.
    EXPECT_EQ(WaitForSingleObject(mine.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

// What a killed process left behind is gone once nobody holds the mutex: a
// new run starts with a fresh one.
TEST_F(Sync, MutexLeftByAKilledRunIsFreshForTheNext) {
    Holder earlier({"mutex", "Setup"});
    ASSERT_EQ(earlier.reply(), "owned");
    // The helper held the only handle, so killing it destroys the mutex instead of leaving an
    // abandoned one behind.
    earlier.Kill();
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Setup"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    Handle next(CreateMutexA(nullptr, FALSE, "Setup"));
    ASSERT_NE(next.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(next.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(Sync, MutexNames) {
    // The cases show that a name without a prefix means the same object as its Local form, that
    // Global is a separate space, and that names keep their case and any trailing space.
    Handle created(CreateMutexA(nullptr, FALSE, "Local\\Spooler.Setup"));
    ASSERT_NE(created.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    struct {
        const char* name;
        bool found;
    } cases[] = {
        {"Local\\Spooler.Setup", true},   {"Spooler.Setup", true},   {"Global\\Spooler.Setup", false},
        {"spooler.setup", false},         {"Spooler.Setup ", false}, {"Local\\Other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the last error so that a stale code cannot satisfy the not-found check.
        SetLastError(0);
        Handle opened(OpenMutexA(SYNCHRONIZE, FALSE, c.name));
        EXPECT_EQ(opened.h != nullptr, c.found);
        if (!c.found) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
        // For a name that wasn't found, this creates a new mutex, which is destroyed when the
        // handle closes at the end of the iteration, so no case sees an earlier case's object.
        Handle again(CreateMutexA(nullptr, FALSE, c.name));
        ASSERT_NE(again.h, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.found ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS));
    }
    // Other characters of a name are its own, even those a file name refuses.
    Handle odd(CreateMutexA(nullptr, FALSE, "Global\\a/b:c*%41"));
    ASSERT_NE(odd.h, nullptr);
    Handle oddAgain(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\a/b:c*%41"));
    EXPECT_NE(oddAgain.h, nullptr);
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\a/b:c*A"), nullptr);
}

TEST_F(Sync, MutexIsGoneWithItsLastHandle) {
    // Each open handle keeps the named mutex alive, and the object goes away only when the last of
    // the three handles is closed.
    HANDLE first = CreateMutexA(nullptr, TRUE, "Transient");
    ASSERT_NE(first, nullptr);
    HANDLE second = OpenMutexA(SYNCHRONIZE, FALSE, "Transient");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(CloseHandle(first));
    Handle third(OpenMutexA(SYNCHRONIZE, FALSE, "Transient"));
    EXPECT_NE(third.h, nullptr);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(third.h));
    // Cleared after the manual close so that the destructor does not close the handle a second
    // time.
    third.h = nullptr;
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Transient"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Ownership belongs to a thread; named and unnamed mutexes alike.
class MutexOwnership : public Sync, public ::testing::WithParamInterface<const char*> {};

TEST_P(MutexOwnership, OwnerTakesItAgainOthersWaitAndCannotRelease) {
    // An empty parameter string selects an unnamed mutex by passing nullptr.
    const char* name = *GetParam() ? GetParam() : nullptr;
    Handle m(CreateMutexA(nullptr, TRUE, name));
    ASSERT_NE(m.h, nullptr);
    // The owner's own waits succeed even with a zero time-out, so after creation and two waits the
    // mutex has been taken three times.
    EXPECT_EQ(WaitForSingleObject(m.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(m.h, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD otherWait = 0, otherError = 0;
    BOOL otherReleased = TRUE;
    // A different thread can neither take the mutex within 100 ms nor release it.
    std::thread([&] {
        otherWait = WaitForSingleObject(m.h, 100);
        otherReleased = ReleaseMutex(m.h);
        otherError = GetLastError();
    }).join();
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(otherReleased);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
    // Taken three times, released three times.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReleaseMutex(m.h)) << i;
    EXPECT_FALSE(ReleaseMutex(m.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    // This thread takes the free mutex and ends without releasing it.
    std::thread([&] { otherWait = WaitForSingleObject(m.h, 0); }).join();
    // That thread ended holding it.
    EXPECT_EQ(otherWait, static_cast<DWORD>(WAIT_OBJECT_0));
    // The owner ended while holding the mutex, so this wait returns WAIT_ABANDONED, which still
    // grants ownership and makes the following release succeed.
    EXPECT_EQ(WaitForSingleObject(m.h, 5000), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(m.h));
}

INSTANTIATE_TEST_SUITE_P(Mutex, MutexOwnership, ::testing::Values("", "Owned"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The test names become Named and Unnamed, according to whether the
                             // parameter is empty.
                             return *info.param ? std::string("Named") : std::string("Unnamed");
                         });

TEST_F(Sync, BadHandlesAndNames) {
    HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7770));
    // A value that is not a handle fails the wait with WAIT_FAILED and fails the release too, each
    // time with ERROR_INVALID_HANDLE.
    EXPECT_EQ(WaitForSingleObject(bogus, 0), static_cast<DWORD>(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(bogus));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A backslash after the Local prefix is refused with ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Local\\a\\b"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- Events -----------------------------------------------------------------

// One SetEvent lets one of two waiting processes through when the event
// resets itself, both when it is reset by hand.
struct Release {
    const char* name;
    // TRUE makes a manual-reset event and FALSE an auto-reset one.
    BOOL manual;
    std::vector<std::string> results;  // of the two waits, in order
    DWORD afterwards;                  // a wait of this process after both
};

class EventAcrossProcesses : public Sync, public ::testing::WithParamInterface<Release> {};

TEST_P(EventAcrossProcesses, SetEventReleasesWaiters) {
    Handle event(CreateEventA(nullptr, GetParam().manual, FALSE, "Global\\JobReady"));
    ASSERT_NE(event.h, nullptr);
    // Each helper opens the event, reports "waiting" and then waits up to 1500 ms, printing the
    // wait's numeric result: 0 for WAIT_OBJECT_0, or 258, the Win32 value of WAIT_TIMEOUT.
    Holder a({"wait-event", "Global\\JobReady", "1500"});
    Holder b({"wait-event", "Global\\JobReady", "1500"});
    ASSERT_EQ(a.reply(), "waiting");
    ASSERT_EQ(b.reply(), "waiting");
    EXPECT_TRUE(SetEvent(event.h));
    std::vector<std::string> results = {a.ReadLine(), b.ReadLine()};
    // Sorted because either helper may be the one an auto-reset event lets through.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, GetParam().results);
    // An auto-reset event is cleared by the waiter it released, while a manual-reset event stays
    // set.
    EXPECT_EQ(WaitForSingleObject(event.h, 0), GetParam().afterwards);
}

INSTANTIATE_TEST_SUITE_P(Event, EventAcrossProcesses,
                         ::testing::Values(Release{"AutoReset", FALSE, {"0", "258"}, WAIT_TIMEOUT},
                                           Release{"ManualReset", TRUE, {"0", "0"}, WAIT_OBJECT_0}),
                         [](const ::testing::TestParamInfo<Release>& info) { return info.param.name; });

TEST_F(Sync, EventStates) {
    struct {
        BOOL manual, initial;
        std::vector<DWORD> waits;  // three waits in a row, without a time-out
    } cases[] = {
        {FALSE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}},
        {FALSE, TRUE, {WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT}},
        {TRUE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}},
        {TRUE, TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0}},
    };
    for (const char* name : {"", "Local\\State"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + (c.manual ? " manual" : " auto") + (c.initial ? " set" : " clear"));
            // An empty name gives an unnamed event. The named one is closed at the end of each
            // iteration, so the next case recreates it with its own kind and initial state.
            Handle e(CreateEventA(nullptr, c.manual, c.initial, *name ? name : nullptr));
            ASSERT_NE(e.h, nullptr);
            std::vector<DWORD> waits;
            // The third wait has a 20 ms time-out, so a cleared event also takes the path through
            // a real time-out.
            for (int i = 0; i < 3; ++i) waits.push_back(WaitForSingleObject(e.h, i == 2 ? 20 : 0));
            EXPECT_EQ(waits, c.waits);
            // Set and reset again: reset wins, set lets the next wait through.
            EXPECT_TRUE(SetEvent(e.h));
            EXPECT_TRUE(ResetEvent(e.h));
            EXPECT_EQ(WaitForSingleObject(e.h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
            EXPECT_TRUE(SetEvent(e.h));
            // Two sets do not add up: an auto-reset event still lets only one wait through.
            EXPECT_TRUE(SetEvent(e.h));
            EXPECT_EQ(WaitForSingleObject(e.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
            EXPECT_EQ(WaitForSingleObject(e.h, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        }
    }
}

// A thread blocked without a time-out wakes when another process sets the
// event; the opened handle sees the creator's state and kind.
TEST_F(Sync, EventWakesAnInfiniteWaitAndKeepsItsKind) {
    Handle created(CreateEventA(nullptr, TRUE, FALSE, "Wake"));
    ASSERT_NE(created.h, nullptr);
    // The existing event is returned and the new kind and initial state are ignored, so this
    // handle still sees the creator's manual, cleared event.
    Handle again(CreateEventA(nullptr, FALSE, TRUE, "Wake"));
    ASSERT_NE(again.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(again.h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    Handle opened(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Wake"));
    ASSERT_NE(opened.h, nullptr);
    DWORD result = WAIT_FAILED;
    // The waiter blocks without a time-out until SetEvent through another handle to the same event
    // wakes it.
    std::thread waiter([&] { result = WaitForSingleObject(opened.h, INFINITE); });
    EXPECT_TRUE(SetEvent(again.h));
    waiter.join();
    EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
    // Manual reset, as created: still set.
    EXPECT_EQ(WaitForSingleObject(created.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(Sync, ObjectsOfDifferentKindsShareOneNameSpace) {
    Handle mutex(CreateMutexA(nullptr, FALSE, "Shared.Name"));
    ASSERT_NE(mutex.h, nullptr);
    // A name taken by an object of another kind gives ERROR_INVALID_HANDLE, unlike a name that is
    // simply missing, which gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "Shared.Name"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Shared.Name"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Event calls refuse a mutex, mutex calls an event.
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(event.h, nullptr);
    // Calls meant for one kind reject handles of the other kind with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(SetEvent(mutex.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ResetEvent(mutex.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(event.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---- File mappings ----------------------------------------------------------

TEST_F(Sync, MappingIsSharedBetweenProcesses) {
    // The helper writes the text into the mapping and keeps it open. Opening it here without the
    // Local prefix reaches the same object.
    Holder writer({"write-mapping", "Local\\PrintJob", "from the helper"});
    ASSERT_EQ(writer.reply(), "written");
    Handle mapping(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "PrintJob"));
    ASSERT_NE(mapping.h, nullptr);
    // A length of zero maps the whole mapping from the offset.
    char* view = static_cast<char*>(MapViewOfFile(mapping.h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, "from the helper");
    // Written here, read by a third process while the helper keeps it.
    std::strcpy(view + 40000, "from the test");
    // The reader prints the string it finds at offset 40000.
    Holder reader({"read-mapping", "PrintJob", "40000"});
    EXPECT_EQ(reader.reply(), "from the test");
    EXPECT_TRUE(UnmapViewOfFile(view));
}

TEST_F(Sync, NewMappingStartsWithZerosAndViewsShareItsBytes) {
    // "Scratch" appears twice because the first round's mapping is destroyed when its handle
    // closes, so the second round creates a new mapping and must see zeros despite the 0xEE fill.
    // The empty name makes an unnamed mapping.
    for (const char* name : {"Scratch", "Scratch", ""}) {
        SCOPED_TRACE(name);
        Handle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 3 * 65536,
                                          *name ? name : nullptr));
        ASSERT_NE(mapping.h, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        auto* whole = static_cast<unsigned char*>(MapViewOfFile(mapping.h, FILE_MAP_WRITE, 0, 0, 0));
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(std::count(whole, whole + 3 * 65536, 0), 3 * 65536);
        // A view at offset 65536 with length 65536 covers the second 64 KB, so whole[65536 + 7]
        // and second[7] are the same byte.
        auto* second = static_cast<unsigned char*>(MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 65536, 65536));
        ASSERT_NE(second, nullptr);
        whole[65536 + 7] = 0x5A;
        EXPECT_EQ(second[7], 0x5A);
        // A copy view sees the mapping but keeps its own writes.
        auto* copy = static_cast<unsigned char*>(MapViewOfFile(mapping.h, FILE_MAP_COPY, 0, 0, 0));
        ASSERT_NE(copy, nullptr);
        copy[0] = 1;
        EXPECT_EQ(copy[65536 + 7], 0x5A);
        EXPECT_EQ(whole[0], 0);
        // Left non-zero for the next round, which must not see it.
        std::fill(whole, whole + 3 * 65536, 0xEE);
        EXPECT_TRUE(UnmapViewOfFile(copy));
        EXPECT_TRUE(UnmapViewOfFile(second));
        EXPECT_TRUE(UnmapViewOfFile(whole));
    }
}

TEST_F(Sync, MappingOpenedAgainAndKeptAliveByItsView) {
    HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "Kept");
    ASSERT_NE(first, nullptr);
    // The existing 100-byte mapping is returned, and the 4096 asked for here is ignored.
    Handle again(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Kept"));
    ASSERT_NE(again.h, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The size is the creator's.
    EXPECT_EQ(MapViewOfFile(again.h, FILE_MAP_READ, 0, 0, 101), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    char* view = static_cast<char*>(MapViewOfFile(first, FILE_MAP_WRITE, 0, 0, 100));
    ASSERT_NE(view, nullptr);
    std::strcpy(view, "still here");
    CloseHandle(again.h);
    again.h = nullptr;
    // With both handles closed, only the view is left, and it keeps the mapping and its name
    // alive.
    EXPECT_TRUE(CloseHandle(first));
    Handle reopened(OpenFileMappingA(FILE_MAP_READ, FALSE, "Kept"));
    ASSERT_NE(reopened.h, nullptr);
    const char* read = static_cast<const char*>(MapViewOfFile(reopened.h, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read, "still here");
    EXPECT_TRUE(UnmapViewOfFile(read));
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(reopened.h);
    reopened.h = nullptr;
    // Once the views are unmapped and the last handle is closed, the name is gone.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "Kept"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Sync, MappingRefusals) {
    Handle readOnly(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 2 * 65536, "ReadOnly"));
    ASSERT_NE(readOnly.h, nullptr);
    struct {
        const char* what;
        DWORD access, offset;
        SIZE_T bytes;
        DWORD error;
    } views[] = {
        {"write view of a read-only mapping", FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"offset not at 64 KB", FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"offset at the end", FILE_MAP_READ, 2 * 65536, 0, ERROR_ACCESS_DENIED},
        {"past the end", FILE_MAP_READ, 65536, 65537, ERROR_ACCESS_DENIED},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(MapViewOfFile(readOnly.h, v.access, 0, v.offset, v.bytes), nullptr);
        EXPECT_EQ(GetLastError(), v.error);
    }
    // Write access cannot be opened on a read-only mapping.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_WRITE, FALSE, "ReadOnly"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A mapping with no file behind it must have a size that is not zero.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "Empty"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // 0x40 is the Win32 PAGE_EXECUTE_READWRITE value, and executable protection is refused.
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, 0x40, 0, 4096, "Executable"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "ReadOnly"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    // The same name-space and kind rules as for events apply: a mutex handle is not a mapping.
    EXPECT_EQ(MapViewOfFile(mutex.h, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    int local = 0;
    // An address that did not come from MapViewOfFile fails with ERROR_INVALID_ADDRESS.
    EXPECT_FALSE(UnmapViewOfFile(&local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

// ---- Threads and time -------------------------------------------------------

struct ThreadRun {
    HANDLE go;      // the thread waits for it before it ends
    DWORD id;       // GetCurrentThreadId in the thread
    DWORD process;  // GetCurrentProcessId in the thread
};

// Records its ids, then returns 1234 when the go event is signalled, or 1 if the wait fails, so
// the exit code shows which path ran.
DWORD WINAPI RunUntilGo(LPVOID parameter) {
    auto* run = static_cast<ThreadRun*>(parameter);
    run->id = GetCurrentThreadId();
    run->process = GetCurrentProcessId();
    return WaitForSingleObject(run->go, INFINITE) == WAIT_OBJECT_0 ? 1234 : 1;
}

TEST(Threads, HandleSignaledWithTheExitCodeWhenTheThreadEnds) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(go.h, nullptr);
    ThreadRun run{go.h, 0, 0};
    DWORD id = 0;
    Handle thread(CreateThread(nullptr, 0, RunUntilGo, &run, 0, &id));
    ASSERT_NE(thread.h, nullptr);
    DWORD code = 0;
    // The thread is blocked on go, so its exit code is STILL_ACTIVE and a 50 ms wait on it times
    // out.
    EXPECT_TRUE(GetExitCodeThread(thread.h, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(WaitForSingleObject(thread.h, 50), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(go.h));
    EXPECT_EQ(WaitForSingleObject(thread.h, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    // A thread handle stays signalled once the thread has ended.
    EXPECT_EQ(WaitForSingleObject(thread.h, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(GetExitCodeThread(thread.h, &code));
    EXPECT_EQ(code, 1234u);
    EXPECT_EQ(run.id, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(run.process, GetCurrentProcessId());
    // The shim's process id is the host process id.
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

// A thread whose handle is closed at once still runs to its end.
TEST(Threads, RunsOnAfterItsHandleIsClosed) {
    Handle go(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    struct Pair {
        HANDLE go, done;
    } pair{go.h, done.h};
    HANDLE thread = CreateThread(
        nullptr, 64 * 1024,
        [](LPVOID p) -> DWORD {
            auto* pair = static_cast<Pair*>(p);
            WaitForSingleObject(pair->go, INFINITE);
            SetEvent(pair->done);
            return 0;
        },
        &pair, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closing the handle at once does not stop the thread, which later sets done.
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(SetEvent(go.h));
    EXPECT_EQ(WaitForSingleObject(done.h, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST(Threads, Refusals) {
    // A null start routine gives ERROR_INVALID_PARAMETER, and a suspended start gives
    // ERROR_NOT_SUPPORTED.
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(event.h, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Time, SleepLastsAtLeastItsTimeOnTheTickCount) {
    for (DWORD ms : {0u, 30u, 120u}) {
        const DWORD before = GetTickCount();
        Sleep(ms);
        // The unsigned subtraction stays correct even if the 32-bit tick count wraps between the
        // two reads.
        const DWORD elapsed = GetTickCount() - before;
        EXPECT_GE(elapsed, ms);
        // Clearly less than a minute: the count is in milliseconds.
        EXPECT_LT(elapsed, 60000u);
    }
}

// Under the virtual clock time passes only through sleeps and time-outs, by
// exactly their length, while waits that are satisfied take no time.
TEST_F(Sync, VirtualClockMovesBySleepsAndTimeOuts) {
    // Both objects are created before the virtual clock begins.
    Handle manual(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle mutex(CreateMutexA(nullptr, FALSE, nullptr));
    winshim::testing::ScopedVirtualClock clock;
    const DWORD start = GetTickCount();
    const auto hostStart = std::chrono::steady_clock::now();

    // Under the virtual clock, a sleep advances the count by exactly its length.
    Sleep(10000);
    EXPECT_EQ(GetTickCount() - start, 10000u);

    // A wait that times out adds its whole 5000 ms, giving 15000.
    EXPECT_EQ(WaitForSingleObject(manual.h, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetTickCount() - start, 15000u);

    SetEvent(manual.h);
    // Waits that are satisfied at once add nothing, whatever their time-out. The mutex is now
    // owned by this thread.
    EXPECT_EQ(WaitForSingleObject(manual.h, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex.h, 7000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount() - start, 15000u);

    // A mutex held by another thread times out without real waiting.
    std::thread other([&] { EXPECT_EQ(WaitForSingleObject(mutex.h, 3000), static_cast<DWORD>(WAIT_TIMEOUT)); });
    other.join();
    EXPECT_EQ(GetTickCount() - start, 18000u);
    ReleaseMutex(mutex.h);

    // AdvanceClock moves the virtual count without sleeping, giving 20000.
    winshim::testing::AdvanceClock(2000);
    EXPECT_EQ(GetTickCount() - start, 20000u);
    // Twenty virtual seconds passed in less than ten real ones, so the sleeps and time-outs did
    // not wait in real time.
    EXPECT_LT(std::chrono::steady_clock::now() - hostStart, std::chrono::seconds(10));
}

TEST(Time, RealClockComesBackAfterTheVirtualOne) {
    { winshim::testing::ScopedVirtualClock clock; Sleep(100000); }
    const DWORD before = GetTickCount();
    // Measured on the real clock again, so the 30 ms sleep must last at least 30 ms.
    Sleep(30);
    const DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 60000u);
}

}  // namespace
