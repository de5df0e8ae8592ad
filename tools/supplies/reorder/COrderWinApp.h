// The reorder program's application: its whole run happens in its
// initialisation, which shows the order dialog or opens the order page.
#pragma once

#include "MfcWnd.h"
#include "OrderApp.h"

class COrderWinApp : public CWinApp, public OrderDialogHost {
public:
    COrderWinApp();
    BOOL InitInstance() override;
    int ShowOrderDialog(const CStdString* printer) override;

    COrderApp order;
};
