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

// Language files name Windows faces for their texts ("DefaultFont=Tahoma"),
// which the host lacks; a wider face put in their place cuts texts laid out
// for them. The host keeps faces made to stand in for some of them (Debian's
// fonts-wine); those of the named faces are added to the process's font
// configuration, beside the program's own fonts, and the toolkit's text
// layout looks its faces up again. Only the files of named faces are read,
// once; they are given before the fonts of those faces are made. A bold file
// that holds the regular letters is thickened there, as a face without a
// bold file is. False when a named face has a stand-in that could not be
// added or thickened (logged). On the GUI thread: the text layout is its.
bool AddStandInFaces(const std::vector<CStdString>& faces);
// The stand-in files of a face ("Tahoma": its regular and bold files), host
// paths; none for a face without one.
std::vector<CStdString> StandInFiles(const CStdString& face);

// The faces listed for an encoding. Pango knows no font encodings, so every
// face of the system is listed; a test may give its own list instead (an
// empty function gives the system's again).
typedef std::function<std::vector<wxString>(wxFontEncoding)> FaceLister;
void SetFaceLister(FaceLister lister);
