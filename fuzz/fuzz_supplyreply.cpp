// The printer's replies that carry template blocks: the input is one reply,
// read as a supply table and as an alert list (both passes of each, as the
// monitor and the reorder program read them), and as a supply map.
#include <cstdint>
#include <vector>

#include "PrinterLink.h"

namespace {

template <typename Entry>
void BothPasses(void (*parse)(const uint8_t*, size_t, Entry*, size_t&), const std::vector<uint8_t>& reply) {
    size_t count = 0;
    parse(reply.data(), reply.size(), nullptr, count);
    std::vector<Entry> entries(count);
    parse(reply.data(), reply.size(), entries.data(), count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the bytes received, so that reading past them shows.
    const std::vector<uint8_t> reply(data, data + size);
    BothPasses(&CPrinterLink::ParseSupplyTable, reply);
    BothPasses(&CPrinterLink::ParseSupplyDetails, reply);
    BothPasses(&CPrinterLink::ParseAlertList, reply);
    CPrinterLink link;
    link.ParseSupplyMap(reply.data(), reply.size());
    return 0;
}
