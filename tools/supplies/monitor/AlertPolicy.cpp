/*
 * Holds the default rules that turn supply figures into alert states and a gauge picture. An
 * exhausted drum wins over a drum warning. Toner is low by its flag or by a threshold that depends
 * on the rated size. The gauge bitmap is picked by percentage band.
 */
#include "AlertPolicy.h"

int CDefaultAlertPolicy::Evaluate(uint32_t ratedSize, int percent, bool lowFlag, bool drumWarningAlert,
                                  bool drumExhaustedAlert, int& drumState) {
    drumState = drumExhaustedAlert ? kDrumExhausted : drumWarningAlert ? kDrumWarning : kDrumNone;
    // An unavailable percentage (-1) is never low: it compares as unsigned.
    const unsigned pct = static_cast<unsigned>(percent);
    const int32_t rated = static_cast<int32_t>(ratedSize);
    // For example, rated 5000 at 30% is low, while rated 8000 needs 20% or less; the low flag
    // counts only for a percentage in 0..100.
    const bool low = (lowFlag && pct <= 100) || (rated < 6000 && pct <= 30) || (rated >= 6000 && pct <= 20);
    return low ? kTonerLow : kTonerNoAlert;
}

void CDefaultAlertPolicy::GetGaugeBitmap(uint32_t, int percent, bool, int& bitmap) {
    const unsigned pct = static_cast<unsigned>(percent);
    // -1 and anything over 100 show the unknown gauge; 95 gives the full gauge and 25 the lowest.
    if (pct > 100) bitmap = kGaugeUnknown;
    else if (pct >= 91) bitmap = kGaugeFull;
    else if (pct >= 71) bitmap = kGauge90;
    else if (pct >= 51) bitmap = kGauge70;
    else if (pct >= 26) bitmap = kGauge50;
    else bitmap = kGauge25;
}

CStdString CDefaultAlertPolicy::GetCruPrefix() { return "04"; }

int CDefaultAlertPolicy::GetReminderStep(uint32_t, int) { return 10; }
