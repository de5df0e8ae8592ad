// The install record: the input as "TavFiles.ulf" in the System folder, then
// as the sidecar "TavFiles.usr" that every opening converts; each time opened,
// its component tree walked and the record saved and read back.
#include <cstdint>
#include <string>

#include "CStdStringList.h"
#include "FuzzSupport.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    const std::string folder = SystemPath(SystemPathSystem, true).GetDir();
    for (const char* name : {"TavFiles.ulf", "TavFiles.usr"}) {
        for (const char* old : {"TavFiles.ulf", "TavFiles.usr"}) DeleteFileA((folder + "\\" + old).c_str());
        if (!fuzzsupport::PutFile(folder + "\\" + name, data, size)) return 0;
        UninstallLog record(2);
        record.SetProductKey("P1");
        record.Open(false, false);
        CStdStringList keys;
        record.GetProductKeys(keys);
        CStdStringList components;
        record.GetSubComponents("Install", components, true);
        for (const CStdString& component : components) {
            record.IsComponentInstalled(component, false);
            CStdStringList items;
            record.GetItems(UninstallLog::ItemFile, component, items);
            for (const CStdString& item : items) record.CountItemReferences(UninstallLog::ItemFile, item);
        }
        record.IsDescendant("Install", "Missing", false);
        record.CountItemReferences(UninstallLog::ItemFolder, "C:\\Missing");
        if (record.SaveTo(PathObject(folder + "\\out.ulf"))) {
            UninstallLog again(2);
            again.Read(folder + "\\out.ulf");
        }
        record.RemoveComponent("Missing", false);
    }
    return 0;
}
