// The framework's own control events, sent by the controls to their window
// with the control's id, and the run-time class tests of the controls.
#pragma once
#include <wx/event.h>

class wxObject;

const wxEventType EVT_TYPE_DATA_FINISHED = 7000;
const wxEventType EVT_TYPE_TREE_CHECKED = 7010;
const wxEventType EVT_TYPE_IMAGELIST_CHANGE = 7020;
const wxEventType EVT_TYPE_LINK_CLICKED = 7030;
const wxEventType EVT_TYPE_MENU_CLICK = 7040;
const wxEventType EVT_TYPE_RADIO_SELECT = 7777;
const wxEventType EVT_TYPE_CHECKBOX_CHECK = 7778;

inline wxEventTypeTag<wxCommandEvent> OwnEvent(wxEventType type) { return wxEventTypeTag<wxCommandEvent>(type); }

// True when the object's class, or one of its bases, is registered in the
// toolkit's run-time class information under the name. A class that is not
// registered (a control kind not built yet) matches nothing.
bool IsKindOfClass(const wxObject* object, const char* className);
