// The application class of the programs built on the template framework: it
// owns the window templates of one template file and their data objects, and
// answers whether the program may close now.
#pragma once
#include <vector>

#include <wx/app.h>

#include "CStdString.h"
#include "GuiElement.h"
#include "PathObject.h"

class BaseApp : public wxApp {
public:
    BaseApp();
    ~BaseApp() override;

    // Reads the template file into template sets; false when it is missing,
    // not a "GUI" file, unreadable XML or a window was refused.
    bool BuildTemplates(const PathObject& file);
    TemplateSet* FindTemplateSet(const CStdString& name);
    ControlTemplate* FindWindowTemplate(const CStdString& setName, const CStdString& windowName);
    void AddDataObjects(const std::vector<ControlData*>& objects);

    virtual void ExitApp(bool askBeforeExit);
    virtual bool QueryExit();

    // Left to right: the program's language file, not the host's locale,
    // decides whether its windows are mirrored, and the framework mirrors
    // them itself. Answered here, the toolkit does not build its table of
    // the world's languages to ask the locale for each window it makes.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }

    std::vector<CStdString>& NavigationHistory() { return m_navigation; }
    const TemplateSetMap& TemplateSets() const { return m_sets; }
    bool AskBeforeExit() const { return m_askBeforeExit; }

private:
    std::vector<CStdString> m_navigation;
    TemplateSetMap m_sets;
    bool m_askBeforeExit = true;
    std::vector<ControlData*> m_dataObjects;
};
