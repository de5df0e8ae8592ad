/*
 * Bytewise order, reduced to -1, 0 or 1, when CaseSensitive is set; otherwise ssicmp's
 * case-insensitive order.
 */
#include "CStdStringList.h"

int CStdStringList::Compare(const CStdString& a, const CStdString& b) const {
    if (flags & CaseSensitive) {
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return ssicmp(a.c_str(), b.c_str());
}
