// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/network/network.h"

namespace winshim::detail {

BuiltinModule MprModule() { return {"mpr", "dll", {EXPORT(WNetAddConnection2A), EXPORT(WNetCancelConnection2A), EXPORT(WNetGetConnectionA)}}; }

BuiltinModule Ws2_32Module() {
    return {"ws2_32",
            "dll",
            {EXPORT(gethostbyname), EXPORT(gethostname), EXPORT(inet_ntoa), EXPORT(WSACleanup), EXPORT(WSAGetLastError),
             EXPORT(WSAStartup)}};
}

}  // namespace winshim::detail
