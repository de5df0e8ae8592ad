// Shared by the networking calls, the path mapping and the remote registry.
#pragma once

#include <cstdint>
#include <string>

#include "winshim/types.h"

namespace winshim::detail {

// Whether this process may reach the computer whose image is imageRoot: the
// local image always; another one when it is reachable (else
// ERROR_BAD_NETPATH) and, when its settings hold a password, connected to
// (else ERROR_ACCESS_DENIED).
bool RemoteAccessAllowed(const std::string& imageRoot, DWORD& error);

// The host's own resolver: the first IPv4 address of a name, in network byte
// order. Kept apart from the layer's WinSock declarations, whose names are
// the C library's as well.
bool HostResolveIPv4(const std::string& name, uint32_t& address);

}  // namespace winshim::detail
