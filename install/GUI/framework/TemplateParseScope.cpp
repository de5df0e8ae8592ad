#include "TemplateParseScope.h"

#include <map>

#include <wx/settings.h>

namespace {

struct Remembered {
    std::map<int, wxColour> colours;
    std::map<CStdString, wxBitmap> bitmaps;
};

int g_scopes = 0;

Remembered& Kept() {
    static Remembered* kept = new Remembered;
    return *kept;
}

}  // namespace

wxColour SystemColour(int index) {
    const auto ask = [index] { return wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)); };
    if (g_scopes == 0) return ask();
    std::map<int, wxColour>& colours = Kept().colours;
    auto it = colours.find(index);
    if (it == colours.end()) it = colours.emplace(index, ask()).first;
    return it->second;
}

wxBitmap SharedTemplateBitmap(const CStdString& file, const std::function<wxBitmap()>& make) {
    if (g_scopes == 0) return make();
    std::map<CStdString, wxBitmap>& bitmaps = Kept().bitmaps;
    auto it = bitmaps.find(file);
    if (it == bitmaps.end()) it = bitmaps.emplace(file, make()).first;
    return it->second;
}

TemplateParseScope::TemplateParseScope() { ++g_scopes; }

TemplateParseScope::~TemplateParseScope() {
    if (--g_scopes > 0) return;
    Kept().colours.clear();
    Kept().bitmaps.clear();
}
