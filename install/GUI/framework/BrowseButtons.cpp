/*
 * Turns a browse button's click into a path for its linked edit box. FileBrowse and DirBrowse fill
 * a BrowseRequest, and BrowseForPath sets the start folder from the program's current Windows
 * folder. It then shows either the installed presenter or the toolkit's dialog, and maps the
 * chosen host path back to a Windows path, which Take writes into the edit box and the control
 * registry. The presenter lives in one process-wide slot behind a mutex and is copied out before
 * use, so no dialog runs while the lock is held. SHBrowse calls the shell's folder browser, rooted
 * at the network, to pick a printer or a computer.
 */
#include "BrowseButtons.h"

#include <mutex>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include "ControlData.h"
#include "ControlRegistry.h"
#include "DebugLog.h"
#include "EditBox.h"
#include "GuiEvents.h"
#include "OSInfo.h"
#include "StyleTranslation.h"
#include "win32.h"
#include "winshim/kernel32/paths.h"
#include "winshim/shell32/browse.h"

wxIMPLEMENT_CLASS(FileBrowse, ExtButton);
wxIMPLEMENT_CLASS(DirBrowse, FileBrowse);
wxIMPLEMENT_CLASS(SHBrowse, ExtButton);

namespace {

// Guards the presenter slot: SetBrowsePresenter writes it and BrowseForPath copies it, both under
// this lock.
std::mutex g_presenterMutex;
BrowsePresenter& Presenter() {
    // Allocated on the heap and never deleted, so the slot is not destroyed at process exit.
    static auto* presenter = new BrowsePresenter;
    return *presenter;
}

// The toolkit's dialogs, at a folder of the image.
bool ShowToolkitDialog(const BrowseRequest& r, wxString& hostPath) {
    // A folder request uses wxDirDialog, which takes no wildcard; every other kind falls to the
    // file dialog below.
    if (r.kind == BrowseRequest::Folder) {
        wxDirDialog dialog(r.parent, r.message, r.startFolder, r.style);
        if (dialog.ShowModal() != wxID_OK) return false;
        hostPath = dialog.GetPath();
        return true;
    }
    // The empty string is the dialog's default file name.
    wxFileDialog dialog(r.parent, r.message, r.startFolder, wxString(), r.wildcard, r.style);
    if (dialog.ShowModal() != wxID_OK) return false;
    hostPath = dialog.GetPath();
    return true;
}

// The host folder where a dialog starts: the program's current folder in the
// image, else its drive C.
wxString StartFolder() {
    char current[MAX_PATH] = "";
    std::string host;
    DWORD error = 0;
    // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small,
    // so n >= MAX_PATH means the path did not fit. Either case, or a folder that does not map into
    // the image, falls back to C:\.
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, current);
    if (n == 0 || n >= MAX_PATH || !winshim::MapWindowsPath(current, host, error))
        winshim::MapWindowsPath("C:\\", host, error);
    return wxString::FromUTF8(host.c_str());
}

// Shows the dialog and gives the Windows path of the choice; empty when the
// dialog was cancelled or the choice lies outside the image.
CStdString BrowseForPath(BrowseRequest request, const char* who) {
    // Any start folder the caller set is replaced here.
    request.startFolder = StartFolder();
    // The change-folder flag is the program's folder in the image, never the
    // host process's.
    const bool changeFolder = request.kind == BrowseRequest::File && (request.style & wxFD_CHANGE_DIR);
    // A file request loses the flag, so the toolkit leaves the host process's folder alone; ~0L
    // leaves a folder request's style as it is. The flag is applied by hand with
    // SetCurrentDirectoryA after the path is mapped.
    request.style &= request.kind == BrowseRequest::File ? ~static_cast<long>(wxFD_CHANGE_DIR) : ~0L;
    BrowsePresenter presenter;
    {
        std::lock_guard<std::mutex> lock(g_presenterMutex);
        // Copied under the lock, so the modal dialog below runs without holding it.
        presenter = Presenter();
    }
    wxString host;
    // An empty presenter, the default, falls to the toolkit's dialog.
    const bool chosen = presenter ? presenter(request, host) : ShowToolkitDialog(request, host);
    // Cancel and an empty choice both give an empty CStdString, which Take ignores.
    if (!chosen || host.empty()) return CStdString();
    std::string windowsPath;
    // A host path outside the image is logged under the caller's name and dropped.
    if (!winshim::HostToWindowsPath(std::string(host.utf8_str()), windowsPath)) {
        GetDebugLog() << who << ": the choice lies outside the machine image: " << std::string(host.utf8_str())
                      << std::endl;
        return CStdString();
    }
    if (changeFolder) {
        // The folder kept runs up to and including the last backslash, e.g. C:\Data\setup.ini sets
        // C:\Data\. A path with no backslash leaves the current folder as it was.
        const size_t slash = windowsPath.find_last_of('\\');
        if (slash != std::string::npos) SetCurrentDirectoryA(windowsPath.substr(0, slash + 1).c_str());
    }
    return CStdString(windowsPath);
}

