/*
 * Implements windows, controls, dialogs and the application over wxWidgets. Each CWnd gets a
 * serial and an entry in a process-wide map, so timers, posted messages and messages from the
 * station's thread reach it through FromSerial and are dropped once it is gone. CDialog::Build
 * turns a resource template into a wxDialog: it measures dialog units from the template's font,
 * creates a wrapper and a toolkit control for each entry, binds paint, close, key and click events
 * to the virtual handlers, and registers the dialog with the station. Paint handlers register
 * their wxPaintDC for each window, so CPaintDC draws into it. AfxWinMain runs the toolkit,
 * InitInstance and the main loop, then destroys the top-level windows that remain.
 */
#include "MfcWnd.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "winshim/user32/station.h"

namespace {

wxColour Colour(COLORREF c) { return wxColour(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The face colour of dialogs that paint nothing of their own.
const COLORREF kFace = RGB(212, 208, 200);

// Windows of this process by serial: what a message handed over from the
// station's thread finds when it arrives, unless the window is gone.
std::map<uint64_t, CWnd*>& Live() {
    // The map is never freed, so it stays usable for windows destroyed late in the process.
    static auto* live = new std::map<uint64_t, CWnd*>;
    return *live;
}
// Serials start at 1 and only increase, so a destroyed window's serial is never reused and a stale
// serial finds nothing.
uint64_t g_nextSerial = 1;
std::map<CWnd*, wxDC*>& PaintDcs() {
    // Holds the wxPaintDC of the paint in progress for each window; PaintScope keeps an entry only
    // while one paint handler runs.
    static auto* dcs = new std::map<CWnd*, wxDC*>;
    return *dcs;
}
// Set by the CWinApp constructor; messages from the station are offered to its PreTranslateMessage
// first.
CWinApp* g_app = nullptr;

// wxRect holds width and height, while RECT holds an exclusive right and bottom: a 30x40 rectangle
// at 10,20 becomes 10,20,40,60.
RECT ToRect(const wxRect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

// Where a window's client area starts on the screen, also while it is
// hidden (the toolkit asks the screen only for shown windows).
wxPoint ClientOrigin(wxWindow* window) {
    // A top-level window gives its position plus its client offset; a child adds its own position
    // to its parent's client origin, recursing up to the top level.
    if (!window) return wxPoint(0, 0);
    if (window->IsTopLevel()) return window->GetPosition() + window->GetClientAreaOrigin();
    return ClientOrigin(window->GetParent()) + window->GetPosition() + window->GetClientAreaOrigin();
}

wxRect ScreenRect(wxWindow* window) {
    // A top-level window reports its frame; a child is moved into screen coordinates by its
    // parent's client origin.
    if (window->IsTopLevel()) return wxRect(window->GetPosition(), window->GetSize());
    return wxRect(ClientOrigin(window->GetParent()) + window->GetPosition(), window->GetSize());
}

// Fills the control's background and sets its text colour as its dialog
// asks; the brush's colour, or the face colour when the dialog leaves it.
COLORREF AskColours(CWnd* dialog, CWnd* control, CDC& dc, UINT kind) {
    // OnCtlColor may also set the text colour on dc; only the returned brush's colour is used for
    // the fill.
    CBrush* brush = dialog ? dialog->OnCtlColor(&dc, control, kind) : nullptr;
    return brush ? brush->Colour() : kFace;
}

class PaintScope {
public:
    // Registers the window's paint context for the life of this object; a second scope for the
    // same window overwrites and then erases the same entry.
    PaintScope(CWnd* window, wxDC* dc) : window_(window) { PaintDcs()[window] = dc; }
    ~PaintScope() { PaintDcs().erase(window_); }

private:
    CWnd* window_;
};

// A static control: text laid out as Windows lays out a static's text
// (wrapped at blanks, else between characters), or drawn by its dialog.
class StaticPanel : public wxWindow {
public:
    // Keeps the dialog by serial rather than by pointer, so events that arrive after the dialog is
    // deleted find nothing.
    StaticPanel(wxWindow* parent, CWnd* dialog, const mfc::ControlTemplate& t, const wxRect& rect)
        : wxWindow(parent, t.id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          dialog_(dialog->Serial()),
          kind_(t.kind),
          notify_(t.notify) {
        // The paint handler fills the whole area itself, so the toolkit does not erase the
        // background first.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &StaticPanel::OnPaintEvent, this);
        // Only statics marked notify react to clicks and mouse movement.
        if (notify_) {
            Bind(wxEVT_LEFT_UP, &StaticPanel::OnClick, this);
            Bind(wxEVT_MOTION, &StaticPanel::OnMotion, this);
        }
    }
    void SetLabel(const wxString& label) override {
        // The label is kept here and drawn by DrawWrapped, not by the toolkit.
        label_ = label;
        Refresh();
    }
    wxString GetLabel() const override { return label_; }

private:
    CWnd* Dialog() const { return CWnd::FromSerial(dialog_); }
    CWnd* Control() const {
        // The control is looked up through the dialog each time, so a subclassing wrapper
        // installed later is found in place of the plain CStatic.
        CWnd* dialog = Dialog();
        return dialog ? dialog->GetDlgItem(GetId()) : nullptr;
    }
    void OnPaintEvent(wxPaintEvent&) {
        wxPaintDC pdc(this);
        CWnd* dialog = Dialog();
        CWnd* control = Control();
        // Nothing is painted when the dialog or the control is gone.
        if (!dialog || !control) return;
        PaintScope scope(control, &pdc);
        CDC dc(&pdc);
        const wxSize size = GetClientSize();
        const RECT all{0, 0, size.x, size.y};
        // Owner-drawn statics are filled in the dialog's own colour, then handed to the dialog's
        // OnDrawItem with a DC covering the whole control.
        if (kind_ == mfc::ControlKind::kOwnerDrawn) {
            dc.FillSolidRect(all, AskColours(dialog, dialog, dc, CTLCOLOR_DLG));
            DRAWITEMSTRUCT item{static_cast<UINT>(GetId()), control, &dc, all};
            dialog->OnDrawItem(GetId(), &item);
            return;
        }
        // The control's font, if it has one, replaces the default GUI font that CDC put on the DC,
        // before the text is measured.
        if (control->GetFont()) dc.SelectObject(control->GetFont());
        dc.FillSolidRect(all, AskColours(dialog, control, dc, CTLCOLOR_STATIC));
        DrawWrapped(pdc);
    }
    // Lines as Windows breaks a static's text: at blanks, and between
    // characters of the East Asian scripts, which need no blanks.
    static bool Ideographic(wxUniChar c) { return c.GetValue() >= 0x2E80; }
    void DrawWrapped(wxDC& dc) {
        const int width = GetClientSize().x;
        const int lineHeight = dc.GetCharHeight();
        std::vector<wxString> lines;
        wxString line;
        size_t breakAt = wxString::npos;  // where the line may end
        for (size_t i = 0; i < label_.length(); ++i) {
            const wxUniChar c = label_[i];
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
                breakAt = wxString::npos;
                continue;
            }
            // A break point is recorded before a blank and at any boundary that touches a
            // character from 0x2E80 up, so Japanese text can wrap between characters.
            if (!line.empty() && (c == ' ' || Ideographic(c) || Ideographic(line.Last()))) breakAt = line.length();
            line += c;
            // Once the line outgrows the width, it is cut at the last break point, or before the
            // newest character when there is none; a single character is never split off. For
            // example, "hello world" overflowing at the 'r' is cut at the blank (breakAt 5),
            // giving "hello" with "wor" carried over.
            if (line.length() > 1 && dc.GetTextExtent(line).x > width) {
                const size_t at = breakAt != wxString::npos && breakAt > 0 ? breakAt : line.length() - 1;
                lines.push_back(line.substr(0, at));
                line = line.substr(at);
                // One leading blank of the carried-over text is dropped.
                if (!line.empty() && line[0] == ' ') line = line.substr(1);
                breakAt = wxString::npos;
            }
        }
        // The remaining text becomes the last line. Empty lines before a newline are kept, but an
        // empty final line is not.
        if (!line.empty()) lines.push_back(line);
        int y = 0;
        for (const wxString& text : lines) {
            // Centred text is centred line by line and other kinds start at the left edge; each
            // line moves down by the DC's character height.
            const int x = kind_ == mfc::ControlKind::kCentredText ? (width - dc.GetTextExtent(text).x) / 2 : 0;
            dc.DrawText(text, x, y);
            y += lineHeight;
        }
    }
    void OnClick(wxMouseEvent&) {
        CWnd* control = Control();
        // A subclassing wrapper takes the click itself; otherwise the dialog gets STN_CLICKED as a
        // command for this id.
        if (control && control->IsSubclassed()) {
            control->OnClicked();  // the click reflected to the control
        } else if (CWnd* dialog = Dialog()) {
            dialog->OnCommand(static_cast<UINT>(GetId()), STN_CLICKED);
        }
    }
    void OnMotion(wxMouseEvent& event) {
        if (CWnd* control = Control()) control->OnSetCursor();
        // Skip lets the toolkit go on handling the motion after the cursor hook has run.
        event.Skip();
    }

    uint64_t dialog_;
    mfc::ControlKind kind_;
    bool notify_;
    wxString label_;
};

class WindowTimer : public wxTimer {
public:
    WindowTimer(uint64_t window, UINT_PTR id) : window_(window), id_(id) {}
    void Notify() override {
        // The timer holds the window's serial, so one that fires after its window is gone does
        // nothing.
        if (CWnd* window = CWnd::FromSerial(window_)) window->WindowProc(WM_TIMER, id_, 0);
    }

private:
    uint64_t window_;
    UINT_PTR id_;
};

// A timer may be killed from its own notification: it goes when the toolkit
// is next idle.
void Retire(std::unique_ptr<wxTimer> timer) {
    // Stopped at once so it fires no more. Deleting it is put off through CallAfter because the
    // call may come from inside its own Notify; without an application it is deleted straight
    // away.
    timer->Stop();
    wxTimer* raw = timer.release();
    if (wxTheApp) {
        wxTheApp->CallAfter([raw] { delete raw; });
    } else {
        delete raw;
    }
}

}  // namespace

namespace mfc {

wxDC* CurrentPaintDc(CWnd* window) {
    // Null outside a paint handler for that window.
    auto it = PaintDcs().find(window);
    return it == PaintDcs().end() ? nullptr : it->second;
}

}  // namespace mfc

// ---- CWnd

CWnd::CWnd() : m_serial(g_nextSerial++) { Live()[m_serial] = this; }

CWnd::~CWnd() {
    // The serial is removed first, so pending posts and timer notifications aimed at this window
    // find nothing.
    Live().erase(m_serial);
    for (auto& timer : m_timers) Retire(std::move(timer.second));
}

CWnd* CWnd::FromSerial(uint64_t serial) {
    auto it = Live().find(serial);
    return it == Live().end() ? nullptr : it->second;
}

void CWnd::Attach(wxWindow* window, int id, CWnd* parent) {
    // Only records the toolkit window, id and parent; it neither creates the window nor takes
    // ownership of it.
    m_window = window;
    m_id = id;
    m_parent = parent;
}

void CWnd::Detach() { m_window = nullptr; }

CWnd* CWnd::GetDlgItem(int id) const {
    auto it = m_children.find(id);
    return it == m_children.end() ? nullptr : it->second;
}

BOOL CWnd::ShowWindow(int command) {
    if (!m_window) return FALSE;
    // Returns whether the window was shown before the call. Minimise commands show and iconise,
    // restore commands also de-iconise, and any other command just shows.
    const BOOL was = m_window->IsShown() ? TRUE : FALSE;
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_window);
    switch (command) {
        case SW_HIDE: m_window->Show(false); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            m_window->Show(true);
            if (top) top->Iconize(true);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            m_window->Show(true);
            if (top && top->IsIconized()) top->Iconize(false);
            break;
        default: m_window->Show(true); break;
    }
    if (m_hWnd) ::ShowWindow(m_hWnd, command);  // the station's record
    return was;
}

BOOL CWnd::IsWindowVisible() const { return m_window && m_window->IsShown() ? TRUE : FALSE; }

BOOL CWnd::IsIconic() const {
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_window);
    return top && top->IsIconized() ? TRUE : FALSE;
}

void CWnd::SetWindowText(const CString& text) {
    if (!m_window) return;
    // Top-level windows set their title and mirror it into the station; controls set their label,
    // which a StaticPanel stores and repaints.
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_window)) {
        top->SetTitle(mfc::ToWx(text));
        if (m_hWnd) ::SetWindowTextA(m_hWnd, text.c_str());
    } else {
        m_window->SetLabel(mfc::ToWx(text));
        m_window->Refresh();
    }
}

