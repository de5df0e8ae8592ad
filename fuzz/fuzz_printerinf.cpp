// Printer INF files as the installer stand-in installs a driver from them:
// models offered, sections followed through Windows' own INF, files looked
// up beside the INF (plain or compressed) and in the driver cache, the
// driver added and removed again so that each input starts from the same
// spooler.
#include <cstdint>

#include "FuzzSupport.h"
#include "PrinterInf.h"
#include "win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    // The INF, one file beside it that its copy lists may name, and one
    // compressed file ("FUZZ.DL_", for "FUZZ.DLL") when the input has a third
    // part.
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 3);
    if (!fuzzsupport::PutFile("C:\\fz\\in.inf", parts[0]) || !fuzzsupport::PutFile("C:\\fz\\FUZZ.GPD", parts[1]))
        return 0;
    if (!parts[2].empty() && !fuzzsupport::PutFile("C:\\fz\\FUZZ.DL_", parts[2])) return 0;
    const PrinterInf inf("C:\\fz\\in.inf");
    if (!inf.IsRead()) return 0;
    int tried = 0;
    for (const CStdString& model : inf.Models()) {
        if (++tried > 4) break;
        PrinterInf::Driver driver;
        inf.Resolve(model, driver);
        const CStdString name = "Fuzz " + std::to_string(tried);
        if (inf.Install(model, name))
            DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>(name.c_str()), DPD_DELETE_UNUSED_FILES, 0);
    }
    return 0;
}
