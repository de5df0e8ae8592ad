// A printer port's network name.
#include <cstring>
#include <string>

#include "conformance.h"

namespace {

TEST(Network, APortThatIsNotRedirectedHasNoConnection) {
    SKIP_ON_WINE("Wine's network provider knows drive letters only: a printer port gives ERROR_BAD_DEVICE");
    char remote[64];
    DWORD size = sizeof remote;
    EXPECT_EQ(WNetGetConnectionA("LPT8:", remote, &size), static_cast<DWORD>(ERROR_NOT_CONNECTED));
}

}  // namespace
