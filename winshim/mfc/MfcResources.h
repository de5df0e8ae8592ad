// A program's resource data as the class-library stand-in reads it: dialog
// templates in dialog units, the string table and the bitmaps, each program
// giving its own in one source. Texts are UTF-8 here and reach the program
// in the code page of the resources' language.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win32.h"

typedef DWORD COLORREF;
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
constexpr unsigned GetRValue(COLORREF c) { return c & 0xFF; }
constexpr unsigned GetGValue(COLORREF c) { return c >> 8 & 0xFF; }
constexpr unsigned GetBValue(COLORREF c) { return c >> 16 & 0xFF; }

namespace mfc {

enum class ControlKind {
    kText,        // left-aligned static text, wrapped at words
    kCentredText,
    kOwnerDrawn,  // a static drawn by its dialog (OnDrawItem)
    kButton,
    kCheckBox,
    kDropList,    // a drop-down list combo box
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;  // UTF-8
    int x, y, cx, cy;  // dialog units
    bool notify = false;  // a static that reports clicks
};

enum DialogStyle : unsigned {
    kSystemMenu = 1,
    kMinimiseBox = 2,
    kAppWindow = 4,  // shown on the task bar
};

struct DialogTemplate {
    const char* caption;  // UTF-8
    int cx, cy;           // dialog units
    const char* face;     // the template's font, mapped to an installed one
    int points;
    unsigned style;
    std::vector<ControlTemplate> controls;
};

// A bitmap described by shapes over a background, drawn when loaded.
enum class ShapeKind { kRect, kEllipse, kTriangle, kLine, kText };
struct Shape {
    ShapeKind kind;
    int x, y, cx, cy;  // pixels; a triangle points up inside its box
    COLORREF colour;
    const char* text = nullptr;  // kText: UTF-8, drawn in a bold face cy pixels high
};
struct BitmapRecipe {
    int cx, cy;
    COLORREF background;
    std::vector<Shape> shapes;
};

struct ResourceData {
    UINT codePage;  // of the resources' language
    std::map<int, DialogTemplate> dialogs;
    std::map<UINT, const char*> strings;  // UTF-8
    std::map<int, BitmapRecipe> bitmaps;
};

// The program's resources: every lookup of the class library reads them.
void SetResources(const ResourceData* resources);
const ResourceData* Resources();

}  // namespace mfc
