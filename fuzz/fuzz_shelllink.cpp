// Shell links (".lnk"): decoded, encoded and decoded again with the same
// fields; then loaded through the link object, saved and loaded again with
// the same target.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "shelllink_format.h"
#include "win32.h"

namespace {

using winshim::detail::ShellLinkData;

bool SameTexts(const ShellLinkData& a, const ShellLinkData& b) {
    return a.targetPath == b.targetPath && a.description == b.description && a.relativePath == b.relativePath &&
           a.workingDirectory == b.workingDirectory && a.arguments == b.arguments &&
           a.iconLocation == b.iconLocation && a.iconIndex == b.iconIndex && a.showCommand == b.showCommand &&
           a.hotkey == b.hotkey;
}

// Each text loses what follows a NUL in the file's own characters: a text
// with one cannot come back whole.
bool HasNul(const ShellLinkData& link) {
    for (const std::string* text : {&link.targetPath, &link.description, &link.relativePath,
                                    &link.workingDirectory, &link.arguments, &link.iconLocation})
        if (text->find('\0') != std::string::npos) return true;
    return false;
}

std::string GetPath(IShellLinkA* link) {
    char path[MAX_PATH] = "";
    link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
    return path;
}

IShellLinkA* NewLink() {
    IShellLinkA* link = nullptr;
    CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, reinterpret_cast<void**>(&link));
    return link;
}

bool LoadOrSave(IShellLinkA* link, const WCHAR* file, bool save) {
    IPersistFile* persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) return false;
    const HRESULT hr = save ? persist->Save(file, TRUE) : persist->Load(file, STGM_READ);
    persist->Release();
    return SUCCEEDED(hr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ShellLinkData link;
    if (winshim::detail::DecodeShellLink(bytes, 1252, link) && !HasNul(link)) {
        for (bool unicode : {false, true}) {
            ShellLinkData back;
            const std::string again = winshim::detail::EncodeShellLink(link, unicode, 1252);
            if (!winshim::detail::DecodeShellLink(again, 1252, back)) std::abort();
            // Texts outside the code page may change on the way to UTF-16 and back.
            if (!unicode && !SameTexts(link, back)) std::abort();
        }
    }

    static const bool initialized = SUCCEEDED(CoInitialize(nullptr));
    if (!initialized || !fuzzsupport::PutFile("C:\\fz\\in.lnk", bytes)) return 0;
    static const WCHAR in[] = {'C', ':', '\\', 'f', 'z', '\\', 'i', 'n', '.', 'l', 'n', 'k', 0};
    static const WCHAR out[] = {'C', ':', '\\', 'f', 'z', '\\', 'o', 'u', 't', '.', 'l', 'n', 'k', 0};
    IShellLinkA* first = NewLink();
    if (!first) return 0;
    if (LoadOrSave(first, in, false) && LoadOrSave(first, out, true)) {
        IShellLinkA* second = NewLink();
        if (second) {
            if (LoadOrSave(second, out, false) && GetPath(first) != GetPath(second) && !HasNul(link)) std::abort();
            second->Release();
        }
    }
    first->Release();
    return 0;
}