void CWnd::GetWindowText(CString& text) const {
    if (!m_window) {
        text.clear();
        return;
    }
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_window)) {
        // The toolkit's text is converted back into the resources' code page.
        text = mfc::FromWx(top->GetTitle());
    } else {
        text = mfc::FromWx(m_window->GetLabel());
    }
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // The CFont is only pointed to, not owned. A font without a toolkit font is remembered but not
    // applied.
    m_font = font;
    if (m_window && font && font->Font()) m_window->SetFont(*font->Font());
    if (m_window && redraw) m_window->Refresh();
}

CFont* CWnd::GetFont() const { return m_font; }

void CWnd::GetWindowRect(RECT* rect) const {
    if (!rect) return;
    *rect = m_window ? ToRect(ScreenRect(m_window)) : RECT{0, 0, 0, 0};
}

void CWnd::GetClientRect(RECT* rect) const {
    if (!rect) return;
    const wxSize size = m_window ? m_window->GetClientSize() : wxSize(0, 0);
    *rect = RECT{0, 0, size.x, size.y};
}

void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    if (!m_window) return;
    m_window->SetSize(x, y, cx, cy);
    if (repaint) m_window->Refresh();
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
    if (!m_window) return FALSE;
    // The z-order argument is ignored. SWP_NOMOVE and SWP_NOSIZE keep the current position or
    // size, and other flags have no effect.
    const wxRect now = m_window->GetRect();
    if (flags & SWP_NOMOVE) x = now.x, y = now.y;
    if (flags & SWP_NOSIZE) cx = now.width, cy = now.height;
    m_window->SetSize(x, y, cx, cy);
    return TRUE;
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    if (!placement || !m_window) return FALSE;
    // Only length, showCmd and the normal position are filled; everything else is zero.
    std::memset(placement, 0, sizeof *placement);
    placement->length = sizeof *placement;
    placement->showCmd = IsIconic() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    placement->rcNormalPosition = ToRect(ScreenRect(m_window));
    return TRUE;
}

