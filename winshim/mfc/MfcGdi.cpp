/*
 * Implements the class library's drawing objects over wxWidgets. Fonts become wxFonts in one fixed
 * face, brushes hold only a colour, and bitmaps are painted at load time from shape recipes in the
 * program's resources. Image lists cut those bitmaps into tiles of equal width. CDC forwards
 * drawing to a wxDC it does not own and remembers the selected font, colours and background mode,
 * so each setter can return the previous value. CPaintDC reuses the paint context registered for
 * the window while that window paints, and otherwise opens its own client context, as CClientDC
 * always does; each context that has a toolkit DC starts with the shared default GUI font.
 */
#include "MfcGdi.h"

#include <algorithm>
#include <cstring>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/window.h>

#include "MfcWnd.h"

namespace {

// COLORREF keeps red in the low byte, so the channels are pulled apart: RGB(255, 128, 0) becomes
// wxColour(255, 128, 0).
wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Every face of these programs' templates is a Japanese one; IPAPGothic of
// Debian stands in for all of them.
const char kStandInFace[] = "IPAPGothic";

// 9 points at the screen's resolution, as Windows gives it (negative: the
// character height).
LONG PointsToHeight(int points) {
    // Reads the vertical resolution from the screen DC. At 96 dpi, 9 points gives -MulDiv(9, 96,
    // 72) = -12, and a resolution of zero or less falls back to 96.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return -MulDiv(points, dpi > 0 ? dpi : 96, 72);
}

// The system's 9-point user-interface face; made once for each weight and
// kept for the life of the process.
CFont* NewGuiFont(LONG weight) {
    LOGFONT lf{};
    lf.lfHeight = PointsToHeight(9);
    lf.lfWeight = weight;
    // The character set is kept only in the stored LOGFONT; CreateFontIndirect builds the wxFont
    // from height, weight and underline alone.
    lf.lfCharSet = 128;  // SHIFTJIS_CHARSET
    // The face name is converted into the resources' code page. strncpy copies at most
    // LF_FACESIZE-1 bytes, and the zeroed LOGFONT keeps the last byte as the terminator.
    const std::string face = mfc::FromUtf8("ＭＳ Ｐゴシック");
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    // Never deleted, so the pointers that DefaultGui and Caption hand out stay valid until the
    // process ends.
    auto* font = new CFont;
    font->CreateFontIndirect(&lf);
    return font;
}

}  // namespace

int MulDiv(int number, int numerator, int denominator) {
    // A zero denominator gives -1.
    if (denominator == 0) return -1;
    // The product is formed in 64 bits, so number*numerator cannot overflow int, and a negative
    // denominator moves its sign onto p so that the rounding only ever divides by a positive d.
    // Examples: MulDiv(9, 96, 72) gives p=864 and (864+36)/72 = 12; MulDiv(-3, 1, 2) gives
    // -((3+1)/2) = -2.
    long long p = static_cast<long long>(number) * numerator;
    long long d = denominator;
    if (d < 0) p = -p, d = -d;
    // Halves round away from zero.
    return static_cast<int>(p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d));
}

CFont::CFont() = default;
CFont::~CFont() = default;

// Fails on a null LOGFONT or when this object already holds a font, so DeleteObject must come
// first before the font can be made again.
BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
    if (!font || m_font) return FALSE;
    m_log = *font;
    // Either sign of lfHeight is taken as a pixel height, and zero becomes 12: both -12 and 12
    // give a font 12 pixels high.
    const int pixels = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight > 0 ? font->lfHeight : 12;
    wxFontInfo info(wxSize(0, pixels));
    // The face is always kStandInFace, whatever lfFaceName holds. Weights from FW_BOLD (700) up
    // become bold, and italic and strikeout are not passed on.
    info.FaceName(kStandInFace).Bold(font->lfWeight >= FW_BOLD).Underlined(font->lfUnderline != 0);
    m_font.reset(new wxFont(info));
    // IsOk decides the result, but the font and m_log are stored either way.
    return m_font->IsOk() ? TRUE : FALSE;
}

