// Fonts, brushes, bitmaps, image lists and device contexts of the class
// library, over the toolkit's drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MfcResources.h"
#include "MfcText.h"

class wxDC;
class wxFont;
class wxBrush;
class wxBitmap;
class wxWindow;

#define FW_NORMAL 400
#define FW_BOLD 700
#define LF_FACESIZE 32

struct LOGFONT {
    LONG lfHeight;  // negative: the character height in pixels
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // in the resources' code page
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// MulDiv as Windows rounds it.
int MulDiv(int number, int numerator, int denominator);

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL GetLogFont(LOGFONT* font) const;
    BOOL DeleteObject();
    bool IsCreated() const { return m_font != nullptr; }
    const wxFont* Font() const { return m_font.get(); }
    // The system's default GUI font (the dialog font of the resources'
    // language, 9 points).
    static CFont* DefaultGui();
    // The system's caption font.
    static CFont* Caption();

private:
    LOGFONT m_log{};
    std::unique_ptr<wxFont> m_font;
};

class CBrush {
public:
    explicit CBrush(COLORREF colour);
    ~CBrush();
    COLORREF Colour() const { return m_colour; }
    static CBrush* White();

private:
    COLORREF m_colour;
};

struct BITMAP {
    LONG bmWidth;
    LONG bmHeight;
};

class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    // From the program's resources; FALSE when it has no such bitmap.
    BOOL LoadBitmap(UINT id);
    int GetBitmap(BITMAP* info) const;
    BOOL DeleteObject();
    const wxBitmap* Bitmap() const { return m_bitmap.get(); }

private:
    std::unique_ptr<wxBitmap> m_bitmap;
};

#define ILC_MASK 0x0001
#define ILC_COLOR24 0x0018
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001

class CDC;

class CImageList {
public:
    CImageList();
    ~CImageList();
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Cuts the bitmap into images of the list's width; the mask colour
    // becomes transparent. The index of the first, -1 on failure.
    int Add(const CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    BOOL Draw(CDC* dc, int image, POINT at, UINT style);
    BOOL DeleteImageList();
    SIZE ImageSize() const { return SIZE{m_cx, m_cy}; }

private:
    int m_cx = 0, m_cy = 0;
    std::vector<std::unique_ptr<wxBitmap>> m_images;
};

#define TRANSPARENT 1
#define OPAQUE 2

#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_VCENTER 0x0004
#define DT_SINGLELINE 0x0020
#define DT_WORDBREAK 0x0010

#define DFC_CAPTION 1
#define DFCS_CAPTIONCLOSE 0x0000

#define GRADIENT_FILL_RECT_H 0

class CWnd;

// Drawing on one of the toolkit's contexts; the context is not owned.
class CDC {
public:
    explicit CDC(wxDC* dc);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    CFont* SelectObject(CFont* font);
    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBkColor(COLORREF colour);
    int SetBkMode(int mode);
    void FillSolidRect(const RECT& rect, COLORREF colour);
    void FillRect(const RECT& rect, const CBrush* brush);
    BOOL TextOut(int x, int y, const CString& text);
    int DrawText(const CString& text, RECT* rect, UINT format);
    SIZE GetTextExtent(const CString& text);
    BOOL GetTextMetrics(TEXTMETRIC* metrics);
    // A horizontal gradient from one colour on the left to the other.
    void GradientFillH(const RECT& rect, COLORREF left, COLORREF right);
    BOOL DrawFrameControl(const RECT& rect, UINT type, UINT state);
    void DrawBitmap(const wxBitmap& bitmap, int x, int y, bool transparent);
    wxDC* Dc() { return m_dc; }

protected:
    wxDC* m_dc;
    CFont* m_font = nullptr;
    COLORREF m_text = RGB(0, 0, 0), m_back = RGB(255, 255, 255);
    int m_mode = OPAQUE;
};

// The window's client area while it paints.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;

private:
    std::unique_ptr<wxDC> m_own;
};

// The window's client area at any time.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;

private:
    std::unique_ptr<wxDC> m_own;
};
