// The reorder program's start-up without its windows: the command line, the
// vendor, the default model and printer, the printer's service tag, and the
// choice between the order page and the order dialog.
#pragma once

#include <memory>
#include <optional>

#include "CStdString.h"
#include "PrinterLink.h"
#include "win32.h"

// The install-log component of the reorder program.
constexpr char kReorderComponent[] = "ToolsKestrane";

// Shows the order dialog modally for the printer (null: none known);
// IDOK when the user asked for the order page, IDCANCEL otherwise.
class OrderDialogHost {
public:
    virtual ~OrderDialogHost() = default;
    virtual int ShowOrderDialog(const CStdString* printer) = 0;
};

struct OrderCommandLine {
    bool openPage = false;
    std::optional<CStdString> printer;
    std::optional<CStdString> model;
};

// "flag;printer;model", split as the C library's token splitter does (empty
// fields vanish); the flag read as atoi reads it.
OrderCommandLine ParseOrderCommandLine(const char* text);

// The first subkey of HKLM "SOFTWARE\Vesk\Supplies", and of the model's key
// under it; absent when a key does not open or has none.
std::optional<CStdString> GetFirstModel();
std::optional<CStdString> GetFirstPrinter(const char* model);

class COrderApp {
public:
    explicit COrderApp(OrderDialogHost& dialog) : m_dialog(dialog) {}

    void ReadCommandLine(const char* text);
    // An order dialog titled for this printer, else one titled without a
    // printer (title: the program's title text), is brought to the front,
    // restored when minimised, with its last active pop-up: 0. None: 1.
    int FindRunningInstance(const CStdString& title) const;
    // The model's first word; without a model the product code decides.
    CStdString GetVendor() const;
    // The printer's service tag (empty when none), asking the printer through
    // the link, created at the first call and reused.
    CStdString ReadServiceTagFromPrinter(const char* printer);
    // The start-up after the single-instance test: vendor, defaults, service
    // tag, then the order page or the order dialog.
    void Run();

    OrderCommandLine commandLine;
    CStdString vendor;
    CStdString serviceTag;
    CStdString productCode = "VJ";

private:
    void ReadAndStoreServiceTag();

    OrderDialogHost& m_dialog;
    std::unique_ptr<CPrinterLink> m_link;
};
