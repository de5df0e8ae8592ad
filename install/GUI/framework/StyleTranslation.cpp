/*
 * Maps template style numbers from the older interface to the present toolkit's styles. The
 * control and top-level translators both first drop the 0x800000 bit, which now means always-shown
 * scroll bars.
 */
#include "StyleTranslation.h"

#include <wx/defs.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/toplevel.h>

namespace {

const long kNo3D = 0x800000;      // now the bit of always-shown scroll bars
const long kTeNumber = 0x1;       // the edit box's own digits-only flag
const long kGaProgressBar = 0x10;
const long kBorders = wxBORDER_MASK;

}  // namespace

long TranslateControlStyle(int kind, long style) {
    style &= ~kNo3D;
    switch (kind) {
        case 5:
        case 6:
        case 8:
        case 15:
            // The browse buttons' styles are file-dialog flags, not the button's.
            return style & kBorders;
        case 7:
            return style & ~kTeNumber;
        case 9:
            // Example: 0x12 becomes 0x02 with wxGA_PROGRESS added.
            if (style & kGaProgressBar) style = (style & ~kGaProgressBar) | wxGA_PROGRESS;
            return style;
        default:
            return style;
    }
}

long TranslateTopLevelStyle(long style) {
    style &= ~kNo3D;
    if (style & wxSYSTEM_MENU) style |= wxCLOSE_BOX;
    return style;
}

long TranslateFileDialogStyle(long style) {
    const long kOldChangeDir = 0x40, kOldHideReadOnly = 0x08;
    long out = style & ~(kOldChangeDir | kOldHideReadOnly);
    if (style & kOldChangeDir) out |= wxFD_CHANGE_DIR;
    return out;
}

long TranslateDirDialogStyle(long style) {
    const long kOldNewDirButton = 0x80;
    // Every other input bit is dropped: the old new-folder flag gives 0, and any other input gives
    // wxDD_DIR_MUST_EXIST alone.
    return (style & kOldNewDirButton) ? 0 : wxDD_DIR_MUST_EXIST;
}
