#include "DefaultFonts.h"

#include <memory>
#include <mutex>

#include <wx/app.h>

#include "FontLibrary.h"
#include "LanguageFonts.h"
#include "NlsFile.h"

namespace {

struct Fonts {
    bool made = false;       // the face texts and the language are taken
    bool fontsMade = false;  // the fonts are made from them
    CStdString defaultFace, fixedFace, language;
    wxFont defaultFont, fixedFont;
};

std::mutex g_mutex;
Fonts& State() {
    static auto* fonts = new Fonts;
    return *fonts;
}

CStdString FaceText(const char* key) {
    const CStdString text = NlsFile::GetString(key);
    return NlsFile::IsResolved(text) ? text : CStdString();
}

// The fonts of the texts taken, made when a window first asks for one: the
// font library's start, begun on a thread of its own before the toolkit's,
// has ended by then, and the first look at the system's faces sees the
// program's own fonts among them; the template parse goes on without them
// meanwhile.
const Fonts& MadeFonts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Fonts& f = State();
    if (f.made && !f.fontsMade) {
        f.fontsMade = true;
        WaitForFontLibrary();
        // Before any font of the named faces is made, the HTML texts' and
        // the labels' included.
        AddStandInFaces({f.defaultFace, f.fixedFace});
        std::unique_ptr<wxFont> font(CreateLanguageFont(f.language, f.defaultFace, 10));
        if (font) f.defaultFont = *font;
        font.reset(CreateLanguageFont(f.language, "Courier New", 10));
        if (font) f.fixedFont = *font;
    }
    return f;
}

}  // namespace

void EnsureDefaultFonts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Fonts& f = State();
    if (f.made || !wxTheApp) return;
    f.made = true;
    f.defaultFace = FaceText("DefaultFont");
    f.fixedFace = FaceText("FixedFont");
    f.language = GetCurrentLanguage();
}

const wxFont& GetDefaultFont() { return MadeFonts().defaultFont; }
const wxFont& GetFixedFont() { return MadeFonts().fixedFont; }
// The windows that take the faces by name make fonts of them: the faces are
// made known first.
CStdString GetDefaultFaceText() { return MadeFonts().defaultFace; }
CStdString GetFixedFaceText() { return MadeFonts().fixedFace; }
