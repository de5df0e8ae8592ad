#include "DefaultFonts.h"

#include <memory>
#include <mutex>

#include <wx/app.h>

#include "LanguageFonts.h"
#include "NlsFile.h"

namespace {

struct Fonts {
    bool made = false;
    CStdString defaultFace, fixedFace;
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

}  // namespace

void EnsureDefaultFonts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Fonts& f = State();
    if (f.made || !wxTheApp) return;
    f.made = true;
    f.defaultFace = FaceText("DefaultFont");
    f.fixedFace = FaceText("FixedFont");
    const CStdString language = GetCurrentLanguage();
    std::unique_ptr<wxFont> font(CreateLanguageFont(language, f.defaultFace, 10));
    if (font) f.defaultFont = *font;
    font.reset(CreateLanguageFont(language, "Courier New", 10));
    if (font) f.fixedFont = *font;
}

const wxFont& GetDefaultFont() { return State().defaultFont; }
const wxFont& GetFixedFont() { return State().fixedFont; }
CStdString GetDefaultFaceText() { return State().defaultFace; }
CStdString GetFixedFaceText() { return State().fixedFace; }
