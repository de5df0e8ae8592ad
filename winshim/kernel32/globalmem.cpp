// Global memory. Every block has an entry that knows its size and locks; a
// movable block's handle is the entry's address, which no data pointer can
// ever equal.
#include "winshim/kernel32/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "winshim/errors.h"

namespace {

struct Block {
    void* data = nullptr;
    SIZE_T size = 0;
    bool movable = false;
    unsigned locks = 0;
};

std::mutex g_mutex;
// By handle: the entry's address for a movable block, the data for a fixed one.
std::map<uintptr_t, Block*>& Blocks() {
    static auto* blocks = new std::map<uintptr_t, Block*>;
    return *blocks;
}

Block* Find(HGLOBAL h) {
    auto it = Blocks().find(reinterpret_cast<uintptr_t>(h));
    return it == Blocks().end() ? nullptr : it->second;
}

// Runs use on the block of a handle under the lock; failed, with
// ERROR_INVALID_HANDLE, when it is not one.
template <typename R, typename Use>
R WithBlock(HGLOBAL h, R failed, Use use) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* block = Find(h);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    return use(*block);
}

}  // namespace

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    auto* block = new Block;
    block->size = dwBytes;
    block->movable = (uFlags & GMEM_MOVEABLE) != 0;
    block->data = (uFlags & GMEM_ZEROINIT) ? std::calloc(dwBytes ? dwBytes : 1, 1) : std::malloc(dwBytes ? dwBytes : 1);
    if (!block->data) {
        delete block;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL h = block->movable ? static_cast<HGLOBAL>(block) : block->data;
    std::lock_guard<std::mutex> lock(g_mutex);
    Blocks()[reinterpret_cast<uintptr_t>(h)] = block;
    return h;
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    Block* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        block = Find(hMem);
        if (!block) {
            SetLastError(ERROR_INVALID_HANDLE);
            return hMem;
        }
        Blocks().erase(reinterpret_cast<uintptr_t>(hMem));
    }
    std::free(block->data);
    delete block;
    return nullptr;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    return WithBlock(hMem, static_cast<LPVOID>(nullptr), [](Block& block) -> LPVOID {
        if (block.movable) ++block.locks;
        return block.data;
    });
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    return WithBlock(hMem, FALSE, [](Block& block) -> BOOL {
        if (!block.movable || block.locks == 0) {
            SetLastError(ERROR_NOT_LOCKED);
            return FALSE;
        }
        if (--block.locks > 0) return TRUE;
        SetLastError(NO_ERROR);
        return FALSE;
    });
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    return WithBlock(hMem, static_cast<SIZE_T>(0), [](Block& block) { return block.size; });
}

extern "C" HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& entry : Blocks())
        if (entry.second->data == pMem) return reinterpret_cast<HGLOBAL>(entry.first);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}
