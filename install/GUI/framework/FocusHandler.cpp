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

FocusHandler::FocusHandler() {
    Bind(wxEVT_SET_FOCUS, &FocusHandler::OnSetFocus, this);
    Bind(wxEVT_KEY_DOWN, &FocusHandler::OnKeyDown, this);
}

void FocusHandler::OnSetFocus(wxFocusEvent& event) {
    // The window sees the focus of each of its controls.
    wxWindow* w = GetControlWindow(event.GetId());
    // Only for the focus of this handler's own control: the parent's own
    // handler, seeing the same event passed on, does not pass it further.
    const bool own = event.GetEventObject() == GetNextHandler();
    if (own && w && w->GetParent()) {
        wxFocusEvent copy(event);
        w->GetParent()->GetEventHandler()->ProcessEvent(copy);
    }
    event.Skip();
}

void FocusHandler::OnKeyDown(wxKeyEvent& event) {
    wxWindow* w = GetControlWindow(event.GetId());
    if (event.GetKeyCode() == WXK_RETURN && !IsKindOfClass(w, "ExtButton")) {
        wxWindow* button = FindDefaultButton();
        if (IsKindOfClass(button, "ExtButton") && button->IsEnabled()) {
            button->SetFocus();
            if (auto* clickable = dynamic_cast<DefaultButtonControl*>(button)) clickable->Click();
        }
    }
    event.Skip();
}
