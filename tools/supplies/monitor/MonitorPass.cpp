/*
 * Runs one status pass for a printer. It reads the supply figures and alerts through the printer
 * link and keeps per-cartridge and per-drum counters in the registry, keyed by vendor, printer and
 * model. It asks a default alert policy for the toner state, the drum state, the gauge picture and
 * the reminder step. From these it picks one of three outcomes: a plain status window, reminder
 * windows, or the order pop-up, which it creates, refreshes or closes through MonitorWindows. A
 * null link is accepted at every step and reads as zero figures. Windows are created first, then
 * placed once, and only the ones created in this pass are shown.
 */
#include "MonitorPass.h"

#include <memory>

#include "SuppliesRegistry.h"

// Reads a number stored under this pass's vendor, printer and model, handing def to the registry
// helper as the default.
DWORD MonitorPass::ReadDword(const char* name, DWORD def) const {
    return ReadPrinterDword(vendor.c_str(), printer.c_str(), model.c_str(), name, def);
}

void MonitorPass::WriteDword(const char* name, DWORD value) const {
    WritePrinterDword(vendor.c_str(), printer.c_str(), model.c_str(), name, value);
}

// The override is returned unrounded whenever it is 0 or more, so 75 stays 75. Otherwise the black
// toner's level and capacity are turned into a percentage.
int MonitorPass::GetTonerPercent() const {
    if (percentOverride >= 0) return percentOverride;
    // A null link gives capacity 0, which falls into the -1 result below.
    const uint32_t capacity = m_link ? m_link->GetTonerCapacity() : 0;
    const uint32_t level = m_link ? m_link->GetTonerLevel() : 0;
    // A level above the capacity also gives -1, e.g. level 1001 of capacity 1000.
    if (capacity == 0 || capacity < level) return -1;
    // In 64 bits: a large level times 100 overflows 32.
    const int a = static_cast<int>((static_cast<uint64_t>(level) * 100 + capacity / 2) / capacity);
    // a is the percentage rounded to the nearest whole number: level 455 of 1000 gives (45500 +
    // 500) / 1000 = 46.
    const int r = a % 10;
    // This rounds to a multiple of ten, and a last digit of 5 or less goes down: 45 gives 40, 46
    // gives 50, 100 stays 100.
    return r <= 5 ? a - r : a - r + 10;
}

// Puts the per-cartridge counters back to their start values: no warning shown, the reminder mark
// and the lowest shown level (KTL) at 100, no low alert, and AlreadyOrderedPct as -1 stored as
// 0xFFFFFFFF. UpdateAlerts calls this when the cartridge serial changes.
void MonitorPass::ResetCartridgeState() {
    WriteDword("MidTonerWarningDisplayed", 0);
    WriteDword("NextDisplayedLowLevel", 100);
    WriteDword("AlreadyOrderedPct", static_cast<DWORD>(-1));
    WriteDword("LowTonerAlertReceived", 0);
    WriteDword("KTL", 100);
}

