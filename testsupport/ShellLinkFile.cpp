/*
 * Reads a shell link file back through the shell's link object. The object is created, its file
 * interface loads the path converted to wide characters, and each field is read through one
 * MAX_PATH buffer. loaded holds the result of the last step tried, so a failure leaves the fields
 * at their defaults.
 */
#include "ShellLinkFile.h"

namespace testsupport {

LinkFields ReadShellLink(const std::string& windowsPath) {
    LinkFields f;
    IShellLinkA* link = nullptr;
    f.loaded = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
    if (FAILED(f.loaded)) return f;
    IPersistFile* persist = nullptr;
    f.loaded = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (SUCCEEDED(f.loaded)) {
        // The first call measures the wide length including the terminator; a failed measurement
        // still leaves a one-character buffer.
        const int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
        std::basic_string<WCHAR> wide(static_cast<size_t>(n > 0 ? n : 1), 0);
        MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, &wide[0], n);
        f.loaded = persist->Load(wide.c_str(), STGM_READ);
        persist->Release();
    }
    char text[MAX_PATH];
    if (SUCCEEDED(f.loaded)) {
        // SLGP_RAWPATH gives the path as stored, without expanding environment strings.
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        f.path = text;
        link->GetArguments(text, MAX_PATH);
        f.arguments = text;
        link->GetWorkingDirectory(text, MAX_PATH);
        f.directory = text;
        link->GetDescription(text, MAX_PATH);
        f.description = text;
        link->GetIconLocation(text, MAX_PATH, &f.iconIndex);
        f.icon = text;
        link->GetShowCmd(&f.showCommand);
    }
    // Reached on every path once the object was created, so the link is released whether loading
    // worked or not.
    link->Release();
    return f;
}

}  // namespace testsupport