void CWnd::ScreenToClient(RECT* rect) const {
    if (!rect || !m_window) return;
    // Shifts by the client origin: a screen rectangle at 110,220 on a window whose client area
    // starts at 100,200 becomes 10,20.
    const wxPoint origin = ClientOrigin(m_window);
    rect->left -= origin.x;
    rect->right -= origin.x;
    rect->top -= origin.y;
    rect->bottom -= origin.y;
}

void CWnd::Invalidate(BOOL) {
    if (!m_window) return;
    // The erase argument is ignored; the window and its direct children are refreshed.
    m_window->Refresh();
    for (wxWindow* child : m_window->GetChildren()) child->Refresh();
}

void CWnd::UpdateWindow() {
    if (m_window) m_window->Update();
}

// Synchronous: the message goes straight into WindowProc on the caller's thread.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message waits for the toolkit's next idle and is delivered by serial, so it is dropped
    // if the window is destroyed first. Without an application the post fails.
    if (!wxTheApp) return FALSE;
    const uint64_t serial = m_serial;
    wxTheApp->CallAfter([serial, message, wParam, lParam] {
        if (CWnd* window = CWnd::FromSerial(serial)) window->WindowProc(message, wParam, lParam);
    });
    return TRUE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
    // A running timer with the same id is replaced, and an elapse of 0 is raised to 1 ms. Returns
    // 0 when the toolkit cannot start the timer.
    KillTimer(id);
    auto timer = std::make_unique<WindowTimer>(m_serial, id);
    if (!timer->Start(static_cast<int>(elapse ? elapse : 1))) return 0;
    m_timers[id] = std::move(timer);
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = m_timers.find(id);
    // An unknown id gives FALSE.
    if (it == m_timers.end()) return FALSE;
    Retire(std::move(it->second));
    m_timers.erase(it);
    return TRUE;
}

