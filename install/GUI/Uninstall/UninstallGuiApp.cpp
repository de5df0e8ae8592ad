#include "UninstallGuiApp.h"

#include <wx/image.h>

#include "DebugLog.h"
#include "EngineThread.h"
#include "FileOp.h"
#include "FontLibrary.h"
#include "FrameWindow.h"
#include "IpcHandler.h"
#include "Launcher.h"
#include "MessageDialog.h"
#include "NlsFile.h"
#include "ScriptControl.h"
#include "SystemFacts.h"
#include "UninstallIcon.h"
#include "UninstallScript.h"
#include "win32.h"

UninstallGuiApp::UninstallGuiApp() : m_scriptExtension(new UninstallScript(*this)) {
    // Until the start-up runs: a toolkit that cannot start (no display) ends
    // the run before it, and that run was refused, not done.
    Refuse(UninstallExitRefused);
}

UninstallGuiApp::~UninstallGuiApp() {
    // A toolkit that could not start ends the run before the start-up
    // waited for what was read ahead.
    WaitForConfigurationAhead();
    // The interpreter must not keep this object as its application.
    if (ScriptControl::GetApp() == this) ScriptControl::Shutdown();
    if (m_removal) {
        if (!m_removal->ended) WaitForRemovalRun(*m_removal);
        m_removal->onEnd = nullptr;
    }
    delete m_scriptExtension;
    delete m_ipcHandler;
    m_ipcHandler = nullptr;
}

void UninstallGuiApp::ShowBox(const CStdString& message, const CStdString& caption, long style) {
    if (!IsGuiRun()) {
        UninstallApp::ShowBox(message, caption, style);
        return;
    }
    // A box of the start-up may come before the first page's fonts.
    WaitForFontLibrary();
    MessageDialog dialog(nullptr, message.ToWxString(), caption.ToWxString(), style, wxDefaultPosition);
    dialog.ShowModal();
}

bool UninstallGuiApp::OnInit() {
    if (!StartUp()) return false;

    wxInitAllImageHandlers();

    const bool scriptLoaded = ScriptControl::Initialize(this, m_scriptExtension, GetMode() + ".cgf");
    if (!scriptLoaded) GetDebugLog() << "UninstallApp::OnInit: ScriptControl::Initialize() failed." << std::endl;

    const bool templatesBuilt = buildTemplates();
    if (!scriptLoaded && !templatesBuilt) {
        GetDebugLog() << "UninstallApp::OnInit: buildTemplates() failed." << std::endl;
        ShowBox(ResolveText("%BuildTemplateErrorMessage%"), ResolveText("%InstallErrorTitle%"),
                kBoxOk | kBoxInformation);
        return Refuse(UninstallExitRefused);
    }

    CreateMainWindow();
    if (!m_mainFrame) {
        // An event loop without a window would never end.
        GetDebugLog() << "UninstallApp::OnInit: the templates hold no window MAIN." << std::endl;
        return Refuse(UninstallExitRefused);
    }
    return true;
}

int UninstallGuiApp::OnExit() {
    ReleaseInstanceMutex();
    ScriptControl::Shutdown();
    return BaseApp::OnExit();
}

bool UninstallGuiApp::buildTemplates() {
    PathObject file = InstallGuiApp::ConfigFolder("Config");
    file.SetName(GetMode() + ".xml");
    return BuildTemplates(file);
}

void UninstallGuiApp::CreateMainWindow() {
    ControlTemplate* record = FindWindowTemplate("ROOT", "MAIN");
    if (!record) return;
    const CStdString title = record->data ? record->data->GetValue() : CStdString();
    m_mainFrame = new FrameWindow(this, record, title.ToWxString(), wxPoint(record->x, record->y),
                                  wxSize(record->width, record->height), record->style);
    m_mainFrame->SetClientSize(record->width, record->height);
    m_mainFrame->SetIcon(UninstallIcon());
    m_mainFrame->Centre(wxBOTH);
    if (!m_noShow) m_mainFrame->Show(true);
    SetTopWindow(m_mainFrame);
}

void UninstallGuiApp::ExitApp(bool askBeforeExit) {
    BaseApp::ExitApp(askBeforeExit);
    m_noShow = true;
}

bool UninstallGuiApp::QueryExit() {
    if (IsRemovalRunning()) {
        // The close is refused, not put off: the run goes on as its script
        // says once the removal ends.
        GetDebugLog() << "UninstallApp::QueryExit: a removal is running; closing is refused: the window stays open "
                         "and the program goes on when the removal ends."
                      << std::endl;
        return false;
    }
    if (AskBeforeExit()) {
        const CStdString message = ResolveText("%Uninstall.CancelRusure%");
        const CStdString caption = ResolveText("%Uninstall.CancelRusureTitle%");
        MessageDialog dialog(nullptr, message.ToWxString(), caption.ToWxString(), kBoxYesNo | kBoxNoDefault,
                             wxDefaultPosition);
        if (dialog.ShowModal() == 5104) return false;
    }
    WriteFinishLine();
    if (RebootRequired) {
        RebootSystem();
        return true;
    }
    Launcher launcher;
    for (const CStdString& command : GetProgramsAtExit())
        launcher.RunDetached(command.c_str(), true, nullptr, SW_SHOWDEFAULT,
                             CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS | DETACHED_PROCESS);
    return true;
}

UninstallGuiApp& wxGetApp() { return *static_cast<UninstallGuiApp*>(wxApp::GetInstance()); }
