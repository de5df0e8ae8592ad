// The monitor's application: the command line, the hand-over of a second
// start's command line to the running instance, the hidden main window, the
// four windows of the status pass and their placement, and the end of the
// program with its last window.
#pragma once

#include <memory>
#include <optional>

#include "MfcWnd.h"
#include "MonitorPass.h"

class CStatusDlg;
class CReminderDlg;
class CLowTonerDlg;

// "printer;status;model;port;percent", split as the C library's token
// splitter does (empty fields vanish).
struct MonitorCommandLine {
    std::optional<CStdString> printer, statusText, model, port;
    int percent = -1;
};
MonitorCommandLine ParseMonitorCommandLine(const char* text);
// The number of a field of decimal digits only; -1 otherwise.
int ParsePercent(const char* field);

// Starts the reorder program for the printer; flag " 0;" (the order dialog)
// or " 1;" (the order page). A name holding ";" or '"' would change the
// command line: nothing is started then (logged).
void StartOrderProgram(const char* printer, const char* model, const char* flag);
// The same with another program's path.
void StartOrderProgramAt(const char* program, const char* printer, const char* model, const char* flag);

// The invisible main window; its title names the printer, so that a second
// start finds it.
class CHiddenMainDlg : public CDialog {
public:
    explicit CHiddenMainDlg(const CStdString& printer);
    BOOL OnInitDialog() override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    CStdString m_printer;
};

class CMonitorApp : public CWinApp, public MonitorWindows {
public:
    CMonitorApp();
    ~CMonitorApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int RelayToRunningInstance();
    int OnRelayedCommandLine();
    // A window has gone (null: none); the last one ends the program.
    void OnWindowClosed(CWnd* window);
    CStdString GetVendor() const;
    CStdString GetPhoneNumber() const;
    CPrinterLink* GetLink() const { return m_link.get(); }
    // The places of the windows created in this pass.
    void PlaceWindows(bool statusCreated, bool tonerCreated, bool popupCreated, bool drumCreated);

    // MonitorWindows
    bool IsOpen(MonitorWindowKind window) const override;
    void CreateStatus(const StatusWindowInputs& inputs) override;
    void RefreshStatus(const StatusWindowInputs& inputs) override;
    void CreateReminder(MonitorWindowKind window, const ReminderInputs& inputs) override;
    void RefreshReminder(MonitorWindowKind window, const ReminderInputs& inputs) override;
    void CreateOrderPopup(const OrderPopupInputs& inputs) override;
    void RefreshOrderPopup(const OrderPopupInputs& inputs) override;
    void Close(MonitorWindowKind window) override;
    void PlaceWindows() override;
    void Show(MonitorWindowKind window) override;
    void OnWindowClosed() override { OnWindowClosed(nullptr); }
    void StartOrderProgram(const CStdString& program, const CStdString& printer, const CStdString& model) override;

    MonitorPass pass;
    CStdString port;
    CHiddenMainDlg* mainWindow = nullptr;
    CStatusDlg* statusWindow = nullptr;
    CReminderDlg* tonerReminder = nullptr;
    CReminderDlg* drumReminder = nullptr;
    CLowTonerDlg* orderPopup = nullptr;
    bool exited = false;  // the last window has gone

private:
    void RegisterFormat();
    CDialog* WindowOf(MonitorWindowKind window) const;

    std::unique_ptr<CPrinterLink> m_link;
    UINT m_format = 0;
    DWORD m_relaySequence = 0;  // the clipboard's change count of the last relay taken
    bool m_created[4] = {false, false, false, false};
};

// Where a window of that size goes in the work area: clamped into it, or its
// bottom right corner without a saved place.
POINT ClampToWorkArea(const RECT& area, int x, int y, int width, int height);
POINT DefaultPlace(const RECT& area, int width, int height);
