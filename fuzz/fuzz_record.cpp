// The install record: a record file, its sidecar of user entries and an old
// record file (three parts of the input) opened with the conversion of the
// older forms, then asked what the removal asks and saved.
#include <cstdint>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "FuzzSupport.h"
#include "PathObject.h"
#include "UninstallLog.h"

namespace {

// Enough to reach every kind of entry without a walk that only repeats.
const size_t kMaxComponents = 32;

void PutOrRemove(const CStdString& path, const std::string& bytes) {
    if (bytes.empty())
        DeleteFileA(path.c_str());
    else
        fuzzsupport::PutFile(path, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 3);
    PathObject file = UninstallLog::GetRecordPath();
    PutOrRemove(file.GetFullPath(), parts[0]);
    file.SetName("TavFiles.usr");
    PutOrRemove(file.GetFullPath(), parts[1]);
    file.SetName("Tavfiles.log");
    PutOrRemove(file.GetFullPath(), parts[2]);

    UninstallLog record(2);
    record.SetProductKey("P1");
    record.Open(true, false);

    CStdStringList keys;
    record.GetProductKeys(keys);
    record.HasInstalledComponents();
    CStdStringList components;
    record.GetSubComponents("Install", components, true);
    size_t walked = 0;
    for (const CStdString& component : components) {
        if (++walked > kMaxComponents) break;
        record.IsComponentInstalled(component, true);
        record.IsShared(component);
        record.IsUsedByOtherProducts(component);
        record.IsDescendant("Install", component, true);
        CStdStringList names;
        record.GetRequiredBy(component, names);
        record.GetSubComponents(component, names, false);
        record.GetSpecial(component, "InstallDir");
        for (int type = UninstallLog::ItemFile; type < UninstallLog::ItemTypeCount; ++type) {
            CStdStringList items;
            record.GetItems(type, component, items);
            if (!items.empty()) record.CountItemReferences(type, items.front());
        }
    }
    record.SaveTo(PathObject("C:\\fz\\saved.ulf"));
    // What a removal does last: the components go, the emptied record with them.
    for (const CStdString& component : components) record.RemoveComponent(component, false);
    record.SaveTo(PathObject("C:\\fz\\saved.ulf"));
    return 0;
}
