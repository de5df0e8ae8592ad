// The folder browser over the network neighbourhood and the shell's task
// allocator.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "network_items.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"
#include "winshim/shell32/browse.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace winshim::detail {

namespace {

// Marks an item list as one made by MakeNetworkItemList; the special-folder lists carry a
// different signature, so SHGetPathFromIDListA can tell the two apart.
const BYTE kSignature[4] = {'W', 'S', 'N', 'B'};
// Seven bytes come before the path: the two-byte size, the four signature bytes and one kind byte,
// so the kind sits at byte 6 and the path starts at byte 7.
const size_t kHeader = sizeof(USHORT) + sizeof kSignature + 1;

}  // namespace

// Lays out one item (size, signature, kind, zero-ended path), then a zero USHORT that ends the
// list; for "\\PC", cb is 7 + 4 + 1 = 12 and 14 bytes are allocated. The memory is task memory, so
// it is released with CoTaskMemFree or the shell allocator's Free.
LPITEMIDLIST MakeNetworkItemList(NetworkItemKind kind, const std::string& path) {
    const size_t cb = kHeader + path.size() + 1;
    // The item's size must fit its USHORT field; a longer path gives null, as a failed allocation
    // does.
    if (cb > 0xFFFF) return nullptr;
    BYTE* list = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (!list) return nullptr;
    const USHORT size = static_cast<USHORT>(cb);
    std::memcpy(list, &size, sizeof size);
    std::memcpy(list + sizeof(USHORT), kSignature, sizeof kSignature);
    list[kHeader - 1] = kind;
    std::memcpy(list + kHeader, path.c_str(), path.size() + 1);
    std::memset(list + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(list);
}

// cb must leave room for at least the text's zero; because it is checked first, a shorter item,
// such as the desktop's empty list, is refused before its signature bytes are read.
bool ReadNetworkItemList(LPCITEMIDLIST pidl, NetworkItemKind& kind, std::string& path) {
    if (!pidl) return false;
    const BYTE* list = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb = 0;
    std::memcpy(&cb, list, sizeof cb);
    if (cb < kHeader + 1 || std::memcmp(list + sizeof(USHORT), kSignature, sizeof kSignature) != 0) return false;
    // A kind byte past kNetworkPrinter means the list is not one of these.
    if (list[kHeader - 1] > kNetworkPrinter) return false;
    kind = static_cast<NetworkItemKind>(list[kHeader - 1]);
    const char* text = reinterpret_cast<const char*>(list + kHeader);
    // strnlen stops at the item's end, so a path with no zero is cut there rather than read past
    // it.
    path.assign(text, strnlen(text, cb - kHeader));
    return true;
}

}  // namespace winshim::detail

namespace {

// Guards the presenter and the test answer, which SHBrowseForFolderA reads together.
std::mutex g_mutex;
// Created on first use and never deleted, so it is still there for calls made while the process
// shuts down.
winshim::BrowseFolderPresenter& Presenter() {
    static auto* presenter = new winshim::BrowseFolderPresenter;
    return *presenter;
}
// Set only through testing::SetBrowseForFolderAnswer; while true, the stored answer picks the item
// and the presenter is not asked.
bool g_hasAnswer = false;
std::string g_answer;

// The shell's allocator is the task memory; it lives as long as the process.
class TaskAllocator : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    // The count never falls below 1 and the object is never deleted, so extra Release calls leave
    // the single allocator usable.
    ULONG STDMETHODCALLTYPE Release() override { return m_refs > 1 ? --m_refs : 1; }
    void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
    // The task memory is the C heap (see CoTaskMemAlloc).
    void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override { return std::realloc(pv, cb != 0 ? cb : 1); }
    void STDMETHODCALLTYPE Free(void* pv) override { CoTaskMemFree(pv); }
    // No block sizes are tracked here, so every block reports (SIZE_T)-1, and DidAlloc answers -1,
    // "cannot tell", for any pointer.
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return static_cast<SIZE_T>(-1); }
    int STDMETHODCALLTYPE DidAlloc(void*) override { return -1; }
    void STDMETHODCALLTYPE HeapMinimize() override {}

private:
    // Starts at 1 for the reference that SHGetMalloc's static pointer keeps.
    std::atomic<ULONG> m_refs{1};
};

