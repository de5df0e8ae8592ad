/*
 * Turns a template's XML elements into ControlTemplate records, each carrying a ControlData
 * object, and groups them into TemplateSets stored under the upper-case window name. ParseWindow
 * is the entry point: it builds the set for a window's direct control children, then walks the
 * child elements, parsing nested Window elements recursively and reading Include files whose
 * Secondary root adds more children to the same walk. ParseElement sends each control element to
 * the parser for its kind, which resets the ElementProperties, applies the child entries through
 * SetAttribute, collects list containers, and creates the data object. Data objects collect in
 * m_dataObjects and are passed up from child windows to their parent; the data of a refused
 * element is deleted. A thread-local walk record, shared by the nested calls on one thread, limits
 * nesting depth and reads each included file at most once.
 */
#include "GuiElement.h"

#include <memory>

#include <wx/bitmap.h>
#include <wx/image.h>

#include "DebugLog.h"
#include "FileOp.h"
#include "FindFile.h"
#include "LangBitmapList.h"
#include "NlsFile.h"
#include "ScreenScaling.h"
#include "ScriptHost.h"
#include "SystemPath.h"
#include "TemplateParseScope.h"
#include "TextFileLookup.h"
#include "Tokenizer.h"
#include "WindowsImage.h"

namespace {

// Prefix of the debug-log messages written while parsing elements.
const char kParsing[] = "Parsing GUI elements: ";
const char kMissingId[] = "Missing id attribute for a Window Element.";

// Element and attribute names are compared without regard to case throughout.
bool Is(const CStdString& name, const char* word) { return name.EqualsNoCase(word); }

std::vector<CStdString> Split(const CStdString& text, char separator) {
    std::vector<CStdString> parts;
    // Leading whitespace is trimmed from each part.
    Tokenizer tokens(text.c_str(), separator, Tokenizer::TrimLeading);
    tokens.GetAllTokens(parts);
    return parts;
}

// Works for any data object that has AddColumn, such as BoxData and GridData.
template <class Data>
void AddColumns(Data* data, const std::vector<CStdString>& texts) {
    for (const CStdString& text : texts) {
        ColumnInfo column;
        GuiElement::ParseColumnInfo(text, column);
        data->AddColumn(column);
    }
}

// The files already read in this build of the templates, so that a file
// that includes itself, directly or through others, is read once.
struct IncludeWalk {
    // Case-insensitive, so paths that differ only in letter case count as the same file.
    std::set<CStdString, StdStringLessNoCase> files;
    int depth = 0;  // of the window being parsed
};

// Windows nest a few levels in any real template; a file nesting them deeper
// is refused before the walk exhausts the stack.
const int kMaxWindowDepth = 256;
// Set by the outermost ParseWindow call on a thread and shared by every nested call on that
// thread.
thread_local IncludeWalk* t_walk = nullptr;

}  // namespace

void GuiElement::LoadFromXml(const XmlElement& source) {
    // Clears the previous content, which lets one GuiElement object be reloaded for each child in
    // the loops below.
    ClearContent();
    SetName(source.GetName());
    AppendText(source.GetText());
    SetParent(source.GetParent());
    XmlAttributes attributes;
    source.GetAttributes(attributes);
    for (const auto& a : attributes) AddAttribute(a.first, a.second);
    std::list<XmlElement*> children;
    source.GetChildren(children);
    for (XmlElement* child : children) AddChild(child);
}

bool GuiElement::IsControlElement(const CStdString& name) {
    // Names match without regard to case; other elements, such as Include or PROPERTIES, are not
    // turned into control records.
    static const char* const kNames[] = {"Button",   "GAUGE",       "StaticBox", "ComboBox", "StaticText", "Window",
                                         "Splitter", "RadioButton", "EditBox",   "CheckBox", "Tree",       "ListBox",
                                         "MENU",     "ImageListBox", "Grid",     "AviWindow"};
    for (const char* n : kNames)
        if (Is(name, n)) return true;
    return false;
}

