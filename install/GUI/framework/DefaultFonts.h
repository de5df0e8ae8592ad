// The process-wide default fonts: a default font with the language's
// "DefaultFont" face and a fixed font, both 10 points, made once.
#pragma once
#include <wx/font.h>

#include "CStdString.h"

// Makes the fonts the first time it runs with the toolkit running.
void EnsureDefaultFonts();
const wxFont& GetDefaultFont();
const wxFont& GetFixedFont();
// The faces that the HTML texts and the buttons' labels take.
CStdString GetDefaultFaceText();
CStdString GetFixedFaceText();