BOOL CWnd::SetForegroundWindow() {
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(m_window)) top->Raise();
    // Without a station handle, raising the window alone counts as success.
    return m_hWnd ? ::SetForegroundWindow(m_hWnd) : TRUE;
}

BOOL CWnd::DestroyWindow() {
    // Order matters. OnDestroy runs while the window is still attached, then timers and the
    // station entry go before the toolkit window. m_window is cleared before Destroy, so a nested
    // call returns FALSE. Nothing touches this after PostNcDestroy.
    if (!m_window) return FALSE;
    OnDestroy();
    for (auto& timer : m_timers) Retire(std::move(timer.second));
    m_timers.clear();
    if (m_hWnd) {
        winshim::UnregisterToolkitWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    wxWindow* window = m_window;
    m_window = nullptr;
    window->Hide();
    window->Destroy();
    PostNcDestroy();  // may delete this
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(int id, CWnd* parent) {
    // Takes over a plain control that Build created: it shares the control's toolkit window and
    // font, remembers the plain wrapper, and replaces it in the parent's map, so lookups and
    // clicks reach this object.
    if (!parent) return FALSE;
    CWnd* plain = parent->GetDlgItem(id);
    if (!plain || !plain->m_window) return FALSE;
    Attach(plain->m_window, id, parent);
    m_font = plain->m_font;
    m_subclassOf = plain;
    parent->m_children[id] = this;
    return TRUE;
}

CWnd* CWnd::UnsubclassWindow() {
    // Puts the plain wrapper back into the parent's map and drops the toolkit window from this
    // object; returns null when nothing was subclassed.
    if (!m_subclassOf || !m_parent) return nullptr;
    m_parent->m_children[m_id] = m_subclassOf;
    m_subclassOf = nullptr;
    m_window = nullptr;
    return this;
}

// Allocated on the heap, so each GetDC must be paired with ReleaseDC, which deletes it.
CClientDC* CWnd::GetDC() { return new CClientDC(this); }
void CWnd::ReleaseDC(CClientDC* dc) { delete dc; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_COMMAND splits wParam into the id (low word) and the notification (high word). WM_SIZE
    // with wParam 1 iconises and any other value restores. Show and size act only when the state
    // actually changes, and unlisted messages go to OnMessage.
    auto* top = dynamic_cast<wxTopLevelWindow*>(m_window);
    switch (message) {
        case WM_CLOSE: OnClose(); return 0;
        case WM_TIMER: OnTimer(wParam); return 0;
        case WM_COMMAND: return OnCommand(LOWORD(wParam), HIWORD(wParam));
        case WM_ACTIVATE:
            if (top && wParam != 0) top->Raise();
            return 0;
        case WM_SIZE:
            if (top && (wParam == 1) != top->IsIconized()) top->Iconize(wParam == 1);
            return 0;
        case WM_SHOWWINDOW:
            if (m_window && (wParam != 0) != m_window->IsShown()) m_window->Show(wParam != 0);
            return 0;
        default: return OnMessage(message, wParam, lParam);
    }
}

LRESULT CWnd::OnMessage(UINT, WPARAM, LPARAM) { return 0; }
BOOL CWnd::OnCommand(UINT, UINT) { return FALSE; }
// Closing a plain window destroys it.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnTimer(UINT_PTR) {}
// Opening the paint DC is all that the default paint does.
void CWnd::OnPaint() { CPaintDC dc(this); }
void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}
CBrush* CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return nullptr; }
void CWnd::OnDrawItem(int, DRAWITEMSTRUCT*) {}
void CWnd::OnClicked() {}
BOOL CWnd::OnSetCursor() { return FALSE; }