// Appends to out and leaves whatever out already held.
void GuiElement::GetDataObjects(std::vector<ControlData*>& out) const {
    out.insert(out.end(), m_dataObjects.begin(), m_dataObjects.end());
}

void GuiElement::AddDataObjects(std::vector<ControlData*> objects) {
    m_dataObjects.insert(m_dataObjects.end(), objects.begin(), objects.end());
}

TemplateSet* GuiElement::BuildControlTemplates() {
    // The caller receives the set and deletes it when it stays empty.
    TemplateSet* set = new TemplateSet;
    GuiElement element;
    ControlTemplate record;
    std::list<XmlElement*> children;
    GetChildren(children);
    for (XmlElement* child : children) {
        element.LoadFromXml(*child);
        if (!IsControlElement(element.GetName())) continue;
        // The same record and element objects are reused, so each child starts from a reset
        // record.
        record.Reset();
        // The first refused element ends the loop; records and data objects from earlier children
        // are kept.
        if (!element.ParseElement(record)) {
            m_success = false;
            // The refused element's data object belongs to nobody else.
            for (ControlData* data : element.m_dataObjects) delete data;
            element.m_dataObjects.clear();
            break;
        }
        set->push_back(record);
        // The element's data objects move to this element, which then answers for them.
        AddDataObjects(element.m_dataObjects);
        element.m_dataObjects.clear();
    }
    return set;
}

bool GuiElement::ParseWindow(TemplateSetMap* sets, const CStdString& setName) {
    std::unique_ptr<IncludeWalk> ownWalk;
    // Only the outermost call creates the walk record; nested calls find it already set.
    if (!t_walk) {
        ownWalk.reset(new IncludeWalk);
        t_walk = ownWalk.get();
    }
    // Declared after ownWalk, so it is destroyed first and clears the thread-local pointer before
    // the record is freed.
    struct WalkEnd {
        bool own;
        ~WalkEnd() {
            if (own) t_walk = nullptr;
        }
    } walkEnd{ownWalk != nullptr};
    // Depth counts the ParseWindow calls active on this thread; the outermost runs at depth 0, so
    // at most 256 levels are parsed.
    if (t_walk->depth >= kMaxWindowDepth) {
        GetDebugLog() << "GuiElement::ParseWindow: Windows nested deeper than " << kMaxWindowDepth
                      << " levels, not parsed." << std::endl
                      << "\t" << setName << std::endl;
        m_success = false;
        return false;
    }
    // Raises the depth for this call and lowers it again on every return path.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(d) { ++depth; }
        ~Level() { --depth; }
    } level(t_walk->depth);

    TemplateSet* set = BuildControlTemplates();
    if (!set->empty()) {
        // Upper-casing the key makes window names case-insensitive; "Main" and "MAIN" fill the
        // same entry.
        CStdString key = setName;
        key.MakeUpper();
        auto it = sets->find(key);
        if (it != sets->end()) {
            // A window of the same name parsed later replaces the earlier one.
            delete it->second;
            it->second = set;
        } else {
            (*sets)[key] = set;
        }
    } else {
        delete set;
    }
    // A set parsed before a failure is still stored in the map, but no child windows or includes
    // are read.
    if (!m_success) return false;

    std::list<XmlElement*> work;
    GetChildren(work);
    // Parsed include documents stay alive until the loop ends, because the work list holds
    // pointers into their element trees.
    std::vector<std::unique_ptr<XmlDocument>> documents;
    GuiElement element;
    // Elements appended to the list during the loop are visited by this same loop, so includes
    // inside included files are followed too.
    for (auto it = work.begin(); it != work.end(); ++it) {
        element.LoadFromXml(**it);
        if (Is(element.GetName(), "Window")) {
            CStdString id;
            // A nested window without an ID fails the whole parse at once.
            if (!element.FindAttribute("ID", id)) {
                GetDebugLog() << kParsing << kMissingId << std::endl;
                m_success = false;
                return false;
            }
            if (m_success) {
                // The nested window runs on its own element object, and its result becomes this
                // window's success flag.
                m_success = element.ParseWindow(sets, Utf8ToLanguageText(id));
                AddDataObjects(element.m_dataObjects);
                element.m_dataObjects.clear();
            }
        } else if (Is(element.GetName(), "Include")) {
            PathObject path = TemplateConfigFolder();
            path.SetName(Utf8ToLanguageText(element.GetText()));
            const CStdString full = path.GetFullPath();
            // The walk's file set spans all windows, so a file already read for any window in this
            // walk is skipped, whether included again by itself or by another window.
            if (!t_walk->files.insert(full).second) {
                GetDebugLog() << "GuiElement::ParseWindow: Template file included again, skipped." << std::endl
                              << "\t" << full << std::endl;
                continue;
            }
            documents.emplace_back(new XmlDocument(full));
            XmlElement* root = documents.back()->Parse();
            // Only a root named Secondary adds elements; any other root is parsed but contributes
            // nothing.
            if (root && Is(root->GetName(), "Secondary")) {
                std::list<XmlElement*> more;
                root->GetChildren(more);
                work.insert(work.end(), more.begin(), more.end());
            }
        }
    }
    return m_success;
}

