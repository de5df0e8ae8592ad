/*
 * Maps control ids to a name, a text value and a window, and keeps a list of candidate default
 * buttons, all under one recursive lock. Ids come from a counter that only grows and passes over
 * the toolkit's stock range. Windows and values are attached to an id afterwards. A window
 * recorded with SetControlWindow is dropped from the table and from the button list when the
 * toolkit destroys it.
 */
#include "ControlRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <wx/window.h>

namespace {

// The GUI thread registers and changes controls while the IPC and engine
// workers read and write values: one lock serialises them.
struct Registry {
    std::recursive_mutex mutex;
    std::map<int, ControlEntry> entries;
    int next = 100;
    std::vector<wxWindow*> buttons;
};

Registry& State() {
    // Allocated once and never deleted, so the registry stays usable even from code that runs
    // while other statics are being torn down.
    static auto* registry = new Registry;
    return *registry;
}

// The toolkit's own ids (4999 to 5999: OK, Cancel ...) would make a control
// act as a stock button, so the counter passes over them.
const int kStockFirst = 4999;
const int kStockLast = 5999;

// Clears only the window pointer: the entry keeps its name and value, so reads of the value still
// work after the window is gone.
void ForgetWindow(wxWindow* window) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    for (auto& e : r.entries)
        if (e.second.window == window) e.second.window = nullptr;
    r.buttons.erase(std::remove(r.buttons.begin(), r.buttons.end(), window), r.buttons.end());
}

}  // namespace

int RegisterControlName(const CStdString& name) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // Example: with next at 4999 the id handed out is 6000 and next becomes 6001.
    if (r.next >= kStockFirst && r.next <= kStockLast) r.next = kStockLast + 1;
    const int id = r.next++;
    ControlEntry entry;
    entry.name = name;
    r.entries[id] = entry;
    return id;
}

int FindControlId(const CStdString& name) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // The map is ordered by id, so the first case-insensitive match is the smallest id.
    for (const auto& e : r.entries)
        if (e.second.name.CompareNoCase(name.c_str()) == 0) return e.first;
    return -1;
}

wxWindow* GetControlWindow(int id) {
    // -1 is FindControlId's not-found answer; find below, unlike operator[], adds no entry for an
    // unknown id.
    if (id == -1) return nullptr;
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    auto it = r.entries.find(id);
    return it == r.entries.end() ? nullptr : it->second.window;
}

wxWindow* FindControlWindow(const CStdString& name) { return GetControlWindow(FindControlId(name)); }

ControlEntry& GetControlEntry(int id) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    return r.entries[id];
}

CStdString GetControlValue(int id) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // operator[] creates an empty entry for an unknown id, so such an id reads as an empty text.
    return r.entries[id].value;
}

void SetControlValueString(int id, const CStdString& value) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.entries[id].value = value;
}

void SetControlWindow(int id, wxWindow* window) {
    Registry& r = State();
    {
        std::lock_guard<std::recursive_mutex> lock(r.mutex);
        r.entries[id].window = window;
    }
    if (!window) return;
    // A window destroyed by the toolkit must not stay behind as a pointer
    // that a later class test would read.
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) ForgetWindow(window);
        event.Skip();
    });
}

void UnregisterControl(int id) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.entries.erase(id);
}

int GetLastControlId() {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    // The counter only grows, so this is also the id of the most recently registered control, e.g.
    // 6000 once next has reached 6001.
    return r.next - 1;
}

void RegisterButton(wxWindow* button) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    r.buttons.push_back(button);
}

void UnregisterButton(wxWindow* button) {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    auto it = std::find(r.buttons.begin(), r.buttons.end(), button);
    if (it != r.buttons.end()) r.buttons.erase(it);
}

wxWindow* FindDefaultButton() {
    Registry& r = State();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    for (wxWindow* b : r.buttons)
        if (b->IsShown() && b->IsEnabled()) return b;
    return nullptr;
}