// ---- controls

int CButton::GetCheck() const {
    auto* box = dynamic_cast<wxCheckBox*>(m_window);
    // Only check boxes have a state; a push button always reads BST_UNCHECKED.
    return box && box->GetValue() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int state) {
    if (auto* box = dynamic_cast<wxCheckBox*>(m_window)) box->SetValue(state == BST_CHECKED);
}

void CComboBox::ResetContent() {
    if (auto* list = dynamic_cast<wxChoice*>(m_window)) list->Clear();
}

int CComboBox::AddString(const CString& text) {
    auto* list = dynamic_cast<wxChoice*>(m_window);
    // Returns the new item's index, or CB_ERR when the control is not a drop list.
    return list ? list->Append(mfc::ToWx(text)) : CB_ERR;
}

int CComboBox::GetCount() const {
    auto* list = dynamic_cast<wxChoice*>(m_window);
    return list ? static_cast<int>(list->GetCount()) : 0;
}

int CComboBox::GetCurSel() const {
    auto* list = dynamic_cast<wxChoice*>(m_window);
    return list ? list->GetSelection() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    auto* list = dynamic_cast<wxChoice*>(m_window);
    if (!list) return CB_ERR;
    // An out-of-range index, such as -1, clears the selection and reports CB_ERR.
    if (index < 0 || index >= static_cast<int>(list->GetCount())) {
        list->SetSelection(wxNOT_FOUND);
        return CB_ERR;
    }
    list->SetSelection(index);
    return index;
}

void CComboBox::GetLBText(int index, CString& text) const {
    auto* list = dynamic_cast<wxChoice*>(m_window);
    // An invalid index gives an empty string.
    text = list && index >= 0 && index < static_cast<int>(list->GetCount()) ? mfc::FromWx(list->GetString(index))
                                                                            : CString();
}

int CComboBox::SetDroppedWidth(int width) {
    // Only recorded; the toolkit's list is not resized.
    m_dropped = width;
    return width;
}

// ---- CDialog

CDialog::CDialog(UINT templateId, CWnd*) : m_template(templateId) {}

CDialog::~CDialog() {
    // Destroys the toolkit dialog if it still exists, then deletes the control wrappers in
    // m_children.
    if (m_window) DestroyWindow();
    for (auto& child : m_children)
        if (child.second && !child.second->IsSubclassed()) delete child.second;
}

void CDialog::MapDialogRect(RECT* rect) const {
    if (!rect) return;
    // Dialog units to pixels: x scales by m_baseX/4 and y by m_baseY/8. With a base of 6 and 12, a
    // width of 100 units becomes 150 pixels and a height of 40 becomes 60.
    rect->left = MulDiv(rect->left, m_baseX, 4);
    rect->right = MulDiv(rect->right, m_baseX, 4);
    rect->top = MulDiv(rect->top, m_baseY, 8);
    rect->bottom = MulDiv(rect->bottom, m_baseY, 8);
}