CStdString GuiElement::Attribute(const char* name, bool* present) const {
    CStdString value;
    const bool found = FindAttribute(name, value);
    // present tells an absent attribute from one that is set.
    if (present) *present = found;
    return Utf8ToLanguageText(value);
}

bool GuiElement::SetAttribute(const CStdString& name, const CStdString& value) {
    ElementProperties& p = m_properties;
    typedef ElementProperties EP;
    // Entries that take the text as written.
    if (Is(name, "POSITION")) return p.SetPosition(value);
    if (Is(name, "BGCOLOR")) return p.SetColour(EP::ColourBackground, value), true;
    if (Is(name, "FGCOLOR")) return p.SetColour(EP::ColourForeground, value), true;
    if (Is(name, "SIZE")) return p.SetSize(value), true;
    if (Is(name, "STYLE")) return p.SetStyle(value), true;
    if (Is(name, "EXSTYLE")) return p.SetExStyle(value), true;
    if (Is(name, "MODE")) return p.SetMode(value), true;
    if (Is(name, "SASH")) return p.SetSash(value), true;
    if (Is(name, "IMAGEDIR")) return p.imageDir = value, true;
    if (Is(name, "IMAGEEXCEPTION")) return p.imageException = value, true;
    if (Is(name, "LISTSIZE")) return p.listSize = ReadTemplateInt(value), true;
    if (Is(name, "BUTTONTEXTPOSITION")) return p.SetButtonTextPosition(value), true;
    if (Is(name, "BUTTONFOCUSRECT")) return p.SetButtonFocusRect(value), true;
    if (Is(name, "BUTTONCOLORFACE")) return p.SetColour(EP::ColourButtonFace, value), true;
    if (Is(name, "BUTTONCOLORFOCUS")) return p.SetColour(EP::ColourButtonFocus, value), true;
    if (Is(name, "BUTTONCOLORSHADOW")) return p.SetColour(EP::ColourButtonShadow, value), true;
    if (Is(name, "BUTTONCOLOROUTLINE")) return p.SetColour(EP::ColourButtonOutline, value), true;
    if (Is(name, "BUTTONCOLORALL")) {
        // Sets every colour slot numbered from the face slot through the outline slot to the same
        // value.
        for (int slot = EP::ColourButtonFace; slot <= EP::ColourButtonOutline; ++slot) p.SetColour(slot, value);
        return true;
    }
    if (Is(name, "MOUSEOVERFOCUS")) return p.mouseOverFocus = ReadTemplateBool(value), true;
    if (Is(name, "FORCEHTML")) return p.forceHtml = ReadTemplateBool(value), true;
    if (Is(name, "MAXSIZE")) return p.maxSize = ReadTemplateInt(value), true;
    if (Is(name, "MASK")) return p.mask = value, true;
    if (Is(name, "FOCUSDOTONLY")) return p.focusDotOnly = ReadTemplateBool(value), true;
    if (Is(name, "SKIPHIGHLIGHT")) return p.skipHighlight = ReadTemplateBool(value), true;

    // Entries that take the text with its user texts and variables resolved.
    const CStdString resolved = ResolveText(value);
    if (Is(name, "IMAGE")) return p.SetImage(resolved);
    if (Is(name, "BUTTONUPIMAGE")) return p.SetButtonImage(EP::ImageUp, resolved), true;
    if (Is(name, "BUTTONDOWNIMAGE")) return p.SetButtonImage(EP::ImageDown, resolved), true;
    if (Is(name, "BUTTONDISABLEDIMAGE")) return p.SetButtonImage(EP::ImageDisabled, resolved), true;
    if (Is(name, "BUTTONFOCUSIMAGE")) return p.SetButtonImage(EP::ImageFocus, resolved), true;
    if (Is(name, "TEXTFILE")) return p.SetTextFile(resolved);
    if (Is(name, "TITLE")) return p.SetText(EP::TextTitle, resolved), true;
    if (Is(name, "CAPTION")) return p.SetText(EP::TextCaption, resolved), true;
    if (Is(name, "CAPTIONCLICKED")) return p.SetText(EP::TextClicked, resolved), true;
    if (Is(name, "CAPTIONSELECTED")) return p.SetText(EP::TextSelected, resolved), true;
    if (Is(name, "CAPTIONSELECTEDCLICKED")) return p.SetText(EP::TextSelectedClicked, resolved), true;
    if (Is(name, "CAPTIONDISABLED")) return p.SetText(EP::TextDisabled, resolved), true;
    if (Is(name, "FILENAME")) return p.fileName = resolved, true;
    if (Is(name, "FUNCTION")) return p.function = resolved, true;
    if (Is(name, "FUNCTIONPARMS")) return p.functionParms = resolved, true;
    // Wildcard text goes through ResolveText a second time.
    if (Is(name, "WILDCARD")) return p.wildcard = ResolveText(resolved), true;
    // An unknown entry name is ignored and does not fail the element.
    return true;
}

