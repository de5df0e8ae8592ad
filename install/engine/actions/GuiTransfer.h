// The progress and message sink through which actions and components report
// to the user interface that hosts a run. The host implements it.
#pragma once

#include "CStdString.h"

class GuiTransfer {
public:
    virtual ~GuiTransfer();
    // The number of progress units of the whole run.
    virtual void SetProgressTotal(int units) = 0;
    virtual void AdvanceProgress(int units) = 0;
    // value is 0 at every call.
    virtual void SetStatusText(const CStdString& text, int value) = 0;
    virtual void DisplayMessage(const CStdString& title, const CStdString& text) = 0;
    // Code 5: a command line to start when the run is over, value -1.
    virtual void SendCommand(int code, const CStdString& text, int value) = 0;
};

// The sink of the process, null until the host of a run sets it. Every user
// tests it for null before each call.
extern GuiTransfer* GlobalGuiTransfer;
