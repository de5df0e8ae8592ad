#include "LanguageFonts.h"

#include <mutex>
#include <set>

#include <wx/log.h>

#include "DebugLog.h"

namespace {

bool StartsWith(const CStdString& code, const char* prefix) {
    return code.size() >= 2 && code.Left(2).EqualsNoCase(prefix);
}

bool StartsWithAny(const CStdString& code, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (StartsWith(code, p)) return true;
    return false;
}

struct LanguageRow {
    int codePage;
    wxFontEncoding encoding;
    const char* charset;
};

LanguageRow RowOf(const CStdString& code) {
    if (StartsWith(code, "ja")) return {932, wxFONTENCODING_CP932, "Shift-JIS"};
    if (code.EqualsNoCase("zh_TW") || code.EqualsNoCase("zh_HK")) return {950, wxFONTENCODING_CP950, "Windows-950"};
    if (StartsWith(code, "zh")) return {936, wxFONTENCODING_CP936, "Windows-936"};
    if (StartsWith(code, "ko")) return {949, wxFONTENCODING_CP949, "Windows-949"};
    if (StartsWith(code, "th")) return {874, wxFONTENCODING_CP874, "Windows-874"};
    if (StartsWithAny(code, {"ru", "bg"})) return {1251, wxFONTENCODING_CP1251, "Windows-1251"};
    if (StartsWithAny(code, {"pl", "cs", "hu", "ro", "sl"})) return {1250, wxFONTENCODING_CP1250, "Windows-1250"};
    if (StartsWith(code, "el")) return {1253, wxFONTENCODING_CP1253, "Windows-1253"};
    if (StartsWith(code, "he")) return {1255, wxFONTENCODING_CP1255, "Windows-1255"};
    if (StartsWith(code, "ar")) return {1256, wxFONTENCODING_CP1256, "windows-1256"};
    if (StartsWith(code, "tr")) return {1254, wxFONTENCODING_CP1254, "windows-1254"};
    return {0, wxFONTENCODING_DEFAULT, "Windows-1252"};
}

// The stand-ins of the faces that language files name. MS Sans Serif's
// stand-in there holds bitmaps only, whose spacing the toolkit's text layout
// does not keep (the letters run together): it is left out.
const char kStandInFolder[] = "/usr/share/wine/fonts/";
const struct {
    const char* face;
    std::vector<const char*> files;
} kStandIns[] = {
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}},
};

std::mutex g_standInMutex;
std::set<CStdString>& AddedFiles() {
    static auto* added = new std::set<CStdString>;
    return *added;
}

std::mutex g_listerMutex;
FaceLister& Lister() {
    static FaceLister lister;
    return lister;
}

std::vector<wxString> ListFaces(wxFontEncoding encoding) {
    {
        std::lock_guard<std::mutex> lock(g_listerMutex);
        if (Lister()) return Lister()(encoding);
    }
    FrontEndFontEnumerator enumerator;
    enumerator.EnumerateFacenames(wxFONTENCODING_SYSTEM, false);
    return enumerator.faces;
}

}  // namespace

bool FrontEndFontEnumerator::OnFacename(const wxString& face) {
    faces.push_back(face);
    return true;
}

wxFontEncoding LanguageToFontEncoding(const CStdString& language) { return RowOf(language).encoding; }

CStdString LanguageToCharset(const CStdString& language) { return RowOf(language).charset; }

wxFont* CreateLanguageFont(const CStdString& language, const CStdString& face, int pointSize) {
    const wxFontEncoding encoding = LanguageToFontEncoding(language);
    const wxString wanted = (face.empty() ? CStdString("Arial") : face).ToWxString();
    const std::vector<wxString> faces = ListFaces(encoding);
    if (faces.empty()) return nullptr;
    wxString chosen = faces.front();
    for (const wxString& f : faces)
        if (f.CmpNoCase(wanted) == 0) chosen = wanted;
    // Pango chooses glyphs by script, not by encoding: the encoding is kept
    // as the font's, the face decides.
    wxFont* font = new wxFont(pointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, chosen,
                              wxFONTENCODING_DEFAULT);
    return font;
}

std::vector<CStdString> StandInFiles(const CStdString& face) {
    std::vector<CStdString> files;
    for (const auto& row : kStandIns)
        if (face.EqualsNoCase(row.face))
            for (const char* file : row.files) files.push_back(CStdString(kStandInFolder) + file);
    return files;
}

bool AddStandInFaces(const std::vector<CStdString>& faces) {
    std::lock_guard<std::mutex> lock(g_standInMutex);
    bool allAdded = true;
    for (const CStdString& face : faces)
        for (const CStdString& file : StandInFiles(face)) {
            if (AddedFiles().count(file)) continue;
            bool added;
            {
                wxLogNull quiet;  // a missing file is logged below, not shown in a box
                added = wxFont::AddPrivateFont(file.ToWxString());
            }
            if (added) {
                AddedFiles().insert(file);
                continue;
            }
            allAdded = false;
            GetDebugLog() << "AddStandInFaces: the stand-in of the face " << face << " could not be added." << std::endl
                          << "\t" << file << std::endl;
        }
    return allAdded;
}

void SetFaceLister(FaceLister lister) {
    std::lock_guard<std::mutex> lock(g_listerMutex);
    Lister() = std::move(lister);
}
