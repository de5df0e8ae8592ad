#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IpcHandler.h"
#include "MachineImage.h"
#include "PeerProcess.h"
#include "win32.h"

namespace {

struct Record {
    int type;
    std::string text;
    int value;
    bool operator==(const Record& o) const { return type == o.type && text == o.text && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << r.type << ", \"" << r.text << "\", " << r.value << "}";
}

// The records of the uninstaller's progress handler, one of each type, and
// one of a type it ignores but still acknowledges.
const std::vector<Record> kProgress = {
    {0, "", 100},                                           // first gauge: range
    {1, "", 40},                                            // second gauge: reset, range
    {2, "", 10},                                            // both gauges: step
    {3, "%RemovingFiles% C:\\Program Files\\Printer", 0},  // status text
    {4, "Printer Uninstall\nPlease restart Windows.", 0},   // message box: title, message
    {5, "\"C:\\Program Files\\Printer\\cleanup.exe\" /s", 0},  // program to start at exit
    {77, "unknown types are acknowledged too", -5},
};

// Records every record it is handed.
class RecordingOwner : public IpcHandler {
public:
    ~RecordingOwner() override { Close(); }
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({view->type, view->GetText(), view->value});
        return true;
    }
    std::vector<Record> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::vector<Record> received_;
};

class Client : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return false; }
};

// The command-line form of a record for ipc_peer.
std::vector<std::string> AsArguments(const std::vector<Record>& records) {
    std::vector<std::string> args = {"client"};
    for (const Record& r : records) {
        std::string text;
        for (char c : r.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
        args.insert(args.end(), {std::to_string(r.type), std::to_string(r.value), text});
    }
    return args;
}

class Ipc : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

TEST(IpcMessage, TextIsReadUpToItsZeroAndNeverPastTheRecord) {
    IpcMessage message;
    std::memset(&message, 0, sizeof message);
    message.value = 0x00434242;  // "BBC" and a zero right behind the text
    std::memcpy(message.text, "abc\0def", 8);
    EXPECT_EQ(message.GetText(), "abc");
    std::memset(message.text, 'A', IpcMessage::kTextSize);
    EXPECT_EQ(message.GetText(), std::string(512, 'A'));
    message.text[511] = 0;
    EXPECT_EQ(message.GetText(), std::string(511, 'A'));
}

TEST(IpcMessage, SetTextKeepsRoomForTheTerminator) {
    IpcMessage message;
    std::memset(&message, 'x', sizeof message);
    message.SetText("status");
    EXPECT_EQ(message.GetText(), "status");
    EXPECT_EQ(std::string(message.text + 6, 506), std::string(506, '\0'));
    message.SetText(std::string(600, 'L'));
    EXPECT_EQ(message.GetText(), std::string(511, 'L'));
}

TEST_F(Ipc, OneOwnerPerProcess) {
    RecordingOwner first;
    RecordingOwner second;
    EXPECT_TRUE(first.Init(0));
    EXPECT_FALSE(second.Init(0));
    // The failed one holds nothing: with the first gone, the channel is free.
    first.Close();
    EXPECT_TRUE(second.Init(0));
}

TEST_F(Ipc, OneOwnerPerImageAcrossProcesses) {
    {
        PeerProcess other({"owner"});
        ASSERT_EQ(other.reply(), "owner");
        RecordingOwner mine;
        EXPECT_FALSE(mine.Init(0));
    }
    RecordingOwner mine;
    ASSERT_TRUE(mine.Init(0));
    PeerProcess other({"owner"});
    EXPECT_EQ(other.reply(), "failed");
}

TEST_F(Ipc, ClientNeedsAnOwner) {
    Client client;
    EXPECT_FALSE(client.Init(1));
    EXPECT_FALSE(client.Send(0, "", 100));
    PeerProcess other({"client", "0", "100", ""});
    EXPECT_EQ(other.reply(), "no channel");
}

TEST_F(Ipc, OwnerCannotSend) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Init(0));
    EXPECT_FALSE(owner.Send(3, "status", 0));
    EXPECT_TRUE(owner.Received().empty());
}