EditBox* LinkedEditBox(BrowseButtonData* data) {
    // Null when the button has no browse data or the named window is not an EditBox.
    return data ? dynamic_cast<EditBox*>(FindControlWindow(data->GetEditBoxName())) : nullptr;
}

}  // namespace

void SetBrowsePresenter(BrowsePresenter presenter) {
    std::lock_guard<std::mutex> lock(g_presenterMutex);
    Presenter() = std::move(presenter);
}

// The edit box is resolved only here; if it is null, Take never writes anything.
FileBrowse::FileBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& message,
                       const wxPoint& position, const wxSize& size, long dialogStyle)
    : ExtButton(parent, id, data, position, size, wxBORDER_NONE),
      m_message(message),
      m_dialogStyle(dialogStyle),
      m_browseData(dynamic_cast<BrowseButtonData*>(data)),
      m_editBox(LinkedEditBox(m_browseData)) {}

CStdString FileBrowse::Browse() {
    BrowseRequest request;
    request.kind = BrowseRequest::File;
    request.parent = GetParent();
    request.message = m_message.ToWxString();
    // Without browse data the filter is *.*.
    request.wildcard = (m_browseData ? m_browseData->GetWildcard() : CStdString("*.*")).ToWxString();
    request.style = TranslateFileDialogStyle(m_dialogStyle);
    return BrowseForPath(request, "FileBrowse::Click");
}

// The registry value is keyed by the edit box's id, not the button's. An empty path keeps both the
// previous text and m_lastPath.
void FileBrowse::Take(const CStdString& path) {
    if (path.empty() || !m_editBox) return;
    m_lastPath = path;
    m_editBox->SetText(path);
    SetControlValueString(m_editBox->GetId(), path);
}

void FileBrowse::Click() {
    // Browse is virtual, so a DirBrowse shows the folder dialog here. The base click runs after
    // the choice is taken, and also when the dialog was cancelled.
    Take(Browse());
    ExtButton::Click();
}

DirBrowse::DirBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& message,
                     const wxPoint& position, const wxSize& size, long dialogStyle)
    : FileBrowse(parent, id, data, message, position, size, dialogStyle) {}

CStdString DirBrowse::Browse() {
    BrowseRequest request;
    request.kind = BrowseRequest::Folder;
    request.parent = GetParent();
    request.message = m_message.ToWxString();
    // No wildcard is set, because a folder dialog has no filter.
    request.style = TranslateDirDialogStyle(m_dialogStyle);
    return BrowseForPath(request, "DirBrowse::Click");
}

SHBrowse::SHBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& title, int kind,
                   const wxPoint& position, const wxSize& size)
    : ExtButton(parent, id, data, position, size, wxBORDER_NONE),
      m_parent(parent),
      m_kind(kind),
      m_title(title),
      m_editBox(LinkedEditBox(dynamic_cast<BrowseButtonData*>(data))) {}

// Resources are freed in reverse order: the chosen item and the root through the shell allocator,
// then the allocator itself. A failure at either lookup skips the dialog, but ExtButton::Click
// still runs.
void SHBrowse::Click() {
    LPMALLOC allocator = nullptr;
    LPITEMIDLIST root = nullptr;
    if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &root)) && root) {
            char displayName[MAX_PATH] = "";
            BROWSEINFOA info = {};
            info.hwndOwner = nullptr;
            info.pidlRoot = root;
            info.pszDisplayName = displayName;
            info.lpszTitle = m_title.c_str();
            // For printers the text is the item list's file-system path; for computers it is the
            // display name the browser wrote into displayName.
            info.ulFlags = m_kind == Printers ? BIF_BROWSEFORPRINTER : BIF_BROWSEFORCOMPUTER;
            if (OSInfo().isVista()) info.ulFlags |= BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
            CoInitialize(nullptr);
            LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
            if (chosen) {
                if (m_kind == Printers) {
                    char path[MAX_PATH] = "";
                    if (SHGetPathFromIDListA(chosen, path) && m_editBox) m_editBox->SetText(path);
                } else if (m_editBox) {
                    m_editBox->SetText(displayName);
                }
                allocator->Free(chosen);
            }
            CoUninitialize();
            allocator->Free(root);
        }
        allocator->Release();
    }
    ExtButton::Click();
}

// The folder browser of the layer shows its network items in a toolkit
// choice dialog while the framework runs.
void InstallBrowseFolderPresenter() {
    // A test's answer (the layer's testing hook) still comes first.
    winshim::SetBrowseFolderPresenter([](const std::string& title, const std::vector<winshim::BrowseItem>& items) {
        // Returns the chosen row's index, which follows the order of items, or -1 on cancel. The
        // dialog's parent is the application's top window when an application exists.
        wxArrayString names;
        for (const winshim::BrowseItem& item : items) names.Add(CStdString(item.path).ToWxString());
        wxSingleChoiceDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr,
                                    CStdString(title).ToWxString(), CStdString(title).ToWxString(), names);
        return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
    });
}

// A null presenter takes the toolkit dialog out of the layer again.
void RemoveBrowseFolderPresenter() { winshim::SetBrowseFolderPresenter(nullptr); }
