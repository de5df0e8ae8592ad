// The list sources that make their own entries: remote computers added by
// the script, the manufacturers of the driver catalogue, and the printer
// models with their drivers.
#pragma once
#include <vector>

#include "ControlData.h"

// Remote computers; the local computer and a computer already listed (by
// name or by address) are refused.
class ComputerBoxData : public BoxData {
public:
    void AddItem(const CStdString& entry) override;
};

// The manufacturers of the program's driver catalogue, in catalogue order.
class ManufacturerBoxData : public BoxData {
public:
    ManufacturerBoxData();
    // The given items are ignored: the catalogue's list is loaded again.
    void SetItems(const wxArrayString& items) override;
    void LoadManufacturers();
};

// One entry per printer model ("model|display|stream|driver|PrinterN"): its
// default driver, or every available driver stream.
class PrinterBoxData : public BoxData {
public:
    explicit PrinterBoxData(bool singleDriver) : m_singleDriver(singleDriver) {}
    bool IsSingleDriver() const { return m_singleDriver; }
    // The manufacturer whose models are listed from now on.
    void AddItem(const CStdString& manufacturer) override;
    void Fill() override;
    // The model filter: "~fragment" drops models containing the fragment
    // (same letter case), any other text lists only models of that name.
    void SetParameters(const std::vector<CStdString>& parameters) override;
    virtual void FillForManufacturers(const wxArrayString& manufacturers);
    void AddManufacturerModels(std::vector<CStdString>& out, const CStdString& manufacturer);

private:
    bool m_singleDriver;
    wxArrayString m_manufacturers;
    std::vector<CStdString> m_included;
    std::vector<CStdString> m_excluded;
};
