// One small picture per language code, drawn as a one-colour glyph in the
// colours of a list entry: the entries of a language picture list.
#pragma once
#include <vector>

#include <wx/image.h>
#include <wx/object.h>

#include "CStdString.h"

class wxDC;

class LangBitmapList : public wxObject {
public:
    LangBitmapList() = default;
    ~LangBitmapList() override = default;

    // Loads folder + "/" + code + ".bmp" for each code in order; false at the
    // first picture that cannot be loaded (those before it stay).
    bool Load(const CStdString& folder, const std::vector<CStdString>& codes);
    // The position of the first code equal to the code without regard to
    // case; -1 when absent.
    int IndexOf(const CStdString& code) const;
    // Draws picture i at (x, y): pixels whose green is 0 in the glyph colour,
    // the rest in the background colour.
    bool Draw(int index, wxDC& dc, int x, int y, bool selected, bool focused) const;

    const std::vector<CStdString>& GetLanguages() const { return m_codes; }
    int GetCount() const { return static_cast<int>(m_codes.size()); }
    int GetLargestWidth() const { return m_largestWidth; }
    int GetLargestHeight() const { return m_largestHeight; }
    CStdString GetFolder() const { return m_folder; }

private:
    CStdString m_folder;
    std::vector<CStdString> m_codes;
    std::vector<wxImage> m_images;
    int m_imageCount = 0;
    int m_largestWidth = -1;
    int m_largestHeight = -1;
};
