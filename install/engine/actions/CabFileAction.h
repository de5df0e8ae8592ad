// "CabFile": brings a driver file into place from a cabinet with the
// system's "expand.exe": from a cabinet named in the line, or from the
// system's own driver cabinet found through "drvindex.inf". Windows Vista
// has neither and copies the file from its driver store instead. Either
// way the file that was not there is listed ahead of its making, with the
// folders made for it. What it puts back is noted in the PutBackList.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

class CabFileAction : public Action {
public:
    enum Operation { ExpandNamed = 0, ExpandSystem = 1, CopyFromDriverStore = 2, None = 3 };

    // Arguments: "Expand"; the cabinet's full path or "DriverCab"; the file
    // name(s) for expand's "-F:"; the destination (a folder, optionally with
    // a target name); "KeepExisting" (optional); "NotLogIt" (optional).
    explicit CabFileAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;

    bool doExpand();
    bool doSystemExpand();
    bool copyFromDriverStore();

private:
    int operation;
    BOOL keepExisting;
    PathObject cabinet;
    CStdString fileNames;
    PathObject destination;
};