bool GuiElement::ApplyEntries(const std::list<XmlElement*>& children, const std::vector<const char*>& containers,
                              Containers& collected) {
    bool ok = true;
    GuiElement entry;
    for (XmlElement* child : children) {
        entry.LoadFromXml(*child);
        const CStdString name = entry.GetName();
        const char* container = nullptr;
        // Matching is case-insensitive; if two container names match, the later one in the list
        // wins.
        for (const char* c : containers)
            if (Is(name, c)) container = c;
        if (container) {
            // The key is upper-cased, so "ItemImages" is collected under "ITEMIMAGES", the
            // spelling ParseBox looks up.
            CStdString key(container);
            key.MakeUpper();
            std::vector<CStdString>& texts = collected[key];
            std::list<XmlElement*> items;
            entry.GetChildren(items);
            GuiElement item;
            for (XmlElement* i : items) {
                item.LoadFromXml(*i);
                const CStdString text = Utf8ToLanguageText(item.GetText());
                // Only DATA items have their user texts and variables resolved; other container
                // items keep the converted text.
                texts.push_back(key == "DATA" ? ResolveText(text) : text);
            }
            continue;
        }
        // After the first entry that fails, later plain entries are no longer applied, while
        // containers are still collected.
        if (ok && !SetAttribute(name, Utf8ToLanguageText(entry.GetText()))) ok = false;
    }
    return ok;
}

bool GuiElement::ApplyChildren(const std::vector<const char*>& containers, Containers& collected) {
    std::list<XmlElement*> children;
    GetChildren(children);
    return ApplyEntries(children, containers, collected);
}

void GuiElement::Geometry(ControlTemplate& record, bool withStyle) {
    ScaleGeometry(record, wxPoint(m_properties.x, m_properties.y), wxSize(m_properties.width, m_properties.height));
    // Without style, the record's style fields are left untouched.
    if (withStyle) {
        record.style = m_properties.style;
        record.exStyle = m_properties.exStyle;
    }
}

