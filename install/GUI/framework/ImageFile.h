// Pictures named by Windows paths: read through the machine image and
// decoded by the toolkit.
#pragma once
#include <wx/image.h>

#include "CStdString.h"

// False (image unchanged) when the file cannot be read or decoded.
bool LoadImageFile(const CStdString& path, wxBitmapType type, wxImage& image);
