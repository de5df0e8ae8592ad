// The shell's link object: IShellLinkA with IPersistFile over the binary
// ".lnk" form of shelllink_format.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "shelllink_format.h"
#include "text.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/nls.h"
#include "winshim/advapi32/security.h"
#include "winshim/ole32/com_classes.h"
#include "winshim/shell32/shell.h"

// The link class's ID, used for the COM registration and by GetClassID.
extern "C" const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Interface IDs that QueryInterface compares against.
extern "C" const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
extern "C" const IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
extern "C" const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace winshim::detail {

namespace {

// Copies at most cch - 1 characters and always ends with a zero; "abcdef" into cch 4 gives "abc"
// and still returns S_OK, so a cut text is not reported.
HRESULT CopyText(const std::string& text, LPSTR buffer, int cch) {
    if (!buffer || cch <= 0) return E_INVALIDARG;
    const size_t n = text.size() < static_cast<size_t>(cch) ? text.size() : static_cast<size_t>(cch) - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return S_OK;
}

// A failure with no last error set still gives a failing HRESULT, never S_OK.
HRESULT LastError() {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Counts UTF-16 units up to the zero and converts them with the ANSI code page.
std::string AnsiPath(LPCOLESTR wide) {
    size_t n = 0;
    while (wide[n]) ++n;
    return Utf16ToAnsi(wide, n, GetACP());
}

// GetFullPathNameA returns the size it needs when the buffer is too small, so both n >= MAX_PATH
// and n == 0 keep the path as given.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

// What the header keeps of the target: its find data when it is there.
void DescribeTarget(ShellLinkData& link) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(link.targetPath.c_str(), &data);
    // A target that is not there gets zero attributes, times and size.
    if (h == INVALID_HANDLE_VALUE) {
        data = WIN32_FIND_DATAA();
    } else {
        FindClose(h);
    }
    link.fileAttributes = data.dwFileAttributes;
    link.creationTime = data.ftCreationTime;
    link.accessTime = data.ftLastAccessTime;
    link.writeTime = data.ftLastWriteTime;
    // Only the low 32 bits of the size are kept; the header's field holds no more.
    link.fileSize = data.nFileSizeLow;
    // Paths without a drive letter, such as "\\srv\pub\f", report a fixed drive and no label.
    link.driveType = DRIVE_FIXED;
    link.volumeLabel.clear();
    if (link.targetPath.size() >= 2 && link.targetPath[1] == ':') {
        const char root[] = {link.targetPath[0], ':', '\\', '\0'};
        link.driveType = GetDriveTypeA(root);
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(link.targetPath[0])));
        // The label comes from the machine's drive facts, with the letter compared ignoring case;
        // the last matching drive wins. driveSerial is not touched here.
        for (const DriveFacts& drive : Machine().drives)
            if (std::toupper(static_cast<unsigned char>(drive.letter)) == letter) link.volumeLabel = drive.label;
    }
}

