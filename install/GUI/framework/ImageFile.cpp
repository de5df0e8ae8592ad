/*
 * Reads a whole file into memory through the Windows file calls, then decodes it with the toolkit
 * from a memory stream.
 */
#include "ImageFile.h"

#include <string>

#include <wx/log.h>
#include <wx/mstream.h>

#include "win32.h"

bool LoadImageFile(const CStdString& path, wxBitmapType type, wxImage& image) {
    // An empty path fails at once, without a file call.
    if (path.empty()) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    if (bytes.empty()) return false;
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    // Silences the toolkit's log while decoding, so a bad file only yields false.
    wxLogNull quiet;
    wxImage loaded;
    if (!loaded.LoadFile(stream, type) || !loaded.IsOk()) return false;
    // The caller's image changes only after a successful decode.
    image = loaded;
    return true;
}
