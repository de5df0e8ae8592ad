/*
 * Builds, once, the monitor's resource table. It holds code page 932 dialog templates for the
 * status window (102), the order pop-up (130), the reminder (131) and an empty 10 by 10 template
 * (132), plus a string table and bitmaps drawn from simple shapes. The status and pop-up templates
 * start from the shared upper controls in StatusControls and append their own lower lines, and
 * several controls share one rectangle but differ by ID. The gauge pictures come from Gauge at
 * fixed fill levels. MonitorResources keeps the result in a function-local static, so Make runs on
 * the first call.
 */
#include "MonitorResources.h"

namespace {

using mfc::BitmapRecipe;
using mfc::ControlKind;
using mfc::ControlTemplate;
using mfc::Shape;
using mfc::ShapeKind;

// kBand fills the banner. It is also the third recipe field of icons 134 and 135 and of the drum
// picture 145, the field kBlack fills in the banner and gauges.
constexpr COLORREF kBand = RGB(46, 135, 196);
constexpr COLORREF kBlack = RGB(0, 0, 0);  // transparent in the banner and gauges
// The face name used, at size 9, by every dialog template below.
constexpr const char kFace[] = "ＭＳ Ｐゴシック";

// These texts are shared between templates. kInstruction and kPhoneText each carry a %s to be
// filled in at run time.
const char kTonerLow[] = "トナー カートリッジのトナー残量が少なくなっています。";
const char kDrumNear[] = "お使いのイメージ ドラムの寿命が近付いています。";
const char kDrumReplace[] = "お使いのイメージ ドラムの交換が必要です。";
const char kInstruction[] = "ヴェスクコンピュータからトナーを注文するには、下の %s ボタンを使用します。";
const char kIspNote[] =
    "注記：オンラインでプリンタ消耗品を注文するには、インターネット サービス プロバイダ（ISP）に接続して下さい。";
const char kPhoneText[] = "電話でヴェスク プリンタ消耗品を注文するには、%s までご連絡下さい。";

// The printer state, the status text and the gauge with its labels: the
// upper part of the status window and of the order pop-up.
std::vector<ControlTemplate> StatusControls() {
    // The three centred gauge captions 1004, 1014 and 1015 share the rectangle at 60,38.
    // Owner-drawn 1005 sits under them and 1020 sits to the right.
    return {
        {1001, ControlKind::kText, "印刷状況：", 60, 8, 56, 10},
        {1012, ControlKind::kText, "プリンタ状態", 118, 8, 166, 10},
        {1002, ControlKind::kText, "Static", 60, 22, 224, 10},
        {1004, ControlKind::kCentredText, "トナー残量", 60, 38, 100, 10},
        {1014, ControlKind::kCentredText, "トナー残少", 60, 38, 100, 10},
        {1015, ControlKind::kCentredText, "未知トナー残量", 60, 38, 100, 10},
        {1005, ControlKind::kOwnerDrawn, "", 60, 50, 100, 16},
        {1020, ControlKind::kOwnerDrawn, "", 176, 34, 50, 36},
        {1006, ControlKind::kText, kTonerLow, 60, 78, 224, 10},
    };
}

// A gauge of the level band: a frame filled to the level.
BitmapRecipe Gauge(int filled) {
    // A 150 by 24 grey frame with a white inner area of 146 by 20 starting at 2,2.
    BitmapRecipe gauge{150, 24, kBlack,
                       {Shape{ShapeKind::kRect, 0, 0, 150, 24, RGB(128, 128, 128)},
                        Shape{ShapeKind::kRect, 2, 2, 146, 20, RGB(255, 255, 255)}}};
    // The fill width scales with filled: Gauge(50) draws 146 * 50 / 100 = 73 pixels wide, and 0 or
    // less draws no fill.
    if (filled > 0) gauge.shapes.push_back(Shape{ShapeKind::kRect, 2, 2, 146 * filled / 100, 20, RGB(20, 20, 20)});
    // Nine ticks at tenths of the inner width, using integer division: tick 1 at 2 + 14 = 16, tick
    // 5 at 2 + 73 = 75.
    for (int tick = 1; tick < 10; ++tick)
        gauge.shapes.push_back(Shape{ShapeKind::kRect, 2 + 146 * tick / 10, 18, 1, 4, RGB(160, 160, 160)});
    return gauge;
}

mfc::ResourceData Make() {
    mfc::ResourceData r;
    // Code page 932 matches the Japanese texts in every template and string.
    r.codePage = 932;

    std::vector<ControlTemplate> status = StatusControls();
    status.push_back({1017, ControlKind::kText, kDrumNear, 60, 90, 224, 10});
    status.push_back({1021, ControlKind::kText, kDrumReplace, 60, 90, 224, 10});
    status.push_back({1007, ControlKind::kOwnerDrawn, kInstruction, 60, 104, 224, 20});
    status.push_back({1003, ControlKind::kButton, "消耗品を注文", 204, 126, 80, 14});
    // Template 102 is 292 by 145, and the order button ends at 140.
    r.dialogs[102] = mfc::DialogTemplate{"tonerlvl", 292, 145, kFace, 9, mfc::kSystemMenu, status};

    // The pop-up adds further notes below the instruction, and its order button's caption %s is
    // filled in at run time.
    std::vector<ControlTemplate> popup = StatusControls();
    popup.push_back({1016, ControlKind::kText, kDrumNear, 60, 90, 224, 10});
    popup.push_back({1021, ControlKind::kText, kDrumReplace, 60, 90, 224, 10});
    popup.push_back({1007, ControlKind::kOwnerDrawn, kInstruction, 60, 104, 224, 20});
    popup.push_back({1008, ControlKind::kText, "ヴェスク プリンタ消耗品はヴェスクのみが販売しています。", 60, 134,
                     224, 22});
    popup.push_back({1009, ControlKind::kText, kIspNote, 60, 158, 224, 18});
    popup.push_back({1013, ControlKind::kText, kPhoneText, 60, 178, 224, 18});
    popup.push_back({1003, ControlKind::kButton, "%s", 60, 199, 120, 14});
    // Template 130 is taller (221) to hold the notes and the button at 199.
    r.dialogs[130] = mfc::DialogTemplate{"ダイアログ", 292, 221, kFace, 9, mfc::kSystemMenu, popup};

    r.dialogs[131] = mfc::DialogTemplate{
        "ダイアログ",
        292,
        126,
        kFace,
        9,
        mfc::kSystemMenu,
        {
            {1008, ControlKind::kText, "ヴェスク トナー カートリッジは、ヴェスクコンピュータのみが販売しています。", 60,
             8, 224, 22},
            {1018, ControlKind::kText, "お使いのイメージ ドラムの寿命が近く、交換が必要です。", 60, 8, 224, 22},
            {1019, ControlKind::kText, kDrumReplace, 60, 8, 224, 22},
            {1020, ControlKind::kOwnerDrawn, "", 234, 34, 50, 42},
            {1009, ControlKind::kText, kIspNote, 60, 34, 170, 18},
            {1013, ControlKind::kText, kPhoneText, 60, 58, 170, 18},
            {1011, ControlKind::kCheckBox, "既に注文してあります。もう催促は不要です。", 60, 82, 224, 12},
            {1003, ControlKind::kButton, "%s", 60, 104, 120, 14},
            {1010, ControlKind::kButton, "終了", 234, 104, 50, 14},
        }};

    // An empty 10 by 10 template with no style flags and no controls.
    r.dialogs[132] = mfc::DialogTemplate{"", 10, 10, kFace, 9, 0, {}};

    // Strings 1, 2 and 4 to 9 are defined; there is no entry 3.
    r.strings[1] = "印刷状況監視";
    r.strings[2] = "トナー残量少警告";
    r.strings[4] = "空ダイアログ";
    r.strings[5] = "エラー ： プリンタを調べて下さい";
    r.strings[6] = "プリンタ オフライン";
    r.strings[7] = "プリンタ レディ";
    r.strings[8] = "オンラインで消耗品注文";
    r.strings[9] = "イメージ ドラム警告";

    // The banner: a printer standing on the band.
    r.bitmaps[133] = BitmapRecipe{80, 64, kBlack,
                                  {Shape{ShapeKind::kRect, 0, 0, 80, 64, kBand},
                                   Shape{ShapeKind::kRect, 14, 18, 52, 26, RGB(255, 255, 255)},
                                   Shape{ShapeKind::kRect, 22, 8, 36, 12, RGB(230, 230, 230)},
                                   Shape{ShapeKind::kRect, 22, 40, 36, 14, RGB(250, 250, 250)},
                                   Shape{ShapeKind::kRect, 56, 24, 6, 4, RGB(0, 200, 0)}}};
    // Icon 134 is kIconWarning in MonitorWindows.h: a triangle with a bar and a dot.
    r.bitmaps[134] = BitmapRecipe{32, 32, kBand,
                                  {Shape{ShapeKind::kTriangle, 0, 1, 32, 30, RGB(255, 210, 0)},
                                   Shape{ShapeKind::kRect, 14, 10, 4, 12, kBlack},
                                   Shape{ShapeKind::kRect, 14, 24, 4, 4, kBlack}}};
    // Icon 135 is kIconExhausted: a circle crossed by two diagonal lines.
    r.bitmaps[135] = BitmapRecipe{32, 32, kBand,
                                  {Shape{ShapeKind::kEllipse, 1, 1, 30, 30, RGB(220, 0, 0)},
                                   Shape{ShapeKind::kLine, 9, 9, 14, 14, RGB(255, 255, 255)},
                                   Shape{ShapeKind::kLine, 23, 9, -14, 14, RGB(255, 255, 255)}}};
    // Picture 136 is the gauge for an unknown level, a grey frame with "?"; the tests see it for a
    // reading of -1.
    r.bitmaps[136] = BitmapRecipe{150, 24, kBlack,
                                  {Shape{ShapeKind::kRect, 0, 0, 150, 24, RGB(128, 128, 128)},
                                   Shape{ShapeKind::kRect, 2, 2, 146, 20, RGB(200, 200, 200)},
                                   Shape{ShapeKind::kText, 70, 2, 0, 18, RGB(90, 90, 90), "?"}}};
    // Gauge IDs 138, 139, 141, 143 and 144 draw fills of 25, 50, 70, 90 and 100; IDs 140 and 142
    // are not defined.
    r.bitmaps[138] = Gauge(25);
    r.bitmaps[139] = Gauge(50);
    r.bitmaps[141] = Gauge(70);
    r.bitmaps[143] = Gauge(90);
    r.bitmaps[144] = Gauge(100);
    // The image drum.
    r.bitmaps[145] = BitmapRecipe{48, 32, kBand,
                                  {Shape{ShapeKind::kRect, 4, 8, 40, 16, RGB(40, 120, 40)},
                                   Shape{ShapeKind::kEllipse, 0, 8, 8, 16, RGB(30, 90, 30)},
                                   Shape{ShapeKind::kEllipse, 40, 8, 8, 16, RGB(60, 160, 60)}}};
    return r;
}

}  // namespace

// The table is built on the first call, and every later call returns the same object.
const mfc::ResourceData& MonitorResources() {
    static const mfc::ResourceData resources = Make();
    return resources;
}