// A name of the channel held by an object of another kind: nothing of the
// channel is kept, so it can be made once the name is free again.
TEST_F(Ipc, InitFailsWhenAnEventCannotBeMade) {
    const char* names[] = {"ApplicationSpecificExec", "ApplicationSpecificDone"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        HANDLE squatter = CreateMutexA(nullptr, FALSE, name);
        ASSERT_NE(squatter, nullptr);
        RecordingOwner owner;
        EXPECT_FALSE(owner.Init(0));
        CloseHandle(squatter);
        EXPECT_TRUE(owner.Init(0));
    }
}

TEST_F(Ipc, ClientInitFailsWhenTheSendersMutexCannotBeMade) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Init(0));
    HANDLE squatter = CreateEventA(nullptr, TRUE, FALSE, "ApplicationSpecificFree");
    ASSERT_NE(squatter, nullptr);
    Client client;
    EXPECT_FALSE(client.Init(1));
    EXPECT_FALSE(client.Send(0, "", 1));
    CloseHandle(squatter);
}

TEST_F(Ipc, RoundTripsFromAnotherThread) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Init(0));
    Client client;
    ASSERT_TRUE(client.Init(7));
    std::vector<bool> sent;
    std::thread sender([&] {
        for (const Record& r : kProgress) sent.push_back(client.Send(r.type, r.text, r.value));
    });
    sender.join();
    EXPECT_EQ(sent, std::vector<bool>(kProgress.size(), true));
    EXPECT_EQ(owner.Received(), kProgress);
}

TEST_F(Ipc, RoundTripsFromAnotherProcess) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Init(0));
    std::vector<Record> records = kProgress;
    records.push_back({3, std::string(512, 'Z'), 9});  // a text that fills its field
    std::vector<std::string> args = AsArguments(records);
    args.back() = "fill:Z";
    PeerProcess engine(args);
    std::vector<std::string> lines = {engine.reply()};
    for (size_t i = 1; i < records.size(); ++i) lines.push_back(engine.ReadLine());
    EXPECT_EQ(engine.Stop(), 0);
    std::vector<std::string> expected;
    for (const Record& r : records) expected.push_back("sent " + std::to_string(r.type));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(owner.Received(), records);
}

TEST_F(Ipc, OwnerInAnotherProcess) {
    PeerProcess uninstaller({"owner"});
    ASSERT_EQ(uninstaller.reply(), "owner");
    Client client;
    ASSERT_TRUE(client.Init(1));
    for (const Record& r : kProgress) {
        ASSERT_TRUE(client.Send(r.type, r.text, r.value));
        std::string text;
        for (char c : r.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
        EXPECT_EQ(uninstaller.ReadLine(), std::to_string(r.type) + " " + std::to_string(r.value) + " " + text);
    }
}

// Senders in several processes take turns: every record arrives once, and
// each sender's records in its order.
TEST_F(Ipc, SendersOfSeveralProcessesTakeTurns) {
    RecordingOwner owner;
    ASSERT_TRUE(owner.Init(0));
    const int kCount = 40;
    std::vector<Record> a, b;
    for (int i = 0; i < kCount; ++i) {
        a.push_back({2, "a" + std::to_string(i), i});
        b.push_back({3, "b" + std::to_string(i), i});
    }
    PeerProcess first(AsArguments(a));
    PeerProcess second(AsArguments(b));
    for (int i = 1; i < kCount; ++i) {
        EXPECT_EQ(first.ReadLine(), "sent 2");
        EXPECT_EQ(second.ReadLine(), "sent 3");
    }
    std::vector<Record> fromA, fromB;
    for (const Record& r : owner.Received()) (r.text[0] == 'a' ? fromA : fromB).push_back(r);
    EXPECT_EQ(fromA, a);
    EXPECT_EQ(fromB, b);
}

// Opens and closes a gate between the test and the worker thread.
class Gate {
public:
    void Open(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_.push_back(what);
        changed_.notify_all();
    }
    void WaitFor(const std::string& what) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] {
            for (const std::string& o : opened_)
                if (o == what) return true;
            return false;
        });
    }
    std::vector<std::string> Opened() {
        std::lock_guard<std::mutex> lock(mutex_);
        return opened_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> opened_;
};

