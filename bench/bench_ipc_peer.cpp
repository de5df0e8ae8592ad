// The second process of bench_ipc: the owner side of the channel, and an echo
// of 520-byte blocks on its standard input and output for the pipe floor.
// Prints "ready" (or "failed") first; ends when its input ends.
#include <cstdio>

#include "IpcHandler.h"

namespace {

class Owner : public IpcHandler {
public:
    ~Owner() override { Close(); }
    bool OnRequest(int, const char*, int) override { return false; }
    // Reads the record as a handler would.
    bool OnMessage() override {
        total_ += static_cast<long>(view->GetText().size()) + view->value;
        return true;
    }

private:
    long total_ = 0;
};

}  // namespace

int main() {
    Owner owner;
    const bool ready = owner.Init(0);
    std::printf(ready ? "ready\n" : "failed\n");
    std::fflush(stdout);
    if (!ready) return 1;
    char block[sizeof(IpcMessage)];
    while (std::fread(block, sizeof block, 1, stdin) == 1) {
        if (std::fwrite(block, sizeof block, 1, stdout) != 1) return 1;
        std::fflush(stdout);
    }
    return 0;
}
