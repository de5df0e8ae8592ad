// Windows, registered names, the clipboard and message boxes shared by the
// processes of one image.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/user32/station.h"
#include "winshim/testing.h"

namespace {

// A window_peer process and what it printed first.
class Peer : public testsupport::HelperProcess {
public:
    // Starts the helper at WINDOW_PEER_PATH with args; first() is the first line it printed.
    explicit Peer(std::vector<std::string> args) : HelperProcess(WINDOW_PEER_PATH, std::move(args)) {}
    const std::string& first() const { return reply(); }
    // From "ready HWND TID PID".
    HWND hwnd() const { return reinterpret_cast<HWND>(static_cast<uintptr_t>(Field(1))); }
    DWORD tid() const { return static_cast<DWORD>(Field(2)); }
    DWORD pid() const { return static_cast<DWORD>(Field(3)); }

private:
    // Field(n) reads word n, counting from 0. For "ready 123 45 67", Field(1) is 123, Field(2) is
    // 45 and Field(3) is 67. stoull throws if that word is not a number.
    unsigned long long Field(int n) const {
        std::istringstream in(reply());
        std::string word;
        for (int i = 0; i <= n; ++i) in >> word;
        return std::stoull(word);
    }
};

// Reads the whole journal, so tests look for an entry with find and ignore whatever was written
// before it.
std::string ReadJournal() { return testsupport::ReadFileBytes(winshim::JournalPath()); }

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The result of RegisterClassA is ignored because the class may already be registered from an
// earlier window in this process. Passing HWND_MESSAGE as parent makes a message-only window.
HWND MakeWindow(const char* className, const char* title, HWND parent = nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = className;
    RegisterClassA(&wc);  // may be there from an earlier window
    return CreateWindowExA(0, className, title, 0, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}

// Each test owns its own MachineImage, so windows, names and the journal belong to that image
// alone.
class WindowStation : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

TEST_F(WindowStation, AnotherProcessWindowIsFoundAndGetsPostedMessages) {
    Peer peer({"serve", "PeerClass", "Printer A - Monitor"});
    // rfind at position 0 is a prefix test for "ready "; on failure the helper's actual reply is
    // printed.
    ASSERT_EQ(peer.first().rfind("ready ", 0), 0u) << peer.first();

    EXPECT_EQ(FindWindowA("PeerClass", "Printer A - Monitor"), peer.hwnd());
    // Class and title compare without regard to case; either may be left out.
    EXPECT_EQ(FindWindowA("peerclass", "PRINTER A - MONITOR"), peer.hwnd());
    EXPECT_EQ(FindWindowA(nullptr, "Printer A - Monitor"), peer.hwnd());
    EXPECT_EQ(FindWindowA("PeerClass", nullptr), peer.hwnd());
    EXPECT_EQ(FindWindowA("PeerClass", "Printer B - Monitor"), nullptr);
    EXPECT_EQ(FindWindowA("OtherClass", "Printer A - Monitor"), nullptr);

    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(peer.hwnd(), &pid), peer.tid());
    EXPECT_EQ(pid, peer.pid());
    char title[64] = {};
    // 19 is the length of "Printer A - Monitor" without its NUL.
    EXPECT_EQ(GetWindowTextA(peer.hwnd(), title, sizeof title), 19);
    EXPECT_STREQ(title, "Printer A - Monitor");

    ASSERT_TRUE(PostMessageA(peer.hwnd(), WM_APP, 7, 9));
    // 0x8000 is WM_APP as the peer prints it, in hexadecimal.
    EXPECT_EQ(peer.ReadLine(), "got 0x8000 7 9");
    // A sent message waits for the other process's answer.
    EXPECT_EQ(SendMessageA(peer.hwnd(), WM_USER + 1, 41, 0), 42);
    EXPECT_EQ(peer.ReadLine(), "got 0x401 41 0");
}

TEST_F(WindowStation, WaitingThreadWakesForAMessageFromAnotherProcess) {
    HWND mine = MakeWindow("WaiterClass", "Waiter");
    ASSERT_NE(mine, nullptr);
    const DWORD self = GetCurrentThreadId();
    std::string reply;
    // The helper is started (and its answer read) on another thread while
    // this one already waits for the message.
    std::thread starter([&] {
        Peer poster({"post-after", "300", "WaiterClass", "Waiter", "0x8005", "12"});
        reply = poster.first();
        // Should the post fail, the wait still ends.
        if (reply != "posted") PostThreadMessageA(self, WM_USER + 99, 0, 0);
    });
    MSG msg{};
    // No filter is given, so this blocks until the peer's post arrives 300 ms later, by which time
    // the wait has begun.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    starter.join();
    EXPECT_EQ(got, TRUE);
    EXPECT_EQ(reply, "posted");
    EXPECT_EQ(msg.hwnd, mine);
    // WM_APP + 5 is the 0x8005 given on the peer's command line; wParam 12 comes from the same
    // arguments.
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 5));
    EXPECT_EQ(msg.wParam, 12u);
    DestroyWindow(mine);
}

