// The shell's folder browser as the package uses it: rooted at the network
// neighbourhood (CSIDL_NETWORK), to pick a computer of the image's network
// (network/NAME) or a shared printer of one; and the shell's allocator.
//
// A program with a GUI toolkit installs a presenter that shows the choice;
// without one (or with the answer a test chose, see testing.h) nothing is
// shown: the browser is recorded in the journal and answers as cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winshim/modules.h"
#include "winshim/ole32/com.h"
#include "winshim/user32/user.h"

#define CSIDL_NETWORK 0x0012

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_NONEWFOLDERBUTTON 0x00000200
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

typedef struct _browseinfoA {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPSTR pszDisplayName;  // MAX_PATH characters
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *PBROWSEINFOA, *LPBROWSEINFOA;

struct IMalloc : public IUnknown {
    virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
    virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) = 0;
    virtual void STDMETHODCALLTYPE Free(void* pv) = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) = 0;
    virtual int STDMETHODCALLTYPE DidAlloc(void* pv) = 0;
    virtual void STDMETHODCALLTYPE HeapMinimize() = 0;

protected:
    ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

extern "C" {
// The shell's task allocator (the memory of CoTaskMemAlloc): one object per
// process, each call adding a reference. E_INVALIDARG for a null pointer.
HRESULT WINAPI SHGetMalloc(LPMALLOC* ppMalloc);
// Only the network root is browsed: a pidlRoot other than CSIDL_NETWORK's
// list (or null, the desktop) shows the network all the same. With
// BIF_BROWSEFORPRINTER the items are the shared printers of the network's
// computers ("\\NAME\SHARE"), with BIF_BROWSEFORCOMPUTER the computers
// ("\\NAME"). The chosen item's list (free it with CoTaskMemFree) and its
// display name (the share or the computer's name) in pszDisplayName; null
// when cancelled. SHGetPathFromIDListA of a printer's list gives its UNC
// name; of a computer's list, or the network root's, FALSE.
LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi);
}

namespace winshim {

struct BrowseItem {
    std::string displayName;  // "PRINTHOST", or "Laser" for "\\PRINTHOST\Laser"
    std::string path;         // "\\PRINTHOST" or "\\PRINTHOST\Laser"
};
// Shows the title and the items; the index chosen, -1 when cancelled.
typedef std::function<int(const std::string& title, const std::vector<BrowseItem>& items)> BrowseFolderPresenter;
// An empty presenter goes back to answering as cancelled.
void SetBrowseFolderPresenter(BrowseFolderPresenter presenter);

// What the browser offers now for the flags (printers or computers).
std::vector<BrowseItem> NetworkBrowseItems(UINT flags);

}  // namespace winshim
