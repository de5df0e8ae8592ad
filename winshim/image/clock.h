// The layer's clock: milliseconds of the host's monotonic clock, or, while a
// test runs the virtual clock, of a clock that only moves when the process
// sleeps or a wait times out. Services, the spooler and every time-out read
// it, so that tests of slow or stuck things take no real time.
#pragma once

#include <cstdint>

#include "winshim/types.h"

namespace winshim::detail {

uint64_t ClockNow();
bool ClockIsVirtual();
// Moves the virtual clock on; nothing when the clock is real.
void ClockAdvance(uint64_t milliseconds);

}  // namespace winshim::detail
