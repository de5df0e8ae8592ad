// Turns the supply figures into what the monitor tells the user: a toner
// state, a drum state, a gauge picture and the reminder step.
#pragma once

#include <cstdint>

#include "CStdString.h"

enum TonerState { kTonerNoAlert = 0, kTonerLow = 2 };
enum DrumState { kDrumNone = 0, kDrumWarning = 2, kDrumExhausted = 3 };

// Gauge bitmaps.
enum GaugeBitmap {
    kGaugeUnknown = 136,
    kGaugeFull = 144,
    kGauge90 = 143,
    kGauge70 = 141,
    kGauge50 = 139,
    kGauge25 = 138,
};

class CAlertPolicy {
public:
    virtual ~CAlertPolicy() = default;
    // The toner state; the drum state through drumState.
    virtual int Evaluate(uint32_t ratedSize, int percent, bool lowFlag, bool drumWarningAlert,
                         bool drumExhaustedAlert, int& drumState) = 0;
    virtual void GetGaugeBitmap(uint32_t ratedSize, int percent, bool lowFlag, int& bitmap) = 0;
    virtual CStdString GetCruPrefix() = 0;
    // Percentage points between two reminders.
    virtual int GetReminderStep(uint32_t ratedSize, int percent) = 0;
};

class CDefaultAlertPolicy : public CAlertPolicy {
public:
    int Evaluate(uint32_t ratedSize, int percent, bool lowFlag, bool drumWarningAlert, bool drumExhaustedAlert,
                 int& drumState) override;
    void GetGaugeBitmap(uint32_t ratedSize, int percent, bool lowFlag, int& bitmap) override;
    CStdString GetCruPrefix() override;
    int GetReminderStep(uint32_t ratedSize, int percent) override;
};
