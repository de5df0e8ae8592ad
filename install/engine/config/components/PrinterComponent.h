// Questions about printers that the uninstaller asks before it removes one.
#pragma once

#include "CStdString.h"

class PrinterComponent {
public:
    // True when the printer's queue holds no job. A printer that cannot be
    // opened counts as empty; unless it is unknown, the log says that its
    // queue was not looked at.
    static bool IsQueueEmpty(const CStdString& printerName);
};
