// Pictures named by Windows paths of the machine image, read through the
// file calls and decoded by the toolkit.
#pragma once
#include <cstddef>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "CStdString.h"

// The bytes of a file of the image, when it has between 1 and maxBytes.
bool ReadWindowsFile(const CStdString& windowsPath, size_t maxBytes, std::vector<unsigned char>& bytes);

// The picture of the file in the given format (wxBITMAP_TYPE_BMP ...); an
// invalid image when the file cannot be read or decoded. Nothing is shown
// or logged for a failure: callers decide.
wxImage LoadWindowsImage(const CStdString& windowsPath, wxBitmapType type);
wxBitmap LoadWindowsBitmap(const CStdString& windowsPath, wxBitmapType type);