void GuiElement::Keep(ControlTemplate& record, ControlData* data) {
    // The record points at the data; m_dataObjects is the list through which the data is passed to
    // the parent or deleted on failure.
    record.data = data;
    m_dataObjects.push_back(data);
}

bool GuiElement::ParseElement(ControlTemplate& record) {
    bool hasId = false;
    // Every control element needs an ID; without one the element is refused and logged.
    const CStdString id = Attribute("ID", &hasId);
    if (!hasId) {
        GetDebugLog() << kParsing << kMissingId << std::endl;
        return false;
    }
    record.SetName(id);
    const CStdString name = GetName();
    ElementProperties& p = m_properties;
    Containers collected;
    bool ok = true;

    // Window, Splitter, ListBox, ComboBox, ImageListBox, Grid and Button have their own parsers;
    // the remaining kinds are handled inline below.
    if (Is(name, "Window")) return ParseWindowElement(record);
    if (Is(name, "Splitter")) return ParseSplitter(record);
    if (Is(name, "ListBox") || Is(name, "ComboBox")) return ParseBox(record);
    if (Is(name, "ImageListBox")) return ParseImageList(record);
    if (Is(name, "Grid")) return ParseGrid(record);
    if (Is(name, "Button")) return ParseButton(record);

    if (Is(name, "EditBox")) {
        record.kind = 7;
        // Properties are reset before the entries are applied, so nothing carries over from an
        // earlier element parsed through the same object.
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        Geometry(record, true);
        // The mask text goes into the record itself, while the caption and maximum size go into
        // the data.
        record.SetExtra(p.mask);
        ControlData* data = new ControlData;
        data->SetValue(p.GetText(ElementProperties::TextCaption));
        data->SetControl(p.maxSize);
        Keep(record, data);
    } else if (Is(name, "StaticText")) {
        record.kind = 20;
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        Geometry(record, true);
        TextData* data = new TextData;
        data->SetValue(p.GetText(ElementProperties::TextCaption));
        data->forceHtml = p.forceHtml;
        Keep(record, data);
    } else if (Is(name, "GAUGE")) {
        record.kind = 9;
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        Geometry(record, true);
        ControlData* data = new ControlData;
        // A gauge's value is the element's name, not a caption.
        data->SetValue(name);
        Keep(record, data);
    } else if (Is(name, "MENU")) {
        record.kind = 14;
        p.Reset(false);
        ok = ApplyChildren({"DATA"}, collected);
        // A menu takes position and size but not style.
        Geometry(record, false);
        BoxData* data = new BoxData;
        // Menu items come only from the DATA container, resolved as they were collected.
        for (const CStdString& item : collected["DATA"]) data->AddItem(item);
        Keep(record, data);
    } else if (Is(name, "StaticBox") || Is(name, "RadioButton") || Is(name, "CheckBox")) {
        record.kind = Is(name, "StaticBox") ? 18 : Is(name, "RadioButton") ? 16 : 3;
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        Geometry(record, true);
        ControlData* data = new ControlData;
        data->SetValue(p.GetText(ElementProperties::TextCaption));
        Keep(record, data);
    } else if (Is(name, "Tree")) {
        record.kind = 21;
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        const CStdString root = Attribute("ROOTNAME");
        Geometry(record, true);
        TreeControlData* data = new TreeControlData;
        data->SetValue(p.GetText(ElementProperties::TextCaption));
        data->SetRootName(root);
        Keep(record, data);
    } else if (Is(name, "AviWindow")) {
        record.kind = 1;
        p.Reset(false);
        ok = ApplyChildren({}, collected);
        PathObject file;
        file.SetPath(p.fileName);
        // A file name without a folder is taken from the program directory.
        if (!file.HasDir()) file.SetDir(SystemPath(SystemPathProgramDir, false).GetDir());
        AviData* data = new AviData;
        data->SetValue(p.GetText(ElementProperties::TextCaption));
        data->SetFile(file.GetFullPath());
        Geometry(record, true);
        Keep(record, data);
    } else {
        return false;
    }
    return ok;
}

