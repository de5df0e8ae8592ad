// One printer model met while scanning printer INF files: its name, its
// manufacturer and the catalogue keys collected for it from every INF that
// lists it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CStdString.h"
#include "IniFile.h"

class PrinterModelList;

class PrinterModel {
public:
    PrinterModel() = default;
    PrinterModel(const CStdString& name, const CStdString& manufacturer) : m_name(name), m_manufacturer(manufacturer) {}

    CStdString GetName() const { return m_name; }
    CStdString GetManufacturer() const { return m_manufacturer; }

    // Empty when the key is missing. Keys are compared without regard to case.
    void GetAttribute(CStdString& value, const CStdString& key) const;
    void SetAttribute(const CStdString& key, const CStdString& value);
    // Key: name, then "." and the first qualifier in upper case, then "." and
    // the second qualifier, each only when not empty. The value is stored in
    // upper case.
    void SetQualifiedAttribute(const CStdString& name, const CStdString& value, const CStdString& first,
                               const CStdString& second);
    // Appends the stream to "Streams" unless it already is one of its entries.
    void AddStream(const CStdString& stream);
    // A model with one stream name gets it as its plain "DefaultDriver"
    // (every PCL variant as "PCL").
    void SetSingleDefaultDriver();
    // A new section named after the model with every attribute, in the order
    // in which the attributes were first set.
    IniSection* ToIniSection() const;

    // The first model of the list with that name and, unless empty, that
    // manufacturer; null when none.
    static PrinterModel* Find(const PrinterModelList& models, const CStdString& name,
                              const CStdString& manufacturer);

private:
    CStdString m_name;
    CStdString m_manufacturer;
    std::vector<CStdString> m_keyOrder;
    std::map<CStdString, CStdString, StdStringLessNoCase> m_attributes;
};

// The models of one scan in creation order, which numbers them in the
// catalogue. Indexed by name, so that finding a model does not walk them all.
class PrinterModelList {
public:
    PrinterModelList() = default;
    PrinterModelList(const PrinterModelList&) = delete;
    PrinterModelList& operator=(const PrinterModelList&) = delete;

    // Appends a new model; the list owns it.
    PrinterModel* Add(const CStdString& name, const CStdString& manufacturer);
    PrinterModel* Find(const CStdString& name, const CStdString& manufacturer) const;
    size_t size() const { return m_models.size(); }
    PrinterModel* operator[](size_t i) const { return m_models[i].get(); }

private:
    std::vector<std::unique_ptr<PrinterModel>> m_models;
    // Name with A-Z folded to the models of that name, in creation order.
    std::unordered_map<std::string, std::vector<PrinterModel*>> m_byName;
};
