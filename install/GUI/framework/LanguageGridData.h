// The rows of the language grid: one per installed component that lacks the
// current language, read from "install.clm".
#pragma once
#include <vector>

#include "ControlData.h"

class LanguageGridData : public GridData {
public:
    // "component=codes" for every component of the configuration that is not
    // skipped; out is unchanged when the file is missing.
    void GetLanguageSupported(std::vector<CStdString>& out);
    // Rows "display;language names joined by |;component".
    void Fill() override;
};
