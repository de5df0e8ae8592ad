/*
 * Turns the text values of a GUI element's template properties into fields: positions, sizes,
 * focus rectangles, colours, style bits, images and texts. Style, mode and image-format names are
 * looked up in one name-to-bits table filled at construction, with an OS-dependent prefix on the
 * extended layout styles. Malformed values are logged or ignored and leave defaults or earlier
 * values. Reset restores the defaults, and a main window's starting style differs from a child's.
 */
#include "ElementProperties.h"

#include <cstdlib>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "ScreenScaling.h"
#include "TemplateParseScope.h"
#include "SystemPath.h"
#include "TextFileLookup.h"
#include "Tokenizer.h"

namespace {

const char kParsing[] = "Parsing GUI elements: ";
const int kDefaultFrameStyle = 0x20400E40;

std::vector<CStdString> SplitList(const CStdString& value, char separator) {
    std::vector<CStdString> parts;
    Tokenizer tokens(value.c_str(), separator, Tokenizer::TrimLeading);
    tokens.GetAllTokens(parts);
    return parts;
}

// A name without a dot is taken as a bitmap: "logo" gives "BMP", "Logo.jpg" gives "JPG".
CStdString ExtensionOf(const CStdString& name) {
    const size_t dot = name.rfind('.');
    CStdString ext = dot == CStdString::npos ? CStdString("BMP") : CStdString(name.substr(dot + 1));
    ext.MakeUpper();
    return ext;
}

}  // namespace

int ReadTemplateInt(const CStdString& text) {
    // strtol reads the leading digits and gives 0 for text that has none: "12px" gives 12, "abc"
    // 0. The result is clamped to int range where long is wider.
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > 0x7FFFFFFFL) v = 0x7FFFFFFFL;
    if (v < -0x7FFFFFFFL - 1) v = -0x7FFFFFFFL - 1;
    return static_cast<int>(v);
}

// Only "true", in any case, is true; "1" or "yes" is false.
bool ReadTemplateBool(const CStdString& text) { return text.EqualsNoCase("true"); }

ElementProperties::ElementProperties() { InitStyleTable(); }

void ElementProperties::Reset(bool isMain) {
    for (int i = 0; i < ImageSlots; ++i) m_images[i].clear();
    textX = textY = 0;
    focusX = focusY = focusWidth = focusHeight = 0;
    for (int i = 0; i < TextDisabled; ++i) m_texts[i].clear();
    m_colours[ColourBackground] = *wxBLACK;
    m_colours[ColourForeground] = *wxWHITE;
    // -1 is also what SetSize leaves for a malformed size.
    x = y = -1;
    width = height = -1;
    // Only the main window starts with a style; a child starts at -1.
    style = isMain ? kDefaultFrameStyle : -1;
    exStyle = 0;
    imagePath.clear();
    sash = 0;
    mode = -1;
    forceHtml = false;
    mouseOverFocus = false;
    maxSize = 0;
    m_colours[ColourButtonFace] = SystemColour(15);
    m_colours[ColourButtonFocus] = SystemColour(21);
    m_colours[ColourButtonShadow] = SystemColour(16);
    m_colours[ColourButtonOutline] = SystemColour(20);
    mask.clear();
    focusDotOnly = false;
    skipHighlight = false;
}

void ElementProperties::InsertStyle(const char* name, int value) { m_styles.emplace(name, value); }

