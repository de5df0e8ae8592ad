#include "TextWindow.h"

#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/html/htmlcell.h>
#include <wx/settings.h>
#include <wx/thread.h>

#include "GuiEvents.h"
#include "LanguageFonts.h"
#include "NlsFile.h"
#include "win32.h"

wxIMPLEMENT_CLASS(TextWindow, wxWindow);


namespace {

CStdString Hex(int value) {
    if (value < 0 || value > 255) return CStdString();
    CStdString part;
    part.Format("%x%x", value >> 4, value & 15);
    return part;
}

// Letters written right to left (Hebrew, Arabic and their neighbours) and
// the marks and embeddings that set a direction.
bool IsRightToLeft(wxUint32 c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool HoldsRightToLeft(const wxString& text) {
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (IsRightToLeft(static_cast<wxUint32>((*it).GetValue()))) return true;
    return false;
}

// Whether the page may show right-to-left text: it holds such a letter or
// mark, or a character reference that may stand for one ("&rlm;", "&#...;").
// A page without is drawn as the toolkit draws it, at no further cost.
bool MayHoldRightToLeft(const wxString& source) {
    for (wxString::const_iterator it = source.begin(); it != source.end(); ++it) {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        if (IsRightToLeft(c)) return true;
        if (c != '&') continue;
        const wxString::const_iterator next = it + 1;
        if (next != source.end() && *next == '#') return true;
        const size_t at = static_cast<size_t>(next - source.begin());
        if (source.compare(at, 4, "lrm;") == 0 || source.compare(at, 4, "rlm;") == 0) return true;
    }
    return false;
}

// Words of one line, font and colour, in the page's order.
struct WordRun {
    std::vector<wxHtmlCell*> words;
    wxString text;
    wxFont font;
    wxColour fore, back;
    int backgroundMode;
};

// What the page's helper cells (font and colour changes) have set on the
// device context when the next word is drawn.
struct TextState {
    wxFont font;
    wxColour fore, back;
    int backgroundMode;
    explicit TextState(const wxDC& dc)
        : font(dc.GetFont()), fore(dc.GetTextForeground()), back(dc.GetTextBackground()),
          backgroundMode(dc.GetBackgroundMode()) {}
    bool operator==(const WordRun& run) const {
        return font == run.font && fore == run.fore && back == run.back && backgroundMode == run.backgroundMode;
    }
};

// The runs of the page's words: a word continues the run before it when it
// follows it on the same line in the same font and colours with nothing
// visible between them.
std::vector<WordRun> CollectRuns(wxHtmlContainerCell& page, wxDC& dc, const wxPoint& origin,
                                 const wxHtmlRenderingStyle& style) {
    const TextState before(dc);
    wxHtmlRenderingInfo info;
    info.SetStyle(const_cast<wxHtmlRenderingStyle*>(&style));
    std::vector<WordRun> runs;
    bool open = false;
    for (wxHtmlTerminalCellsInterator it(page.GetFirstTerminal(), page.GetLastTerminal()); it; ++it) {
        // The iterator hands out the page's own cells, read-only.
        wxHtmlCell* cell = const_cast<wxHtmlCell*>(*it);
        if (!dynamic_cast<wxHtmlWordCell*>(cell)) {
            // Font and colour changes reach the context as when drawn.
            if (dynamic_cast<wxHtmlFontCell*>(cell) || dynamic_cast<wxHtmlColourCell*>(cell))
                cell->DrawInvisible(dc, origin.x, origin.y, info);
            if (cell->GetWidth() > 0) open = false;
            continue;
        }
        const TextState state(dc);
        if (open) {
            const wxHtmlCell* last = runs.back().words.back();
            open = last->GetParent() == cell->GetParent() && last->GetPosY() == cell->GetPosY() &&
                   cell->GetPosX() >= last->GetPosX() + last->GetWidth() && state == runs.back();
        }
        if (!open) {
            runs.push_back(WordRun{{}, wxString(), state.font, state.fore, state.back, state.backgroundMode});
            open = true;
        }
        runs.back().words.push_back(cell);
        runs.back().text << cell->ConvertToText(nullptr);
    }
    dc.SetFont(before.font);
    dc.SetTextForeground(before.fore);
    dc.SetTextBackground(before.back);
    dc.SetBackgroundMode(before.backgroundMode);
    return runs;
}

}  // namespace

CStdString HtmlColour(const wxColour& colour) {
    CStdString out;
    out.Format("\"#%s%s%s\"", Hex(colour.Red()).c_str(), Hex(colour.Green()).c_str(), Hex(colour.Blue()).c_str());
    return out;
}

// The toolkit's HTML window that shows and scrolls the page of a text that
// may scroll; its links and hovering go to the text window.
class TextWindow::ScrolledPage : public wxHtmlWindow {
public:
    ScrolledPage(TextWindow* owner, long style)
        : wxHtmlWindow(owner, wxID_ANY, wxPoint(0, 0), owner->GetClientSize(),
                       (style & ~wxBORDER_MASK) | wxBORDER_NONE, "htmlWindow"),
          m_owner(owner) {}

