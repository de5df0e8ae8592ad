// The Unzip action: extracts a zip archive into a folder and records the
// extracted files, lists an archive into the record only, or extracts it
// without recording. What it extracts is noted in the PutBackList.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "PathObject.h"

class UnzipAction : public Action {
public:
    enum Mode { NoMode = -1, Extract = 0, List = 1, ExtractAndList = 2 };

    // mode, zip file, destination folder. The weight is the archive's number
    // of entries.
    explicit UnzipAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;

protected:
    bool extractFiles();
    bool listFiles();
    bool extractAndListFiles();

    PathObject zipFile;
    PathObject destination;
    std::vector<CStdString> entryNames;
    int mode;

private:
    // Makes the destination folder; the caller names itself in the log line.
    bool createDestination(const char* caller);
};
