// Windows paths in the image: each line of the input is a path, put through
// the path, file and folder calls. What an input makes it removes again, so
// that every input starts from the same image.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "win32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, bool>> made;  // path, folder
    size_t at = 0;
    for (int n = 0; n < 8 && at <= input.size(); ++n) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string path = input.substr(at, end - at);
        at = end + 1;
        const char* p = path.c_str();
        char buffer[MAX_PATH];
        char* part = nullptr;
        GetFullPathNameA(p, sizeof buffer, buffer, &part);
        GetShortPathNameA(p, buffer, sizeof buffer);
        GetLongPathNameA(p, buffer, sizeof buffer);
        GetFileAttributesA(p);
        GetDriveTypeA(p);
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(p, &found);
        if (search != INVALID_HANDLE_VALUE) {
            for (int k = 0; k < 16 && FindNextFileA(search, &found); ++k) {
            }
            FindClose(search);
        }
        HANDLE file = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD got = 0;
            ReadFile(file, buffer, sizeof buffer, &got, nullptr);
            CloseHandle(file);
        }
        // Even lines make a folder, odd ones a file, where nothing is yet.
        if (n % 2 == 0) {
            if (CreateDirectoryA(p, nullptr)) made.emplace_back(path, true);
        } else {
            file = CreateFileA(p, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(file, p, static_cast<DWORD>(path.size()), &written, nullptr);
                CloseHandle(file);
                made.emplace_back(path, false);
            }
        }
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        it->second ? RemoveDirectoryA(it->first.c_str()) : DeleteFileA(it->first.c_str());
    return 0;
}
