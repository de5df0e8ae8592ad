// Kernel objects that WaitForSingleObject waits on.
#pragma once

#include "handles.h"

namespace winshim::detail {

class Waitable : public HandleObject {
public:
    // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the
    // last error set. milliseconds may be INFINITE.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

}  // namespace winshim::detail
