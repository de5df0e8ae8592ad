// "CopyInf": copies a driver INF into the system's INF folder under an
// "oem<N>.inf" name (SetupAPI) and records the copy, its precompiled ".pnf"
// companion and the INF it is made from (OemInfCopy.h).
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "PathObject.h"

class CopyInfAction : public Action {
public:
    // Arguments: the INF's full path; "1" to copy only an INF whose catalog
    // is real; a flag that nothing reads; the source media folder (empty:
    // the INF's own folder).
    explicit CopyInfAction(std::vector<CStdString> arguments);

    bool Perform() override;
    // The same INF.
    bool IsEqual(const Action* other) override;
    // The INF's path in the INF folder after the last successful copy.
    virtual CStdString GetOemInfNames();

    // Whether the INF names a catalog file beside it whose first line is
    // not the placeholder text ("DummyCATString").
    bool hasRealCatalog();

private:
    // A run stopped between the announcement of a copy's name and the call
    // leaves that name listed, and another vendor's driver install may take
    // it meanwhile: the component's listed copies that SetupAPI says are
    // made from another INF than the record says leave the record, each with
    // its companion (OemInfCopy.h).
    void DropAnothersCopies();

    bool requireRealCatalog;
    PathObject infPath;
    bool thirdArgument;
    CStdString oemInfName;
    CStdString sourceMedia;
};
