#include <gtest/gtest.h>

#include "MachineImage.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Whatever a test touches of the stand-in layer lands in an image of its
    // own, never in the user's. Tests that need another Windows version make
    // their own MachineImage on top of this one.
    testsupport::MachineImage image;
    return RUN_ALL_TESTS();
}
