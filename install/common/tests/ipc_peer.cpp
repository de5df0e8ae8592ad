// The other process of the mutex and channel tests, built on the classes under
// test:
//   ipc_peer mutex NAME     opens the Mutex NAME and takes it; prints "owned"
//                           (or "busy", "failed"), keeps it until its standard
//                           input ends, then closes it
//   ipc_peer owner          opens the owner side; prints "owner" (or
//                           "failed"), then "TYPE VALUE TEXT" for each record
//                           received, until its standard input ends
//   ipc_peer owner-left-open
//                           opens the owner side with a handler that is never
//                           destroyed; prints "owner", then for each record
//                           "handling TYPE VALUE TEXT", waits 300 ms and
//                           prints "handled"; returns from main when its
//                           standard input ends, the channel still open
//   ipc_peer client TYPE VALUE TEXT [TYPE VALUE TEXT ...]
//                           opens the client side (or prints "no channel")
//                           and sends each record as the engine library does,
//                           printing "sent TYPE" when the owner has handled
//                           it; then waits for the end of its input. A TEXT
//                           "fill:C" is 512 bytes of C without a terminator;
//                           "\n" in a TEXT stands for a line feed.
// Texts are printed with line feeds as "\n".
#include <cstdio>
#include <cstring>
#include <string>

#include "IpcHandler.h"
#include "Mutex.h"

namespace {

void WaitForEndOfInput() {
    while (std::getchar() != EOF) {
    }
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Escaped(const std::string& text, const char* from, const char* to) {
    std::string out;
    const size_t step = std::strlen(from);
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, step, from) == 0) {
            out += to;
            i += step;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string Described(const IpcMessage& record) {
    return std::to_string(record.type) + " " + std::to_string(record.value) + " " +
           Escaped(record.GetText(), "\n", "\\n");
}

class PrintingOwner : public IpcHandler {
public:
    ~PrintingOwner() override { Close(); }
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        Say(Described(*view));
        return true;
    }
};

// Takes its time over each record, so that the program ends while it works.
class SlowOwner : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        Say("handling " + Described(*view));
        Sleep(300);
        Say("handled");
        return true;
    }
};

// Reachable to the end, so that a leak check does not count it.
SlowOwner* g_leftOpen = nullptr;

class Sender : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return false; }
};

int RunMutex(const char* name) {
    Mutex mutex(name);
    Say(!mutex.IsValid() ? "failed" : mutex.Wait(0) ? "owned" : "busy");
    WaitForEndOfInput();
    mutex.Close();
    return 0;
}

int RunOwner() {
    PrintingOwner owner;
    if (!owner.Init(0)) {
        Say("failed");
        return 1;
    }
    Say("owner");
    WaitForEndOfInput();
    return 0;
}

int RunOwnerLeftOpen() {
    g_leftOpen = new SlowOwner;
    if (!g_leftOpen->Init(0)) {
        Say("failed");
        return 1;
    }
    Say("owner");
    WaitForEndOfInput();
    return 0;
}

int RunClient(int count, char** records) {
    Sender sender;
    if (!sender.Init(1)) {
        Say("no channel");
        return 1;
    }
    for (int i = 0; i + 2 < count; i += 3) {
        IpcMessage message;
        message.type = std::stoi(records[i]);
        message.value = std::stoi(records[i + 1]);
        const std::string text = records[i + 2];
        if (text.compare(0, 5, "fill:") == 0 && text.size() == 6)
            std::memset(message.text, text[5], IpcMessage::kTextSize);
        else
            message.SetText(Escaped(text, "\\n", "\n"));
        if (!sender.Send(message)) {
            Say("send failed");
            return 1;
        }
        Say("sent " + std::string(records[i]));
    }
    WaitForEndOfInput();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "mutex" && argc == 3) return RunMutex(argv[2]);
    if (what == "owner" && argc == 2) return RunOwner();
    if (what == "owner-left-open" && argc == 2) return RunOwnerLeftOpen();
    if (what == "client" && argc >= 2) return RunClient(argc - 2, argv + 2);
    return 2;
}