bool CDialog::Build(UINT templateId, bool modal) {
    const mfc::ResourceData* resources = mfc::Resources();
    // Refuses to build twice, or when the resources or the template are missing; the id it was
    // given becomes the dialog's template.
    if (!resources || m_window) return false;
    auto it = resources->dialogs.find(static_cast<int>(templateId));
    if (it == resources->dialogs.end()) return false;
    const mfc::DialogTemplate& t = it->second;
    m_template = templateId;
    m_modal = modal;

    // Dialog units from the template's font, as Windows measures it.
    LOGFONT lf{};
    // Face and weight come from the default GUI font, and only the height follows the template's
    // point size: 9 points at 96 dpi gives -12.
    CFont::DefaultGui()->GetLogFont(&lf);
    HDC screen = ::GetDC(nullptr);
    lf.lfHeight = -MulDiv(t.points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(nullptr, screen);
    m_dialogFont.reset(new CFont);
    m_dialogFont->CreateFontIndirect(&lf);

    // There is always a caption, unless m_ownCaption is set; then the dialog draws its own caption
    // and keeps only a simple border.
    long style = wxCAPTION;
    if (t.style & mfc::kSystemMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (t.style & mfc::kMinimiseBox) style |= wxMINIMIZE_BOX;
    if (m_ownCaption) style = wxBORDER_SIMPLE;
    // The strip is the height of a caption the dialog draws itself, 0 otherwise. The client area
    // grows by it and every control moves down by it.
    const int strip = CaptionStripHeight();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, wxString::FromUTF8(t.caption), wxDefaultPosition, wxDefaultSize,
                                style);
    dialog->SetFont(*m_dialogFont->Font());
    {
        wxClientDC dc(dialog);
        dc.SetFont(*m_dialogFont->Font());
        // Average character width from the alphabet, halved and rounded up: if the 52 letters
        // measure 312 pixels, 312/26 = 12 and (12+1)/2 = 6. baseY is the font's line height.
        const wxSize alphabet = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        m_baseX = (alphabet.x / 26 + 1) / 2;
        m_baseY = dc.GetFontMetrics().height;
    }
    RECT size{0, 0, t.cx, t.cy};
    MapDialogRect(&size);
    dialog->SetClientSize(size.right, size.bottom + strip);
    Attach(dialog, 0, nullptr);

    // Each template entry becomes a wrapper and a toolkit window at its mapped rectangle, stored
    // in m_children under its id; a repeated id overwrites the earlier entry.
    for (const mfc::ControlTemplate& c : t.controls) {
        RECT r{c.x, c.y, c.x + c.cx, c.y + c.cy};
        MapDialogRect(&r);
        r.top += strip;
        r.bottom += strip;
        const wxRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const wxString text = wxString::FromUTF8(c.text ? c.text : "");
        CWnd* control = nullptr;
        wxWindow* window = nullptr;
        switch (c.kind) {
            case mfc::ControlKind::kButton:
                control = new CButton;
                window = new wxButton(dialog, c.id, text, rect.GetPosition(), rect.GetSize());
                break;
            case mfc::ControlKind::kCheckBox:
                control = new CButton;
                window = new wxCheckBox(dialog, c.id, text, rect.GetPosition(), rect.GetSize());
                break;
            case mfc::ControlKind::kDropList:
                control = new CComboBox;
                // A drop list keeps the template's width but takes the toolkit's default height.
                window = new wxChoice(dialog, c.id, rect.GetPosition(), wxSize(rect.width, -1));
                break;
            default:
                // Every other kind, meaning text, centred text and owner-drawn, becomes a CStatic
                // over a StaticPanel.
                control = new CStatic;
                window = new StaticPanel(dialog, this, c, rect);
                window->SetLabel(text);
                break;
        }
        window->SetFont(*m_dialogFont->Font());
        control->Attach(window, c.id, this);
        m_children[c.id] = control;
        // Buttons and check boxes report BN_CLICKED through OnCommand; check boxes send
        // wxEVT_CHECKBOX, which needs the second binding.
        if (c.kind == mfc::ControlKind::kButton || c.kind == mfc::ControlKind::kCheckBox)
            window->Bind(wxEVT_BUTTON, [this, id = c.id](wxCommandEvent&) { OnCommand(static_cast<UINT>(id), BN_CLICKED); });
        if (c.kind == mfc::ControlKind::kCheckBox)
            window->Bind(wxEVT_CHECKBOX, [this, id = c.id](wxCommandEvent&) { OnCommand(static_cast<UINT>(id), BN_CLICKED); });
    }

    dialog->SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Each paint fills the client area with the dialog's colour, then runs OnPaint and, for a
    // caption the dialog draws itself, OnNcPaint. The paint context is registered throughout, so a
    // CPaintDC in those handlers draws into it.
    dialog->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC pdc(m_window);
        PaintScope scope(this, &pdc);
        CDC dc(&pdc);
        const wxSize client = m_window->GetClientSize();
        dc.FillSolidRect(RECT{0, 0, client.x, client.y}, AskColours(this, this, dc, CTLCOLOR_DLG));
        OnPaint();
        if (m_ownCaption) OnNcPaint();
    });
    if (m_ownCaption) {
        dialog->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            // A left click inside the strip, within one button width of the right frame edge,
            // closes the dialog; that is where a drawn close button sits.
            const int button = GetSystemMetrics(SM_CXSIZE);
            const int right = m_window->GetClientSize().x - GetSystemMetrics(SM_CXDLGFRAME);
            if (event.GetY() < CaptionStripHeight() && event.GetX() >= right - button && event.GetX() < right)
                WindowProc(WM_CLOSE, 0, 0);
        });
    }
    // The close event is not skipped, so OnClose alone decides what a close does.
    dialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { WindowProc(WM_CLOSE, 0, 0); });
    dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Escape and Enter become OnCancel and OnOK only in modal dialogs; other keys, and keys in
        // modeless dialogs, pass on.
        if (m_modal && event.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
        } else if (m_modal && (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)) {
            OnOK();
        } else {
            event.Skip();
        }
    });

    // In the station, so that other programs of the image find it.
    const uint64_t serial = Serial();
    // Creation, text and paint messages go to the default procedure, and destroy messages are
    // ignored. Every other message is queued onto the toolkit's thread, dropped if the window is
    // gone, offered to the application's PreTranslateMessage, and otherwise delivered to
    // WindowProc. The procedure returns 0 for all of them.
    m_hWnd = winshim::RegisterToolkitWindow(
        "#32770", mfc::FromUtf8(t.caption), [serial](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            switch (msg) {
                case WM_NCCREATE:
                case WM_SETTEXT:
                case WM_GETTEXT:
                case WM_GETTEXTLENGTH:
                case WM_PAINT: return DefWindowProcA(hwnd, msg, w, l);
                case WM_DESTROY:
                case WM_NCDESTROY: return 0;
                default: break;
            }
            if (wxTheApp) {
                wxTheApp->CallAfter([serial, hwnd, msg, w, l] {
                    CWnd* window = CWnd::FromSerial(serial);
                    if (!window) return;
                    MSG m{hwnd, msg, w, l, 0, {0, 0}};
                    if (g_app && g_app->PreTranslateMessage(&m)) return;
                    window->WindowProc(msg, w, l);
                });
            }
            return 0;
        });
    // Runs after every control exists and the handle is registered, so OnInitDialog can reach any
    // control; its result is not used.
    OnInitDialog();  // FALSE only says that the dialog set the focus itself
    // The controls' colours as the dialog gives them.
    for (auto& child : m_children) {
        // Only buttons and check boxes get a fixed background, asked for once here through a
        // throwaway memory DC; statics ask again on every paint.
        if (!dynamic_cast<CButton*>(child.second) || !child.second->Window()) continue;
        wxMemoryDC probe;
        CDC dc(&probe);
        const COLORREF back = AskColours(this, child.second, dc, CTLCOLOR_STATIC);
        child.second->Window()->SetBackgroundColour(Colour(back));
    }
    return true;
}

