// The monitor's four windows as its decision pass sees them: created with
// their inputs, refreshed, closed, placed and shown. The windows themselves
// implement it.
#pragma once

#include "CStdString.h"
#include "win32.h"

enum MonitorWindowKind { kStatusWindow, kTonerReminder, kDrumReminder, kOrderPopup };

constexpr int kIconWarning = 134;
constexpr int kIconExhausted = 135;
constexpr int kStatusTemplate = 102;
constexpr int kReminderTemplate = 131;
constexpr int kOrderPopupTemplate = 130;

// Caption colours as Windows packs them (red in the low byte).
constexpr DWORD RgbColour(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }
constexpr DWORD kCaptionYellow = RgbColour(255, 255, 0);
constexpr DWORD kCaptionRed = RgbColour(255, 0, 0);

// A line flag that a refresh leaves as it is.
constexpr int kLineUnchanged = -1;

struct StatusWindowInputs {
    CStdString printer, model;
    DWORD timeout = 0;
    CStdString statusText;
    int tonerLine = 0, drumWarningLine = 0, drumExhaustedLine = 0;
    int percent = -1;
    bool error = false, offline = false;
    int icon = kIconWarning;
    int gauge = 0;
    int templateId = kStatusTemplate;
};

enum ReminderKind { kReminderToner, kReminderDrum };

struct ReminderInputs {
    ReminderKind kind = kReminderToner;
    bool drumWarning = false, drumExhausted = false;
    CStdString printer, model;
    int percent = -1;
    CStdString phone;
    int icon = kIconWarning;
    DWORD caption = 0;
    int templateId = kReminderTemplate;
};

struct OrderPopupInputs {
    int percent = -1;
    CStdString statusText, printer, model;
    DWORD timeout = 0;
    bool error = false, offline = false;
    int gauge = 0;
    CStdString phone;
    int drumWarningLine = 0, drumExhaustedLine = 0;
    int icon = kIconWarning;
    int templateId = kOrderPopupTemplate;
};

class MonitorWindows {
public:
    virtual ~MonitorWindows() = default;
    virtual bool IsOpen(MonitorWindowKind window) const = 0;
    virtual void CreateStatus(const StatusWindowInputs& inputs) = 0;
    virtual void RefreshStatus(const StatusWindowInputs& inputs) = 0;
    // window: kTonerReminder or kDrumReminder.
    virtual void CreateReminder(MonitorWindowKind window, const ReminderInputs& inputs) = 0;
    virtual void RefreshReminder(MonitorWindowKind window, const ReminderInputs& inputs) = 0;
    virtual void CreateOrderPopup(const OrderPopupInputs& inputs) = 0;
    virtual void RefreshOrderPopup(const OrderPopupInputs& inputs) = 0;
    // Sends the window WM_CLOSE; only called for open windows.
    virtual void Close(MonitorWindowKind window) = 0;
    virtual void PlaceWindows() = 0;
    virtual void Show(MonitorWindowKind window) = 0;
    // A window has gone (none: only check whether any is left, and end the
    // program when none is).
    virtual void OnWindowClosed() = 0;
    // Starts the other order program with the command line of the reorder
    // program and the flag " 0;".
    virtual void StartOrderProgram(const CStdString& program, const CStdString& printer, const CStdString& model) = 0;
};
