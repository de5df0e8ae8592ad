// The image's command interpreter: the input is a batch file, run over a
// small tree of files under C:\fz that is made afresh for each input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "win32.h"
#include "winshim/programs/cmdinterp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    CreateDirectoryA("C:\\fz\\sub", nullptr);
    fuzzsupport::PutFile("C:\\fz\\a.txt", "a");
    fuzzsupport::PutFile("C:\\fz\\sub\\b.tmp", "b");
    if (!fuzzsupport::PutFile("C:\\fz\\job.bat", data, size)) return 0;
    winshim::RunBatchFile("C:\\fz\\job.bat", [](const std::string&) {});
    return 0;
}
