// What the monitor's three window kinds paint alike: the band along the left
// edge, the pictures from their image lists, the red alert texts and the
// order instruction laid out word by word; and how they close.
#pragma once

#include "CStdString.h"
#include "MfcWnd.h"

constexpr COLORREF kBandColour = RGB(46, 135, 196);

// Loads the bitmap into a new list of its own size; false when it is missing.
bool LoadPicture(CImageList& list, int bitmap, COLORREF transparent);
// The band, half as wide as the banner, over the window's full height.
void PaintBand(CDC& dc, CWnd* window, const CImageList& banner);
// White behind the dialog and its texts, texts drawn transparently, the
// listed controls in red.
CBrush* AlertColours(CDC* dc, CWnd* control, UINT kind, std::initializer_list<int> redControls);
// The gauge picture (and with the icon, the icon at the left edge, its lower
// edge at half the height).
void DrawGauge(DRAWITEMSTRUCT* item, CImageList& gauge, CImageList* icon);
// The picture aligned to the bottom left of the control.
void DrawAtBottom(DRAWITEMSTRUCT* item, CImageList& picture);
// The control's text word by word, a new line before a word that would pass
// its right edge; "%s" is string 8 in bold.
void DrawOrderInstruction(DRAWITEMSTRUCT* item, CFont& normal, CFont& bold);
// Shows exactly one of the ids (0: none).
void ShowOnly(CWnd* dialog, std::initializer_list<int> ids, int shown);
// The default GUI font in bold, and two points larger.
void MakeFonts(CFont& normal, CFont& bold, CFont* larger);
// Control 1013: its template text with "%s" the phone number.
void FillPhoneText(CWnd* dialog, int templateId, const CStdString& phone);
// The printer state text: string 5 with an error, 6 offline, else 7.
CString PrinterStateText(bool error, bool offline);
// Keeps the window's normal place under name in the printer's window key,
// then destroys the window.
void SavePlaceAndDestroy(CWnd* window, const CStdString& vendor, const CStdString& printer, const char* name);
