/*
 * Gives the data objects their behaviour: button captions per state that fall back to the value,
 * list-source items kept behind a mutex and refused from the main thread while a fill runs, and
 * the default DataSourceMaker that builds list sources, the language grid and the language bitmap
 * list. GetDataSourceMaker returns the installed maker, or a function-static plain maker when none
 * is set.
 */
#include "ControlData.h"

#include <wx/bitmap.h>
#include <wx/thread.h>

#include "DebugLog.h"
#include "DllBoxData.h"
#include "LangBitmapList.h"
#include "LanguageGridData.h"
#include "ListSources.h"
#include "TemplateParseScope.h"

namespace {

// Stays null until SetDataSourceMaker is called; this file never deletes it.
DataSourceMaker* g_maker = nullptr;

}  // namespace

WindowData::WindowData() : backgroundColour(SystemColour(5)), textColour(SystemColour(8)) {}

WindowData::~WindowData() { delete backgroundBitmap; }

CStdString ButtonData::GetCaption(int type) const {
    // Types 1 to 4 map to m_captions[0..3]. An empty stored caption falls back to the value, so
    // type 2 with nothing set returns GetValue(), as does type 0 or any other number.
    if (type >= 1 && type <= 4) {
        const CStdString& c = m_captions[type - 1];
        return c.empty() ? GetValue() : c;
    }
    return GetValue();
}

void ButtonData::SetCaption(int type, const CStdString& caption) {
    // Any other type, including 0 (CaptionNormal), sets the control value instead.
    if (type >= 1 && type <= 4) m_captions[type - 1] = caption;
    else SetValue(caption);
}

void ButtonData::SetImages(const CStdString& up, const CStdString& down, const CStdString& disabled,
                           const CStdString& focus) {
    m_imageUp = up;
    m_imageDown = down;
    m_imageDisabled = disabled;
    m_imageFocus = focus;
}

void ButtonData::GetImages(CStdString& up, CStdString& down, CStdString& disabled, CStdString& focus) const {
    up = m_imageUp;
    down = m_imageDown;
    disabled = m_imageDisabled;
    focus = m_imageFocus;
}

void ButtonData::SetColours(const wxColour& face, const wxColour& focus, const wxColour& shadow,
                            const wxColour& outline) {
    faceColour = face;
    focusColour = focus;
    shadowColour = shadow;
    outlineColour = outline;
}

BrowseButtonData::BrowseButtonData() {
    faceColour = SystemColour(15);
    focusColour = SystemColour(13);
    shadowColour = SystemColour(16);
}

ImageListData::~ImageListData() { delete bitmapList; }

wxArrayString BoxData::GetItems() const {
    std::lock_guard<std::mutex> lock(m_itemsLock);
    // Returns a copy made under the lock, so callers can iterate it while a fill thread keeps
    // appending.
    return m_items;
}

void BoxData::SetItems(const wxArrayString& items) {
    if (RefusedWhileFilling("SetItems")) return;
    std::lock_guard<std::mutex> lock(m_itemsLock);
    m_items = items;
}

void BoxData::AddItem(const CStdString& item) {
    if (RefusedWhileFilling("AddItem")) return;
    AppendItem(item.ToWxString());
}

void BoxData::Clear() {
    if (RefusedWhileFilling("Clear")) return;
    ClearItems();
}

void BoxData::AppendItem(const wxString& item) {
    std::lock_guard<std::mutex> lock(m_itemsLock);
    m_items.Add(item);
}

void BoxData::ClearItems() {
    std::lock_guard<std::mutex> lock(m_itemsLock);
    m_items.Clear();
}

bool BoxData::RefusedWhileFilling(const char* method) const {
    // A call is refused only when it comes from the main thread during a fill. Every other thread
    // passes, including the one doing the fill.
    if (!m_filling || !wxThread::IsMain()) return false;
    GetDebugLog() << "BoxData::" << method << ": the list is being filled; the change is refused" << std::endl;
    return true;
}

BoxData* DataSourceMaker::MakeListSource(const CStdString& type, const CStdString& library,
                                         const CStdString& function, const CStdString& parameters) {
    // The type is compared without case, so "printer" matches "PRINTER". The two printer types
    // differ only in the flag passed. An unknown type gives null, and the caller owns whatever is
    // returned.
    if (type.EqualsNoCase("MANUFACTURER")) return new ManufacturerBoxData;
    if (type.EqualsNoCase("PRINTER")) return new PrinterBoxData(true);
    if (type.EqualsNoCase("PRINTEREX")) return new PrinterBoxData(false);
    if (type.EqualsNoCase("CUSTOM")) return new DllBoxData(library, function, parameters);
    if (type.EqualsNoCase("COMPUTER")) return new ComputerBoxData;
    return nullptr;
}

GridData* DataSourceMaker::MakeLanguageGrid() {
    GridData* grid = new LanguageGridData;
    // The grid is filled at once, on the calling thread.
    grid->Fill();
    return grid;
}

LangBitmapList* DataSourceMaker::MakeLanguageBitmaps(const CStdString& folder,
                                                     const std::vector<CStdString>& languages) {
    LangBitmapList* list = new LangBitmapList;
    list->Load(folder, languages);
    return list;
}

void SetDataSourceMaker(DataSourceMaker* maker) { g_maker = maker; }

DataSourceMaker& GetDataSourceMaker() {
    static DataSourceMaker plain;
    // The fallback is built on the first call that finds no maker installed.
    return g_maker ? *g_maker : plain;
}
