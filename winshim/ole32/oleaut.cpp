// Automation strings and variants. A BSTR is allocated with its byte count
// in the four bytes before the characters and a terminator after them.
#include <cstdlib>
#include <cstring>

#include "winshim/ole32/com.h"

namespace {

// The size of the byte-count header that comes before the characters of every BSTR.
constexpr size_t kPrefix = sizeof(DWORD);

// Steps back from the text pointer to the start of the block, which is what malloc returned and
// what free takes.
DWORD* Header(BSTR s) { return reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(s) - kPrefix); }

}  // namespace

extern "C" BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    const size_t bytes = static_cast<size_t>(ui) * sizeof(OLECHAR);
    // The byte count must fit the DWORD header; larger requests return null before anything is
    // allocated.
    if (bytes > 0x7FFFFFF0u) return nullptr;
    // With two-byte characters, ui = 10 needs 4 + 20 + 2 = 26 bytes: the header, the text and the
    // terminator.
    auto* block = static_cast<BYTE*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, kPrefix);
    auto* text = reinterpret_cast<OLECHAR*>(block + kPrefix);
    // With no source the text is zero-filled, so the caller gets ui null characters to fill in.
    if (strIn) std::memcpy(text, strIn, bytes);
    else std::memset(text, 0, bytes);
    text[ui] = 0;
    return text;
}

extern "C" BSTR WINAPI SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    UINT length = 0;
    while (psz[length]) ++length;
    return SysAllocStringLen(psz, length);
}

// Frees the start of the block, not the text pointer that was returned to the caller.
extern "C" void WINAPI SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(Header(bstrString));
}

extern "C" UINT WINAPI SysStringLen(BSTR pbstr) {
    // The header holds bytes, so a header of 20 gives 10 characters.
    return pbstr ? static_cast<UINT>(*Header(pbstr) / sizeof(OLECHAR)) : 0;
}

extern "C" void WINAPI VariantInit(VARIANT* pvarg) {
    if (pvarg) pvarg->vt = VT_EMPTY;
}

extern "C" HRESULT WINAPI VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    switch (pvarg->vt) {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (pvarg->punkVal) pvarg->punkVal->Release();
        break;
    // Plain values own nothing, so only the type is reset.
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        break;
    default:
        // Returns before the type is reset, so the variant is left as it was.
        return DISP_E_BADVARTYPE;
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}
