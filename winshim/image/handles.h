// The kernel handles of the layer (files, searches, and whatever else
// CloseHandle closes), in one table per process. An object stays alive while
// a call still uses it, even if another thread closes its handle meanwhile.
#pragma once

#include <memory>

#include "winshim/types.h"

namespace winshim::detail {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// A new handle for the object; never null or INVALID_HANDLE_VALUE.
HANDLE AddHandle(std::shared_ptr<HandleObject> object);
// Null when h is not an open handle.
std::shared_ptr<HandleObject> FindHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> HandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(FindHandle(h));
}
// False when h is not an open handle.
bool RemoveHandle(HANDLE h);

}  // namespace winshim::detail
