// .reg files: imported into the registry of the image; the keys that the
// seeds use are exported, imported again and must come out the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "winshim/advapi32/regfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    std::string error;
    winshim::ImportRegText(std::string(reinterpret_cast<const char*>(data), size), error);
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Fuzz", "HKEY_CURRENT_USER\\Software\\Fuzz"}) {
        std::string text, again;
        if (!winshim::ExportRegKey(key, text, error)) continue;
        if (!winshim::ImportRegText(text, error)) std::abort();
        if (!winshim::ImportRegText(winshim::RegTextToUtf16File(text), error)) std::abort();
        if (!winshim::ExportRegKey(key, again, error) || again != text) std::abort();
        // The next input starts without them.
        winshim::ImportRegText("Windows Registry Editor Version 5.00\r\n\r\n[-" + std::string(key) + "]\r\n", error);
    }
    return 0;
}