// Holds each record in OnMessage until the test lets it go.
class HoldingOwner : public IpcHandler {
public:
    explicit HoldingOwner(Gate& gate) : gate_(gate) {}
    ~HoldingOwner() override { Close(); }
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        const std::string text = view->GetText();
        gate_.Open("entered " + text);
        gate_.WaitFor("go " + text);
        texts_.push_back(text);
        return true;
    }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    Gate& gate_;
    std::vector<std::string> texts_;
};

TEST_F(Ipc, DoneIsSignalledAfterTheHandlerReturnsAndEachRecordArrivesOnce) {
    Gate gate;
    HoldingOwner owner(gate);
    ASSERT_TRUE(owner.Init(0));
    Client client;
    ASSERT_TRUE(client.Init(2));
    for (const std::string text : {"first", "second"}) {
        SCOPED_TRACE(text);
        bool sent = false;
        std::thread sender([&] {
            sent = client.Send(3, text, 0);
            gate.Open("returned " + text);
        });
        gate.WaitFor("entered " + text);
        // The handler has the record but has not returned: the sender waits.
        EXPECT_EQ(gate.Opened().back(), "entered " + text);
        gate.Open("go " + text);
        sender.join();
        EXPECT_TRUE(sent);
    }
    EXPECT_EQ(gate.Opened(), (std::vector<std::string>{"entered first", "go first", "returned first",
                                                        "entered second", "go second", "returned second"}));
    EXPECT_EQ(owner.texts(), (std::vector<std::string>{"first", "second"}));
}

// The worker calls into the subclass: destroying the handler while a record
// is being handled waits for the handler to finish before anything of it goes.
class SlowOwner : public IpcHandler {
public:
    explicit SlowOwner(Gate& gate) : gate_(gate) {}
    ~SlowOwner() override {
        gate_.Open("destroying");
        Close();
        gate_.Open("closed");
    }
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        gate_.Open("entered");
        gate_.WaitFor("destroying");
        // Gives a destructor that did not wait every chance to go on first.
        Sleep(20);
        texts_.push_back(view->GetText());
        gate_.Open("handled " + texts_.back());
        return true;
    }

private:
    Gate& gate_;
    std::vector<std::string> texts_;
};

TEST_F(Ipc, DestroyingTheOwnerWaitsForTheRecordInHand) {
    Gate gate;
    auto* owner = new SlowOwner(gate);
    ASSERT_TRUE(owner->Init(0));
    Client client;
    ASSERT_TRUE(client.Init(3));
    bool sent = false;
    std::thread sender([&] { sent = client.Send(3, "last status", 0); });
    gate.WaitFor("entered");
    delete owner;
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(gate.Opened(),
              (std::vector<std::string>{"entered", "destroying", "handled last status", "closed"}));
}

// A program that ends (returns from main) while it still owns the channel and
// its worker is inside the handler: the end of the process waits for the
// handler, before anything that the worker uses is destroyed.
TEST_F(Ipc, ProgramThatEndsWithItsOwnerOpenLetsTheHandlerFinish) {
    PeerProcess uninstaller({"owner-left-open"});
    ASSERT_EQ(uninstaller.reply(), "owner");
    testsupport::ChildProcess engine({IPC_PEER_PATH, "client", "3", "0", "last status"});
    EXPECT_EQ(uninstaller.ReadLine(), "handling 3 0 last status");
    EXPECT_EQ(uninstaller.Stop(), 0);
    EXPECT_EQ(uninstaller.ReadLine(), "handled");
    EXPECT_EQ(engine.ReadLine(), "sent 3");
    // Stuck in its send if the record was never acknowledged.
    engine.Kill();
}

// With no record pending the worker ends at once; a new owner then makes the
// channel afresh, and only its worker serves it.
TEST_F(Ipc, OwnerCanBeMadeAgainAfterTheFirstIsDestroyed) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            RecordingOwner earlier;
            ASSERT_TRUE(earlier.Init(0));
        }
        RecordingOwner owner;
        ASSERT_TRUE(owner.Init(0));
        PeerProcess engine(AsArguments(kProgress));
        EXPECT_EQ(engine.reply(), "sent 0");
        for (size_t i = 1; i < kProgress.size(); ++i) engine.ReadLine();
        EXPECT_EQ(engine.Stop(), 0);
        EXPECT_EQ(owner.Received(), kProgress);
    }
}

}  // namespace
