// What the parse of a template file asks of the toolkit again and again:
// the system colours that elements and their data objects start with (the
// toolkit builds a style context for each question), the pictures that
// several windows name, and the facts of the machine that each element
// reads. While a TemplateParseScope lives each is made once:
// nothing can change the theme or the files' reading before the parse
// returns to the event loop.
#pragma once
#include <functional>

#include <wx/bitmap.h>
#include <wx/colour.h>

#include "CStdString.h"

// The colour of the system colour index (the toolkit's numbering).
wxColour SystemColour(int index);
// The bitmap that make gives for the picture file; within a scope, made once
// per file name and shared (bitmaps share their pixels until drawn into).
wxBitmap SharedTemplateBitmap(const CStdString& file, const std::function<wxBitmap()>& make);
// What every element asks again: the screen's scale (the image's machine
// file read for each) and the Windows family's prefix of the style names
// (the system's version read for each). Within a scope each is asked once.
double SharedDpiScale(const std::function<double()>& ask);
const char* SharedStyleFamily(const std::function<const char*()>& ask);

// GUI thread only; scopes may nest.
class TemplateParseScope {
public:
    TemplateParseScope();
    ~TemplateParseScope();
    TemplateParseScope(const TemplateParseScope&) = delete;
    TemplateParseScope& operator=(const TemplateParseScope&) = delete;
};
