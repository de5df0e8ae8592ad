// The copies of a driver INF that SetupAPI makes for the "CopyInf" action in
// Windows' INF folder ("oem<N>.inf" with its precompiled companion
// "oem<N>.PNF"), and whose a listed copy is.
//
// CopyInf lists the name that the call will give a new copy before the call
// makes it (CopyInfAction.h). A run stopped between that write and the call
// leaves the name listed with nothing under it, and the next driver install
// of any vendor takes that number: the copy then under the listed name is
// another's. So the record also says which INF each listed copy is made
// from, and a reader asks SetupAPI which INF the copy there was made from
// (SetupGetInfInformation, SetupQueryInfOriginalFileInformation).
//
// Who writes it: CopyInfAction, into the install record (UninstallLog) under
// the component whose set runs, in the same journal write as the file items
// (value 1 of "_Files") of the copy and its companion. In the component's
// "_Special" section:
//   oem<N>.inf=<INF>  the copy "oem<N>.inf" of Windows' INF folder (its
//                     file name in lower case) is made from the INF file
//                     named <INF> (the file name that the CopyInf line
//                     gives).
// Who reads it: the record-driven removal (Killer), and CopyInfAction at a
// later install. Records of earlier releases hold none: their copies are
// judged as before, the product's. Readers that do not know the key read
// the section by its other keys and pass it by.
//
// What a reader does with it: a listed copy or companion whose copy is
// there and made, as SetupAPI says, from another INF than the one recorded
// is another's: the removal leaves both and lists them no more (logged),
// and an install again takes both out of the record. A copy that is there
// but that SetupAPI cannot tell of stays listed (a failure of the removal,
// tried again by the next run). A companion whose copy is gone goes as
// before, and so does a copy that SetupAPI names as made from itself: its
// companion, which says where it came from, is missing or cut short (a call
// stopped between the two).
#pragma once

#include "CStdString.h"

class UninstallLog;

class OemInfCopy {
public:
    // Windows' INF folder, without a trailing separator.
    static CStdString Folder();
    // The path that SetupAPI gives a new copy: "oem<N>.inf" in Windows' INF
    // folder, N the first number for which neither the INF nor its
    // companion is there.
    static CStdString Next();
    // The companion's name as the record lists it: the copy's path lower-
    // cased, its ".inf" made ".pnf".
    static CStdString CompanionOf(const CStdString& copy);
    // The "_Special" key of a copy or of its companion in Windows' INF
    // folder ("oem<N>.inf"); empty for any other path.
    static CStdString KeyOf(const CStdString& path);

    enum Whose { Own, Anothers, Unknown };
    // Whose the listed copy or companion at item is, by the component's
    // record: Anothers when the record names the INF that its copy is made
    // from and SetupAPI names another for the copy there (original
    // receives that name, recorded the one in the record); Unknown when
    // SetupAPI cannot tell of a copy that is there (logged); else Own (no
    // such record, nothing there, the INF recorded, a copy named as made
    // from itself, or a system without the calls), as before.
    static Whose Judge(UninstallLog& record, const CStdString& component, const CStdString& item,
                       CStdString& original, CStdString& recorded);
};
