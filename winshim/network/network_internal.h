// Shared by the networking calls, the resolver and the redirected ports.
#pragma once

#include <cstdint>
#include <string>

#include "winshim/types.h"

// Kept to a declaration: the resolver includes this without the layer's
// WinSock names.
struct _NETRESOURCEA;

namespace winshim::detail {

// The host's own resolver: the first IPv4 address of a name, in network byte
// order. Kept apart from the layer's WinSock declarations, whose names are
// the C library's as well.
bool HostResolveIPv4(const std::string& name, uint32_t& address);

// A local printer port ("LPT1:" .. "LPT9:", "COM1:" .. "COM9:") redirected to
// "\\SERVER\SHARE" for this process: ERROR_BAD_DEVICE, ERROR_BAD_DEV_TYPE,
// ERROR_BAD_NET_NAME, ERROR_BAD_NETPATH, ERROR_ALREADY_ASSIGNED or NO_ERROR.
DWORD RedirectLocalDevice(const _NETRESOURCEA& resource);
// Ends a redirection: false when the name is no local device, else true with
// NO_ERROR or ERROR_NOT_CONNECTED in result.
bool CancelLocalDevice(const char* name, DWORD& result);

}  // namespace winshim::detail
