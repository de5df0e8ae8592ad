// The data object behind one control or child window of a template: made by
// the element parser, owned by BaseApp, read by the controls.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/colour.h>

#include "CStdString.h"

class wxBitmap;
class LangBitmapList;

struct ColumnInfo {
    CStdString caption;
    int width = -1;
};

struct ItemImageInfo {
    CStdString image;
    CStdString text;
};

class ControlData {
public:
    ControlData() = default;
    virtual ~ControlData() = default;
    ControlData(const ControlData&) = delete;
    ControlData& operator=(const ControlData&) = delete;

    virtual CStdString GetName() const { return m_name; }
    virtual void SetValue(const CStdString& value) { m_value = value; }
    virtual void SetControl(intptr_t word) { m_control = word; }
    virtual CStdString GetValue() const { return m_value; }
    virtual intptr_t GetControl() const { return m_control; }

protected:
    CStdString m_name;

private:
    CStdString m_value;
    intptr_t m_control = 0;
};

class WindowData : public ControlData {
public:
    WindowData();
    ~WindowData() override;
    wxColour backgroundColour;
    wxColour textColour;
    CStdString windowName;
    wxBitmap* backgroundBitmap = nullptr;  // owned
};

class SplitterData : public WindowData {
public:
    int sashPosition = 0;
    int splitMode = 0;
    void SetWindowName(const CStdString& name) { windowName = name; }
};

class AviData : public WindowData {
public:
    void SetFile(const CStdString& path) { m_file = path; }
    CStdString GetFile() const { return m_file; }

private:
    CStdString m_file;
};

enum CaptionType { CaptionNormal = 0, CaptionSelected = 1, CaptionClicked = 2, CaptionSelectedClicked = 3,
                   CaptionDisabled = 4 };

class ButtonData : public ControlData {
public:
    bool simple = true;
    bool mouseOverFocus = false;
    bool isDefault = false;
    bool focusDotOnly = false;

    CStdString GetCaption(int type) const;
    void SetCaption(int type, const CStdString& caption);
    void SetImages(const CStdString& up, const CStdString& down, const CStdString& disabled,
                   const CStdString& focus);
    void GetImages(CStdString& up, CStdString& down, CStdString& disabled, CStdString& focus) const;
    void SetColours(const wxColour& face, const wxColour& focus, const wxColour& shadow, const wxColour& outline);
    void SetTextPosition(int x, int y) { textX = x, textY = y; }
    void SetFocusRect(int x, int y, int w, int h) { focusX = x, focusY = y, focusWidth = w, focusHeight = h; }

    int textX = 0, textY = 0;
    int focusX = 0, focusY = 0, focusWidth = 0, focusHeight = 0;
    wxColour faceColour, focusColour, shadowColour, outlineColour;

private:
    CStdString m_captions[4];  // clicked, selected, selected-clicked, disabled by type 1-4
    CStdString m_imageUp, m_imageDown, m_imageFocus, m_imageDisabled;
};

class BrowseButtonData : public ButtonData {
public:
    BrowseButtonData();
    void SetEditBoxName(const CStdString& name) { m_editBox = name; }
    CStdString GetEditBoxName() const { return m_editBox; }
    // An empty pattern is "*.*".
    void SetWildcard(const CStdString& pattern) { m_wildcard = pattern.empty() ? CStdString("*.*") : pattern; }
    CStdString GetWildcard() const { return m_wildcard; }

private:
    CStdString m_editBox;
    CStdString m_wildcard = "*.*";
};

class ImageListData : public ControlData {
public:
    ~ImageListData() override;
    LangBitmapList* bitmapList = nullptr;  // owned
    int listSize = 10;
};

class TextData : public ControlData {
public:
    bool forceHtml = false;
};

class TreeControlData : public ControlData {
public:
    CStdString GetRootName() const { return m_rootName; }
    void SetRootName(const CStdString& name) { m_rootName = name; }

private:
    CStdString m_rootName;
};

class BoxData : public ControlData {
public:
    virtual wxArrayString GetItems() const;
    virtual void SetItems(const wxArrayString& items);
    virtual void AddItem(const CStdString& item);
    virtual void Clear();
    virtual void AddColumn(const ColumnInfo& column) { m_columns.push_back(column); }
    virtual void AddItemImage(const ItemImageInfo& image) { m_itemImages.push_back(image); }
    virtual std::vector<ColumnInfo>& GetColumns() { return m_columns; }
    virtual std::vector<ItemImageInfo>& GetItemImages() { return m_itemImages; }
    virtual void Fill() {}
    virtual bool IsSlow() const { return m_slow; }
    virtual void SetParameters(const std::vector<CStdString>&) {}
    virtual void SetSkipHighlight(bool skip) { m_skipHighlight = skip; }
    virtual bool GetSkipHighlight() const { return m_skipHighlight; }

    // Set while a wait thread fills the source: the GUI thread's changes are
    // then refused (with a log line) instead of racing the fill.
    void SetFilling(bool filling) { m_filling = filling; }
    bool IsFilling() const { return m_filling; }

protected:
    // True, with a log line, when the change comes from the GUI thread while
    // a wait thread fills the source.
    bool RefusedWhileFilling(const char* method) const;
    void AppendItem(const wxString& item);
    void ClearItems();

    bool m_slow = false;

private:
    std::vector<ColumnInfo> m_columns;
    std::vector<ItemImageInfo> m_itemImages;
    mutable std::mutex m_itemsLock;
    wxArrayString m_items;
    bool m_skipHighlight = false;
    std::atomic<bool> m_filling{false};
};

// The list sources that fill themselves are in ListSources.h and
// DllBoxData.h; the language grid's rows in LanguageGridData.h.

class GridData : public ControlData {
public:
    virtual void Fill() {}
    virtual wxArrayString GetRows() const { return m_rows; }
    virtual void AddColumn(const ColumnInfo& column) { m_columns.push_back(column); }
    virtual std::vector<ColumnInfo>& GetColumns() { return m_columns; }

protected:
    wxArrayString m_rows;

private:
    std::vector<ColumnInfo> m_columns;
};

// The one point where the element parser makes the data objects whose
// sources do work of their own. A program (or a later part of the framework)
// installs its maker; without one, the plain classes above are made.
class DataSourceMaker {
public:
    virtual ~DataSourceMaker() = default;
    // A list source by the element's "TYPE" ("MANUFACTURER", "PRINTER",
    // "PRINTEREX", "CUSTOM", "COMPUTER"); null for any other type.
    virtual BoxData* MakeListSource(const CStdString& type, const CStdString& library, const CStdString& function,
                                    const CStdString& parameters);
    virtual GridData* MakeLanguageGrid();
    virtual LangBitmapList* MakeLanguageBitmaps(const CStdString& folder, const std::vector<CStdString>& languages);
};

void SetDataSourceMaker(DataSourceMaker* maker);
DataSourceMaker& GetDataSourceMaker();