// Gives back the LOGFONT exactly as it was passed to CreateFontIndirect, not metrics of the wxFont
// that was made.
BOOL CFont::GetLogFont(LOGFONT* font) const {
    if (!font || !m_font) return FALSE;
    *font = m_log;
    return TRUE;
}

BOOL CFont::DeleteObject() {
    if (!m_font) return FALSE;
    m_font.reset();
    return TRUE;
}

// The function-local static builds the font on the first call, once per process; Caption keeps a
// separate bold object the same way.
CFont* CFont::DefaultGui() {
    static CFont* font = NewGuiFont(FW_NORMAL);
    return font;
}

CFont* CFont::Caption() {
    static CFont* font = NewGuiFont(FW_BOLD);
    return font;
}

CBrush::CBrush(COLORREF colour) : m_colour(colour) {}
CBrush::~CBrush() = default;

CBrush* CBrush::White() {
    static CBrush* brush = new CBrush(RGB(255, 255, 255));
    return brush;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

// Looks the id up in the bitmaps of the installed resources. Without resources, or without that
// id, it fails and leaves any earlier bitmap in place.
BOOL CBitmap::LoadBitmap(UINT id) {
    const mfc::ResourceData* resources = mfc::Resources();
    if (!resources) return FALSE;
    auto it = resources->bitmaps.find(static_cast<int>(id));
    if (it == resources->bitmaps.end()) return FALSE;
    const mfc::BitmapRecipe& recipe = it->second;
    // A 24-bit canvas of the recipe's size is cleared to the background, then the shapes are
    // painted in order, each later one over the earlier ones.
    wxBitmap bitmap(recipe.cx, recipe.cy, 24);
    {
        // The memory DC lives in its own block so that it lets go of the bitmap before the copy
        // below is taken.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(Colour(recipe.background)));
        dc.Clear();
        for (const mfc::Shape& shape : recipe.shapes) {
            // Each shape is outlined and filled in its single colour.
            dc.SetPen(wxPen(Colour(shape.colour)));
            dc.SetBrush(wxBrush(Colour(shape.colour)));
            switch (shape.kind) {
                case mfc::ShapeKind::kRect: dc.DrawRectangle(shape.x, shape.y, shape.cx, shape.cy); break;
                case mfc::ShapeKind::kEllipse: dc.DrawEllipse(shape.x, shape.y, shape.cx, shape.cy); break;
                case mfc::ShapeKind::kLine:
                    // Lines get a 2-pixel pen and run from (x, y) to (x+cx, y+cy).
                    dc.SetPen(wxPen(Colour(shape.colour), 2));
                    dc.DrawLine(shape.x, shape.y, shape.x + shape.cx, shape.y + shape.cy);
                    break;
                case mfc::ShapeKind::kTriangle: {
                    // The apex sits at the top centre and the base lies along the box's bottom
                    // row: a 16x16 box at 0,0 gives (8,0), (15,15) and (0,15).
                    const wxPoint points[3] = {{shape.x + shape.cx / 2, shape.y},
                                               {shape.x + shape.cx - 1, shape.y + shape.cy - 1},
                                               {shape.x, shape.y + shape.cy - 1}};
                    dc.DrawPolygon(3, points);
                    break;
                }
                case mfc::ShapeKind::kText: {
                    // Text is drawn in a bold font cy pixels high on a transparent background; a
                    // null text draws an empty string.
                    dc.SetFont(wxFont(wxFontInfo(wxSize(0, shape.cy)).FaceName(kStandInFace).Bold()));
                    dc.SetTextForeground(Colour(shape.colour));
                    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                    dc.DrawText(wxString::FromUTF8(shape.text ? shape.text : ""), shape.x, shape.y);
                    break;
                }
            }
        }
    }
    // Replaces any earlier bitmap with a copy of the one just painted.
    m_bitmap.reset(new wxBitmap(bitmap));
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* info) const {
    // Fills only width and height and returns sizeof(BITMAP); returns 0 when there is no bitmap or
    // no destination.
    if (!info || !m_bitmap) return 0;
    info->bmWidth = m_bitmap->GetWidth();
    info->bmHeight = m_bitmap->GetHeight();
    return sizeof(BITMAP);
}

BOOL CBitmap::DeleteObject() {
    if (!m_bitmap) return FALSE;
    m_bitmap.reset();
    return TRUE;
}

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    // The flags, initial count and growth arguments are ignored. A valid call records the tile
    // size and empties the list.
    if (cx <= 0 || cy <= 0) return FALSE;
    m_cx = cx;
    m_cy = cy;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(const CBitmap* bitmap, COLORREF mask) {
    // Needs a loaded bitmap and a list that was created with a width.
    if (!bitmap || !bitmap->Bitmap() || m_cx <= 0) return -1;
    const wxImage whole = bitmap->Bitmap()->ConvertToImage();
    const int first = GetImageCount();
    // Tiles are taken left to right while a whole tile still fits. A 40-pixel-wide bitmap in a
    // 16-pixel list gives two images, and its last 8 columns are dropped.
    for (int x = 0; x + m_cx <= whole.GetWidth(); x += m_cx) {
        // The tile height is clipped to the bitmap's height, so a shorter bitmap gives shorter
        // images.
        wxImage part = whole.GetSubImage(wxRect(x, 0, m_cx, std::min(m_cy, whole.GetHeight())));
        part.SetMaskColour(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        m_images.emplace_back(new wxBitmap(part));
    }
    // Returns -1 when the bitmap was narrower than one tile, since then nothing was added.
    return GetImageCount() > first ? first : -1;
}

BOOL CImageList::Draw(CDC* dc, int image, POINT at, UINT style) {
    if (!dc || image < 0 || image >= GetImageCount()) return FALSE;
    // Only ILD_TRANSPARENT in style matters: it makes the mask colour see-through.
    dc->DrawBitmap(*m_images[static_cast<size_t>(image)], at.x, at.y, (style & ILD_TRANSPARENT) != 0);
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    m_images.clear();
    return TRUE;
}

CDC::CDC(wxDC* dc) : m_dc(dc) {
    // A null wxDC is allowed; every drawing method then returns without drawing.
    if (m_dc) m_dc->SetFont(*CFont::DefaultGui()->Font());
}
CDC::~CDC() = default;

CFont* CDC::SelectObject(CFont* font) {
    // Before any SelectObject, the previous font is reported as the default GUI font, which
    // matches the font the constructors put on the DC.
    CFont* old = m_font ? m_font : CFont::DefaultGui();
    m_font = font;
    // A null or uncreated font is still recorded as selected, but the toolkit's font stays as it
    // was.
    if (m_dc && font && font->Font()) m_dc->SetFont(*font->Font());
    return old;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    const COLORREF old = m_text;
    m_text = colour;
    if (m_dc) m_dc->SetTextForeground(Colour(colour));
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    const COLORREF old = m_back;
    m_back = colour;
    if (m_dc) m_dc->SetTextBackground(Colour(colour));
    return old;
}

int CDC::SetBkMode(int mode) {
    const int old = m_mode;
    m_mode = mode;
    // Any mode other than TRANSPARENT draws solid, so OPAQUE and unknown values behave alike.
    if (m_dc) m_dc->SetBackgroundMode(mode == TRANSPARENT ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
    return old;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF colour) {
    if (!m_dc) return;
    // The transparent pen stops an outline from being added, so only the brush fills the
    // rectangle.
    m_dc->SetPen(*wxTRANSPARENT_PEN);
    m_dc->SetBrush(wxBrush(Colour(colour)));
    m_dc->DrawRectangle(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CDC::FillRect(const RECT& rect, const CBrush* brush) {
    // A null brush draws nothing.
    if (brush) FillSolidRect(rect, brush->Colour());
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    if (!m_dc) return FALSE;
    m_dc->DrawText(mfc::ToWx(text), x, y);
    return TRUE;
}

int CDC::DrawText(const CString& text, RECT* rect, UINT format) {
    // Only DT_CENTER and the pair DT_SINGLELINE|DT_VCENTER are honoured, and the text is drawn as
    // one line. With a rect 100 pixels wide and text 40 pixels wide, DT_CENTER starts at left+30.
    // Returns the text height, or 0 without a context or rectangle.
    if (!m_dc || !rect) return 0;
    const wxString wide = mfc::ToWx(text);
    const wxSize size = m_dc->GetTextExtent(wide);
    int x = rect->left, y = rect->top;
    if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - size.x) / 2;
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = rect->top + (rect->bottom - rect->top - size.y) / 2;
    m_dc->DrawText(wide, x, y);
    return size.y;
}

SIZE CDC::GetTextExtent(const CString& text) {
    if (!m_dc) return SIZE{0, 0};
    const wxSize size = m_dc->GetTextExtent(mfc::ToWx(text));
    return SIZE{size.x, size.y};
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) {
    if (!m_dc || !metrics) return FALSE;
    // Copies the toolkit's metrics for the font currently on the DC.
    const wxFontMetrics fm = m_dc->GetFontMetrics();
    metrics->tmHeight = fm.height;
    metrics->tmAscent = fm.ascent;
    metrics->tmDescent = fm.descent;
    metrics->tmExternalLeading = fm.externalLeading;
    metrics->tmAveCharWidth = fm.averageWidth;
    return TRUE;
}

void CDC::GradientFillH(const RECT& rect, COLORREF left, COLORREF right) {
    if (!m_dc) return;
    m_dc->GradientFillLinear(wxRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                             Colour(left), Colour(right), wxRIGHT);
}

BOOL CDC::DrawFrameControl(const RECT& rect, UINT type, UINT) {
    // Only DFC_CAPTION is drawn, always as a close button; the state argument is ignored.
    if (!m_dc || type != DFC_CAPTION) return FALSE;
    // The caption's close button: a raised face with a cross.
    FillSolidRect(rect, RGB(212, 208, 200));
    // White on the top and left edges and dark grey on the right and bottom give the raised face.
    m_dc->SetPen(wxPen(*wxWHITE));
    m_dc->DrawLine(rect.left, rect.top, rect.right - 1, rect.top);
    m_dc->DrawLine(rect.left, rect.top, rect.left, rect.bottom - 1);
    m_dc->SetPen(wxPen(wxColour(64, 64, 64)));
    m_dc->DrawLine(rect.right - 1, rect.top, rect.right - 1, rect.bottom);
    m_dc->DrawLine(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1);
    m_dc->SetPen(wxPen(*wxBLACK, 2));
    // The cross spans the middle half of the box: a 16x14 box gives lines from offset (4,3) to
    // (12,11) and back across.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    m_dc->DrawLine(rect.left + w / 4, rect.top + h / 4, rect.right - w / 4, rect.bottom - h / 4);
    m_dc->DrawLine(rect.right - w / 4, rect.top + h / 4, rect.left + w / 4, rect.bottom - h / 4);
    return TRUE;
}

void CDC::DrawBitmap(const wxBitmap& bitmap, int x, int y, bool transparent) {
    if (m_dc) m_dc->DrawBitmap(bitmap, x, y, transparent);
}

CPaintDC::CPaintDC(CWnd* window) : CDC(nullptr) {
    // Inside the window's paint handler the registered paint context is reused, so drawing lands
    // in the current paint. Otherwise a client context is opened and owned for as long as this
    // object lives.
    wxDC* current = window ? mfc::CurrentPaintDc(window) : nullptr;
    if (current) {
        m_dc = current;
    } else if (window && window->Window()) {
        m_own.reset(new wxClientDC(window->Window()));
        m_dc = m_own.get();
    }
    if (m_dc) m_dc->SetFont(*CFont::DefaultGui()->Font());
}
CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* window) : CDC(nullptr) {
    // Without a toolkit window the context stays null, and drawing through it does nothing.
    if (window && window->Window()) {
        m_own.reset(new wxClientDC(window->Window()));
        m_dc = m_own.get();
        m_dc->SetFont(*CFont::DefaultGui()->Font());
    }
}
CClientDC::~CClientDC() = default;
