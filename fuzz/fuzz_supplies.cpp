// The supplies tools' command lines: the monitor's (also handed over by a
// second start through the clipboard), the reorder program's, the fields
// split from them, and the browser command read from the registry.
#include <cstdint>
#include <string>

#include "CMonitorApp.h"
#include "CommandFields.h"
#include "OrderApp.h"
#include "OrderUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseMonitorCommandLine(text.c_str());
    ParsePercent(text.c_str());
    ParseOrderCommandLine(text.c_str());
    SplitBrowserCommand(text.c_str());
    SplitCommandFields(text.c_str(), 5);
    return 0;
}
