// One page of a file in an image's run/ folder, mapped shared, so that every
// process of the image sees the same words in it at once (wake-up words,
// change counters). The file starts as zeros.
#pragma once

#include <string>

namespace winshim::detail {

// Null when the folder or the file cannot be made or mapped.
void* MapRunPage(const std::string& imageDir, const char* name);
void UnmapRunPage(void* page);

}  // namespace winshim::detail
