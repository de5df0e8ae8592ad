// The printout of the script's test page: one page showing a picture,
// scaled uniformly to fit the page with a margin and centred.
#pragma once
#include <wx/print.h>

#include "CStdString.h"

class PrintTestPage : public wxPrintout {
public:
    // The title is the printer's name; the image a Windows path of a bitmap.
    PrintTestPage(const CStdString& title, const CStdString& imageFile);

    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    // The user scale and device origin that put a picture of the size on a
    // page of the size (device units).
    static void PageGeometry(const wxSize& picture, const wxSize& page, double& scale, wxPoint& origin);

private:
    int m_pageCount = 1;
    CStdString m_imageFile;
};
