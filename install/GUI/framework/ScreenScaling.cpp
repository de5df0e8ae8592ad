#include "ScreenScaling.h"

#include <climits>
#include <map>
#include <mutex>

#include <wx/control.h>
#include <wx/window.h>
#include <wx/toplevel.h>

#include "CheckableControl.h"
#include "ControlTemplate.h"
#include "ExtButton.h"
#include "OSInfo.h"
#include "TemplateParseScope.h"
#include "TextWindow.h"
#include "win32.h"

namespace {

// What Windows keeps as a window's GWL_EXSTYLE: the toolkit has no such
// field, so the bits live here until the window is destroyed.
std::mutex g_exMutex;
std::map<wxWindow*, long>& ExStyles() {
    static auto* styles = new std::map<wxWindow*, long>;
    return *styles;
}

void ForgetOnDestroy(wxWindow* window) {
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) {
            std::lock_guard<std::mutex> lock(g_exMutex);
            ExStyles().erase(window);
        }
        event.Skip();
    });
}

void SetExStyle(wxWindow* window, long bits) {
    bool known;
    {
        std::lock_guard<std::mutex> lock(g_exMutex);
        auto it = ExStyles().find(window);
        known = it != ExStyles().end();
        ExStyles()[window] = bits;
    }
    if (!known) ForgetOnDestroy(window);
}

// What a right-to-left layout bit (WS_EX_LAYOUTRTL) among the bits means to
// the toolkit, whether it comes from the language or from a template. The
// toolkit mirrors the children of a right-to-left container itself; the
// factory already places them mirrored, so containers keep their direction
// and only a control's own drawing runs right to left. A check box or radio
// button (its caption window) and a text that scrolls (its page window) hold
// windows of their own but pass the direction on to them themselves; an own
// button takes it on its caption window only, where the factory gives it. A
// control that the toolkit composes of windows (a report list: its header
// and its rows) is mirrored with its parts, which do its drawing.
void MirrorLayout(wxWindow* window, long bits) {
    if (window->IsTopLevel() || !(bits & 0x400000)) return;
    if (dynamic_cast<CheckableControl*>(window) || dynamic_cast<TextWindow*>(window) ||
        window->GetChildren().empty()) {
        window->SetLayoutDirection(wxLayout_RightToLeft);
        return;
    }
    if (!dynamic_cast<wxControl*>(window) || dynamic_cast<ExtButton*>(window)) return;
    window->SetLayoutDirection(wxLayout_RightToLeft);
    for (wxWindow* part : window->GetChildren())
        if (!part->IsTopLevel()) part->SetLayoutDirection(wxLayout_RightToLeft);
}

int Scaled(int value, double factor) { return ScaledToInt(value * factor); }

}  // namespace

int ScaledToInt(double value) {
    if (!(value > static_cast<double>(INT_MIN))) return INT_MIN;
    if (!(value < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(value);
}

double GetDpiScale() {
    return SharedDpiScale([] {
        int dpi = 96;
        if (HDC dc = GetDC(nullptr)) {
            dpi = GetDeviceCaps(dc, LOGPIXELSX);
            ReleaseDC(nullptr, dc);
        }
        return dpi / 96.0;
    });
}

void ScaleGeometry(ControlTemplate& record, const wxPoint& position, const wxSize& size) {
    record.x = position.x;
    record.y = position.y;
    record.width = size.x;
    record.height = size.y;
    const double f = GetDpiScale();
    if (!(position.x == -1 && position.y == -1)) {
        record.x = Scaled(record.x, f);
        record.y = Scaled(record.y, f);
    }
    if (!(size.x == -1 && size.y == -1)) {
        record.width = Scaled(record.width, f);
        record.height = Scaled(record.height, f);
    }
}

long GetWindowExStyle(wxWindow* window) {
    std::lock_guard<std::mutex> lock(g_exMutex);
    auto it = ExStyles().find(window);
    return it == ExStyles().end() ? 0 : it->second;
}

void AddWindowExStyle(wxWindow* window, long bits) {
    if (!window || bits == 0) return;
    SetExStyle(window, GetWindowExStyle(window) | bits);
    MirrorLayout(window, bits);
    window->Refresh(true);
}

void SetRightToLeftLayout(wxWindow* window) {
    if (!window) return;
    OSInfo os;
    const long bits = (os.isWin2KOrLater() || os.isWin9x()) ? 0x500000 : 0x3000;
    SetExStyle(window, GetWindowExStyle(window) | bits);
    MirrorLayout(window, bits);
    window->Refresh(true);
}

void MoveWindowTo(wxWindow* window, const wxPoint& position, int flags) {
    if (window) window->SetSize(position.x, position.y, -1, -1, flags);
}
