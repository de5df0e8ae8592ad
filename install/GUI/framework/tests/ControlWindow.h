// A shown frame holding one child window of the given name, in which the
// tests make controls through the control factory, so that the controls'
// events become that window's script sections.
#pragma once
#include <vector>

#include <wx/frame.h>

#include "ChildWindow.h"
#include "ControlData.h"
#include "ControlFactory.h"
#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"

namespace guitest {

class ControlWindow {
public:
    ControlWindow(const char* windowName, const wxSize& size) {
        frame = new wxFrame(nullptr, wxID_ANY, windowName, wxDefaultPosition, size);
        data.windowName = windowName;
        child = new ChildWindow(frame, &data, nullptr, wxPoint(0, 0), size.GetWidth() - 20, size.GetHeight() - 20, 0);
        frame->Show();
        Pump();
    }
    ~ControlWindow() {
        for (int id : ids) UnregisterControl(id);
        frame->Destroy();
        Pump();
    }
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;

    // The factory's control for a record of that kind, name, geometry and data.
    wxWindow* Make(int kind, const char* name, ControlData* controlData, const wxRect& at, int style = -1) {
        ControlTemplate record;
        record.kind = kind;
        record.SetName(name);
        record.x = at.x, record.y = at.y, record.width = at.width, record.height = at.height;
        record.style = style;
        record.data = controlData;
        wxWindow* made = CreateControlFromTemplate(record, child, nullptr);
        if (made) ids.push_back(made->GetId());
        Pump();
        return made;
    }

    WindowData data;
    wxFrame* frame = nullptr;
    ChildWindow* child = nullptr;
    std::vector<int> ids;
};

}  // namespace guitest
