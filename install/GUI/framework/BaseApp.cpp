/*
 * The application holds the template sets parsed from an XML template file and the ControlData
 * objects gathered from them, and deletes both when it ends. The message-box and folder presenters
 * are installed in the constructor and removed in the destructor. ExitApp records whether to ask
 * and closes the top window, and QueryExit then asks the user with texts from the language file.
 */
#include "BaseApp.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "FocusHandler.h"
#include "MessageDialog.h"
#include "BrowseButtons.h"
#include "MessageBoxPresenter.h"
#include "NlsFile.h"
#include "TemplateParseScope.h"
#include "XmlDocument.h"

BaseApp::BaseApp() {
    InstallMessageBoxPresenter();
    InstallBrowseFolderPresenter();
}

BaseApp::~BaseApp() {
    // The data objects and template sets are held as raw pointers that this class deletes.
    for (ControlData* data : m_dataObjects) delete data;
    m_dataObjects.clear();
    for (auto& set : m_sets) delete set.second;
    m_sets.clear();
    DeleteFocusHandlers();
    RemoveMessageBoxPresenter();
    RemoveBrowseFolderPresenter();
}

bool BaseApp::BuildTemplates(const PathObject& file) {
    if (!FileOp::FileExists(file)) {
        GetDebugLog() << "BaseApp::BuildTemplates: XML file does not exist: " << file.GetFullPath() << std::endl;
        return false;
    }
    XmlDocument document(file.GetFullPath());
    XmlElement* root = document.Parse();
    if (!root || !root->GetName().EqualsNoCase("GUI")) {
        GetDebugLog() << "BaseApp::BuildTemplates: Invalid XmlElement." << std::endl;
        return false;
    }
    TemplateParseScope scope;
    GuiElement element(*root);
    bool result = element.ParseWindow(&m_sets, "ROOT");
    std::vector<ControlData*> objects;
    element.GetDataObjects(objects);
    // Data objects are kept even when parsing fails, so they are still deleted with the
    // application.
    AddDataObjects(objects);
    // What was read before an XML error stays, but the file was not read whole.
    if (document.HadError()) result = false;
    return result;
}

TemplateSet* BaseApp::FindTemplateSet(const CStdString& name) {
    CStdString key = name;
    // The name is upper-cased before the lookup, so a set matches only if it was stored under an
    // upper-case key.
    key.MakeUpper();
    auto it = m_sets.find(key);
    return it == m_sets.end() ? nullptr : it->second;
}

ControlTemplate* BaseApp::FindWindowTemplate(const CStdString& setName, const CStdString& windowName) {
    return FindControlTemplate(FindTemplateSet(setName), windowName);
}

void BaseApp::AddDataObjects(const std::vector<ControlData*>& objects) {
    m_dataObjects.insert(m_dataObjects.end(), objects.begin(), objects.end());
}

void BaseApp::ExitApp(bool askBeforeExit) {
    m_askBeforeExit = askBeforeExit;
    // Close(false) lets the window's close handling veto the exit.
    if (wxWindow* top = GetTopWindow()) top->Close(false);
}

bool BaseApp::QueryExit() {
    // After ExitApp(false), the program closes without asking.
    if (!m_askBeforeExit) return true;
    const CStdString message = ResolveText("%CancelRusure%");
    const CStdString caption = ResolveText("%CancelRusureTitle%");
    MessageDialog dialog(nullptr, message.ToWxString(), caption.ToWxString(), 0x8a, wxDefaultPosition);
    // Any dialog result other than the one compared here lets the program close.
    return dialog.ShowModal() != 5104;
}
