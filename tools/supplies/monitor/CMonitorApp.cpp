/*
 * The supplies monitor application. It parses its command line and either hands that line to an
 * instance already running for the same printer, or creates a hidden main window, connects to the
 * printer and has pass update the alerts. A running instance is found by its hidden window's
 * title. The new start puts its command line on the clipboard under a format named after the
 * printer and posts WM_APP, which the running one reads in PreTranslateMessage. The Create and
 * Refresh methods make or update the four windows, and when the last one closes, the hidden window
 * closes and the program quits.
 */
#include "CMonitorApp.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "CLowTonerDlg.h"
#include "CommandFields.h"
#include "CReminderDlg.h"
#include "CStatusDlg.h"
#include "DebugLog.h"
#include "InstallLog.h"
#include "MonitorResources.h"
#include "PhoneBook.h"
#include "SuppliesRegistry.h"

// Splits the line into at most five fields: printer, status text, model, port and percentage.
// Fields that are missing stay unset, and only a fifth field sets the percentage.
MonitorCommandLine ParseMonitorCommandLine(const char* text) {
    const std::vector<CStdString> fields = SplitCommandFields(text, 5);
    MonitorCommandLine line;
    std::optional<CStdString>* slots[4] = {&line.printer, &line.statusText, &line.model, &line.port};
    for (size_t i = 0; i < fields.size() && i < 4; ++i) *slots[i] = fields[i];
    if (fields.size() > 4) line.percent = ParsePercent(fields[4].c_str());
    return line;
}

// Accepts digits only: a null or empty field, or one with any other character, gives -1. Values
// stop growing at 1000000, so "99999999" gives 1000000 without overflowing.
int ParsePercent(const char* field) {
    if (!field || !*field) return -1;
    long value = 0;
    for (const char* p = field; *p; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
        value = std::min(value * 10 + (*p - '0'), 1000000L);
    }
    return static_cast<int>(value);
}

void StartOrderProgramAt(const char* program, const char* printer, const char* model, const char* flag) {
    const std::string p = printer ? printer : "", m = model ? model : "";
    // Names holding ";" or a quote would break the ";"-separated line that is passed on. With flag
    // " 1;", printer P and model M, the line is "SUPORDER.EXE 1;P;M;".
    if (p.find_first_of(";\"") != std::string::npos || m.find_first_of(";\"") != std::string::npos) {
        GetDebugLog() << "StartOrderProgram: a printer or model name holding \";\" or '\"' is not passed on: " << p
                      << " / " << m << std::endl;
        return;
    }
    // Whether it starts is not looked at.
    StartProgramWithLine(program, CStdString(std::string("SUPORDER.EXE") + flag + p + ";" + m + ";"),
                         NORMAL_PRIORITY_CLASS | DETACHED_PROCESS);
}

void StartOrderProgram(const char* printer, const char* model, const char* flag) {
    // Without a folder there is no order program to start, so nothing is started.
    const CStdString folder = ReorderFolder();
    if (folder.empty()) {
        GetDebugLog() << "StartOrderProgram: no folder for SUPORDER.EXE; not started" << std::endl;
        return;
    }
    StartOrderProgramAt((folder + "\\SUPORDER.EXE").c_str(), printer, model, flag);
}

namespace {

// One axis of the clamp, in 64 bits: a saved place or a size near the ends of
// an int must not wrap around and put the window off screen. A window has no
// negative size; such a size counts as none.
LONG ClampAxis(long long at, long long size, long long low, long long high) {
    size = std::max(size, 0LL);
    at = std::max(at, low);
    // For example, with an area of 0..1024, a position of 1000 and a size of 100, the end 1100
    // passes 1024, so the position becomes 924. A size larger than the area puts the window at
    // low.
    if (at + size > high) at = std::max(high - size, low);
    return static_cast<LONG>(at);
}

}  // namespace

POINT ClampToWorkArea(const RECT& area, int x, int y, int width, int height) {
    return POINT{ClampAxis(x, width, area.left, area.right), ClampAxis(y, height, area.top, area.bottom)};
}

// For example, a work area of 0..1024 by 0..768 and a 300 by 200 window give the place (724, 568).
POINT DefaultPlace(const RECT& area, int width, int height) {
    // The bottom right corner is where a window placed there is pulled back from.
    return ClampToWorkArea(area, area.right, area.bottom, width, height);
}

// ---- the hidden main window

CHiddenMainDlg::CHiddenMainDlg(const CStdString& printer) : CDialog(132), m_printer(printer) {
    for (UINT id : {ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP}) OnCommandId(id, [] {});
}

BOOL CHiddenMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString empty;
    empty.LoadString(4);
    // RelayToRunningInstance finds this window by its title, so both must build it the same way:
    // the printer, " - ", then string 4.
    SetWindowText(CString(std::string(m_printer.c_str()) + " - " + empty.c_str()));
    return TRUE;
}

