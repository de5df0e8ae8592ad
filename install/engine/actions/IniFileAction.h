// The IniFile action: appends a value to a separated list under an INI key,
// or sets the key. A file that its line makes is listed with the line
// (LinesAction).
#pragma once

#include <vector>

#include "LinesAction.h"
#include "CStdString.h"

class IniFileAction : public LinesAction {
public:
    enum Operation { NoOperation = -1, Append = 0, Update = 1 };

    // operation, file path, section, key, value, separator (default ",").
    explicit IniFileAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;

protected:
    bool appendIniFile();
    bool updateIniFile();
    bool appendOrUpdate(bool append);
    // Makes the file's folder when it is missing.
    bool createPath();

    CStdString filePath;
    CStdString section;
    CStdString key;
    CStdString value;
    CStdString separator;
    CStdString fileName;
    CStdString folder;
    int operation;
};
