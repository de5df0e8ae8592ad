#pragma once

#include "CStdString.h"
#include "SortedList.h"

// A sorted list of texts, unique and case-insensitive unless asked otherwise.
class CStdStringList : public SortedList<CStdString> {
public:
    // Bit 0x10: compare with case.
    enum { CaseSensitive = 0x10 };

    CStdStringList() : SortedList<CStdString>(Unique) {}
    explicit CStdStringList(int listFlags) : SortedList<CStdString>(listFlags) {}

    int Compare(const CStdString& a, const CStdString& b) const override;
};