bool GuiElement::ParseWindowElement(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    record.kind = 19;
    // A window whose ID is "MAIN", in any letter case, resets its properties differently from
    // other windows.
    p.Reset(record.GetName().EqualsNoCase("MAIN"));
    bool ok = true;
    std::list<XmlElement*> children;
    GetChildren(children);
    // Only the first PROPERTIES child is applied; later ones, and all other children such as
    // controls, are not read here.
    for (XmlElement* child : children) {
        if (!Is(child->GetName(), "PROPERTIES")) continue;
        std::list<XmlElement*> entries;
        child->GetChildren(entries);
        Containers none;
        ok = ApplyEntries(entries, {}, none);
        break;
    }
    Geometry(record, true);
    WindowData* data = new WindowData;
    data->windowName = record.GetName();
    const CStdString title = p.GetText(ElementProperties::TextTitle);
    // An empty title leaves the data's own value as it is.
    if (!title.empty()) data->SetValue(title);
    data->backgroundColour = p.GetColour(ElementProperties::ColourBackground);
    data->textColour = p.GetColour(ElementProperties::ColourForeground);
    if (!p.imagePath.empty()) {
        // The pages of a wizard commonly share one background picture.
        data->backgroundBitmap = new wxBitmap(SharedTemplateBitmap(p.imagePath, [&p] {
            wxImage image = LoadWindowsImage(p.imagePath, wxBITMAP_TYPE_ANY);
            // An image that fails to load gives an invalid bitmap instead of an error.
            if (!image.IsOk()) return wxBitmap();
            const float f = static_cast<float>(GetDpiScale());
            // Images are scaled only when the DPI scale is outside 0.95 to 1.05; at 1.5 an 800x600
            // picture becomes 1200x900.
            if (f <= 0.95f || f >= 1.05f)
                image.Rescale(ScaledToInt(image.GetWidth() * static_cast<double>(f)),
                              ScaledToInt(image.GetHeight() * static_cast<double>(f)));
            return wxBitmap(image);
        }));
    }
    Keep(record, data);
    return ok;
}

bool GuiElement::ParseSplitter(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    record.kind = 17;
    p.Reset(record.GetName().EqualsNoCase("MAIN"));
    Containers collected;
    const bool ok = ApplyChildren({}, collected);
    Geometry(record, true);
    SplitterData* data = new SplitterData;
    data->SetWindowName(record.GetName());
    const CStdString title = p.GetText(ElementProperties::TextTitle);
    if (!title.empty()) data->SetValue(title);
    // Sash position and split mode come straight from the SASH and MODE entries.
    data->sashPosition = p.sash;
    data->splitMode = p.mode;
    Keep(record, data);
    return ok;
}

bool GuiElement::ParseBox(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    // ListBox and ComboBox share this parser; only the record kind differs.
    record.kind = Is(GetName(), "ListBox") ? 12 : 4;
    const CStdString type = Attribute("TYPE");
    p.Reset(false);
    Containers collected;
    // Columns, item images and data items are collected as lists rather than applied as entries.
    const bool ok = ApplyChildren({"COLUMNS", "ItemImages", "DATA"}, collected);
    Geometry(record, true);
    BoxData* data = nullptr;
    // A SCRIPT box gets no list source, and its DATA items are not used; its items are left to be
    // added elsewhere.
    if (!type.EqualsNoCase("SCRIPT")) {
        CStdString library = p.fileName;
        if (type.EqualsNoCase("CUSTOM")) {
            PathObject path;
            path.SetPath(p.fileName);
            // A CUSTOM library without a folder is looked up in the program directory; other types
            // pass the file name unchanged.
            if (!path.HasDir()) path.SetDir(SystemPath(SystemPathProgramDir, false).GetDir());
            library = path.GetFullPath();
        }
        data = GetDataSourceMaker().MakeListSource(type, library, p.function, p.functionParms);
    }
    // When the maker returns no source, a plain BoxData holding the DATA items is used.
    if (!data) {
        data = new BoxData;
        if (!type.EqualsNoCase("SCRIPT"))
            for (const CStdString& item : collected["DATA"]) data->AddItem(item);
    }
    data->SetSkipHighlight(p.skipHighlight);
    AddColumns(data, collected["COLUMNS"]);
    // Item images are read only when the template had an ItemImages container.
    if (collected.count("ITEMIMAGES"))
        for (const CStdString& text : collected["ITEMIMAGES"]) {
            ItemImageInfo image;
            ParseItemImageInfo(text, image);
            data->AddItemImage(image);
        }
    Keep(record, data);
    return ok;
}

