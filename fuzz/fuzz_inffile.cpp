// Driver INF files: read from the image and asked for install sections.
#include <cstdint>

#include "FuzzSupport.h"
#include "InfFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    if (!fuzzsupport::PutFile("C:\\fz\\in.inf", data, size)) return 0;
    InfFile inf("C:\\fz\\in.inf");
    // The device ids named by the models, and one that is named nowhere.
    std::vector<CStdString> ids = {"USBPRINT\\VENDORMODEL1234", ""};
    for (IniSection* section : inf.GetSections()) {
        CStdString key, value;
        section->Reset();
        for (int n = 0; n < 8 && section->GetCurrentValue(key, value); ++n, section->Next()) {
            const int comma = value.Find(",");
            if (comma >= 0) ids.push_back(value.Mid(comma + 1));
        }
    }
    for (const CStdString& id : ids) {
        inf.GetDeviceInstallSection(id);
        inf.FindModelInstallSection(id);
    }
    return 0;
}
