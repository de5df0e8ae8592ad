// Version resources: the input as a version block asked for its values, and
// as a file whose version resource is looked for and read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "win32.h"

namespace {

void AskBlock(const void* block) {
    const char* queries[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904B0\\FileVersion",
                             "\\StringFileInfo\\040904E4\\ProductName", "\\StringFileInfo", "\\Nothing\\There"};
    for (const char* query : queries) {
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(block, query, &value, &length) && value && length) {
            volatile char sink = *static_cast<const char*>(value);
            (void)sink;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    // A block as GetFileVersionInfoA hands it out: aligned, and as long as
    // its first node says with the room for ANSI texts behind it (a caller's
    // block is trusted for that much, as on Windows).
    if (size >= 2) {
        const size_t declared = data[0] | data[1] << 8;
        std::vector<uint32_t> block((std::max(size, 2 * declared + 4)) / 4 + 1);
        std::memcpy(block.data(), data, size);
        AskBlock(block.data());
    }

    if (!fuzzsupport::PutFile("C:\\fz\\x.dll", data, size)) return 0;
    DWORD handle = 0;
    const DWORD length = GetFileVersionInfoSizeA("C:\\fz\\x.dll", &handle);
    if (length == 0 || length > (1u << 20)) return 0;
    std::vector<uint32_t> info(length / 4 + 1);
    if (GetFileVersionInfoA("C:\\fz\\x.dll", handle, length, info.data())) AskBlock(info.data());
    return 0;
}
