// The font face and encoding for the language in use, and the charset name
// that HTML pages declare for it.
#pragma once
#include <functional>
#include <vector>

#include <wx/font.h>
#include <wx/fontenum.h>

#include "CStdString.h"

class FrontEndFontEnumerator : public wxFontEnumerator {
public:
    bool OnFacename(const wxString& face) override;
    ~FrontEndFontEnumerator() override = default;
    std::vector<wxString> faces;
};

wxFontEncoding LanguageToFontEncoding(const CStdString& language);
CStdString LanguageToCharset(const CStdString& language);
// A new font of the face (Arial when empty) for the language's encoding, the
// first face listed when the system lacks it; null when no face is listed.
// The caller owns the font.
wxFont* CreateLanguageFont(const CStdString& language, const CStdString& face, int pointSize);

// The faces listed for an encoding. Pango knows no font encodings, so every
// face of the system is listed; a test may give its own list instead (an
// empty function gives the system's again).
typedef std::function<std::vector<wxString>(wxFontEncoding)> FaceLister;
void SetFaceLister(FaceLister lister);
