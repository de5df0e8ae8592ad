// The registry's id counter over a whole run, in a program of its own so that
// the ids of the window tests stay in the range that routes control events.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ControlRegistry.h"

namespace {

TEST(ControlCounter, TheFirstRegistrationOfARunIsAHundred) {
    EXPECT_EQ(GetLastControlId(), 99);
    EXPECT_EQ(RegisterControlName("First"), 100);
    EXPECT_EQ(RegisterControlName("Second"), 101);
}

TEST(ControlRegistry, TheToolkitsStockIdsAreSkipped) {
    int id = RegisterControlName("Counter");
    while (id < 4998) id = RegisterControlName("Counter");
    EXPECT_EQ(RegisterControlName("Counter"), 6000);
}

TEST(ControlRegistry, WorkersAndTheGuiThreadShareItSafely) {
    const int id = RegisterControlName("Shared");
    std::thread worker([id] {
        for (int i = 0; i < 2000; ++i) SetControlValueString(id, std::to_string(i));
    });
    for (int i = 0; i < 2000; ++i) RegisterControlName("Busy");
    worker.join();
    EXPECT_EQ(GetControlValue(id), "1999");
}

}  // namespace