TEST_F(WindowStation, WindowOfAnEndedProcessIsGone) {
    Peer peer({"stuck", "GoneClass", "Gone"});
    ASSERT_EQ(peer.first().rfind("ready ", 0), 0u) << peer.first();
    const HWND hwnd = peer.hwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    peer.Kill();
    // Killing the owning process invalidates its window for IsWindow, FindWindowA and PostMessageA
    // alike.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindowA("GoneClass", nullptr), nullptr);
    EXPECT_FALSE(PostMessageA(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Nothing left behind stands in the way of new windows and messages.
    HWND fresh = MakeWindow("GoneClass", "Gone");
    EXPECT_EQ(FindWindowA("GoneClass", "Gone"), fresh);
    EXPECT_TRUE(PostMessageA(fresh, WM_APP, 0, 0));
    DestroyWindow(fresh);
}

TEST_F(WindowStation, SenderGivesUpWhenTheReceivingProcessEnds) {
    Peer peer({"stuck", "DyingClass", "Dying"});
    ASSERT_EQ(peer.first().rfind("ready ", 0), 0u) << peer.first();
    // A stuck peer never takes messages, so SendMessageA blocks until the killer ends the peer 300
    // ms later. The send then returns 0 with ERROR_INVALID_WINDOW_HANDLE.
    std::thread killer([&] {
        Sleep(300);
        peer.Kill();
    });
    // Clearing the error first means the checked value can only come from the failed send.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(peer.hwnd(), WM_USER + 1, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    killer.join();
}

TEST_F(WindowStation, BroadcastReachesEveryTopLevelWindowAndIsJournalled) {
    Peer first({"serve", "BroadcastClass", "One"});
    Peer second({"serve", "BroadcastClass", "Two"});
    ASSERT_EQ(second.first().rfind("ready ", 0), 0u) << second.first();
    HWND mine = MakeWindow("LocalClass", "Local");
    HWND hidden = MakeWindow("LocalClass", "Hidden", HWND_MESSAGE);
    ASSERT_NE(hidden, nullptr);
    // Registered message ids start at 0xC000.
    const UINT shutdown = RegisterWindowMessageA("UWM_SHUTDOWN_APP-{DA1BECB7-4D99-4c99-9445-224AD08104ED}");
    ASSERT_GE(shutdown, 0xC000u);

    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, shutdown, 3, 4));
    char expected[64];
    // The expected line puts the registered id in hexadecimal, matching the peer's "got 0x%X"
    // format.
    std::snprintf(expected, sizeof expected, "got 0x%X 3 4", shutdown);
    EXPECT_EQ(first.ReadLine(), expected);
    EXPECT_EQ(second.ReadLine(), expected);
    MSG msg{};
    // The broadcast also lands in this process's own queue, for its top-level window mine.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, mine);
    EXPECT_EQ(msg.message, shutdown);
    // A message-only window hears no broadcast.
    EXPECT_FALSE(PeekMessageA(&msg, hidden, 0, 0, PM_REMOVE));

    DWORD_PTR result = 99;
    EXPECT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, shutdown, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
    std::snprintf(expected, sizeof expected, "got 0x%X 0 0", shutdown);
    EXPECT_EQ(first.ReadLine(), expected);
    EXPECT_EQ(second.ReadLine(), expected);
    const std::string journal = ReadJournal();
    EXPECT_NE(journal.find("Broadcast (posted) of message"), std::string::npos) << journal;
    // The journal names the message by its registered string and counts 3 windows: the two peers
    // and mine, with the message-only window left out.
    EXPECT_NE(journal.find("\"UWM_SHUTDOWN_APP-{DA1BECB7-4D99-4c99-9445-224AD08104ED}\" wParam 0x3 lParam 0x4 to 3 "
                           "windows"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("Broadcast (sent with a time-out)"), std::string::npos) << journal;
    DestroyWindow(mine);
    DestroyWindow(hidden);
}

TEST_F(WindowStation, SettingChangeCarriesItsTextToOtherProcesses) {
    Peer peer({"serve", "SettingClass", "Setting"});
    ASSERT_EQ(peer.first().rfind("ready ", 0), 0u) << peer.first();
    DWORD_PTR result = 99;
    // lParam carries a pointer to this text; the peer prints "setting Environment", so the bytes
    // reach the other process and not just the address.
    char area[] = "Environment";
    EXPECT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area),
                                    SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(peer.ReadLine(), "setting Environment");
    // WM_WININICHANGE has the same value as WM_SETTINGCHANGE, and a null lParam arrives as null,
    // printed as "(null)".
    EXPECT_TRUE(SendMessageTimeoutA(peer.hwnd(), WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(peer.ReadLine(), "setting (null)");
    const std::string journal = ReadJournal();
    // Only the peer is a top-level window in this test, hence "1 windows"; lParam is journalled as
    // its quoted text.
    EXPECT_NE(journal.find("Broadcast (sent with a time-out) of message 0x001A wParam 0x0 lParam \"Environment\" to "
                           "1 windows"),
              std::string::npos)
        << journal;
}

TEST_F(WindowStation, SendTimesOutOnAWindowWhoseThreadDoesNotAskForMessages) {
    Peer peer({"stuck", "StuckClass", "Stuck"});
    ASSERT_EQ(peer.first().rfind("ready ", 0), 0u) << peer.first();
    // Under the virtual clock the test expects GetTickCount to advance by exactly the time waited.
    winshim::testing::ScopedVirtualClock clock;
    const DWORD before = GetTickCount();
    DWORD_PTR result = 99;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutA(peer.hwnd(), WM_USER, 0, 0, SMTO_ABORTIFHUNG, 100, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // On time-out, result is overwritten with 0 even though it started at 99.
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(GetTickCount() - before, 100u);
    // A broadcast waits for each window in turn and still succeeds.
    EXPECT_TRUE(SendMessageTimeoutA(HWND_BROADCAST, WM_USER, 0, 0, SMTO_ABORTIFHUNG, 100, nullptr));
    // The broadcast waits another 100 for the one stuck top-level window: 100 + 100 = 200. It
    // still returns TRUE.
    EXPECT_EQ(GetTickCount() - before, 200u);
}

TEST_F(WindowStation, RegisteredMessagesAndFormatsAreTheSameInEveryProcess) {
    const UINT relay = RegisterClipboardFormatA("Printer A - Status");
    const UINT shutdown = RegisterWindowMessageA("ShutdownApps");
    ASSERT_GE(relay, 0xC000u);
    ASSERT_GE(shutdown, 0xC000u);
    EXPECT_NE(relay, shutdown);
    // Name lookup ignores case, so "SHUTDOWNAPPS" returns the id of "ShutdownApps".
    EXPECT_EQ(RegisterWindowMessageA("SHUTDOWNAPPS"), shutdown);
    Peer peer({"atoms", "printer a - status", "ShutdownApps", "Brand New"});
    // One table holds both kinds of names.
    EXPECT_EQ(peer.first(), std::to_string(relay) + " " + std::to_string(relay));
    EXPECT_EQ(peer.ReadLine(), std::to_string(shutdown) + " " + std::to_string(shutdown));
    const std::string brandNew = peer.ReadLine();
    // "Brand New" is first registered by the peer; here both a lower-case message lookup and a
    // format lookup return the ids it got.
    EXPECT_EQ(brandNew, std::to_string(RegisterWindowMessageA("brand new")) + " " +
                            std::to_string(RegisterClipboardFormatA("Brand New")));

    // Empty and null names both return 0 from both calls; the error code is checked only after
    // RegisterWindowMessageA.
    for (const char* bad : {"", static_cast<const char*>(nullptr)}) {
        SetLastError(0);
        EXPECT_EQ(RegisterWindowMessageA(bad), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(RegisterClipboardFormatA(bad), 0u);
    }
    // A 256-character name is refused with 0.
    EXPECT_EQ(RegisterWindowMessageA(std::string(256, 'x').c_str()), 0u);
}

TEST_F(WindowStation, ClipboardCarriesDataBetweenProcesses) {
    Peer setter({"clip-set", "Printer A - Status", "Printer A;Toner low;LaserJet;LPT1:;15"});
    const UINT format = RegisterClipboardFormatA("Printer A - Status");
    // The setter registers the format in its own process and reports the same id this process
    // gets.
    EXPECT_EQ(setter.first(), "set " + std::to_string(format));

    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    SetLastError(0);
    // Data on the clipboard still cannot be read before OpenClipboard: the call gives null and
    // ERROR_CLIPBOARD_NOT_OPEN.
    EXPECT_EQ(GetClipboardData(format), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(format);
    ASSERT_NE(data, nullptr);
    // 38 is the 37 characters of the text plus the NUL the peer copies with strlen + 1.
    EXPECT_EQ(GlobalSize(data), 38u);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "Printer A;Toner low;LaserJet;LPT1:;15");
    GlobalUnlock(data);
    // Asking again returns the same handle, not a new copy.
    EXPECT_EQ(GetClipboardData(format), data);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    // A second close fails because the clipboard is no longer open.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    // And the other way: data put here is read by the other process, which
    // is told of it by a posted message.
    Peer reader({"serve", "ReaderClass", "Reader"});
    // Six bytes hold "reply" and its NUL.
    HGLOBAL h = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(h), "reply", 6);
    GlobalUnlock(h);
    // The reader's window is passed as owner. EmptyClipboard then removes the setter's data, which
    // is why the format is gone.
    ASSERT_TRUE(OpenClipboard(reader.hwnd()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    EXPECT_EQ(SetClipboardData(format, h), h);
    ASSERT_TRUE(CloseClipboard());
    // WM_APP + 1 tells the peer to read the clipboard format given in wParam. Since it is at or
    // above WM_USER, the peer prints its "got" line before the "clip" line.
    ASSERT_TRUE(PostMessageA(reader.hwnd(), WM_APP + 1, format, 0));
    EXPECT_EQ(reader.ReadLine(), "got 0x8001 " + std::to_string(format) + " 0");
    EXPECT_EQ(reader.ReadLine(), "clip reply");
}

TEST_F(WindowStation, ClipboardIsOpenForOneThreadAtATime) {
    Peer holder({"clip-hold"});
    // The holder keeps the clipboard open until its input ends, so this process is refused with
    // ERROR_ACCESS_DENIED.
    ASSERT_EQ(holder.first(), "open");
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // A thread that failed to open the clipboard cannot empty it or set data; both report
    // ERROR_CLIPBOARD_NOT_OPEN.
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    HGLOBAL h = GlobalAlloc(GHND, 4);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    // The failed set does not take h, so it is freed here.
    GlobalFree(h);
    // A holder that died holds nothing.
    holder.Kill();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Opening again from the thread that already holds the clipboard succeeds.
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(WindowStation, ImagesDoNotSeeEachOthersWindows) {
    HWND here = MakeWindow("ImageClass", "Here");
    ASSERT_NE(here, nullptr);
    EXPECT_GT(RegisterWindowMessageA("Only Here"), 0xC000u);
    {
        // While the nested image exists, the outer window is invisible and the name table restarts
        // at 0xC000.
        testsupport::MachineImage other;
        EXPECT_EQ(FindWindowA("ImageClass", nullptr), nullptr);
        EXPECT_FALSE(IsWindow(here));
        // A fresh table: its first name gets the first id.
        EXPECT_EQ(RegisterWindowMessageA("Only Here"), 0xC000u);
    }
}

TEST_F(WindowStation, ToolkitWindowIsFoundAndHearsPostedMessages) {
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<UINT> messages;
    HWND hwnd = winshim::RegisterToolkitWindow("#32770", "Printer A - Empty",
                                               [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                                                   if (msg == WM_APP || msg == WM_USER + 1) {
                                                       std::lock_guard<std::mutex> lock(mutex);
                                                       messages.push_back(msg);
                                                       heard.notify_all();
                                                       return 5;
                                                   }
                                                   return DefWindowProcA(w, msg, wParam, lParam);
                                               });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(FindWindowA("#32770", "Printer A - Empty"), hwnd);
    Peer poster({"post-after", "0", "#32770", "Printer A - Empty", "0x8000", "0"});
    EXPECT_EQ(poster.first(), "posted");
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a message heard before the wait starts and spurious wakeups.
        heard.wait(lock, [&] { return !messages.empty(); });
        EXPECT_EQ(messages[0], static_cast<UINT>(WM_APP));
    }
    // Sent from the toolkit's own thread, the serving thread answers.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 5);
    // A changed title is what FindWindowA matches from then on.
    ASSERT_TRUE(SetWindowTextA(hwnd, "Printer B - Empty"));
    EXPECT_EQ(FindWindowA("#32770", "Printer B - Empty"), hwnd);
    EXPECT_TRUE(winshim::UnregisterToolkitWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    // Unregistering an already unregistered window returns false.
    EXPECT_FALSE(winshim::UnregisterToolkitWindow(hwnd));
}

// ---- Message boxes -------------------------------------------------------

struct BoxCase {
    // The MessageBoxA type flags under test.
    UINT type;
    // The button id the box is expected to return.
    int answer;
    // The flag names expected in brackets in the journal entry.
    const char* style;
};

TEST_F(WindowStation, MessageBoxAnswersWithItsDefaultButtonAndIsJournalled) {
    // Each case answers with its default button's id; MB_DEFBUTTON2 on a one-button MB_OK still
    // gives IDOK.
    const BoxCase cases[] = {
        {MB_OK, IDOK, "MB_OK"},
        {MB_OK | MB_DEFBUTTON2, IDOK, "MB_OK|MB_DEFBUTTON2"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "MB_OKCANCEL|MB_DEFBUTTON2"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE, "MB_ABORTRETRYIGNORE|MB_DEFBUTTON3"},
        {MB_YESNOCANCEL, IDYES, "MB_YESNOCANCEL"},
        {MB_YESNO | MB_ICONQUESTION, IDYES, "MB_YESNO|MB_ICONQUESTION"},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "MB_YESNO|MB_DEFBUTTON2"},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL, "MB_RETRYCANCEL|MB_DEFBUTTON2"},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE, "MB_CANCELTRYCONTINUE|MB_DEFBUTTON3"},
        {MB_OK | MB_ICONERROR | MB_RIGHT | MB_RTLREADING, IDOK, "MB_OK|MB_ICONERROR|MB_RIGHT|MB_RTLREADING"},
    };
    for (const BoxCase& c : cases) {
        EXPECT_EQ(MessageBoxA(nullptr, "Text\nsecond line", "Autorun", c.type), c.answer) << c.style;
        const std::string journal = ReadJournal();
        // The journal shows the newline in the text as a space and spells the type as flag names
        // joined by "|".
        EXPECT_NE(journal.find(std::string("MessageBox \"Autorun\": Text second line [") + c.style + "]"),
                  std::string::npos)
            << journal;
    }
}

TEST_F(WindowStation, MessageBoxAnswerChosenByATest) {
    {
        // The chosen answer holds only while answer is in scope; afterwards the default button
        // answers again.
        winshim::testing::ScopedMessageBoxAnswer answer(IDNO);
        EXPECT_EQ(MessageBoxA(nullptr, "Remove?", "Uninstall", MB_YESNO), IDNO);
    }
    EXPECT_EQ(MessageBoxA(nullptr, "Remove?", "Uninstall", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "AfxOleInit failed", nullptr, MB_OK), IDOK);
    const std::string journal = ReadJournal();
    EXPECT_NE(journal.find("MessageBox \"Uninstall\": Remove? [MB_YESNO] -> IDNO"), std::string::npos) << journal;
    EXPECT_NE(journal.find("MessageBox \"Uninstall\": Remove? [MB_YESNO] -> IDYES"), std::string::npos) << journal;
    // A null caption is journalled as "Error".
    EXPECT_NE(journal.find("MessageBox \"Error\": AfxOleInit failed [MB_OK] -> IDOK"), std::string::npos) << journal;
    SetLastError(0);
    // A type the layer does not accept returns 0 and sets ERROR_INVALID_MSGBOX_STYLE.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", 7), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
}

}  // namespace

namespace {

// A station.db holding text that is not a database is replaced: the first name gets 0xC000 and no
// windows are found.
TEST(WindowStationFile, DamagedStationIsStartedAfresh) {
    testsupport::MachineImage image;
    const std::string run = image.root() + "/run";
    // The run directory is created with mode 0755, yet the test expects 0700 once the station has
    // been used.
    mkdir(run.c_str(), 0755);
    std::ofstream(run + "/station.db") << "not a database at all, just some words, long enough to be a header\n";
    EXPECT_EQ(RegisterWindowMessageA("After Damage"), 0xC000u);
    EXPECT_EQ(FindWindowA(nullptr, "Anything"), nullptr);
    struct stat st {};
    ASSERT_EQ(stat(run.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
