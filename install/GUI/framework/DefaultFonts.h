// The process-wide default fonts: a default font with the language's
// "DefaultFont" face and a fixed font, both 10 points, made once.
#pragma once
#include <wx/font.h>

#include "CStdString.h"

// Takes the face texts and the language the first time it runs with the
// toolkit running; the fonts are made from them when first asked for, and
// neither changes afterwards.
void EnsureDefaultFonts();
const wxFont& GetDefaultFont();
const wxFont& GetFixedFont();
// The faces that the HTML texts and the buttons' labels take.
CStdString GetDefaultFaceText();
CStdString GetFixedFaceText();
