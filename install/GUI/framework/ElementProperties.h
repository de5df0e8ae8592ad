// The parsed property block of one template element: geometry, style words,
// colours, captions, images and the other property entries, with the table
// of style names that the style entries are read through.
#pragma once
#include <map>
#include <string>

#include <wx/colour.h>
#include <wx/string.h>

#include "CStdString.h"

class ElementProperties {
public:
    // Colour slots of the colour entries.
    enum { ColourBackground, ColourForeground, ColourButtonFace, ColourButtonFocus, ColourButtonShadow,
           ColourButtonOutline, ColourSlots };
    // Text slots of the caption-like entries.
    enum { TextTitle, TextCaption, TextSelected, TextClicked, TextSelectedClicked, TextDisabled, TextSlots };
    // Image slots of the button images.
    enum { ImageUp, ImageDown, ImageDisabled, ImageFocus, ImageSlots };

    // The table of style names starts filled, for the running system.
    ElementProperties();

    // The defaults before an element's entries are applied; a main window
    // starts with the default frame style.
    void Reset(bool isMain);
    void InitStyleTable();
    // The value of an upper-case style name; false when the map lacks it.
    bool LookupStyle(const CStdString& upperName, int& value) const;
    size_t StyleCount() const { return m_styles.size(); }

    // Setters of the property entries; false only where an entry fails.
    bool SetPosition(const CStdString& value);
    void SetSize(const CStdString& value);
    void SetColour(int slot, const CStdString& value);
    void SetStyle(const CStdString& value);
    void SetExStyle(const CStdString& value);
    void SetMode(const CStdString& value);
    void SetSash(const CStdString& value);
    void SetButtonTextPosition(const CStdString& value);
    void SetButtonFocusRect(const CStdString& value);
    void SetText(int slot, const CStdString& value);
    bool SetImage(const CStdString& value);
    void SetButtonImage(int slot, const CStdString& value);
    bool SetTextFile(const CStdString& value);

    // Read access for the element parser.
    int x = -1, y = -1, width = -1, height = -1;
    int style = -1;
    int exStyle = 0;
    int imageType = 0;
    int sash = 0;
    int mode = -1;
    int maxSize = 0;
    int listSize = 0;
    int textX = 0, textY = 0;
    int focusX = 0, focusY = 0, focusWidth = 0, focusHeight = 0;
    bool forceHtml = false;
    bool mouseOverFocus = false;
    bool focusDotOnly = false;
    bool skipHighlight = false;
    CStdString imagePath;
    CStdString fileName, function, functionParms, wildcard;
    CStdString imageDir, imageException;
    CStdString mask;

    CStdString GetText(int slot) const { return m_texts[slot]; }
    CStdString GetImage(int slot) const { return m_images[slot]; }
    wxColour GetColour(int slot) const { return m_colours[slot]; }

private:
    void InsertStyle(const char* name, int value);
    CStdString ConfigImagePath(const CStdString& file) const;

    CStdString m_images[ImageSlots];
    CStdString m_texts[TextSlots];
    wxColour m_colours[ColourSlots];
    std::map<CStdString, int> m_styles;
};

// A decimal integer read leniently: leading white space and a sign, then the
// digits up to the first other character; 0 without digits.
int ReadTemplateInt(const CStdString& text);
// "true" without regard to case.
bool ReadTemplateBool(const CStdString& text);