// The parent is ignored, and the modeless dialog is built but not shown.
BOOL CDialog::Create(UINT templateId, CWnd*) { return Build(templateId, false) ? TRUE : FALSE; }

INT_PTR CDialog::DoModal() {
    // Builds the dialog as modal, centres and shows it, and blocks in ShowModal until EndModal. It
    // then destroys the toolkit dialog unless a handler already did. Returns -1 when building
    // fails, else the value given to EndDialog.
    if (!Build(m_template, true)) return -1;
    auto* dialog = static_cast<wxDialog*>(m_window);
    dialog->CentreOnScreen();
    if (m_hWnd) ::ShowWindow(m_hWnd, SW_SHOW);
    const int result = dialog->ShowModal();
    if (m_window) DestroyWindow();
    return result;
}

void CDialog::EndDialog(int result) {
    if (auto* dialog = dynamic_cast<wxDialog*>(m_window)) {
        // A modal dialog ends its loop with the result; a modeless dialog, or one outside its
        // modal loop, is only hidden.
        if (m_modal && dialog->IsModal()) {
            dialog->EndModal(result);
        } else {
            dialog->Hide();
        }
    }
}

BOOL CDialog::OnInitDialog() { return TRUE; }

int CDialog::CaptionStripHeight() const {
    // Frame plus caption height when the dialog draws its own caption.
    return m_ownCaption ? GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) : 0;
}

void CDialog::OnNcPaint() {}
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() {
    // Closing a modal dialog cancels it; a modeless one is destroyed.
    if (m_modal) {
        OnCancel();
    } else {
        DestroyWindow();
    }
}