    void OnLinkClicked(const wxHtmlLinkInfo& link) override { m_owner->OnLinkClicked(link); }

protected:
    void OnCellMouseHover(wxHtmlCell* cell, wxCoord, wxCoord) override { m_owner->Hover(this, cell); }

private:
    TextWindow* m_owner;
};

TextWindow::TextWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxHtmlWindowMouseHelper(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, position, size, style, "htmlWindow");
    if (!(style & wxHW_SCROLLBAR_NEVER)) {
        m_scrolled = new ScrolledPage(this, style);
        m_scrolled->SetBorders(m_borders);
    } else {
        // As the toolkit's HTML window, a new text shows an empty white page.
        SetPage("<html><body></body></html>");
    }
    Bind(wxEVT_PAINT, &TextWindow::OnPaint, this);
    Bind(wxEVT_SIZE, &TextWindow::OnSize, this);
    Bind(wxEVT_MOTION, &TextWindow::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &TextWindow::OnLeftUp, this);
    Bind(wxEVT_LEAVE_WINDOW, &TextWindow::OnLeave, this);
}

TextWindow::~TextWindow() = default;

CStdString TextWindow::BuildPage(const CStdString& text, const CStdString& image) const {
    wxWindow* parent = GetParent();
    wxColour fore = parent ? parent->GetForegroundColour() : wxNullColour;
    wxColour back = parent ? parent->GetBackgroundColour() : wxNullColour;
    if (!IsEnabled()) fore = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    if (!fore.IsOk()) fore = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    if (!back.IsOk()) back = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // Appended rather than formatted: a text read from a file (a licence)
    // can be far longer than a formatted text may be.
    CStdString page = "<html><meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    page += LanguageToCharset(GetCurrentLanguage());
    page += "\"><body text=" + HtmlColour(fore) + " bgcolor=" + HtmlColour(back) + ">";
    if (!image.empty()) page += "<img src=\"" + image + "\">";
    page += text;
    page += "</body></html>";
    return page;
}

void TextWindow::SetText(const CStdString& text, const CStdString& image) {
    if (!wxThread::IsMain()) {
        // The status text comes from the IPC worker: the page is made and
        // shown where the toolkit runs.
        CallAfter([this, text, image] { SetText(text, image); });
        return;
    }
    SetPage(BuildPage(text, image).ToWxString());
}

wxHtmlWinParser& TextWindow::Parser() {
    if (!m_parser) {
        m_parser = std::make_unique<wxHtmlWinParser>(this);
        m_parser->SetFS(&m_files);
        if (m_standardFonts) {
            m_parser->SetStandardFonts(m_standardFonts->size, m_standardFonts->normalFace, m_standardFonts->fixedFace);
            m_standardFonts.reset();
        }
    }
    return *m_parser;
}

void TextWindow::SetPage(const wxString& source) {
    m_picture = wxNullBitmap;
    m_source = source;
    if (m_scrolled) {
        m_scrolled->SetPage(source);
        return;
    }
    // The cells point into the parser's state: the old page goes first.
    m_cell.reset();
    m_tmpLastCell = nullptr;
    m_tmpLastLink = nullptr;
    m_backgroundImage = wxNullBitmap;
    m_mayHoldRightToLeft = MayHoldRightToLeft(source);
    m_pageMade = false;
    m_pageColourPending = true;
    Refresh();
}

void TextWindow::MakePage() const {
    if (m_pageMade) return;
    TextWindow* self = const_cast<TextWindow*>(this);
    self->m_pageMade = true;
    // A page that names no colour of its own is white.
    self->m_pageColour = *wxWHITE;
    {
        wxClientDC dc(self);
        dc.SetMapMode(wxMM_TEXT);
        self->Parser().SetDC(&dc);
        self->m_cell.reset(static_cast<wxHtmlContainerCell*>(self->Parser().Parse(m_source)));
    }
    if (m_pageColourPending && (!UseBgCol() || GetBackgroundColour() != m_pageColour))
        self->wxWindow::SetBackgroundColour(m_pageColour);
    self->m_pageColourPending = false;
    if (m_cell) {
        m_cell->SetIndent(m_borders, wxHTML_INDENT_ALL, wxHTML_UNITS_PIXELS);
        m_cell->SetAlignHor(wxHTML_ALIGN_CENTER);
    }
    self->LayOut();
}

