// Fills a slow list source on a worker thread and tells the control when the
// entries are there (DataFinished, id 0). The source counts as being filled
// from the thread's making until its fill ends; the creator joins and deletes
// it, and clears the mark itself when the thread never ran.
#pragma once
#include <wx/thread.h>

class BoxData;
class wxWindow;

class BoxDataWaitThread : public wxThread {
public:
    BoxDataWaitThread(BoxData* source, wxWindow* control);

protected:
    ExitCode Entry() override;

private:
    BoxData* m_source;
    wxWindow* m_control;
};