// One object behind two interfaces; IShellLinkA serves as its IUnknown, so both give the same
// identity. Its fields live in link_ until Save encodes them.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkA))
            *ppv = static_cast<IShellLinkA*>(this);
        else if (IsEqualIID(riid, IID_IPersistFile))
            *ppv = static_cast<IPersistFile*>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The object deletes itself when the last reference goes; the private destructor keeps it from
    // being deleted any other way.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IShellLinkA
    HRESULT STDMETHODCALLTYPE GetPath(LPSTR pszFile, int cch, WIN32_FIND_DATAA* pfd, DWORD fFlags) override {
        std::string path = link_.targetPath;
        // The short form is used only when asked for and only when GetShortPathNameA gives one
        // that fits MAX_PATH; otherwise the long path is returned.
        if ((fFlags & SLGP_SHORTPATH) && !path.empty()) {
            char shortPath[MAX_PATH];
            const DWORD n = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
            if (n > 0 && n < sizeof shortPath) path.assign(shortPath, n);
        }
        // The find data comes from what SetPath or Load stored, not from a new look at the disk;
        // cFileName gets the text after the last backslash, or the whole path when it has none.
        if (pfd) {
            *pfd = WIN32_FIND_DATAA();
            if (!path.empty()) {
                pfd->dwFileAttributes = link_.fileAttributes;
                pfd->ftCreationTime = link_.creationTime;
                pfd->ftLastAccessTime = link_.accessTime;
                pfd->ftLastWriteTime = link_.writeTime;
                pfd->nFileSizeLow = link_.fileSize;
                CopyText(path.substr(path.rfind('\\') + 1), pfd->cFileName, sizeof pfd->cFileName);
            }
        }
        // S_FALSE marks a link with no target; a null buffer or a cch of 0 fails even though pfd
        // was filled.
        const HRESULT hr = CopyText(path, pszFile, cch);
        return FAILED(hr) ? hr : path.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPSTR pszName, int cch) override {
        return CopyText(link_.description, pszName, cch);
    }
    // Set refuses null and leaves the text unchanged.
    HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR pszName) override { return Set(link_.description, pszName); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR pszDir, int cch) override {
        return CopyText(link_.workingDirectory, pszDir, cch);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR pszDir) override {
        return Set(link_.workingDirectory, pszDir);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPSTR pszArgs, int cch) override {
        return CopyText(link_.arguments, pszArgs, cch);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR pszArgs) override { return Set(link_.arguments, pszArgs); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* pwHotkey) override { return GetValue(link_.hotkey, pwHotkey); }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD wHotkey) override { return SetValue(link_.hotkey, wHotkey); }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* piShowCmd) override { return GetValue(link_.showCommand, piShowCmd); }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int iShowCmd) override { return SetValue(link_.showCommand, iShowCmd); }
    // The index is written before the buffer is checked, so it is set even when the copy fails.
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR pszIconPath, int cch, int* piIcon) override {
        if (!piIcon) return E_POINTER;
        *piIcon = link_.iconIndex;
        return CopyText(link_.iconLocation, pszIconPath, cch);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR pszIconPath, int iIcon) override {
        const HRESULT hr = Set(link_.iconLocation, pszIconPath);
        // The index changes only when the path is accepted.
        if (SUCCEEDED(hr)) link_.iconIndex = iIcon;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    // Any call marks the link changed and drops the relative path, which Save works out again for
    // wherever the link is saved. An empty string clears the target; otherwise the full path is
    // stored and DescribeTarget records the target's attributes, times, size and volume as they
    // are now.
    HRESULT STDMETHODCALLTYPE SetPath(LPCSTR pszFile) override {
        if (!pszFile) return E_INVALIDARG;
        dirty_ = true;
        link_.relativePath.clear();
        if (!*pszFile) {
            link_.targetPath.clear();
            return S_OK;
        }
        link_.targetPath = FullPath(pszFile);
        DescribeTarget(link_);
        return S_OK;
    }

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) override {
        if (!pClassID) return E_POINTER;
        *pClassID = CLSID_ShellLink;
        return S_OK;
    }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    // The whole file is read in 4096-byte chunks until ReadFile reports none; the handle is closed
    // before any read error is returned.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, DWORD) override {
        if (!pszFileName) return E_INVALIDARG;
        const std::string path = AnsiPath(pszFileName);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return LastError();
        std::string bytes;
        char chunk[4096];
        DWORD got = 0;
        bool ok = true;
        while ((ok = ReadFile(h, chunk, sizeof chunk, &got, nullptr) != FALSE) && got > 0) bytes.append(chunk, got);
        const HRESULT readError = ok ? S_OK : LastError();
        CloseHandle(h);
        if (FAILED(readError)) return readError;
        ShellLinkData loaded;
        // Decoding into a separate object leaves this link unchanged when the file is bad. A link
        // with only a relative path gets its target from the link's folder: "..\APP\X.EXE" in
        // "C:\LINKS\A.LNK" becomes "C:\LINKS\..\APP\X.EXE", which FullPath turns into
        // "C:\APP\X.EXE".
        if (!DecodeShellLink(bytes, GetACP(), loaded)) return E_FAIL;
        // A link that tells its target only relative to itself.
        if (loaded.targetPath.empty() && !loaded.relativePath.empty())
            loaded.targetPath = FullPath(path.substr(0, path.rfind('\\') + 1) + loaded.relativePath);
        // Every field is replaced, the file is remembered by its full path, and the link counts as
        // unchanged.
        link_ = loaded;
        file_ = FullPath(path);
        dirty_ = false;
        return S_OK;
    }
    // A null name saves to the remembered file; with neither, there is nothing to save to.
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR pszFileName, BOOL fRemember) override {
        if (!pszFileName && file_.empty()) return E_INVALIDARG;
        const std::string path = pszFileName ? FullPath(AnsiPath(pszFileName)) : file_;
        // The relative path is worked out for this save's location, so saving the link elsewhere
        // changes it; it is empty when the volumes differ.
        link_.relativePath = link_.targetPath.empty() ? std::string() : RelativeTargetPath(path, link_.targetPath);
        // The NT family writes the texts in UTF-16, Windows 95, 98 and Me in
        // the ANSI code page.
        const std::string bytes = EncodeShellLink(link_, Machine().nt, GetACP());
        // Refused as an overwrite of the link itself would be: one that is
        // read-only, hidden, a system file or held open.
        const DWORD present = GetFileAttributesA(path.c_str());
        if (present != INVALID_FILE_ATTRIBUTES) {
            if (present & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                           FILE_ATTRIBUTE_SYSTEM))
                return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
            // Opening with no sharing and DELETE access fails when another handle is open or the
            // file may not be replaced, and the save returns that error; otherwise the handle is
            // closed at once.
            HANDLE old = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            if (old == INVALID_HANDLE_VALUE) return LastError();
            CloseHandle(old);
        }
        // Written beside its name, then put in place whole and on the disk:
        // a save stopped anywhere, even by a power loss, leaves the old link
        // or none, never an empty or cut one.
        const std::string staged = path + ".~new";
        // A staged file left by a stopped save is cleared first, with its attributes reset so that
        // being read-only does not block the delete.
        SetFileAttributesA(staged.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(staged.c_str());
        HANDLE h = CreateFileA(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return LastError();
        DWORD written = 0;
        // A short write counts as a failure, with E_FAIL when WriteFile left no last error.
        const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
        HRESULT hr = ok ? S_OK : LastError();
        CloseHandle(h);
        if (SUCCEEDED(hr) && !winshim::detail::PutStagedInPlace(staged, path)) hr = LastError();
        // On any failure the staged file is deleted.
        if (FAILED(hr)) {
            DeleteFileA(staged.c_str());
            return hr;
        }
        // A save under a new name without fRemember is a copy: the remembered file and the changed
        // state stay as they were.
        if (fRemember || !pszFileName) {
            file_ = path;
            dirty_ = false;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    // The name is handed out as UTF-16 in task memory for the caller to free; S_FALSE with null
    // means no file has been loaded or remembered.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName) override {
        if (!ppszFileName) return E_POINTER;
        *ppszFileName = nullptr;
        if (file_.empty()) return S_FALSE;
        const std::u16string wide = AnsiToUtf16(file_.data(), file_.size(), GetACP());
        auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
        if (!out) return E_OUTOFMEMORY;
        std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
        *ppszFileName = out;
        return S_OK;
    }

private:
    ~ShellLink() = default;

    template <typename T>
    static HRESULT GetValue(const T& field, T* out) {
        if (!out) return E_POINTER;
        *out = field;
        return S_OK;
    }
    // Marks the link changed even when the value is the same.
    template <typename T>
    HRESULT SetValue(T& field, T value) {
        field = value;
        dirty_ = true;
        return S_OK;
    }

    HRESULT Set(std::string& field, LPCSTR text) {
        if (!text) return E_INVALIDARG;
        field = text;
        dirty_ = true;
        return S_OK;
    }

    // Starts at 1 for the creator's reference.
    std::atomic<ULONG> refs_{1};
    ShellLinkData link_;
    // The full path from Load or a remembered Save; empty until then.
    std::string file_;
    // Set by every setter and by SetPath, cleared by Load and by a remembered Save; IsDirty
    // reports it.
    bool dirty_ = false;
};

}  // namespace

// The object starts with one reference and is passed as its IShellLinkA to HandOut along with the
// requested interface.
HRESULT CreateShellLink(REFIID riid, void** ppv) {
    return HandOut(static_cast<IShellLinkA*>(new ShellLink()), riid, ppv);
}

namespace {

// CoCreateInstance serves the link object from the start: whoever names
// CLSID_ShellLink links this code, and with it this registration.
[[maybe_unused]] const bool g_registered = RegisterComClass(CLSID_ShellLink, CreateShellLink);

}  // namespace

}  // namespace winshim::detail