bool GuiElement::ParseImageList(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    record.kind = 11;
    p.Reset(false);
    Containers collected;
    const bool ok = ApplyChildren({}, collected);
    // Images are looked up under the media root in the folder named by IMAGEDIR.
    PathObject folder = SystemPath(SystemPathMediaRoot, false);
    folder.AppendDir(p.imageDir);
    std::vector<CStdString> exceptions;
    if (!p.imageException.empty()) {
        exceptions = Split(p.imageException, '|');
        // Exception names may hold script values, which are resolved before comparing.
        for (CStdString& e : exceptions) e = ResolveScriptString(e);
    }
    std::vector<CStdString> languages;
    // Only the Language type scans the folder; any other type hands the maker an empty language
    // list.
    if (Attribute("TYPE").EqualsNoCase("Language")) {
        PathObject pattern;
        pattern.SetPath(folder.GetDir() + "\\*.bmp");
        for (FindFile find(pattern); find.more; find.Next()) {
            if (find.IsDots()) continue;
            CStdString base = find.GetFileName();
            const size_t dot = base.rfind('.');
            if (dot != CStdString::npos) base = base.substr(0, dot);
            base.MakeLower();
            // Language names are two letters or two letters, underscore and two more; "EN_US.bmp"
            // gives "en_us" and is kept, "logo.bmp" gives "logo" and is dropped.
            const bool shape = base.size() == 2 || (base.size() == 5 && base[2] == '_');
            bool excepted = false;
            for (const CStdString& e : exceptions)
                if (base.EqualsNoCase(e.c_str())) excepted = true;
            if (shape && !excepted) languages.push_back(base);
        }
    }
    Geometry(record, true);
    ImageListData* data = new ImageListData;
    data->bitmapList = GetDataSourceMaker().MakeLanguageBitmaps(folder.GetDir(), languages);
    data->listSize = p.listSize;
    Keep(record, data);
    return ok;
}

bool GuiElement::ParseGrid(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    record.kind = 10;
    p.Reset(false);
    Containers collected;
    const bool ok = ApplyChildren({"COLUMNS"}, collected);
    // TYPE "LangMismatch" makes the maker supply the grid data; any other type gives an empty
    // GridData.
    GridData* data = Attribute("TYPE").EqualsNoCase("LangMismatch") ? GetDataSourceMaker().MakeLanguageGrid()
                                                                     : new GridData;
    data->SetValue(p.GetText(ElementProperties::TextCaption));
    Geometry(record, true);
    AddColumns(data, collected["COLUMNS"]);
    Keep(record, data);
    return ok;
}