void ElementProperties::InitStyleTable() {
    // The lambda picks a prefix by Windows family; when family is null, the extended layout names
    // get no entries and SetExStyle ignores them.
    const char* family = SharedStyleFamily([]() -> const char* {
        OSInfo os;
        if (os.isWin9x()) return "9X_";
        if (os.isWin2KOrLater()) return "XP2K_";
        if (os.getType() == OSTypeNT4) return "NT_";
        return nullptr;
    });
    if (family) {
        static const struct {
            const char* name;
            int value;
        } kFamily[] = {{"WS_EX_LEFTSCROLLBAR", 0x4000},
                       {"WS_EX_RTLREADING", 0x2000},
                       {"WS_EX_RIGHT", 0x1000},
                       {"WS_EX_LAYOUTRTL", 0x400000},
                       {"WS_EX_NOINHERITLAYOUT", 0x100000}};
        // Example: with the "XP2K_" prefix the name is "XP2K_WS_EX_RTLREADING", worth 0x2000.
        for (const auto& f : kFamily) InsertStyle((CStdString(family) + f.name).c_str(), f.value);
    }
    static const struct {
        const char* name;
        int value;
    } kRows[] = {
        {"DEFAULT_FRAME_STYLE", kDefaultFrameStyle}, {"ICONIZE", 0x4000},
        {"TE_MULTILINE", 0x20}, {"TE_READONLY", 0x10}, {"TE_PASSWORD", 0x800},
        {"SIMPLE_BORDER", 0x2000000},
        {"GA_PROGRESSBAR", 0x10}, {"GA_SMOOTH", 0x20},
        {"TE_NUMBER", 0x1},
        {"LC_LIST", 0x10}, {"LC_REPORT", 0x20}, {"LC_ICON", 0x4}, {"LC_SMALL_ICON", 0x8}, {"LC_ALIGN_LEFT", 0x80},
        {"LC_ALIGN_TOP", 0x40}, {"LC_ALIGN_TOP", 0x40}, {"LC_AUTOARRANGE", 0x100}, {"LC_EDIT_LABELS", 0x400},
        {"LC_NO_HEADER", 0x800}, {"LC_SINGLE_SEL", 0x2000}, {"LC_SORT_ASCENDING", 0x4000},
        {"LC_SORT_DESCENDING", 0x8000}, {"LC_HRULES", 0x2}, {"LC_VRULES", 0x1},
        {"DOUBLE_BORDER", 0x10000000}, {"SUNKEN_BORDER", 0x8000000}, {"RAISED_BORDER", 0x4000000},
        {"SIMPLE_BORDER", 0x2000000}, {"STATIC_BORDER", 0x1000000}, {"NO_BORDER", 0x200000}, {"NO_3D", 0x800000},
        {"CAPTION", 0x20000000}, {"SYSTEM_MENU", 0x800}, {"MINIMIZE_BOX", 0x400}, {"MAXIMIZE_BOX", 0x200},
        {"SPLIT_VERTICAL", 0x2}, {"SPLIT_HORIZONTAL", 0x1},
        {"SP_3D", 0x300}, {"SP_3DSASH", 0x100}, {"SP_3DBORDER", 0x200}, {"SP_FULLSASH", 0x400}, {"SP_BORDER", 0x20},
        {"SP_NOBORDER", 0x0}, {"SP_NOSASH", 0x10}, {"SP_PERMIT_UNSPLIT", 0x40}, {"SP_LIVE_UPDATE", 0x80},
        {"BMP", 0x1}, {"JPG", 0x11},
        {"RB_GROUP", 0x4},
        {"CB_READONLY", 0x10}, {"CB_SORT", 0x8}, {"CB_DROPDOWN", 0x20}, {"CB_SIMPLE", 0x4},
        {"TR_NO_BUTTONS", 0x0}, {"TR_HAS_BUTTONS", 0x1}, {"TR_NO_LINES", 0x4}, {"TR_HIDE_ROOT", 0x800},
        {"TR_LINES_AT_ROOT", 0x8}, {"TR_ROW_LINES", 0x400}, {"TR_SINGLE", 0x0}, {"TR_MULTIPLE", 0x20},
        {"HW_SCROLLBAR_AUTO", 0x4}, {"HW_SCROLLBAR_NEVER", 0x2},
    };
    // Image formats share this table, so SetImage finds "BMP" as 0x1 and "JPG" as 0x11.
    for (const auto& r : kRows) InsertStyle(r.name, r.value);
}

bool ElementProperties::LookupStyle(const CStdString& upperName, int& value) const {
    // The name must already be upper case; callers upper-case it first.
    auto it = m_styles.find(upperName);
    if (it == m_styles.end()) return false;
    value = it->second;
    return true;
}

bool ElementProperties::SetPosition(const CStdString& value) {
    const std::vector<CStdString> parts = SplitList(value, ',');
    // Extra parts are ignored, and with fewer than two, x and y keep their values. Example: "10,
    // 20" gives 10 and 20, leading blanks being trimmed.
    if (parts.size() < 2) {
        GetDebugLog() << kParsing << "Position property is not defined correctly." << std::endl;
        return false;
    }
    x = ReadTemplateInt(parts[0]);
    y = ReadTemplateInt(parts[1]);
    return true;
}

void ElementProperties::SetSize(const CStdString& value) {
    const std::vector<CStdString> parts = SplitList(value, ',');
    if (parts.size() < 2) {
        // A malformed size resets both to -1 rather than keeping the old values.
        width = height = -1;
        return;
    }
    width = ReadTemplateInt(parts[0]);
    height = ReadTemplateInt(parts[1]);
}

void ElementProperties::SetColour(int slot, const CStdString& value) {
    const std::vector<CStdString> parts = SplitList(value, ',');
    if (parts.size() >= 3) {
        // Each channel keeps only its low byte: "300,0,0" gives red 44.
        m_colours[slot] = wxColour(static_cast<unsigned char>(ReadTemplateInt(parts[0]) & 0xFF),
                                   static_cast<unsigned char>(ReadTemplateInt(parts[1]) & 0xFF),
                                   static_cast<unsigned char>(ReadTemplateInt(parts[2]) & 0xFF));
        return;
    }
    // Without three parts the slot falls back: background to black, foreground to white, the
    // others to a system colour from this table.
    static const int kFallbackSystem[ColourSlots] = {-1, -1, 15, 13, 16, 20};
    if (slot == ColourBackground) m_colours[slot] = *wxBLACK;
    else if (slot == ColourForeground) m_colours[slot] = *wxWHITE;
    else m_colours[slot] = SystemColour(kFallbackSystem[slot]);
}

