// The item lists of the network neighbourhood that the folder browser hands
// out: the root, a computer ("\\NAME") and a shared printer ("\\NAME\SHARE").
#pragma once

#include <string>

#include "winshim/modules.h"

namespace winshim::detail {

enum NetworkItemKind : unsigned char { kNetworkRoot = 0, kNetworkComputer = 1, kNetworkPrinter = 2 };

LPITEMIDLIST MakeNetworkItemList(NetworkItemKind kind, const std::string& path);
// True when the list is one of these; kind and path receive what it holds.
bool ReadNetworkItemList(LPCITEMIDLIST list, NetworkItemKind& kind, std::string& path);

}  // namespace winshim::detail
