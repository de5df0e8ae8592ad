// The record of one control or child window of a window template, and the
// records of one window in document order: what the template parser hands
// to the control factory.
#pragma once
#include <vector>

#include "CStdString.h"

class ControlData;

class ControlTemplate {
public:
    // The first record made in the process also sets up the default fonts.
    ControlTemplate();
    ControlTemplate(const ControlTemplate&) = default;
    ControlTemplate& operator=(const ControlTemplate&) = default;

    void SetName(const CStdString& name) { name_ = name; }
    void SetExtra(const CStdString& extra) { extra_ = extra; }
    CStdString GetName() const { return name_; }
    CStdString GetExtra() const { return extra_; }
    // Back to the defaults of a new record.
    void Reset();

    int kind = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int style = -1;
    int exStyle = 0;
    ControlData* data = nullptr;  // shared by copies, owned by BaseApp

private:
    CStdString name_;
    CStdString extra_;
};

typedef std::vector<ControlTemplate> TemplateSet;

// The first record whose name equals the name without regard to case.
ControlTemplate* FindControlTemplate(TemplateSet* set, const CStdString& name);
size_t GetTemplateCount(const TemplateSet* set);