void ElementProperties::SetStyle(const CStdString& value) {
    // The value replaces the style, and unknown names add nothing: "te_multiline|bogus" gives
    // 0x20, and an all-unknown list gives 0.
    style = 0;
    for (CStdString part : SplitList(value, '|')) {
        part.MakeUpper();
        int bits = 0;
        if (LookupStyle(part, bits)) style |= bits;
    }
}

void ElementProperties::SetExStyle(const CStdString& value) {
    exStyle = 0;
    // Unlike SetStyle, the text goes through ResolveText before it is split.
    for (CStdString part : SplitList(ResolveText(value), '|')) {
        part.MakeUpper();
        int bits = 0;
        if (LookupStyle(part, bits)) exStyle |= bits;
    }
}

void ElementProperties::SetMode(const CStdString& value) {
    CStdString name = value;
    name.MakeUpper();
    int bits = 0;
    // An unknown name leaves mode at its earlier value, -1 after Reset.
    if (LookupStyle(name, bits)) mode = bits;
}

void ElementProperties::SetSash(const CStdString& value) {
    sash = ReadTemplateInt(value);
    const float factor = static_cast<float>(GetDpiScale());
    // Scaling is skipped between 0.95 and 1.05; at 1.5, a sash of 200 becomes ScaledToInt(300.0).
    if (!(factor > 0.95f && factor < 1.05f)) sash = ScaledToInt(sash * static_cast<double>(factor));
}

void ElementProperties::SetButtonTextPosition(const CStdString& value) {
    const std::vector<CStdString> parts = SplitList(value, ',');
    // Malformed text leaves textX and textY unchanged.
    if (parts.size() < 2) {
        GetDebugLog() << kParsing << "Button Text Position property is not defined correctly." << std::endl;
        return;
    }
    textX = ReadTemplateInt(parts[0]);
    textY = ReadTemplateInt(parts[1]);
}

void ElementProperties::SetButtonFocusRect(const CStdString& value) {
    const std::vector<CStdString> parts = SplitList(value, ',');
    // Fewer than four parts leaves the whole rectangle unchanged.
    if (parts.size() < 4) {
        GetDebugLog() << kParsing << "Button Focus Rect property is not defined correctly." << std::endl;
        return;
    }
    focusX = ReadTemplateInt(parts[0]);
    focusY = ReadTemplateInt(parts[1]);
    focusWidth = ReadTemplateInt(parts[2]);
    focusHeight = ReadTemplateInt(parts[3]);
}

void ElementProperties::SetText(int slot, const CStdString& value) {
    CStdString text = value;
    text.TrimLeft();
    m_texts[slot] = ResolveText(text);
}

CStdString ElementProperties::ConfigImagePath(const CStdString& file) const {
    PathObject path = TemplateConfigFolder();
    path.AppendDir("Image");
    // Image files are taken from the Image folder under the template configuration folder.
    path.SetName(file);
    return path.GetFullPath();
}

bool ElementProperties::SetImage(const CStdString& value) {
    const CStdString ext = ExtensionOf(value);
    int type = 0;
    if (!LookupStyle(ext, type)) {
        GetDebugLog() << kParsing << "Image format not supported: " << ext << "(Filename: " << value << ")"
                      << std::endl;
        return false;
    }
    // imageType is set before the file check, so a missing file still changes it while imagePath
    // is cleared.
    imageType = type;
    imagePath = ConfigImagePath(value);
    if (!FileOp::FileExists(PathObject(imagePath))) {
        GetDebugLog() << kParsing << "Image file not found: " << imagePath << std::endl;
        imagePath.clear();
        return false;
    }
    return true;
}

void ElementProperties::SetButtonImage(int slot, const CStdString& value) {
    const CStdString ext = ExtensionOf(value);
    int type = 0;
    // Unlike SetImage, an unknown format is only logged: imageType keeps its earlier value and an
    // existing file is still stored in the slot.
    if (LookupStyle(ext, type)) imageType = type;
    else
        GetDebugLog() << kParsing << "Image format not supported: " << ext << "(Filename: " << value << ")"
                      << std::endl;
    const CStdString full = ConfigImagePath(value);
    if (FileOp::FileExists(PathObject(full))) m_images[slot] = full;
    else GetDebugLog() << kParsing << "Image file not found: " << full << std::endl;
}

bool ElementProperties::SetTextFile(const CStdString& value) {
    PathObject path(value);
    bool found = true;
    if (!path.HasDir()) {
        // A bare name is searched for in Config and in the current language's folder, both under
        // the parent of the program folder.
        const PathObject base = SystemPath(SystemPathProgramDir, false).GetParentDir();
        PathObject config = base;
        config.AppendDir("Config");
        PathObject language = base;
        language.AppendDir(GetCurrentLanguage());
        found = FileExistsInDirectories(path, {config.GetDir(), language.GetDir()});
    }
    // The caption is cleared first, so a failed lookup or read leaves it empty.
    m_texts[TextCaption].clear();
    if (!found || !ReadTextFile(path, m_texts[TextCaption])) {
        GetDebugLog() << kParsing << "Text file not found" << ":" << value << std::endl;
        return false;
    }
    return true;
}
