/*
 * A one-page printout of a bitmap. Both GetPageInfo and HasPage report page 1 only, through
 * m_pageCount. OnPrintPage loads the bitmap each time it prints. It gets the scale and origin from
 * PageGeometry and draws the bitmap at user position 0,0.
 */
#include "PrintTestPage.h"

#include <algorithm>

#include <wx/dc.h>

#include "DebugLog.h"
#include "WindowsImage.h"

PrintTestPage::PrintTestPage(const CStdString& title, const CStdString& imageFile)
    : wxPrintout(title.ToWxString()), m_imageFile(imageFile) {}

void PrintTestPage::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
    *minPage = 1;
    *maxPage = m_pageCount;
    *pageFrom = 1;
    *pageTo = m_pageCount;
}

bool PrintTestPage::HasPage(int page) { return page >= 1 && page <= m_pageCount; }

void PrintTestPage::PageGeometry(const wxSize& picture, const wxSize& page, double& scale, wxPoint& origin) {
    // The picture gets a 50-unit margin on each side, in picture units. The scale is the smaller
    // of the two page-to-box ratios, and the box is centred. For example, a 400x300 picture on a
    // 1000x1000 page gives s=min(2, 2.5)=2 and an origin of (100, 200).
    const float maxX = static_cast<float>(picture.x) + 100.0f;
    const float maxY = static_cast<float>(picture.y) + 100.0f;
    const float pw = static_cast<float>(page.x), ph = static_cast<float>(page.y);
    const float s = std::min(pw / maxX, ph / maxY);
    const float offsetX = 50.0f * s + (pw - maxX * s) / 2.0f;
    const float offsetY = 50.0f * s + (ph - maxY * s) / 2.0f;
    scale = static_cast<double>(s);
    origin = wxPoint(static_cast<int>(offsetX), static_cast<int>(offsetY));
}

bool PrintTestPage::OnPrintPage(int) {
    wxDC* dc = GetDC();
    // Without a device context, the failure is logged and the page fails.
    if (!dc) {
        GetDebugLog() << "PrintOut::OnPrintPage: Invalid Printer" << std::endl;
        return false;
    }
    const wxBitmap bitmap = LoadWindowsBitmap(m_imageFile, wxBITMAP_TYPE_BMP);
    // An unreadable bitmap counts as 0x0. Nothing is drawn, but the page still reports success.
    const wxSize picture = bitmap.IsOk() ? bitmap.GetSize() : wxSize(0, 0);
    int pw = 0, ph = 0;
    dc->GetSize(&pw, &ph);
    double scale = 1.0;
    wxPoint origin;
    PageGeometry(picture, wxSize(pw, ph), scale, origin);
    dc->SetUserScale(scale, scale);
    dc->SetDeviceOrigin(origin.x, origin.y);
    if (bitmap.IsOk()) dc->DrawBitmap(bitmap, 0, 0, false);
    return true;
}
