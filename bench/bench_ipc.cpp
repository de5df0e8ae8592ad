// The progress channel between two processes: one record sent from this
// process and handled by the owner's worker in another, next to the same 520
// bytes sent through a pipe to that process and echoed back, the floor of a
// round trip between two processes. Each iteration is one round trip, so the
// time per iteration is its latency and items per second are messages per
// second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "ChildProcess.h"
#include "IpcHandler.h"
#include "TempMachine.h"

namespace {

class Sender : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return false; }
};

// One image and one owner process for the whole run; the child finds the
// image through WINSHIM_ROOT, which TempMachine sets.
class Peer {
public:
    Peer() : machine_("bench-ipc"), child_({BENCH_IPC_PEER_PATH}) {
        if (child_.ReadLine() != "ready" || !sender_.Init(1)) std::abort();
    }
    Sender& sender() { return sender_; }
    testsupport::ChildProcess& child() { return child_; }

private:
    TempMachine machine_;
    testsupport::ChildProcess child_;
    Sender sender_;
};

Peer& GetPeer() {
    static Peer peer;
    return peer;
}

IpcMessage StatusRecord() {
    IpcMessage message;
    message.type = 3;
    message.SetText(std::string(400, 's'));
    message.value = 0;
    return message;
}

void BM_ChannelRoundTrip(benchmark::State& state) {
    Peer& peer = GetPeer();
    IpcMessage message = StatusRecord();
    for (auto _ : state) {
        ++message.value;
        if (!peer.sender().Send(message)) state.SkipWithError("send failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof message));
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

void BM_PipeRoundTrip(benchmark::State& state) {
    Peer& peer = GetPeer();
    IpcMessage message = StatusRecord();
    IpcMessage echoed;
    for (auto _ : state) {
        ++message.value;
        if (!peer.child().Write(&message, sizeof message) || !peer.child().Read(&echoed, sizeof echoed))
            state.SkipWithError("pipe broken");
    }
    benchmark::DoNotOptimize(echoed);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof message));
}
BENCHMARK(BM_PipeRoundTrip)->UseRealTime();

}  // namespace
