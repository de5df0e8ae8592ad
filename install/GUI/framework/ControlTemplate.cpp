/*
 * Making a record starts the one-time default-font setup; Reset restores a new record's field
 * values, and name lookup over a set ignores case, with a null set giving null or zero.
 */
#include "ControlTemplate.h"

#include "DefaultFonts.h"

ControlTemplate::ControlTemplate() { EnsureDefaultFonts(); }

void ControlTemplate::Reset() {
    kind = 0;
    x = y = width = height = 0;
    style = -1;
    exStyle = 0;
    data = nullptr;
    name_.clear();
    extra_.clear();
}

ControlTemplate* FindControlTemplate(TemplateSet* set, const CStdString& name) {
    if (!set) return nullptr;
    for (ControlTemplate& record : *set)
        if (record.GetName().EqualsNoCase(name.c_str())) return &record;
    return nullptr;
}

size_t GetTemplateCount(const TemplateSet* set) { return set ? set->size() : 0; }
