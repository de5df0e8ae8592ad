/*
 * Shared drawing and closing steps for the monitor's dialogs. Pictures come from bitmaps loaded
 * into one-image lists; the band, gauge and drum pictures are placed from those lists' sizes.
 * DrawOrderInstruction splits a control's text into words and lays them out inside the control,
 * while SavePlaceAndDestroy records a window's normal place before destroying it.
 */
#include "MonitorPainting.h"

#include <vector>

#include "SuppliesRegistry.h"

bool LoadPicture(CImageList& list, int bitmap, COLORREF transparent) {
    CBitmap picture;
    // The list is emptied first, so a missing bitmap leaves it empty and false is returned.
    list.DeleteImageList();
    if (!picture.LoadBitmap(static_cast<UINT>(bitmap))) return false;
    BITMAP info{};
    picture.GetBitmap(&info);
    list.Create(info.bmWidth, info.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 1);
    return list.Add(&picture, transparent) >= 0;
}

void PaintBand(CDC& dc, CWnd* window, const CImageList& banner) {
    RECT client{};
    window->GetClientRect(&client);
    // The band is half the banner's width and runs from the top to the client bottom.
    dc.FillSolidRect(RECT{0, 0, banner.ImageSize().cx / 2, client.bottom}, kBandColour);
}

CBrush* AlertColours(CDC* dc, CWnd* control, UINT kind, std::initializer_list<int> redControls) {
    // Only static controls get a transparent background and, if listed, red text; a null control
    // is never coloured. Every kind gets the white brush.
    if (kind == CTLCOLOR_STATIC) {
        dc->SetBkMode(TRANSPARENT);
        for (int id : redControls)
            if (control && control->GetDlgCtrlID() == id) dc->SetTextColor(RGB(255, 0, 0));
    }
    return CBrush::White();
}

void DrawGauge(DRAWITEMSTRUCT* item, CImageList& gauge, CImageList* icon) {
    gauge.Draw(item->dc, 0, POINT{item->rcItem.left, item->rcItem.top}, ILD_TRANSPARENT);
    if (icon) {
        const int height = icon->ImageSize().cy;
        const int half = (item->rcItem.bottom - item->rcItem.top) / 2;
        // The icon's lower edge sits at the control's middle: a control 40 high and an icon 16
        // high give top + 20 - 16 = top + 4.
        icon->Draw(item->dc, 0, POINT{item->rcItem.left, item->rcItem.top + half - height}, ILD_TRANSPARENT);
    }
}

void DrawAtBottom(DRAWITEMSTRUCT* item, CImageList& picture) {
    // The picture's bottom meets the control's bottom, at its left edge.
    picture.Draw(item->dc, 0, POINT{item->rcItem.left, item->rcItem.bottom - picture.ImageSize().cy},
                 ILD_TRANSPARENT);
}

void DrawOrderInstruction(DRAWITEMSTRUCT* item, CFont& normal, CFont& bold) {
    CDC& dc = *item->dc;
    CString text, order;
    item->window->GetWindowText(text);
    order.LoadString(8);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 0, 0));
    // Words and the font each is drawn in.
    std::vector<std::pair<CString, CFont*>> words;
    // Splits on single blanks; the empty pieces between repeated blanks are dropped.
    auto split = [&words](const CString& line, CFont* font) {
        size_t start = 0;
        while (start <= line.size()) {
            const size_t blank = line.find(' ', start);
            const size_t end = blank == std::string::npos ? line.size() : blank;
            if (end > start) words.emplace_back(CString(line.substr(start, end - start)), font);
            if (blank == std::string::npos) break;
            start = blank + 1;
        }
    };
    size_t start = 0;
    while (start <= text.size()) {
        const size_t blank = text.find(' ', start);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        const CString word(text.substr(start, end - start));
        // Only a word that is exactly "%s" is replaced, by the words of string 8, each in bold.
        if (word == "%s") split(order, &bold);
        else if (!word.empty()) words.emplace_back(word, &normal);
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    dc.SelectObject(&normal);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    // The space width and the line height come from the normal font and serve every word, bold
    // ones too.
    const int space = dc.GetTextExtent(" ").cx;
    const int lineHeight = tm.tmHeight + tm.tmExternalLeading;
    int x = item->rcItem.left, y = item->rcItem.top;
    for (auto& word : words) {
        dc.SelectObject(word.second);
        const int width = dc.GetTextExtent(word.first).cx;
        // A word wraps only when it does not start a line: with left 0, right 100 and x at 80, a
        // word 30 wide moves to x 0 on the next line, while a word wider than the control still
        // gets a line to itself.
        if (x > item->rcItem.left && x + width > item->rcItem.right) {
            x = item->rcItem.left;
            y += lineHeight;
        }
        dc.TextOut(x, y, word.first);
        x += width + space;
    }
}

void ShowOnly(CWnd* dialog, std::initializer_list<int> ids, int shown) {
    for (int id : ids)
        if (CWnd* control = dialog->GetDlgItem(id)) control->ShowWindow(id == shown ? SW_SHOW : SW_HIDE);
}

void MakeFonts(CFont& normal, CFont& bold, CFont* larger) {
    LOGFONT lf{};
    CFont::DefaultGui()->GetLogFont(&lf);
    if (!normal.IsCreated()) normal.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    if (!bold.IsCreated()) bold.CreateFontIndirect(&lf);
    if (larger && !larger->IsCreated()) {
        HDC screen = ::GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
        // The height goes to points, gains two and returns to pixels: at 96 dpi -11 becomes -8
        // points, 2 + 8 = 10 points, then -13 pixels. This font keeps the bold weight set above.
        lf.lfHeight = -MulDiv(2 - MulDiv(lf.lfHeight, 72, dpi), dpi, 72);
        larger->CreateFontIndirect(&lf);
    }
}

CString PrinterStateText(bool error, bool offline) {
    CString text;
    // An error takes precedence over offline.
    text.LoadString(error ? 5 : offline ? 6 : 7);
    return text;
}

void FillPhoneText(CWnd* dialog, int templateId, const CStdString& phone) {
    CWnd* control = dialog->GetDlgItem(1013);
    if (!control) return;
    // The text comes from the template, not the control, so a repeated fill still finds "%s".
    for (const mfc::ControlTemplate& c : mfc::Resources()->dialogs.at(templateId).controls)
        if (c.id == 1013) {
            CString text = mfc::FromUtf8(c.text);
            text.Replace("%s", phone.c_str());
            control->SetWindowText(text);
        }
}

void SavePlaceAndDestroy(CWnd* window, const CStdString& vendor, const CStdString& printer, const char* name) {
    WINDOWPLACEMENT placement{};
    window->GetWindowPlacement(&placement);
    // The normal place, the rectangle the window has when neither minimized nor maximized, is read
    // and stored before the window is destroyed.
    WriteWindowRect(vendor.c_str(), printer.c_str(), name, placement.rcNormalPosition);
    window->DestroyWindow();
}
