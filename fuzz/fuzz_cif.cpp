// CIF files: the input is the file; its defines are evaluated, and each of
// its sections' values read with the defines substituted.
#include <cstdint>
#include <string>

#include "CifFile.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    if (!fuzzsupport::PutFile("C:\\fz\\component.cif", data, size)) return 0;
    CifFile cif(true);
    cif.SetFileName("C:\\fz\\component.cif");
    if (!cif.Read("C:\\fz\\component.cif")) return 0;
    cif.InitDefines(nullptr);
    for (IniSection* section : cif.GetSections()) {
        CStdString key, value;
        section->Reset();
        for (int n = 0; n < 64 && section->GetCurrentValue(key, value); ++n, section->Next()) {
        }
    }
    cif.GetInstallDir("Printers.Driver#Fuzz");
    return 0;
}
