/*
 * Builds the program's resource set once: dialog 102, string 1, and bitmaps 130, 132 and 133. The
 * bitmaps are drawn from shape lists, and code page 932 is used for the Japanese text.
 */
#include "OrderResources.h"

namespace {

using mfc::BitmapRecipe;
using mfc::ControlKind;
using mfc::Shape;
using mfc::ShapeKind;

// This is the same colour as COrderDlg's painted strip and rule, so the banner's background blends
// with them.
constexpr COLORREF kBand = RGB(46, 135, 196);
constexpr COLORREF kGreen = RGB(0, 255, 0);  // transparent in the pictures

mfc::ResourceData Make() {
    mfc::ResourceData r;
    r.codePage = 932;
    // Template 102 is COrderDlg::IDD. Controls 1015 and 1016 are placed at 20 by 20 dialog units,
    // but COrderDlg resizes them to the picture in pixels. The 60-unit height of 1017 includes its
    // dropped list.
    r.dialogs[102] = mfc::DialogTemplate{
        "cartord",
        339,
        210,
        "ＭＳ Ｐゴシック",
        9,
        mfc::kSystemMenu | mfc::kMinimiseBox | mfc::kAppWindow,
        {
            {1000, ControlKind::kText, "プリンタ消耗品注文", 59, 7, 150, 14},
            {1001, ControlKind::kText, "ヴェスク プリンタ消耗品はヴェスクのみが販売しています。", 59, 28, 217, 8},
            {1003, ControlKind::kButton, "終了", 282, 190, 50, 14},
            {1004, ControlKind::kText, "インターネット上で：", 59, 47, 125, 8},
            {1016, ControlKind::kOwnerDrawn, "", 84, 59, 20, 20},
            {1005, ControlKind::kText, "ヴェスクのプリンタ消耗品注文 Web サイトをご覧下さい。", 108, 66, 230, 8, true},
            {1006, ControlKind::kText,
             "注記：オンラインでプリンタ消耗品を注文するには、インターネット サービス プロバイダ（ISP）に接続して下さい。",
             108, 78, 185, 18},
            {1007, ControlKind::kText, "電話で：", 59, 98, 125, 8},
            {1015, ControlKind::kOwnerDrawn, "", 84, 110, 20, 20},
            {1008, ControlKind::kText, "電話でヴェスク プリンタ消耗品を注文するには、%s までご連絡下さい。", 108, 110, 185,
             18},
            {1017, ControlKind::kDropList, "", 108, 138, 169, 60},
        }};
    // String 1 is the window title that COrderDlg sets and that COrderWinApp passes to
    // FindRunningInstance.
    r.strings[1] = "消耗品の注文";

    // The banner: the band colour with the vendor's name standing on it.
    r.bitmaps[130] = BitmapRecipe{90, 201, kBand,
                                  {Shape{ShapeKind::kRect, 0, 0, 90, 6, RGB(255, 255, 255)},
                                   Shape{ShapeKind::kRect, 8, 20, 74, 74, RGB(255, 255, 255)},
                                   Shape{ShapeKind::kEllipse, 18, 30, 54, 54, kBand},
                                   Shape{ShapeKind::kText, 12, 104, 0, 20, RGB(255, 255, 255), "VESK"}}};
    // The telephone group's picture: a handset.
    r.bitmaps[132] = BitmapRecipe{40, 24, kGreen,
                                  {Shape{ShapeKind::kRect, 8, 10, 24, 12, RGB(40, 40, 40)},
                                   Shape{ShapeKind::kRect, 4, 3, 32, 6, RGB(40, 40, 40)},
                                   Shape{ShapeKind::kRect, 15, 13, 10, 6, RGB(220, 220, 220)}}};
    // The internet group's picture: a globe.
    r.bitmaps[133] = BitmapRecipe{40, 24, kGreen,
                                  {Shape{ShapeKind::kEllipse, 8, 0, 24, 24, kBand},
                                   Shape{ShapeKind::kLine, 8, 12, 24, 0, RGB(255, 255, 255)},
                                   Shape{ShapeKind::kEllipse, 15, 1, 10, 22, RGB(120, 190, 240)}}};
    return r;
}

}  // namespace

const mfc::ResourceData& OrderResources() {
    // This function-local static is built on the first call, so the reference handed to
    // mfc::SetResources in COrderWinApp's constructor stays valid for the program's life.
    static const mfc::ResourceData resources = Make();
    return resources;
}
