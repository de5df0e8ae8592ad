/*
 * Loads one bitmap per language code from a folder and draws a chosen one as a two-colour glyph in
 * the system's list colours. Load fills matching vectors of codes and images and records the
 * largest width and height; IndexOf turns a code into the index that Draw takes.
 */
#include "LangBitmapList.h"

#include <algorithm>

#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include "PathObject.h"
#include "WindowsImage.h"

bool LangBitmapList::Load(const CStdString& folder, const std::vector<CStdString>& codes) {
    m_folder = folder;
    m_imageCount = static_cast<int>(codes.size());
    // Images are sized up front, so slot i belongs to codes[i] while loading.
    m_images.assign(codes.size(), wxImage());
    // -1 marks that nothing is loaded yet; std::max raises both sizes with each picture.
    m_largestWidth = m_largestHeight = -1;
    for (size_t i = 0; i < codes.size(); ++i) {
        PathObject file;
        file.SetPath(folder + "\\" + codes[i] + ".bmp");
        m_images[i] = LoadWindowsImage(file.GetFullPath(), wxBITMAP_TYPE_BMP);
        if (!m_images[i].IsOk()) return false;
        m_largestWidth = std::max(m_largestWidth, m_images[i].GetWidth());
        m_largestHeight = std::max(m_largestHeight, m_images[i].GetHeight());
        m_codes.push_back(codes[i]);
    }
    return true;
}

int LangBitmapList::IndexOf(const CStdString& code) const {
    for (size_t i = 0; i < m_codes.size(); ++i)
        if (m_codes[i].EqualsNoCase(code.c_str())) return static_cast<int>(i);
    return -1;
}

bool LangBitmapList::Draw(int index, wxDC& dc, int x, int y, bool selected, bool focused) const {
    // An index out of range draws nothing but still reports success.
    if (index < 0 || index >= static_cast<int>(m_codes.size())) return true;
    const wxImage& image = m_images[static_cast<size_t>(index)];
    wxSystemColour glyph = wxSYS_COLOUR_WINDOWTEXT, back = wxSYS_COLOUR_WINDOW;
    // Selected and focused takes the highlight colours; selected alone only lightens the
    // background.
    if (selected && focused) glyph = wxSYS_COLOUR_HIGHLIGHTTEXT, back = wxSYS_COLOUR_HIGHLIGHT;
    else if (selected) back = wxSYS_COLOUR_3DLIGHT;
    const wxColour glyphColour = wxSystemSettings::GetColour(glyph);
    const wxColour backColour = wxSystemSettings::GetColour(back);
    // The whole picture's area in the background colour; a toolkit pen may
    // leave the far edge out, so the brush alone fills it.
    dc.SetBrush(wxBrush(backColour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The background covers this picture's own size, not the list's largest.
    dc.DrawRectangle(x, y, image.GetWidth(), image.GetHeight());
    dc.SetPen(wxPen(glyphColour, 1, wxPENSTYLE_SOLID));
    for (int row = 0; row < image.GetHeight(); ++row)
        for (int column = 0; column < image.GetWidth(); ++column)
            if (image.GetGreen(column, row) == 0) dc.DrawPoint(x + column, y + row);
    // Leaves the device context with no brush or pen set after drawing.
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
    return true;
}