BOOL CDialog::OnCommand(UINT id, UINT) {
    auto it = m_commands.find(id);
    if (it != m_commands.end()) {
        // The handler is copied out of the map before it runs because it may destroy the dialog,
        // and the map with it.
        const auto handler = it->second;  // the handler may destroy the dialog
        handler();
        return TRUE;
    }
    // Without a registered handler, IDOK and IDCANCEL fall back to OnOK and OnCancel; other ids
    // stay unhandled.
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

void CDialog::OnPaint() { CPaintDC dc(this); }

// ---- the application

namespace {

class ToolkitApp : public wxApp {
public:
    // Has no start-up of its own, because AfxWinMain drives the toolkit.
    bool OnInit() override { return true; }
};

}  // namespace

// The most recently constructed application becomes the global one; the destructor clears it only
// if it is still current.
CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

CWinApp* AfxGetApp() { return g_app; }

void AfxPostQuitMessage(int) {
    // The exit code is ignored; the main loop just ends.
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

int AfxMessageBox(const char* text, UINT type) {
    CString caption;
    // The caption is string 1 of the resources, or empty when that string is missing.
    if (!caption.LoadString(1)) caption = "";
    return MessageBoxA(nullptr, text, caption.c_str(), type);
}

BOOL AfxOleInit() { return TRUE; }

void AfxSetHandCursor(CWnd* window, bool hand) {
    if (window && window->Window()) window->Window()->SetCursor(wxCursor(hand ? wxCURSOR_HAND : wxCURSOR_ARROW));
}

namespace {

// The windows still open when the message loop ends (their main window was
// closed from outside, or the start gave up) go as Windows takes a program's
// windows with its main window: destroyed, not closed. It happens while the
// toolkit is still there, so that no window object is left to be destroyed
// by a destructor after the toolkit's clean-up.
void DestroyRemainingWindows() {
    // Serials are collected first because destroying windows changes the live map. Only created
    // top-level windows are taken, since their children go with them.
    std::vector<uint64_t> serials;
    for (const auto& live : Live())
        if (live.second->IsCreated() && live.second->Window()->IsTopLevel()) serials.push_back(live.first);
    // A window's end may destroy or delete others: each is looked up again.
    for (uint64_t serial : serials)
        if (CWnd* window = CWnd::FromSerial(serial))
            if (window->IsCreated()) window->DestroyWindow();
    // The timers retired on the way are deleted by queued calls.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

}  // namespace

int AfxWinMain(LPSTR commandLine) {
    // The toolkit starts with a fixed one-argument command line; the program's real command line
    // goes to the application object.
    wxApp::SetInstance(new ToolkitApp);
    static int argc = 1;
    static char name[] = "program";
    static char* argv[] = {name, nullptr};
    // Without a display no window can exist, so the program exits with 1 before any application
    // code runs.
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "AfxWinMain: no display for the windows\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    // Closing the last window does not end the loop; only AfxPostQuitMessage does.
    wxTheApp->SetExitOnFrameDelete(false);
    wxInitAllImageHandlers();
    int code = 0;
    if (CWinApp* app = AfxGetApp()) {
        app->m_lpCmdLine = commandLine ? commandLine : "";
        // The main loop runs only when InitInstance succeeds. Either way the remaining windows are
        // destroyed and ExitInstance gives the exit code, which is 0 when there is no application.
        if (app->InitInstance()) wxTheApp->OnRun();
        DestroyRemainingWindows();
        code = app->ExitInstance();
    }
    // The toolkit shuts down last, after every window is gone.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return code;
}

// ---- the clipboard's data object

BOOL COleDataObject::AttachClipboard() {
    // Only marks the object; the clipboard is read afresh on each request.
    m_attached = true;
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(UINT format) const {
    return m_attached && IsClipboardFormatAvailable(format) ? TRUE : FALSE;
}

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
    // Returns a new movable block holding a copy of the clipboard data. It is null when the object
    // is not attached, the clipboard will not open, or the format is absent, and the clipboard is
    // closed before returning.
    if (!m_attached || !OpenClipboard(nullptr)) return nullptr;
    HGLOBAL copy = nullptr;
    if (HANDLE data = GetClipboardData(format)) {
        const SIZE_T size = GlobalSize(data);
        const void* bytes = GlobalLock(data);
        // If the source block cannot be locked, no copy is made and the result is null.
        copy = bytes ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
        if (copy) {
            std::memcpy(GlobalLock(copy), bytes, size);
            GlobalUnlock(copy);
        }
        if (bytes) GlobalUnlock(data);
    }
    CloseClipboard();
    return copy;
}
