// The AVI window's animations: any bytes either load as a playable file,
// whose every frame then decodes into a picture of the header's size, or
// are refused.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "AviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AviFile avi;
    if (!avi.Load(std::vector<uint8_t>(data, data + size))) {
        if (avi.IsOk() || avi.GetFrameCount() != 0) std::abort();
        return 0;
    }
    const size_t pixels = static_cast<size_t>(avi.GetWidth()) * avi.GetHeight();
    if (avi.GetWidth() > AviFile::kMaxSide || avi.GetHeight() > AviFile::kMaxSide || pixels > AviFile::kMaxPixels)
        std::abort();
    // Forwards, then back to the first, which starts the drawing again.
    const size_t frames = std::min<size_t>(avi.GetFrameCount(), 64);
    for (size_t i = 0; i < frames; ++i) {
        avi.DecodeFrame(i);
        if (avi.GetPicture().size() != pixels * 3) std::abort();
    }
    avi.DecodeFrame(0);
    return 0;
}
