// Windows of the class library over the toolkit: the window base, dialogs
// made from the program's templates (modal and modeless), their statics,
// buttons, check boxes and drop-down lists, the application, and the calls
// around them. A dialog is a top-level window of the image's window station
// with the class "#32770" and its title, so that other programs find it,
// bring it forward and post it messages as on Windows; what reaches it there
// is handed to the toolkit's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "MfcGdi.h"

class wxWindow;
class wxTimer;

#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_STATIC 6

#define BN_CLICKED 0
#define STN_CLICKED 0

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define CB_ERR (-1)

#define ID_HELP_INDEX 0xE142
#define ID_HELP_FINDER 0xE143
#define ID_HELP 0xE146
#define ID_CONTEXT_HELP 0xE145
#define ID_DEFAULT_HELP 0xE147

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

class CDC;
class CWnd;

struct DRAWITEMSTRUCT {
    UINT CtlID;
    CWnd* window;
    CDC* dc;
    RECT rcItem;
};

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;  // a station handle for top-level windows

    // The window of a child id; null when the dialog has none.
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const { return m_id; }
    CWnd* GetParent() const { return m_parent; }
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void SetWindowText(const CString& text);
    void GetWindowText(CString& text) const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    // Screen coordinates.
    void GetWindowRect(RECT* rect) const;
    void GetClientRect(RECT* rect) const;
    // A child: its parent's client coordinates; a top-level window: the screen.
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
    BOOL GetWindowPlacement(WINDOWPLACEMENT* placement) const;
    void ScreenToClient(RECT* rect) const;
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    // On the toolkit's thread: handled at once.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Handled when the toolkit is next idle.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
    BOOL KillTimer(UINT_PTR id);
    BOOL DestroyWindow();
    BOOL SetForegroundWindow();
    // Takes over the dialog's control: its events come to this object.
    BOOL SubclassDlgItem(int id, CWnd* parent);
    CWnd* UnsubclassWindow();
    bool IsSubclassed() const { return m_subclassOf != nullptr; }
    CClientDC* GetDC();
    void ReleaseDC(CClientDC* dc);
    wxWindow* Window() const { return m_window; }
    bool IsCreated() const { return m_window != nullptr; }

    // Messages: WM_CLOSE, WM_TIMER, WM_ACTIVATE, WM_SIZE, WM_SHOWWINDOW and
    // WM_COMMAND go to their handlers; anything else to OnMessage.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCommand(UINT id, UINT code);
    virtual void OnClose();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnPaint();
    virtual void OnDestroy();
    virtual void PostNcDestroy();
    // The brush of the control's background (or the dialog's, CTLCOLOR_DLG);
    // null for the toolkit's own.
    virtual CBrush* OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    virtual void OnDrawItem(int id, DRAWITEMSTRUCT* item);
    // A static's reflected click; the hand cursor and others.
    virtual void OnClicked();
    virtual BOOL OnSetCursor();

    // Internal: the toolkit window and its id, set by the dialog.
    void Attach(wxWindow* window, int id, CWnd* parent);
    // A number that tells this object from one made later at its address.
    uint64_t Serial() const { return m_serial; }
    static CWnd* FromSerial(uint64_t serial);

protected:
    void Detach();

    wxWindow* m_window = nullptr;
    int m_id = 0;
    CWnd* m_parent = nullptr;
    CFont* m_font = nullptr;
    CWnd* m_subclassOf = nullptr;  // the plain control this object replaced
    std::map<int, CWnd*> m_children;
    std::map<UINT_PTR, std::unique_ptr<wxTimer>> m_timers;
    uint64_t m_serial;
};

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int state);
};

class CComboBox : public CWnd {
public:
    void ResetContent();
    int AddString(const CString& text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, CString& text) const;
    // Kept for the drop-down part: the toolkit's list sizes itself.
    int GetHorizontalExtent() const { return m_extent; }
    void SetHorizontalExtent(int extent) { m_extent = extent; }
    int GetDroppedWidth() const { return m_dropped; }
    int SetDroppedWidth(int width);

private:
    int m_extent = 0, m_dropped = 0;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modeless: the window exists (hidden unless the template is visible)
    // and OnInitDialog has run.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Modal: IDOK, IDCANCEL or EndDialog's code; -1 when it cannot be made.
    INT_PTR DoModal();
    void EndDialog(int result);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose() override;
    BOOL OnCommand(UINT id, UINT code) override;
    void OnPaint() override;
    // The dialog unit conversion of the template's font.
    void MapDialogRect(RECT* rect) const;
    // A dialog that draws its own caption (OnNcPaint) has no frame from the
    // toolkit: its window starts with a caption strip of the dialog frame
    // and caption height, above the template's client area; a click on the
    // strip's right end (a caption button wide) closes it.
    void SetOwnCaption(bool own) { m_ownCaption = own; }
    int CaptionStripHeight() const;
    virtual void OnNcPaint();

protected:
    // Command handlers by control id (the class library's message map).
    void OnCommandId(UINT id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

private:
    bool Build(UINT templateId, bool modal);

    UINT m_template;
    bool m_modal = false;
    bool m_ownCaption = false;
    int m_baseX = 6, m_baseY = 13;
    std::map<UINT, std::function<void()>> m_commands;
    std::unique_ptr<CFont> m_dialogFont;
};

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Each message that reaches a window from the station, before the
    // window sees it; TRUE when it is handled.
    virtual BOOL PreTranslateMessage(MSG* msg);
    void Enable3dControls() {}
    void AfxEnableControlContainer() {}

    const char* m_lpCmdLine = "";
    CWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
// Ends the message loop.
void AfxPostQuitMessage(int code);
// A message box of the program (through the layer's MessageBoxA).
int AfxMessageBox(const char* text, UINT type = MB_OK);
// OLE needs nothing here; TRUE.
BOOL AfxOleInit();
// The cursor while the mouse is over the window: the hand or the arrow.
void AfxSetHandCursor(CWnd* window, bool hand);
// The program's start: the toolkit, then the application's InitInstance,
// the message loop when it returned TRUE, and ExitInstance. 1 without a
// display.
int AfxWinMain(LPSTR commandLine);

namespace mfc {
// The context of the window's paint handler while it runs; null otherwise.
wxDC* CurrentPaintDc(CWnd* window);
}  // namespace mfc

// The clipboard's data in one format, as the class library's data object
// attached to the clipboard gives it.
class COleDataObject {
public:
    BOOL AttachClipboard();
    BOOL IsDataAvailable(UINT format) const;
    // A copy of the data's global memory; null when it is not there.
    HGLOBAL GetGlobalData(UINT format) const;

private:
    bool m_attached = false;
};
