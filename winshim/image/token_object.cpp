/*
 * Keeps one privilege state for the process's own token. It is created on first request under a
 * mutex and handed out as a shared pointer, so every caller shares one state. After
 * ResetTokenState, the next request starts a fresh one.
 */
#include "token_object.h"

#include "layer_state.h"

namespace winshim::detail {

namespace {

std::mutex g_processMutex;
std::shared_ptr<TokenPrivilegeState> g_process;

}  // namespace

std::shared_ptr<TokenPrivilegeState> ProcessTokenPrivileges() {
    std::lock_guard<std::mutex> lock(g_processMutex);
    if (!g_process) g_process = std::make_shared<TokenPrivilegeState>();
    return g_process;
}

void ResetTokenState() {
    std::lock_guard<std::mutex> lock(g_processMutex);
    g_process.reset();
}

}  // namespace winshim::detail