void CHiddenMainDlg::OnClose() { DestroyWindow(); }

// The window deletes itself and clears the application's pointers, so the application's destructor
// does not delete it again. exited tells InitInstance that the window went away during start.
void CHiddenMainDlg::PostNcDestroy() {
    if (auto* app = static_cast<CMonitorApp*>(AfxGetApp())) {
        if (app->mainWindow == this) app->mainWindow = nullptr;
        app->m_pMainWnd = nullptr;
        app->exited = true;
    }
    delete this;
    AfxPostQuitMessage(0);
}

// ---- the application

CMonitorApp::CMonitorApp() : pass(nullptr, *this) { mfc::SetResources(&MonitorResources()); }

// Deletes each window still held; a window that already closed was deleted and its pointer cleared
// by OnWindowClosed or PostNcDestroy.
CMonitorApp::~CMonitorApp() {
    delete statusWindow;
    delete tonerReminder;
    delete drumReminder;
    delete orderPopup;
    delete mainWindow;
}

CStdString CMonitorApp::GetVendor() const {
    // The vendor is the model's first word, so "Acme Laser 5" gives "Acme"; a model without a
    // blank is its own vendor.
    const int blank = pass.model.Find(" ");
    return blank >= 0 ? pass.model.Left(blank) : pass.model;
}

CStdString CMonitorApp::GetPhoneNumber() const {
    return GetPhoneNumbers(SupphonePath().c_str(), LanguageKey(GetUserDefaultLangID()).c_str());
}

