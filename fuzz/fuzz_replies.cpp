// The printer's replies: the input is one reply, read by every parser of the
// link (device information, supply map, supply table, supply details, alert
// list and the simple alerts), each parser that counts first asked twice as
// the link asks it; then the bytes as a template block of their own, walked
// item by item.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "PrinterLink.h"
#include "TemplateReader.h"

namespace {

class Walker : public TemplateWalker {
public:
    int Descend(int level, const TemplateReader::Item&) override { return level < 16 ? level + 1 : -1; }
    void ContainerEnded(int) override {}
    void Value(int, const TemplateReader::Item& item, const TemplateReader& reader) override {
        // The bytes named by an item lie inside the block.
        if (item.dt == TemplateReader::kBytes && item.dataLength) {
            volatile uint8_t sum = 0;
            const uint8_t* bytes = reader.Data(item.dataOffset);
            for (size_t i = 0; i < item.dataLength; ++i) sum = sum + bytes[i];
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    // A copy of exactly the bytes received, so that a read past them shows.
    const std::vector<uint8_t> reply(data, data + size);
    const uint8_t* bytes = reply.data();

    CPrinterLink link;
    link.ParseDeviceInfo(bytes, size);
    link.ParseSupplyMap(bytes, size);
    {
        size_t count = 0;
        CPrinterLink::ParseSupplyTable(bytes, size, nullptr, count);
        std::vector<SupplyEntry> table(count);
        CPrinterLink::ParseSupplyTable(bytes, size, table.data(), count);
        CPrinterLink::ParseSupplyDetails(bytes, size, table.data(), count);
    }
    SupplyAlerts alerts;
    {
        size_t count = 0;
        CPrinterLink::ParseAlertList(bytes, size, nullptr, count);
        std::vector<AlertEntry> list(count);
        CPrinterLink::ParseAlertList(bytes, size, list.data(), count);
        link.MapAlertEntries(list.data(), count, alerts);
    }
    link.MapSimpleAlerts(bytes, size, alerts);

    {
        TemplateReader reader;
        if (reader.Open(bytes, size) && reader.ReadTemplates()) {
            Walker walker;
            walker.WalkRoots(reader);
        }
    }
    return 0;
}
