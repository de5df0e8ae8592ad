/*
 * Looks up a run-time class by name and tests an object's kind against it.
 */
#include "GuiEvents.h"

#include <wx/object.h>

bool IsKindOfClass(const wxObject* object, const char* className) {
    // A null object matches no class.
    if (!object) return false;
    const wxClassInfo* info = wxClassInfo::FindClass(wxString::FromAscii(className));
    return info && object->IsKindOf(info);
}