bool GuiElement::ParseButton(ControlTemplate& record) {
    ElementProperties& p = m_properties;
    bool isDefault = false;
    // Only the presence of DEFAULT matters; its value is ignored.
    Attribute("DEFAULT", &isDefault);
    bool hasType = false;
    const CStdString type = Attribute("TYPE", &hasType);
    record.kind = 2;
    // A TYPE that names no browse kind leaves the plain button kind.
    if (hasType) {
        if (type.EqualsNoCase("DIRBROWSE")) record.kind = 6;
        else if (type.EqualsNoCase("FILEBROWSE")) record.kind = 8;
        else if (type.EqualsNoCase("PRINTERBROWSE")) record.kind = 15;
        else if (type.EqualsNoCase("COMPUTERBROWSE")) record.kind = 5;
    }
    bool hasFormat = false;
    const CStdString format = Attribute("FORMAT", &hasFormat);
    // Buttons are simple unless FORMAT is "NONSIMPLE" in any letter case.
    const bool simple = !hasFormat || !format.EqualsNoCase("NONSIMPLE");
    const bool browse = record.kind != 2;
    bool hasEditBox = false;
    const CStdString editBox = Attribute("EDITBOXID", &hasEditBox);
    // Browse buttons need the ID of the edit box they fill, and are refused before any entry is
    // applied.
    if (browse && !hasEditBox) {
        GetDebugLog() << kParsing << "Missing an editBoxId attribute for a browse type button element." << std::endl;
        return false;
    }
    p.Reset(false);
    Containers collected;
    const bool ok = ApplyChildren({}, collected);
    Geometry(record, true);
    typedef ElementProperties EP;
    if (browse) {
        BrowseButtonData* data = new BrowseButtonData;
        // Browse buttons are always simple, whatever FORMAT says.
        data->simple = true;
        data->SetValue(p.GetText(EP::TextCaption));
        data->SetEditBoxName(editBox);
        data->SetWildcard(p.wildcard);
        Keep(record, data);
        return ok;
    }
    ButtonData* data = new ButtonData;
    data->simple = simple;
    data->isDefault = isDefault;
    data->SetCaption(CaptionNormal, p.GetText(EP::TextCaption));
    const struct {
        int type, slot;
    } kCaptions[] = {{CaptionClicked, EP::TextClicked},
                     {CaptionSelected, EP::TextSelected},
                     {CaptionSelectedClicked, EP::TextSelectedClicked},
                     {CaptionDisabled, EP::TextDisabled}};
    // The other caption states are set only when given, leaving the data's own value for the rest.
    for (const auto& c : kCaptions)
        if (!p.GetText(c.slot).empty()) data->SetCaption(c.type, p.GetText(c.slot));
    data->SetColours(p.GetColour(EP::ColourButtonFace), p.GetColour(EP::ColourButtonFocus),
                     p.GetColour(EP::ColourButtonShadow), p.GetColour(EP::ColourButtonOutline));
    data->SetImages(p.GetImage(EP::ImageUp), p.GetImage(EP::ImageDown), p.GetImage(EP::ImageDisabled),
                    p.GetImage(EP::ImageFocus));
    data->SetTextPosition(p.textX, p.textY);
    data->SetFocusRect(p.focusX, p.focusY, p.focusWidth, p.focusHeight);
    data->mouseOverFocus = p.mouseOverFocus;
    data->focusDotOnly = p.focusDotOnly;
    Keep(record, data);
    return ok;
}

void GuiElement::ParseColumnInfo(const CStdString& entry, ColumnInfo& info) {
    const std::vector<CStdString> parts = Split(entry, ',');
    // "Name,120" gives the resolved caption "Name" and width 120; "Name" alone gives width -1; a
    // non-numeric width reads as 0.
    info.caption = parts.empty() ? CStdString() : ResolveText(parts[0]);
    info.width = -1;
    if (parts.size() >= 2) info.width = static_cast<int>(std::strtol(parts[1].c_str(), nullptr, 10));
}

void GuiElement::ParseItemImageInfo(const CStdString& entry, ItemImageInfo& info) {
    info.image.clear();
    info.text.clear();
    const std::vector<CStdString> parts = Split(entry, ',');
    // Exactly two parts, image and text, are needed; anything else leaves both empty and is
    // logged.
    if (parts.size() == 2) {
        info.image = parts[0];
        info.text = ResolveText(parts[1]);
        return;
    }
    GetDebugLog() << "GuiElement::ParseItemImageInfo" << "Error Parsing " << entry << std::endl;
}
