// The classes that CoCreateInstance makes: one creator per class, each
// giving the asked interface of a new object (E_NOINTERFACE when the class
// has none such).
#pragma once

#include "winshim/com.h"

namespace winshim::detail {

HRESULT CreateShellLink(REFIID riid, void** ppv);

}  // namespace winshim::detail
