// Upper case of ANSI text: the same folding that the layer's file and
// registry names compare by, so that a program comparing names through
// this call agrees with where the names lead.
#include "winshim/user32/text_case.h"

#include <string>

#include "text.h"
#include "winshim/errors.h"
#include "winshim/nls.h"

using namespace winshim::detail;

extern "C" DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
    if (!lpsz) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT codePage = GetACP();
    // Most names are plain ASCII: their letters fold where they are.
    DWORD ascii = 0;
    while (ascii < cchLength && static_cast<unsigned char>(lpsz[ascii]) < 0x80) ++ascii;
    if (ascii == cchLength && AsciiUnchanged(codePage)) {
        for (DWORD i = 0; i < cchLength; ++i)
            if (lpsz[i] >= 'a' && lpsz[i] <= 'z') lpsz[i] = static_cast<char>(lpsz[i] - 32);
        return cchLength;
    }
    std::string folded;
    for (DWORD start = 0; start < cchLength;) {
        // One character at a time: a lead byte carries its trail byte.
        const DWORD size = start + 1 < cchLength && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(lpsz[start])) ? 2 : 1;
        FoldAnsiNameInto(std::string_view(lpsz + start, size), codePage, folded);
        const std::string bytes = AsciiUnchanged(codePage) && folded.size() == size &&
                                          static_cast<unsigned char>(lpsz[start]) < 0x80
                                      ? folded
                                      : Utf8ToAnsi(folded, codePage);
        if (bytes.size() == size) bytes.copy(lpsz + start, size);
        start += size;
    }
    return cchLength;
}
