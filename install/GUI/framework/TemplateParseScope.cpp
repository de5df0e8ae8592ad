/*
 * Caches toolkit answers while at least one TemplateParseScope is alive. A nesting counter, raised
 * by each constructor and lowered by each destructor, decides whether a lookup asks afresh or goes
 * through the kept colour map, bitmap map or single-value slot. The last scope to end empties them
 * all, so the next scope asks again.
 */
#include "TemplateParseScope.h"

#include <map>

#include <wx/settings.h>

namespace {

struct Remembered {
    std::map<int, wxColour> colours;
    std::map<CStdString, wxBitmap> bitmaps;
    bool dpiKnown = false;
    double dpiScale = 1.0;
    bool familyKnown = false;
    const char* family = nullptr;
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
    // ask runs only on a miss; a hit hands back a copy of the kept colour.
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

namespace {

// The answer kept in the scope's slot, asked for the first time here.
template <typename T>
T AskedOnce(bool& known, T& value, const std::function<T()>& ask) {
    // Outside any scope nothing is stored, so known stays false and the first scope still asks
    // once.
    if (g_scopes == 0) return ask();
    if (!known) {
        value = ask();
        known = true;
    }
    return value;
}

}  // namespace

double SharedDpiScale(const std::function<double()>& ask) {
    return AskedOnce(Kept().dpiKnown, Kept().dpiScale, ask);
}

const char* SharedStyleFamily(const std::function<const char*()>& ask) {
    return AskedOnce(Kept().familyKnown, Kept().family, ask);
}

TemplateParseScope::TemplateParseScope() { ++g_scopes; }

TemplateParseScope::~TemplateParseScope() {
    // An inner scope only decrements. The outermost one clears: the kept scale and family values
    // stay in their slots but are marked unknown, so they are asked again.
    if (--g_scopes > 0) return;
    Remembered& kept = Kept();
    kept.colours.clear();
    kept.bitmaps.clear();
    kept.dpiKnown = kept.familyKnown = false;
}
