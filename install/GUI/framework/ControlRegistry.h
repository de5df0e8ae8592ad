// The process-wide registry of the template controls: id to name, current
// value as text and window; and the list of buttons that may act as a
// window's default button. Ids start at 100 and are never reused.
#pragma once
#include "CStdString.h"

class wxWindow;

struct ControlEntry {
    CStdString name;
    CStdString value;
    wxWindow* window = nullptr;
};

int RegisterControlName(const CStdString& name);
// The smallest id whose name equals the name without regard to case; -1.
int FindControlId(const CStdString& name);
wxWindow* GetControlWindow(int id);
wxWindow* FindControlWindow(const CStdString& name);
// The entry of the id, made empty when it has none.
ControlEntry& GetControlEntry(int id);
CStdString GetControlValue(int id);
void SetControlValueString(int id, const CStdString& value);
// Records the window; the entry forgets it when the toolkit destroys it.
void SetControlWindow(int id, wxWindow* window);
void UnregisterControl(int id);
// The highest id handed out so far; 99 before the first.
int GetLastControlId();

void RegisterButton(wxWindow* button);
void UnregisterButton(wxWindow* button);
// The first registered button that is shown and enabled.
wxWindow* FindDefaultButton();