BOOL CMonitorApp::InitInstance() {
    if (!AfxOleInit()) {
        AfxMessageBox("AfxOleInit failed", MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();
    Enable3dControls();
    SetInstallLogComponent(kMonitorComponent);

    // Missing fields become empty strings.
    const MonitorCommandLine line = ParseMonitorCommandLine(m_lpCmdLine);
    pass.printer = line.printer.value_or("");
    pass.statusText = line.statusText.value_or("");
    pass.model = line.model.value_or("");
    port = line.port.value_or("");
    pass.percentOverride = line.percent;
    // Only a relay that comes after this start is taken.
    m_relaySequence = GetClipboardSequenceNumber();

    // A relay ends this instance whether it went through or failed; 1 means that no running
    // instance was found.
    if (RelayToRunningInstance() == 0) return FALSE;

    mainWindow = new CHiddenMainDlg(pass.printer);
    // Created before the printer is contacted, so that a later start can find this instance by its
    // title.
    mainWindow->Create(132);
    m_pMainWnd = mainWindow;

    pass.vendor = GetVendor();
    pass.phoneNumber = GetPhoneNumber();
    pass.orderProgram = ReadOrderAppName(pass.vendor.c_str());
    pass.suppliesLowTimeout = ReadSuppliesLowTimeout(pass.vendor.c_str());
    pass.errorTimeout = ReadErrorTimeout(pass.vendor.c_str());
    // An order program that is there takes the order for this run; nothing
    // is written, so a later run without it shows the windows again.
    if (!pass.orderProgram.empty() && GetFileAttributesA(pass.orderProgram.c_str()) != INVALID_FILE_ATTRIBUTES)
        pass.suppliesLowTimeout = 0;

    m_link.reset(new CPrinterLink);
    // Refreshes only when Connect returns 0; the link is given to pass either way.
    if (m_link->Connect(pass.printer.c_str(), port.c_str()) == 0) m_link->Refresh();
    pass.SetLink(m_link.get());
    // The start fails when UpdateAlerts returns 0 or when the hidden window was destroyed in the
    // meantime.
    return pass.UpdateAlerts() != 0 && !exited ? TRUE : FALSE;
}

int CMonitorApp::ExitInstance() {
    // pass lets go of the link before the link is destroyed.
    pass.SetLink(nullptr);
    m_link.reset();
    return CWinApp::ExitInstance();
}

// The format is registered once per run. Its name is the printer plus string 1, so the sending and
// running instances for one printer get the same format.
void CMonitorApp::RegisterFormat() {
    if (m_format) return;
    CString name;
    name.LoadString(1);
    m_format = RegisterClipboardFormatA((std::string(pass.printer.c_str()) + " - " + name.c_str()).c_str());
}

int CMonitorApp::RelayToRunningInstance() {
    CString empty;
    empty.LoadString(4);
    HWND found = FindWindowA("#32770", (std::string(pass.printer.c_str()) + " - " + empty.c_str()).c_str());
    if (!found) return 1;
    RegisterFormat();
    const std::string line = m_lpCmdLine ? m_lpCmdLine : "";
    // The block holds the command line with its terminating zero. Once SetClipboardData succeeds
    // the clipboard owns the block; otherwise it is freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, line.size() + 1);
    if (!memory) return 0;
    std::memcpy(GlobalLock(memory), line.c_str(), line.size() + 1);
    GlobalUnlock(memory);
    // The clipboard is opened on behalf of the running instance's window.
    if (!OpenClipboard(found)) {
        GlobalFree(memory);
        return 0;
    }
    if (SetClipboardData(m_format, memory)) {
        CloseClipboard();
        // WM_APP tells the running instance to read the clipboard.
        PostMessageA(found, WM_APP, 0, 0);
    } else {
        CloseClipboard();
        GlobalFree(memory);
    }
    // Returns 0 on every path once a window was found, so InitInstance stops.
    return 0;
}

BOOL CMonitorApp::PreTranslateMessage(MSG* msg) {
    // A WM_APP message that carried a relay is consumed here; otherwise it is dispatched as usual.
    if (msg && msg->message == WM_APP) return OnRelayedCommandLine() != 0;
    return CWinApp::PreTranslateMessage(msg);
}

int CMonitorApp::OnRelayedCommandLine() {
    RegisterFormat();
    // Only a WM_APP that follows a new relay is one.
    const DWORD sequence = GetClipboardSequenceNumber();
    // The sequence number changes with every clipboard change, so a WM_APP with no new write since
    // the last relay or the start is ignored.
    if (sequence == m_relaySequence) return 0;
    COleDataObject data;
    data.AttachClipboard();
    if (!data.IsDataAvailable(m_format)) return 0;
    HGLOBAL memory = data.GetGlobalData(m_format);
    if (!memory) return 0;
    // Bounded by the block: the relayed text need not end within it.
    const SIZE_T size = GlobalSize(memory);
    const char* bytes = static_cast<const char*>(GlobalLock(memory));
    const std::string text = bytes ? std::string(bytes, strnlen(bytes, size)) : std::string();
    GlobalUnlock(memory);
    GlobalFree(memory);
    // Recorded only after a relay was read, so a failed read leaves the next WM_APP free to try
    // again.
    m_relaySequence = sequence;

    pass.percentOverride = -1;
    const MonitorCommandLine line = ParseMonitorCommandLine(text.c_str());
    pass.percentOverride = line.percent;
    // A new link is made when the relayed line has no port, when this instance has none, or when
    // the two differ; otherwise the existing connection is only refreshed.
    if (!line.port || port.empty() || *line.port != port) {
        port = line.port.value_or("");
        pass.SetLink(nullptr);
        m_link.reset(new CPrinterLink);
        m_link->Connect(pass.printer.c_str(), port.c_str());
        pass.SetLink(m_link.get());
    }
    m_link->Refresh();
    pass.statusText = line.statusText.value_or("");
    pass.UpdateAlerts();
    return 1;
}

void CMonitorApp::OnWindowClosed(CWnd* window) {
    // Deletes only the field that points at the closing window; CLowTonerDlg calls this from its
    // PostNcDestroy.
    auto forget = [window](auto*& field) {
        if (field == window) {
            delete field;
            field = nullptr;
        }
    };
    forget(orderPopup);
    forget(statusWindow);
    forget(tonerReminder);
    forget(drumReminder);
    // Once no window is left, closing the hidden window ends the program through its
    // PostNcDestroy.
    if (!orderPopup && !statusWindow && !tonerReminder && !drumReminder && mainWindow)
        mainWindow->SendMessage(WM_CLOSE);
}

CDialog* CMonitorApp::WindowOf(MonitorWindowKind window) const {
    switch (window) {
        case kStatusWindow: return static_cast<CDialog*>(statusWindow);
        case kTonerReminder: return static_cast<CDialog*>(tonerReminder);
        case kDrumReminder: return static_cast<CDialog*>(drumReminder);
        case kOrderPopup: return static_cast<CDialog*>(orderPopup);
    }
    return nullptr;
}

bool CMonitorApp::IsOpen(MonitorWindowKind window) const { return WindowOf(window) != nullptr; }

void CMonitorApp::CreateStatus(const StatusWindowInputs& inputs) {
    statusWindow = new CStatusDlg(*this, inputs);
    statusWindow->Create(kStatusTemplate);
    // m_created marks the windows made since the last PlaceWindows, and only those are placed.
    m_created[kStatusWindow] = true;
}

void CMonitorApp::RefreshStatus(const StatusWindowInputs& inputs) {
    if (statusWindow) statusWindow->Update(inputs);
}

void CMonitorApp::CreateReminder(MonitorWindowKind window, const ReminderInputs& inputs) {
    auto* reminder = new CReminderDlg(*this, inputs);
    (window == kDrumReminder ? drumReminder : tonerReminder) = reminder;
    reminder->Create(kReminderTemplate);
    m_created[window] = true;
}

void CMonitorApp::RefreshReminder(MonitorWindowKind window, const ReminderInputs& inputs) {
    // Any kind other than the drum reminder updates the toner reminder.
    if (CReminderDlg* reminder = window == kDrumReminder ? drumReminder : tonerReminder) reminder->Update(inputs);
}

void CMonitorApp::CreateOrderPopup(const OrderPopupInputs& inputs) {
    orderPopup = new CLowTonerDlg(*this, inputs);
    orderPopup->Create(kOrderPopupTemplate);
    m_created[kOrderPopup] = true;
}

void CMonitorApp::RefreshOrderPopup(const OrderPopupInputs& inputs) {
    if (orderPopup) orderPopup->Update(inputs);
}

void CMonitorApp::Close(MonitorWindowKind window) {
    // Closing goes through the window's own WM_CLOSE handling, the same path as when the user
    // closes it.
    if (CDialog* dialog = WindowOf(window)) dialog->SendMessage(WM_CLOSE);
}

void CMonitorApp::Show(MonitorWindowKind window) {
    if (CDialog* dialog = WindowOf(window)) dialog->ShowWindow(SW_SHOW);
}

void CMonitorApp::StartOrderProgram(const CStdString& program, const CStdString& printer, const CStdString& model) {
    // " 0;" marks a start by the application, whereas the order pop-up passes " 1;".
    StartOrderProgramAt(program.c_str(), printer.c_str(), model.c_str(), " 0;");
}

void CMonitorApp::PlaceWindows() {
    PlaceWindows(m_created[kStatusWindow], m_created[kTonerReminder], m_created[kOrderPopup],
                 m_created[kDrumReminder]);
    // The flags are cleared so that the next call places only windows created after this one.
    for (bool& created : m_created) created = false;
}

void CMonitorApp::PlaceWindows(bool statusCreated, bool tonerCreated, bool popupCreated, bool drumCreated) {
    RECT area{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    const CStdString& vendor = pass.vendor;
    const CStdString& printer = pass.printer;
    auto sizeOf = [](CWnd* w) {
        RECT r{};
        w->GetWindowRect(&r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    };
    auto move = [](CWnd* w, POINT p) { w->SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); };
    auto savedOrDefault = [&](CWnd* w, const char* name) {
        const SIZE s = sizeOf(w);
        RECT saved{};
        // A saved place is clamped to the work area; without one, the window goes to the bottom
        // right corner.
        move(w, ReadWindowRect(vendor.c_str(), printer.c_str(), name, saved)
                    ? ClampToWorkArea(area, saved.left, saved.top, s.cx, s.cy)
                    : DefaultPlace(area, s.cx, s.cy));
    };
    // A reminder created with a status window: below it, the status window on top.
    auto reminderWithStatus = [&](CReminderDlg* reminder) {
        const SIZE r = sizeOf(reminder);
        const int h = sizeOf(statusWindow).cy;
        RECT saved{};
        POINT at;
        if (ReadWindowRect(vendor.c_str(), printer.c_str(), "PopupPosition", saved)) {
            // The reminder's top stays at least one status-window height below the work area's
            // top, so the status window above it stays on screen.
            at = ClampToWorkArea(area, saved.left, std::max<int>(saved.top, area.top + h), r.cx, r.cy);
        } else {
            at = DefaultPlace(area, r.cx, r.cy);
        }
        move(reminder, at);
        move(statusWindow, POINT{at.x, at.y - h});
    };
    auto statusAbove = [&](CReminderDlg* reminder) {
        RECT rem{};
        reminder->GetWindowRect(&rem);
        const int h = sizeOf(statusWindow).cy;
        const POINT top = ClampToWorkArea(area, rem.left, std::max<int>(rem.top, area.top + h), rem.right - rem.left,
                                          rem.bottom - rem.top);
        // The status window sits directly on top of the reminder, lined up with its left edge but
        // not left of the work area.
        move(statusWindow, POINT{std::max<int>(rem.left, area.left), top.y - h});
    };

    // A new status window goes to its own saved place only when no reminder exists; otherwise it
    // is placed above a reminder below.
    if (statusCreated && statusWindow && !tonerReminder && !drumReminder) savedOrDefault(statusWindow, "NormalPosition");
    if (popupCreated && orderPopup) savedOrDefault(orderPopup, "LowPosition");
    for (CReminderDlg* reminder : {tonerReminder, drumReminder}) {
        const bool created = reminder == tonerReminder ? tonerCreated : drumCreated;
        if (!reminder) continue;
        if (created) {
            if (statusWindow) reminderWithStatus(reminder);
            else savedOrDefault(reminder, "PopupPosition");
        }
        // A new status window is moved above each reminder in turn, so with both reminders it ends
        // up above the drum reminder.
        if (statusCreated && statusWindow) statusAbove(reminder);
    }
}
