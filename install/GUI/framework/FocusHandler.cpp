#include "FocusHandler.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <wx/window.h>

#include "ControlInterfaces.h"
#include "ControlRegistry.h"
#include "GuiEvents.h"

namespace {

std::mutex g_mutex;
std::vector<FocusHandler*>& Handlers() {
    static auto* handlers = new std::vector<FocusHandler*>;
    return *handlers;
}

}  // namespace

FocusHandler* CreateFocusHandler() {
    FocusHandler* handler = new FocusHandler;
    std::lock_guard<std::mutex> lock(g_mutex);
    Handlers().push_back(handler);
    return handler;
}

void DeleteFocusHandlers() {
    std::vector<FocusHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handlers.swap(Handlers());
    }
    for (FocusHandler* h : handlers) {
        // A handler still in a live window's chain is unlinked first.
        h->Unlink();
        delete h;
    }
}

void AttachFocusHandler(wxWindow* window) {
    FocusHandler* handler = CreateFocusHandler();
    window->PushEventHandler(handler);
    // The toolkit insists that pushed handlers are gone before a window dies.
    window->Bind(wxEVT_DESTROY, [window, handler](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) window->RemoveEventHandler(handler);
        event.Skip();
    });
}

bool FocusHandler::ProcessEvent(wxEvent& event) {
    wxWindow* w = GetControlWindow(event.GetId());
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SET_FOCUS && w && w->GetParent()) w->GetParent()->GetEventHandler()->ProcessEvent(event);
    if (type == wxEVT_KEY_DOWN && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_RETURN &&
        !IsKindOfClass(w, "ExtButton")) {
        wxWindow* button = FindDefaultButton();
        if (IsKindOfClass(button, "ExtButton") && button->IsEnabled()) {
            button->SetFocus();
            if (auto* clickable = dynamic_cast<DefaultButtonControl*>(button)) clickable->Click();
        }
    }
    wxEvtHandler* next = GetNextHandler();
    return next ? next->ProcessEvent(event) : false;
}
