// Zip archives: listed, then extracted and listed into a folder of the image.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "ZipExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    if (!fuzzsupport::PutFile("C:\\fz\\in.zip", data, size)) return 0;
    std::vector<CStdString> names;
    ZipListFiles(PathObject("C:\\fz\\in.zip"), names);
    ZipExtractAndListFiles(PathObject("C:\\fz\\in.zip"), PathObject("C:\\fz\\out\\"), names);
    return 0;
}
