// The uninstaller's end of the progress channel during a removal started
// from the windows: each record the engine sends becomes a change of the
// progress window's gauges or status text, a message box on a thread of its
// own, or a program to start when the uninstaller ends.
//
// Records arrive on the channel's worker thread; every change of a window is
// made on the GUI thread while the worker waits for it, so the controls are
// looked up (by name, at each record) and changed only where the toolkit
// runs, and never after the window is gone.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/thread.h>

#include "CStdString.h"
#include "IpcHandler.h"

class IpcGui : public IpcHandler {
public:
    IpcGui(const CStdString& gaugeName, const CStdString& statusName, const CStdString& secondGaugeName,
           std::vector<CStdString>& programsAtExit);
    ~IpcGui() override;

    // The controls of the next removal: one owner of the channel serves every
    // removal of the process, each with its own progress window.
    void SetControlNames(const CStdString& gaugeName, const CStdString& statusName,
                         const CStdString& secondGaugeName);

    bool OnRequest(int type, const char* text, int value) override;
    bool OnMessage() override;

    // One record, by its type; from any thread.
    void Handle(int type, const CStdString& text, int value);

    struct Handover;

private:
    // Runs the work on the GUI thread and waits until it has run, or until
    // this handler ends (the work is then dropped).
    void OnGuiThread(const std::function<void()>& work);

    std::mutex m_namesMutex;
    CStdString m_gaugeName;
    CStdString m_statusName;
    CStdString m_secondGaugeName;
    std::vector<CStdString>& m_programsAtExit;
    std::shared_ptr<Handover> m_handover;
};

// A box of the engine's: its own thread waits until the user has closed it,
// so the channel's worker goes on at once. The box itself is shown by the GUI
// thread, like every window.
class MessageBoxThread : public wxThread {
public:
    MessageBoxThread(const CStdString& title, const CStdString& text);

protected:
    ExitCode Entry() override;

private:
    CStdString m_title;
    CStdString m_text;
};

// The engine's text of a box: the title before the first "\n", the message
// after it; without one the title is empty.
void SplitBoxText(const CStdString& text, CStdString& title, CStdString& message);
