#include "BoxDataWaitThread.h"

#include <wx/cursor.h>
#include <wx/window.h>

#include "ControlData.h"
#include "GuiEvents.h"

BoxDataWaitThread::BoxDataWaitThread(BoxData* source, wxWindow* control)
    : wxThread(wxTHREAD_JOINABLE), m_source(source), m_control(control) {
    // Marked from the start, so that no change slips in before the thread runs.
    if (m_source) m_source->SetFilling(true);
}

wxThread::ExitCode BoxDataWaitThread::Entry() {
    // The control is only touched by the GUI thread: the cursor changes and
    // the event are handed to it. The control joins this thread before it
    // goes, so what was handed over never outlives it.
    wxWindow* control = m_control;
    if (control) control->CallAfter([control] { control->SetCursor(*wxHOURGLASS_CURSOR); });
    if (m_source) {
        m_source->Fill();
        m_source->SetFilling(false);
    }
    if (control) {
        wxQueueEvent(control, new wxCommandEvent(EVT_TYPE_DATA_FINISHED, 0));
        control->CallAfter([control] { control->SetCursor(wxNullCursor); });
    }
    return 0;
}