// Each entry under the image's "network" folder that ComputerImageRoot resolves counts as a
// computer; a missing folder gives an empty list, and sorting keeps the browse order the same
// whatever order readdir returns.
std::vector<std::string> NetworkComputers() {
    std::vector<std::string> names;
    const std::string folder = winshim::ImageRoot() + "/network";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!winshim::ComputerImageRoot(name).empty()) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Compares one char at a time ignoring case, so "\\pc" matches an item whose path is "\\PC";
// either the display name or the path may match.
bool Matches(const winshim::BrowseItem& item, const std::string& answer) {
    const auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return tolower(x) == tolower(y); });
    };
    return same(item.displayName, answer) || same(item.path, answer);
}

}  // namespace

namespace winshim {

void SetBrowseFolderPresenter(BrowseFolderPresenter presenter) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Presenter() = std::move(presenter);
}

// Without BIF_BROWSEFORPRINTER each computer is one item, e.g. {"PC", "\\PC"}; with it, each
// shared printer of each computer is one, e.g. share "LASER" gives {"LASER", "\\PC\LASER"}, and
// printers with no share name are left out.
std::vector<BrowseItem> NetworkBrowseItems(UINT flags) {
    std::vector<BrowseItem> items;
    for (const std::string& computer : NetworkComputers()) {
        if (!(flags & BIF_BROWSEFORPRINTER)) {
            items.push_back({computer, "\\\\" + computer});
            continue;
        }
        for (const PrinterDescription& printer : ListComputerPrinters(computer))
            if (!printer.share.empty()) items.push_back({printer.share, "\\\\" + computer + "\\" + printer.share});
    }
    return items;
}

namespace testing {

// A null item clears the answer, so the presenter decides again.
void SetBrowseForFolderAnswer(const char* item) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hasAnswer = item != nullptr;
    g_answer = item ? item : "";
}

}  // namespace testing

}  // namespace winshim

// Every caller gets the same allocator with one more reference; its Release never deletes it.
extern "C" HRESULT WINAPI SHGetMalloc(LPMALLOC* ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    static TaskAllocator* allocator = new TaskAllocator;
    allocator->AddRef();
    *ppMalloc = allocator;
    return S_OK;
}

// The presenter and answer are copied under the lock and used after it is released, so a presenter
// may call SetBrowseFolderPresenter without blocking on g_mutex.
extern "C" LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi) {
    using namespace winshim;
    if (!lpbi) return nullptr;
    const std::string title = lpbi->lpszTitle ? lpbi->lpszTitle : "";
    const std::vector<BrowseItem> items = NetworkBrowseItems(lpbi->ulFlags);
    int chosen = -1;
    BrowseFolderPresenter presenter;
    bool answered = false;
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        presenter = Presenter();
        answered = g_hasAnswer;
        answer = g_answer;
    }
    // A test answer wins over the presenter: the first item it matches is chosen, and an empty
    // answer or one that matches nothing cancels.
    if (answered) {
        for (size_t i = 0; i < items.size() && chosen < 0; ++i)
            if (!answer.empty() && Matches(items[i], answer)) chosen = static_cast<int>(i);
    } else if (presenter) {
        chosen = presenter(title, items);
    }
    // An index outside the items counts as cancelling, as does having neither answer nor
    // presenter, since chosen then stays -1.
    if (chosen < 0 || chosen >= static_cast<int>(items.size())) {
        AppendJournal("SHBrowseForFolder \"" + title + "\": cancelled");
        return nullptr;
    }
    const BrowseItem& item = items[chosen];
    AppendJournal("SHBrowseForFolder \"" + title + "\": " + item.path);
    if (lpbi->pszDisplayName) {
        // The name is cut to MAX_PATH - 1 characters, so the buffer is taken to hold MAX_PATH.
        const size_t n = std::min<size_t>(item.displayName.size(), MAX_PATH - 1);
        std::memcpy(lpbi->pszDisplayName, item.displayName.c_str(), n);
        lpbi->pszDisplayName[n] = '\0';
    }
    const bool printer = (lpbi->ulFlags & BIF_BROWSEFORPRINTER) != 0;
    // The kind follows the flag the items were built for, so a printer pick gives a list that
    // SHGetPathFromIDListA turns into "\\PC\SHARE".
    return detail::MakeNetworkItemList(printer ? detail::kNetworkPrinter : detail::kNetworkComputer, item.path);
}
