// The browse buttons: each opens a dialog and puts the choice into the edit
// box named in its template. File and folder choices are shown as the
// image's folders and handed back as Windows paths; the computer and printer
// choice is the system's folder browser rooted at the network.
#pragma once
#include <functional>

#include "ExtButton.h"

class BrowseButtonData;
class EditBox;

// What a file or folder dialog is asked to show: the toolkit's dialogs show
// it, unless a presenter is installed (a test answering the dialog).
struct BrowseRequest {
    enum Kind { File, Folder };
    Kind kind = File;
    wxWindow* parent = nullptr;
    wxString message;
    wxString startFolder;  // host folder of the image
    wxString wildcard;
    long style = 0;  // the toolkit's dialog style
};
// True with the chosen host path; false when cancelled.
typedef std::function<bool(const BrowseRequest& request, wxString& hostPath)> BrowsePresenter;
// An empty presenter goes back to the toolkit's dialogs.
void SetBrowsePresenter(BrowsePresenter presenter);

// The layer's folder browser shown by the toolkit while the application runs.
void InstallBrowseFolderPresenter();
void RemoveBrowseFolderPresenter();

class FileBrowse : public ExtButton {
public:
    FileBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& message,
               const wxPoint& position, const wxSize& size, long dialogStyle);
    void Click() override;
    CStdString GetLastPath() const { return m_lastPath; }
    EditBox* GetEditBox() const { return m_editBox; }

protected:
    // The Windows path chosen; empty when nothing was.
    virtual CStdString Browse();
    // Puts a choice into the edit box and its registry value.
    void Take(const CStdString& path);

    CStdString m_lastPath;
    CStdString m_message;
    long m_dialogStyle;
    BrowseButtonData* m_browseData;
    EditBox* m_editBox;

    wxDECLARE_CLASS(FileBrowse);
};

class DirBrowse : public FileBrowse {
public:
    DirBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& message,
              const wxPoint& position, const wxSize& size, long dialogStyle);

protected:
    CStdString Browse() override;

    wxDECLARE_CLASS(DirBrowse);
};

class SHBrowse : public ExtButton {
public:
    enum Kind { Printers = 0, Computers = 1 };
    SHBrowse(wxWindow* parent, wxWindowID id, ControlData* data, const CStdString& title, int kind,
             const wxPoint& position, const wxSize& size);
    void Click() override;
    EditBox* GetEditBox() const { return m_editBox; }

private:
    wxWindow* m_parent;
    int m_kind;
    CStdString m_title;
    EditBox* m_editBox;

    wxDECLARE_CLASS(SHBrowse);
};
