// Turns template records into live controls: the class of the element kind
// with the record's geometry, style and data, registered, in the default
// font, mirrored for right-to-left languages, behind a focus handler.
#pragma once
#include <vector>

#include "ControlTemplate.h"

class BaseApp;
class wxWindow;

wxWindow* CreateControlFromTemplate(const ControlTemplate& record, wxWindow* parent, BaseApp* app);
void CreateWindowControls(TemplateSet* set, std::vector<wxWindow*>& controls, wxWindow* parent, BaseApp* app);
