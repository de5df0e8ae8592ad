#include "clock.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "winshim/testing.h"

namespace winshim::detail {

namespace {

uint64_t HostNow() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// A program started with WINSHIM_CLOCK=virtual runs on the virtual clock
// from its start (see winshim/testing.h).
bool VirtualFromStart() {
    const char* clock = std::getenv("WINSHIM_CLOCK");
    return clock && std::strcmp(clock, "virtual") == 0;
}

std::atomic<bool> g_virtual{VirtualFromStart()};
std::atomic<uint64_t> g_virtualNow{g_virtual.load() ? HostNow() : 0};

}  // namespace

uint64_t ClockNow() { return g_virtual.load() ? g_virtualNow.load() : HostNow(); }

bool ClockIsVirtual() { return g_virtual.load(); }

void ClockAdvance(uint64_t milliseconds) {
    if (g_virtual.load()) g_virtualNow.fetch_add(milliseconds);
}

}  // namespace winshim::detail

namespace winshim::testing {

void SetVirtualClock(bool on) {
    using namespace winshim::detail;
    // The virtual clock goes on from the real time, so tick counts taken
    // before keep their order.
    if (on && !g_virtual.load()) g_virtualNow.store(HostNow());
    g_virtual.store(on);
}

void AdvanceClock(unsigned long milliseconds) { winshim::detail::ClockAdvance(milliseconds); }

}  // namespace winshim::testing
