/*
 * Reads a file through the Win32 file calls into memory, then lets the toolkit decode those bytes
 * from a memory stream. The bitmap form only converts the decoded image. A failure at any step
 * gives an empty image or bitmap, and logging stays off during decoding.
 */
#include "WindowsImage.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include "win32.h"

namespace {

// Larger files are not pictures a template shows.
const DWORD kMaxImageBytes = 64u * 1024u * 1024u;

}  // namespace

bool ReadWindowsFile(const CStdString& path, size_t maxBytes, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (path.empty()) return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = GetFileSize(file, nullptr);
    // An empty file, a file whose size query fails, or a file larger than maxBytes is refused
    // before anything is read.
    bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= maxBytes;
    if (ok) {
        bytes.resize(size);
        DWORD read = 0;
        ok = ReadFile(file, bytes.data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(file);
    // Every false return leaves the vector empty, so a short read never hands on part of a file.
    if (!ok) bytes.clear();
    return ok;
}

wxImage LoadWindowsImage(const CStdString& windowsPath, wxBitmapType type) {
    std::vector<unsigned char> bytes;
    // Picture files are capped at 64 MiB.
    if (!ReadWindowsFile(windowsPath, kMaxImageBytes, bytes)) return wxImage();
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxLogNull quiet;  // a damaged file is an empty picture, not a dialog
    wxImage image;
    if (!image.LoadFile(stream, type)) return wxImage();
    return image;
}

wxBitmap LoadWindowsBitmap(const CStdString& windowsPath, wxBitmapType type) {
    const wxImage image = LoadWindowsImage(windowsPath, type);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
