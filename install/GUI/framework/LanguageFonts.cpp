#include "LanguageFonts.h"

#include <mutex>
#include <set>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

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
//
// Tahoma's bold file holds the regular design's letters (outlines and
// bitmaps alike) on the bold design's wider advances: drawn as it is, a bold
// line comes out regular, its letters spread apart ("Fin ish"). The font
// configuration thickens its letters, as it thickens a face that has no
// bold file; the advances stay the bold design's, so bold texts take the
// room they take on the system.
const char kStandInFolder[] = "/usr/share/wine/fonts/";
struct StandInFile {
    const char* name;
    bool regularLetters;  // a bold file with the regular design's letters
};
const struct StandIn {
    const char* face;
    std::vector<StandInFile> files;
} kStandIns[] = {
    {"Tahoma", {{"tahoma.ttf", false}, {"tahomabd.ttf", true}}},
};

const StandIn* StandInOf(const CStdString& face) {
    for (const StandIn& row : kStandIns)
        if (face.EqualsNoCase(row.face)) return &row;
    return nullptr;
}

CStdString PathOf(const StandInFile& file) { return CStdString(kStandInFolder) + file.name; }

// Has the configuration thicken the letters of the font file.
bool Embolden(FcConfig* config, const CStdString& path) {
    const CStdString rule = "<fontconfig><match target=\"font\"><test name=\"file\"><string>" + path +
                            "</string></test><edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>"
                            "</match></fontconfig>";
    return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);
}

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
    if (const StandIn* row = StandInOf(face))
        for (const StandInFile& file : row->files) files.push_back(PathOf(file));
    return files;
}

bool AddStandInFaces(const std::vector<CStdString>& faces) {
    std::lock_guard<std::mutex> lock(g_standInMutex);
    // The process's configuration, which the toolkit's text layout reads and
    // which holds the program's own fonts: the toolkit's private fonts would
    // go to a configuration of its own, where no rule can be added.
    FcConfig* config = FcConfigGetCurrent();
    bool allAdded = true, anyAdded = false;
    for (const CStdString& face : faces) {
        const StandIn* row = StandInOf(face);
        if (!row) continue;
        for (const StandInFile& file : row->files) {
            const CStdString path = PathOf(file);
            if (AddedFiles().count(path)) continue;
            if (!config || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
                allAdded = false;
                GetDebugLog() << "AddStandInFaces: the stand-in of the face " << face << " could not be added."
                              << std::endl
                              << "\t" << path << std::endl;
                continue;
            }
            AddedFiles().insert(path);
            anyAdded = true;
            if (file.regularLetters && !Embolden(config, path)) {
                allAdded = false;
                GetDebugLog() << "AddStandInFaces: the bold stand-in of the face " << face
                              << " could not be thickened; its bold texts are drawn thin." << std::endl
                              << "\t" << path << std::endl;
            }
        }
    }
    // The text layout keeps what it has looked up (the faces listed, the
    // fonts found for a face): it looks again, with the stand-ins.
    if (anyAdded) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
    return allAdded;
}

void SetFaceLister(FaceLister lister) {
    std::lock_guard<std::mutex> lock(g_listerMutex);
    Lister() = std::move(lister);
}
