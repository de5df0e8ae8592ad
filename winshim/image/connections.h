// The connections this process holds to the other computers of the image's
// network (WNetAddConnection2A) and the access they give: shared by the
// network calls, the path mapping and the remote registry.
#pragma once

#include <string>

#include "winshim/types.h"

namespace winshim::detail {

// Whether this process may reach the computer whose image is imageRoot: the
// local image always; another one when it is reachable (else
// ERROR_BAD_NETPATH) and, when its settings hold a password, connected to
// (else ERROR_ACCESS_DENIED).
bool RemoteAccessAllowed(const std::string& imageRoot, DWORD& error);

// Whether this process holds a connection to the computer.
bool IsConnected(const std::string& imageRoot);
// Records a connected name ("\\NAME", "\\NAME\C$", upper case) of a computer.
void AddConnection(const std::string& imageRoot, const std::string& name);
// Forgets a connected name; false when the computer had no such connection.
bool RemoveConnection(const std::string& imageRoot, const std::string& name);

}  // namespace winshim::detail