void TextWindow::LayOut() {
    if (m_cell) m_cell->Layout(GetClientSize().GetWidth());
}

wxHtmlContainerCell* TextWindow::GetInternalRepresentation() const {
    if (m_scrolled) return m_scrolled->GetInternalRepresentation();
    MakePage();
    return m_cell.get();
}

wxString TextWindow::ToText() const {
    if (m_scrolled) return m_scrolled->ToText();
    MakePage();
    wxString text;
    if (!m_cell) return text;
    // A paragraph (a container of its own) starts a line.
    const wxHtmlCell* previous = nullptr;
    for (wxHtmlTerminalCellsInterator cell(m_cell->GetFirstTerminal(), m_cell->GetLastTerminal()); cell; ++cell) {
        if (previous && previous->GetParent() != cell->GetParent()) text << '\n';
        text << cell->ConvertToText(nullptr);
        previous = *cell;
    }
    return text;
}

void TextWindow::SetBorders(int borders) {
    m_borders = borders;
    if (m_scrolled) m_scrolled->SetBorders(borders);
}

void TextWindow::SetStandardFonts(int size, const wxString& normalFace, const wxString& fixedFace) {
    if (m_scrolled) {
        m_scrolled->SetStandardFonts(size, normalFace, fixedFace);
    } else if (m_parser) {
        m_parser->SetStandardFonts(size, normalFace, fixedFace);
    } else {
        // Kept for the parser, which is made with the first page drawn.
        m_standardFonts = std::make_unique<StandardFonts>(StandardFonts{size, normalFace, fixedFace});
    }
}

bool TextWindow::SetBackgroundColour(const wxColour& colour) {
    // A colour set after the page wins over the page's own.
    m_pageColourPending = false;
    if (m_scrolled) m_scrolled->SetBackgroundColour(colour);
    return wxWindow::SetBackgroundColour(colour);
}

void TextWindow::SetLayoutDirection(wxLayoutDirection direction) {
    wxWindow::SetLayoutDirection(direction);
    if (m_scrolled) m_scrolled->SetLayoutDirection(direction);
}

void TextWindow::SetPicture(const wxBitmap& picture) {
    m_picture = wxNullBitmap;
    if (picture.IsOk()) {
        wxImage image = picture.ConvertToImage();
        image.SetMaskColour(0, 255, 0);
        m_picture = wxBitmap(image);
    }
    Refresh();
}

void TextWindow::SetFocusRect(const wxRect& rect) {
    m_focusRect = rect;
    Refresh();
}

void TextWindow::SetTextPosition(const wxPoint& position) {
    m_textPosition = position;
    Refresh();
}

void TextWindow::OnPaint(wxPaintEvent&) {
    MakePage();
    wxPaintDC dc(this);
    if (m_scrolled) return;  // covered by the page that scrolls
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_backgroundImage.IsOk()) {
        // A body's background picture is tiled over the window.
        const wxSize tile = m_backgroundImage.GetSize();
        for (int y = 0; tile.y > 0 && y < client.y; y += tile.y)
            for (int x = 0; tile.x > 0 && x < client.x; x += tile.x) dc.DrawBitmap(m_backgroundImage, x, y, true);
    }
    // A label: its picture goes under the text, and the text may be drawn
    // away from the origin.
    if (m_picture.IsOk()) {
        dc.DrawBitmap(m_picture, 0, 0, true);
        if (GetParent() && FindFocus() == GetParent()) {
            dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(m_focusRect);
        }
    }
    if (!m_cell) return;
    dc.SetMapMode(wxMM_TEXT);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    DrawPage(dc, client.GetHeight());
}

