// Compressed distribution files (Lempel-Ziv "SZDD" and cabinets): the type
// told, then expanded through LZ32, through the installer's expansion and
// through the System folder's expand.exe extraction.
#include <cstdint>

#include "FuzzSupport.h"
#include "Uncompress.h"
#include "win32.h"
#include "winshim/setupapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    // The output folder is emptied too, so each input's expansion starts with no file left by an
    // earlier one.
    fuzzsupport::FreshFolder("fz_out");
    if (!fuzzsupport::PutFile("C:\\fz\\driver.dl_", data, size)) return 0;
    Uncompress::GetCompressionType("C:\\fz\\driver.dl_");
    char expanded[MAX_PATH];
    // Only whether the call survives the input matters here; the name is not read afterwards.
    Uncompress::GetExpandedName("C:\\fz\\driver.dl_", expanded);

    OFSTRUCT from{}, to{};
    char source[] = "C:\\fz\\driver.dl_";
    char target[] = "C:\\fz\\lz.out";
    // LZOpenFileA gives a negative value on failure, so only a handle of 0 or more is copied from
    // and closed.
    const INT in = LZOpenFileA(source, &from, OF_READ);
    if (in >= 0) {
        const INT out = LZOpenFileA(target, &to, OF_CREATE);
        if (out >= 0) {
            LZCopy(in, out);
            LZClose(out);
        }
        // The input handle is closed even when the output could not be made.
        LZClose(in);
    }

    PathObject src("C:\\fz\\driver.dl_");
    PathObject dst("C:\\fz_out\\driver.dll");
    CStdString written;
    Uncompress::UncompressFile(src, dst, written, false);

    unsigned extracted = 0;
    // The filter accepts every file, so everything the cabinet lists is extracted.
    winshim::ExtractCabinetFiles(
        "C:\\fz\\driver.dl_", [](const std::string&) { return true; }, "C:\\fz_out", extracted);
    return 0;
}
