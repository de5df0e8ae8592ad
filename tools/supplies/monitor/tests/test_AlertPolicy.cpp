// The default policy's thresholds and gauge pictures, and the percentage
// shown for the black toner.
#include <gtest/gtest.h>

#include "AlertPolicy.h"
#include "MonitorPass.h"

namespace {

// Each row feeds Evaluate and GetGaugeBitmap the same inputs. A rated size of 6000 or more goes
// low at 20 % and below, and a smaller one at 30 % and below. The printer's own low alert counts
// for any reading from 0 to 100. The gauge buckets are 0–25, 26–50, 51–70, 71–90 and 91–100, and
// -1 or 101 gives unknown.
TEST(DefaultAlertPolicy, ThresholdsAndGauges) {
    struct Case {
        uint32_t rated;
        int pct;
        bool low, warn, exh;
        // toner and drum are the expected Evaluate result and drum state; gauge is the expected
        // bitmap ID.
        int toner, drum, gauge;
    } cases[] = {
        {6000, 30, false, false, false, kTonerNoAlert, kDrumNone, kGauge50},
        {5999, 30, false, false, false, kTonerLow, kDrumNone, kGauge50},
        {6000, 20, false, false, false, kTonerLow, kDrumNone, kGauge25},
        {6000, 21, false, false, false, kTonerNoAlert, kDrumNone, kGauge25},
        {5999, 31, false, false, false, kTonerNoAlert, kDrumNone, kGauge50},
        {0x80000000u, 25, false, false, false, kTonerLow, kDrumNone, kGauge25},  // a negative rated size is below 6000
        {6000, 80, true, false, false, kTonerLow, kDrumNone, kGauge90},          // the printer's own alert counts to 100
        {6000, 100, true, false, false, kTonerLow, kDrumNone, kGaugeFull},
        {6000, -1, true, false, false, kTonerNoAlert, kDrumNone, kGaugeUnknown},  // -1 is never low
        {0, -1, false, false, false, kTonerNoAlert, kDrumNone, kGaugeUnknown},
        {6000, 101, true, false, false, kTonerNoAlert, kDrumNone, kGaugeUnknown},
        {6000, 91, false, true, false, kTonerNoAlert, kDrumWarning, kGaugeFull},
        {6000, 90, false, true, true, kTonerNoAlert, kDrumExhausted, kGauge90},
        {6000, 71, false, false, true, kTonerNoAlert, kDrumExhausted, kGauge90},
        {6000, 70, false, false, false, kTonerNoAlert, kDrumNone, kGauge70},
        {6000, 51, false, false, false, kTonerNoAlert, kDrumNone, kGauge70},
        {6000, 50, false, false, false, kTonerNoAlert, kDrumNone, kGauge50},
        {6000, 26, false, false, false, kTonerNoAlert, kDrumNone, kGauge50},
        {6000, 0, false, false, false, kTonerLow, kDrumNone, kGauge25},
    };
    CDefaultAlertPolicy policy;
    for (const Case& c : cases) {
        // drum starts at -5 so that a case fails if Evaluate leaves it unset.
        int drum = -5, gauge = 0;
        EXPECT_EQ(policy.Evaluate(c.rated, c.pct, c.low, c.warn, c.exh, drum), c.toner) << c.rated << "/" << c.pct;
        EXPECT_EQ(drum, c.drum) << c.rated << "/" << c.pct;
        policy.GetGaugeBitmap(c.rated, c.pct, c.low, gauge);
        EXPECT_EQ(gauge, c.gauge) << c.rated << "/" << c.pct;
    }
    // This prefix opens the CRU string that UpdateAlerts stores.
    EXPECT_EQ(policy.GetCruPrefix(), "04");
    // A step of 10 gives the 80, 70, 60 reminder marks seen in the pass tests.
    EXPECT_EQ(policy.GetReminderStep(6000, 50), 10);
}

// Every window call is ignored and nothing is ever open; this is enough for GetTonerPercent.
class NoWindows : public MonitorWindows {
public:
    bool IsOpen(MonitorWindowKind) const override { return false; }
    void CreateStatus(const StatusWindowInputs&) override {}
    void RefreshStatus(const StatusWindowInputs&) override {}
    void CreateReminder(MonitorWindowKind, const ReminderInputs&) override {}
    void RefreshReminder(MonitorWindowKind, const ReminderInputs&) override {}
    void CreateOrderPopup(const OrderPopupInputs&) override {}
    void RefreshOrderPopup(const OrderPopupInputs&) override {}
    void Close(MonitorWindowKind) override {}
    void PlaceWindows() override {}
    void Show(MonitorWindowKind) override {}
    void OnWindowClosed() override {}
    void StartOrderProgram(const CStdString&, const CStdString&, const CStdString&) override {}
};

// Rows give capacity, level, override and the expected percentage. A level above capacity, or a
// capacity of 0, gives -1; an override of 0 or more wins unrounded.
TEST(TonerPercent, RoundedToTensFromTheBlackTonersFigures) {
    struct Case {
        uint32_t capacity, level;
        int override_, wanted;
    } cases[] = {
        {1000, 450, -1, 40},   {1000, 460, -1, 50},  {1000, 455, -1, 50},  // 45.5 rounds to 46
        {1000, 1000, -1, 100}, {1000, 0, -1, 0},     {1000, 1001, -1, -1}, {0, 0, -1, -1},
        {1000, 450, 75, 75},   {1000, 450, 0, 0},
        {4000000000u, 3000000000u, -1, 70},  // 75 %, multiplied without overflow
        {3000000000u, 2999999999u, -1, 100},
    };
    NoWindows windows;
    for (const Case& c : cases) {
        CPrinterLink link;
        // The link maps supply index 1 to the black toner and holds a single table entry with the
        // row's figures.
        link.Info().map = {SupplyMapEntry{1, kTonerBlack}};
        SupplyEntry toner;
        toner.index = 1;
        toner.capacity = c.capacity;
        toner.level = c.level;
        link.Info().table = {toner};
        MonitorPass pass(&link, windows);
        pass.percentOverride = c.override_;
        EXPECT_EQ(pass.GetTonerPercent(), c.wanted) << c.capacity << "/" << c.level;
    }
    // With no link the percentage is -1.
    MonitorPass noLink(nullptr, windows);
    EXPECT_EQ(noLink.GetTonerPercent(), -1);
}

}  // namespace
