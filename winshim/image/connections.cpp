/*
 * Keeps one process-wide table, under a mutex, of the connected names of each other computer,
 * keyed by its image folder. AddConnection and RemoveConnection edit that table. IsConnected reads
 * it. RemoteAccessAllowed combines it with the computer's machine.ini facts to decide whether a
 * remote call may go ahead.
 */
#include "connections.h"

#include <map>
#include <mutex>
#include <set>

#include "winshim/errors.h"
#include "winshim/image.h"

namespace winshim::detail {

namespace {

std::mutex g_mutex;
// The connected names ("\\NAME", "\\NAME\C$", upper case) of each computer,
// by its image folder. A computer is connected while it has one.
std::map<std::string, std::set<std::string>> g_connections;

}  // namespace

bool IsConnected(const std::string& imageRoot) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.find(imageRoot);
    // Removing a computer's last name leaves an empty set in the map, so it is the emptiness of
    // the set that decides, not the key's presence.
    return it != g_connections.end() && !it->second.empty();
}

void AddConnection(const std::string& imageRoot, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_connections[imageRoot].insert(name);
}

bool RemoveConnection(const std::string& imageRoot, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_connections.find(imageRoot);
    return it != g_connections.end() && it->second.erase(name) != 0;
}

bool RemoteAccessAllowed(const std::string& imageRoot, DWORD& error) {
    if (imageRoot == winshim::ImageRoot()) return true;
    winshim::MachineFacts facts;
    if (!winshim::ReadMachineFacts(imageRoot, facts) || !facts.reachable) {
        error = ERROR_BAD_NETPATH;
        return false;
    }
    // This check comes after reachability, so an unreachable computer reports ERROR_BAD_NETPATH
    // whether or not it is connected.
    if (!facts.networkPassword.empty() && !IsConnected(imageRoot)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    return true;
}

}  // namespace winshim::detail