// The order of steps matters. The cartridge change is handled before KTL is read, so a new
// cartridge starts from 100. All policy results are gathered before any window is touched.
int MonitorPass::UpdateAlerts() {
    // The policy lives only for this pass and is released once its four results have been taken.
    std::unique_ptr<CAlertPolicy> policy(new CDefaultAlertPolicy);
    int gauge = kGaugeUnknown;

    CStdString tag;
    if (m_link) m_link->ReadServiceTag(tag);
    // An empty tag, which includes the no-link case, is stored as "000".
    if (tag.empty()) tag = "000";
    StoreServiceTag(vendor.c_str(), tag.c_str());

    CStdString serial;
    if (m_link) m_link->GetBlackCartridgeSerial(serial);
    const CStdString stored =
        ReadPrinterString(vendor.c_str(), printer.c_str(), model.c_str(), "BlackCartridgeSerialNumber");
    // An empty serial never counts as a change, so a pass without a link or without a reported
    // serial keeps the stored cartridge state.
    if (!serial.empty() && serial != stored) {
        ResetCartridgeState();
        WritePrinterString(vendor.c_str(), printer.c_str(), model.c_str(), "BlackCartridgeSerialNumber",
                           serial.c_str());
    }

    const uint32_t rated = m_link ? m_link->GetTonerRatedSize() : 0;
    // The rated size is stored only when it is non-zero, so a zero reading keeps the last known
    // KTS.
    if (rated != 0) WriteDword("KTS", rated);
    const int32_t type = m_link ? m_link->GetTonerTypeCode() : 0;
    // Type code 255 leaves KCMY as it is; code 1 stores 50 and any other code stores 0.
    if (type != 255) WriteDword("KCMY", type == 1 ? 50 : 0);

    int pct = GetTonerPercent();
    // KTL holds the lowest percentage shown for this cartridge. A lower reading replaces it, and a
    // higher one is shown as KTL, so the figure never rises within one cartridge. Example: KTL 70
    // with a reading of 80 gives pct 70. A pct of -1 skips this step.
    if (pct >= 0 && pct <= 100) {
        const int ktl = static_cast<int>(ReadDword("KTL", 100));
        if (pct < ktl) WriteDword("KTL", static_cast<DWORD>(pct));
        else pct = ktl;
    }

    // Both flags are read before the new-drum check below can clear them, so dw and dx in this
    // pass compare against the flags as they were on entry.
    const bool warnStored = ReadDword("DrumWarningAlertReceived", 0) != 0;
    const bool exhStored = ReadDword("DrumExhaustedAlertReceived", 0) != 0;

    SupplyAlerts alerts;
    if (m_link) m_link->ReadAlerts(alerts);

    // The first low alert of a cartridge sets the reminder mark to the current reading, unless the
    // stored mark is negative (reminders ended). The default of 200 applies when no mark exists.
    // Example: an alert at 80 sets the mark to 80, and the reminder branch then lowers it one step
    // to 70.
    bool low = ReadDword("LowTonerAlertReceived", 0) != 0;
    if (!low && alerts.blackLow) {
        WriteDword("LowTonerAlertReceived", 1);
        if (static_cast<int32_t>(ReadDword("NextDisplayedLowLevel", 200)) >= 0)
            WriteDword("NextDisplayedLowLevel", static_cast<DWORD>(pct));
        low = true;
    }

    // CRU holds the policy prefix, then the drum's rated size, capacity and level, e.g.
    // "04,25000,20000,15000"; without a link it is "04,0,0,0".
    const uint32_t drumLevel = m_link ? m_link->GetDrumLevel() : 0;
    CStdString cru;
    cru.Format("%s,%d,%d,%d", policy->GetCruPrefix().c_str(), static_cast<int>(m_link ? m_link->GetDrumRatedSize() : 0),
               static_cast<int>(m_link ? m_link->GetDrumCapacity() : 0), static_cast<int>(drumLevel));
    // A level above the stored one counts as a new drum. The stored value defaults to 0, so on the
    // first pass any non-zero level clears both drum flags.
    if (ReadDword("BlackDrumLevel", 0) < drumLevel) {
        // A new drum.
        WriteDword("DrumWarningAlertReceived", 0);
        WriteDword("DrumExhaustedAlertReceived", 0);
    }
    WriteDword("BlackDrumLevel", drumLevel);
    WritePrinterString(vendor.c_str(), printer.c_str(), model.c_str(), "CRU", cru.c_str());

    // Evaluate returns the toner state and writes the drum state into drumState; both choose the
    // outcome below.
    int drumState = kDrumNone;
    const int tonerState =
        policy->Evaluate(rated, pct, low, alerts.drumWarning != 0, alerts.drumExhausted != 0, drumState);
    policy->GetGaugeBitmap(rated, pct, low, gauge);
    const int step = policy->GetReminderStep(rated, pct);
    policy.reset();

    // A supplies-low time-out of 0 means no windows are used. The order program starts only if its
    // file exists, OnWindowClosed lets the program end when no window remains, and the pass
    // returns 0.
    if (suppliesLowTimeout == 0) {
        if (!orderProgram.empty() && GetFileAttributesA(orderProgram.c_str()) != INVALID_FILE_ATTRIBUTES)
            m_windows.StartOrderProgram(orderProgram, printer, model);
        m_windows.OnWindowClosed();
        return 0;
    }

    const bool error = m_link && m_link->IsError();
    const bool offline = m_link && m_link->IsOffline();
    // An error or offline printer gets the error time-out instead, 30000 rather than 10000 with
    // the defaults.
    const DWORD timeout = error || offline ? errorTimeout : suppliesLowTimeout;

    // kPopup is the fallback, so any alert state that does not qualify for a reminder gets the
    // order pop-up.
    enum { kPlain, kRemind, kPopup } outcome = kPopup;
    // A drum state counts for a reminder only when its flag had not already been stored when this
    // pass began.
    const bool dw = drumState == kDrumWarning && !warnStored;
    const bool dx = drumState == kDrumExhausted && !exhStored;
    if (tonerState == kTonerNoAlert && drumState == kDrumNone) {
        outcome = kPlain;
    } else {
        const int next = static_cast<int32_t>(ReadDword("NextDisplayedLowLevel", 200));
        // A toner reminder needs the reading at or below the stored mark: with mark 60 and reading
        // 70 the pass falls through to the pop-up. With no mark, the default of 200 lets any low
        // reading remind, while a mark of -1 never does for readings from 0 to 100.
        if ((tonerState == kTonerLow && pct <= next) || dw || dx) outcome = kRemind;
    }

    // Indexed by MonitorWindowKind, it marks the windows created in this pass, so only those are
    // shown at the end.
    bool created[4] = {false, false, false, false};
    // An open status window is refreshed with the refresh line flags; otherwise it is created with
    // the first three flags and marked for showing.
    auto status = [&](int tonerLine, int warnLine, int exhLine, int refreshTonerLine, int refreshWarnLine,
                      int refreshExhLine) {
        StatusWindowInputs in;
        in.printer = printer;
        in.model = model;
        in.timeout = timeout;
        in.statusText = statusText;
        in.percent = pct;
        in.error = error;
        in.offline = offline;
        in.gauge = gauge;
        if (m_windows.IsOpen(kStatusWindow)) {
            in.tonerLine = refreshTonerLine;
            in.drumWarningLine = refreshWarnLine;
            in.drumExhaustedLine = refreshExhLine;
            m_windows.RefreshStatus(in);
        } else {
            in.tonerLine = tonerLine;
            in.drumWarningLine = warnLine;
            in.drumExhaustedLine = exhLine;
            m_windows.CreateStatus(in);
            created[kStatusWindow] = true;
        }
    };
    auto closeIfOpen = [&](MonitorWindowKind window) {
        if (m_windows.IsOpen(window)) m_windows.Close(window);
    };

    if (outcome == kPlain) {
        // Plain outcome: every line is off and all the other windows are closed.
        status(0, 0, 0, 0, 0, 0);
        closeIfOpen(kOrderPopup);
        closeIfOpen(kTonerReminder);
        closeIfOpen(kDrumReminder);
    } else if (outcome == kRemind) {
        // Records the drum alerts being reminded now, so later passes move them into the pop-up.
        // Flags that were already stored are left alone.
        if (!warnStored) WriteDword("DrumWarningAlertReceived", alerts.drumWarning ? 1 : 0);
        if (!exhStored) WriteDword("DrumExhaustedAlertReceived", alerts.drumExhausted ? 1 : 0);
        // Kept as it was: -1 (unavailable) as unsigned passes the test and gives -11.
        WriteDword("NextDisplayedLowLevel",
                   static_cast<unsigned>(step) <= static_cast<unsigned>(pct) ? static_cast<DWORD>(pct - step)
                                                                             : static_cast<DWORD>(-1));
        const bool toner = tonerState == kTonerLow;
        // On refresh, a toner reminder clears both drum lines. Otherwise the drum line being
        // reminded is set and the other is cleared, and when neither drum alert is new
        // kLineUnchanged leaves both lines as they are.
        const int refreshWarn = toner ? 0 : dw ? 1 : dx ? 0 : kLineUnchanged;
        const int refreshExh = toner ? 0 : dx ? 1 : dw ? 0 : kLineUnchanged;
        status(toner ? 1 : 0, dw ? 1 : 0, dx ? 1 : 0, toner ? 1 : 0, refreshWarn, refreshExh);
        // An open reminder is refreshed with a fresh GetTonerPercent reading rather than pct,
        // which KTL may have capped. A new reminder uses pct and is marked for showing.
        auto reminder = [&](MonitorWindowKind window, ReminderInputs in) {
            in.printer = printer;
            in.model = model;
            in.phone = phoneNumber;
            if (m_windows.IsOpen(window)) {
                in.percent = GetTonerPercent();
                m_windows.RefreshReminder(window, in);
            } else {
                in.percent = pct;
                m_windows.CreateReminder(window, in);
                created[window] = true;
            }
        };
        if (toner) {
            ReminderInputs in;
            in.kind = kReminderToner;
            in.icon = kIconWarning;
            in.caption = kCaptionYellow;
            reminder(kTonerReminder, in);
        }
        if (dx || dw) {
            ReminderInputs in;
            in.kind = kReminderDrum;
            in.drumExhausted = dx;
            // Exhausted takes priority over warning: the drum reminder shows only one of them,
            // with icon 135 and a red caption when exhausted.
            in.drumWarning = !dx;
            in.icon = dx ? kIconExhausted : kIconWarning;
            in.caption = dx ? kCaptionRed : kCaptionYellow;
            reminder(kDrumReminder, in);
        }
        closeIfOpen(kOrderPopup);
    } else {
        OrderPopupInputs in;
        // The pop-up shows the raw rounded reading, not the KTL-capped pct. In the tests a level
        // of 760 shows 80 here while the gauge stays at the 70 picture.
        in.percent = GetTonerPercent();
        in.statusText = statusText;
        in.printer = printer;
        in.model = model;
        in.timeout = timeout;
        in.error = error;
        in.offline = offline;
        in.gauge = gauge;
        in.phone = phoneNumber;
        // A refresh sets the drum lines only for alerts not yet stored. A new pop-up shows
        // whatever drum state the policy reports, including alerts already reminded.
        if (m_windows.IsOpen(kOrderPopup)) {
            in.drumWarningLine = dw ? 1 : 0;
            in.drumExhaustedLine = dx ? 1 : 0;
            m_windows.RefreshOrderPopup(in);
        } else {
            in.drumWarningLine = drumState == kDrumWarning ? 1 : 0;
            in.drumExhaustedLine = drumState == kDrumExhausted ? 1 : 0;
            m_windows.CreateOrderPopup(in);
            created[kOrderPopup] = true;
        }
        closeIfOpen(kStatusWindow);
        closeIfOpen(kTonerReminder);
        closeIfOpen(kDrumReminder);
    }

    // Placement happens once, after all creates and closes and before any window is shown. Windows
    // are shown in the fixed order status, toner, drum, order.
    m_windows.PlaceWindows();
    for (MonitorWindowKind window : {kStatusWindow, kTonerReminder, kDrumReminder, kOrderPopup})
        if (created[window]) m_windows.Show(window);
    return 1;
}
