// The monitor's status pass: asks the printer link for the supply figures and
// alerts, keeps the per-printer state in the registry, decides what to tell
// the user and opens, refreshes or closes the windows.
#pragma once

#include "AlertPolicy.h"
#include "MonitorWindows.h"
#include "PrinterLink.h"

// The install-log component of the monitor.
constexpr char kMonitorComponent[] = "ToolsStallvane";

class MonitorPass {
public:
    MonitorPass(CPrinterLink* link, MonitorWindows& windows) : m_link(link), m_windows(windows) {}

    // 1 normally; 0 when the supplies-low time-out is 0 (order-program mode).
    int UpdateAlerts();
    // 0 to 100 in steps of 10, or the override; -1 when not available.
    int GetTonerPercent() const;
    void ResetCartridgeState();

    void SetLink(CPrinterLink* link) { m_link = link; }

    CStdString printer, model, vendor, statusText, phoneNumber, orderProgram;
    DWORD suppliesLowTimeout = 10000;
    DWORD errorTimeout = 30000;
    int percentOverride = -1;

private:
    DWORD ReadDword(const char* name, DWORD def) const;
    void WriteDword(const char* name, DWORD value) const;

    CPrinterLink* m_link;
    MonitorWindows& m_windows;
};
