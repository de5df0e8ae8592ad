// What the fuzz targets share: one temporary machine image per process, a
// guard that aborts on any file access outside it while an input runs, and
// small helpers to put an input into the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// The host folder of this process's machine image, made at the first call
// and removed when the process ends normally.
const std::string& ImageRoot();

// While one lives, a path call (open, stat, mkdir, unlink, dlopen ...) of
// the code under test that names anything outside the image aborts the
// process with the path and the call. Makes the image first.
class InsideImage {
public:
    InsideImage();
    ~InsideImage();
    InsideImage(const InsideImage&) = delete;
    InsideImage& operator=(const InsideImage&) = delete;
};

// Writes the bytes to a Windows path of the image through the layer; the
// folder must exist.
bool PutFile(const std::string& windowsPath, const uint8_t* data, size_t size);
bool PutFile(const std::string& windowsPath, const std::string& bytes);

// The files of an input made of several: the parts between the lines
// "----8<----" (a missing part is empty), at most count of them; the last
// part keeps any further separators.
extern const char kPartSeparator[];
std::vector<std::string> Parts(const uint8_t* data, size_t size, size_t count);

// Removes the folder C:\<name> with all it holds and makes it again, empty:
// each input starts from the same image.
void FreshFolder(const std::string& name);

}  // namespace fuzzsupport
