// The box styles that templates and scripts give (the toolkit's 2.4 bits),
// and the system message-box flags each stands for: one table for the
// framework's box and for the programs that show a box without the toolkit.
#pragma once
#include "win32.h"

constexpr long kBoxYes = 0x02;
constexpr long kBoxOk = 0x04;
constexpr long kBoxNo = 0x08;
constexpr long kBoxYesNo = kBoxYes | kBoxNo;
constexpr long kBoxCancel = 0x10;
constexpr long kBoxNoDefault = 0x80;
constexpr long kBoxExclamation = 0x100;
constexpr long kBoxError = 0x200;
constexpr long kBoxQuestion = 0x400;
constexpr long kBoxInformation = 0x800;
constexpr long kBoxStayOnTop = 0x8000;

// The system's flags for style; a box without owner keeps the whole program
// waiting, and a right-to-left language reads from the right.
inline unsigned int BoxStyleFlags(long style, bool hasOwner, bool rightToLeft) {
    unsigned int flags = 0;
    if (style & kBoxYesNo) {
        flags = (style & kBoxCancel) ? MB_YESNOCANCEL : MB_YESNO;
        if (style & kBoxNoDefault) flags |= MB_DEFBUTTON2;
    }
    if (style & kBoxOk) flags = (style & kBoxCancel) ? MB_OKCANCEL : MB_OK;
    // Only the first icon of the row counts.
    if (style & kBoxExclamation) flags |= MB_ICONEXCLAMATION;
    else if (style & kBoxError) flags |= MB_ICONERROR;
    else if (style & kBoxInformation) flags |= MB_ICONINFORMATION;
    else if (style & kBoxQuestion) flags |= MB_ICONQUESTION;
    if (style & kBoxStayOnTop) flags |= MB_TOPMOST;
    if (!hasOwner) flags |= MB_TASKMODAL;
    if (rightToLeft) flags |= MB_RIGHT | MB_RTLREADING;
    return flags;
}