void TextWindow::DrawPage(wxDC& dc, int height) {
    wxDefaultHtmlRenderingStyle style(this);
    wxHtmlRenderingInfo info;
    info.SetStyle(&style);
    const bool mirrored = GetLayoutDirection() == wxLayout_RightToLeft;
    if (!mirrored && !m_mayHoldRightToLeft) {
        m_cell->Draw(dc, m_textPosition.x, m_textPosition.y, 0, height, info);
        return;
    }
    // A run is drawn whole where the toolkit's word by word drawing would
    // scramble it: in a mirrored window (whose words the toolkit places from
    // the right, each left to right), and where it holds right-to-left text.
    std::vector<WordRun> runs = CollectRuns(*m_cell, dc, m_textPosition, style);
    std::vector<const WordRun*> whole;
    for (const WordRun& run : runs)
        if (mirrored || HoldsRightToLeft(run.text)) whole.push_back(&run);
    // The rest of the page (pictures, tables, the other words) is drawn by
    // its cells, with the whole runs' words moved out of sight meanwhile.
    const int away = -1000000;
    std::vector<wxPoint> placed;
    for (const WordRun* run : whole)
        for (wxHtmlCell* word : run->words) {
            placed.emplace_back(word->GetPosX(), word->GetPosY());
            word->SetPos(word->GetPosX(), away - word->GetHeight());
        }
    m_cell->Draw(dc, m_textPosition.x, m_textPosition.y, 0, height, info);
    size_t next = 0;
    for (const WordRun* run : whole)
        for (wxHtmlCell* word : run->words) {
            word->SetPos(placed[next].x, placed[next].y);
            ++next;
        }
    // The mark before the run gives its line the window's direction; the
    // toolkit's text layout orders the run's parts and leaves marks unseen.
    const wxString direction = mirrored ? wxString(wxUniChar(0x200F)) : wxString(wxUniChar(0x200E));
    for (const WordRun* run : whole) {
        dc.SetFont(run->font);
        dc.SetTextForeground(run->fore);
        dc.SetTextBackground(run->back);
        dc.SetBackgroundMode(run->backgroundMode);
        const wxPoint at = m_textPosition + run->words.front()->GetAbsPos();
        dc.DrawText(direction + run->text, at.x, at.y);
    }
}

void TextWindow::OnSize(wxSizeEvent& event) {
    if (m_scrolled) m_scrolled->SetSize(GetClientSize());
    LayOut();
    Refresh();
    event.Skip();
}

void TextWindow::OnMotion(wxMouseEvent& event) {
    MakePage();
    HandleMouseMoved();
    // Where the mouse is in the page: the cells are laid out at the origin.
    if (m_cell) HandleIdle(m_cell.get(), event.GetPosition());
    event.Skip();
}

void TextWindow::OnLeftUp(wxMouseEvent& event) {
    MakePage();
    if (m_cell) HandleMouseClick(m_cell.get(), event.GetPosition(), event);
    event.Skip();
}

void TextWindow::OnLeave(wxMouseEvent& event) {
    if (!m_scrolled) {
        m_tmpLastCell = nullptr;
        Hover(this, nullptr);
    }
    event.Skip();
}

void TextWindow::OnLinkClicked(const wxHtmlLinkInfo& link) {
    const CStdString target = CStdString::FromWxString(link.GetHref());
    if (!target.empty()) ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent event(EVT_TYPE_LINK_CLICKED, GetId());
        event.SetEventObject(this);
        wxPostEvent(parent, event);
    }
}

void TextWindow::OnCellMouseHover(wxHtmlCell* cell, wxCoord, wxCoord) { Hover(this, cell); }

void TextWindow::Hover(wxWindow* window, const wxHtmlCell* cell) {
    if (cell && cell->GetLink()) {
        window->SetCursor(wxCursor(wxCURSOR_HAND));
        m_hand = true;
    } else if (m_hand) {
        window->SetCursor(wxNullCursor);
        m_hand = false;
    }
}

void TextWindow::SetHTMLWindowTitle(const wxString&) {}

void TextWindow::OnHTMLLinkClicked(const wxHtmlLinkInfo& link) { OnLinkClicked(link); }

wxHtmlOpeningStatus TextWindow::OnHTMLOpeningURL(wxHtmlURLType, const wxString&, wxString*) const {
    return wxHTML_OPEN;
}

wxPoint TextWindow::HTMLCoordsToWindow(wxHtmlCell* cell, const wxPoint& position) const {
    return cell ? position + cell->GetAbsPos() : position;
}

wxWindow* TextWindow::GetHTMLWindow() { return this; }

wxColour TextWindow::GetHTMLBackgroundColour() const { return GetBackgroundColour(); }

void TextWindow::SetHTMLBackgroundColour(const wxColour& colour) { m_pageColour = colour; }

void TextWindow::SetHTMLBackgroundImage(const wxBitmapBundle& image) {
    m_backgroundImage = image.GetBitmapFor(this);
}

void TextWindow::SetHTMLStatusText(const wxString&) {}

wxCursor TextWindow::GetHTMLCursor(HTMLCursor type) const {
    return type == HTMLCursor_Link ? wxCursor(wxCURSOR_HAND) : *wxSTANDARD_CURSOR;
}
