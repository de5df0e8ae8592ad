// One element of a template file as the template parser works on it: the
// XML element, its parsed properties, the data objects made below it and
// whether everything was accepted.
#pragma once
#include <map>
#include <set>
#include <vector>

#include "ControlData.h"
#include "ControlTemplate.h"
#include "ElementProperties.h"
#include "XmlDocument.h"

typedef std::map<CStdString, TemplateSet*> TemplateSetMap;

class GuiElement : public XmlElement {
public:
    GuiElement() = default;
    explicit GuiElement(const XmlElement& element) { LoadFromXml(element); }
    GuiElement(const GuiElement&) = delete;
    GuiElement& operator=(const GuiElement&) = delete;

    void LoadFromXml(const XmlElement& source);

    static bool IsControlElement(const CStdString& name);
    // The records of the control children of this window element.
    TemplateSet* BuildControlTemplates();
    // Stores this window's set and those of every window below it.
    bool ParseWindow(TemplateSetMap* sets, const CStdString& setName);
    bool ParseElement(ControlTemplate& record);
    bool SetAttribute(const CStdString& name, const CStdString& value);

    void GetDataObjects(std::vector<ControlData*>& out) const;
    void AddDataObjects(std::vector<ControlData*> objects);
    bool Succeeded() const { return m_success; }
    const ElementProperties& Properties() const { return m_properties; }

    static void ParseColumnInfo(const CStdString& entry, ColumnInfo& info);
    static void ParseItemImageInfo(const CStdString& entry, ItemImageInfo& info);

private:
    // The containers collected while entries are applied, by upper-case name.
    typedef std::map<CStdString, std::vector<CStdString>> Containers;
    // Applies every child as a property entry except the named containers,
    // whose children's texts are collected; false when an entry failed.
    bool ApplyEntries(const std::list<XmlElement*>& children, const std::vector<const char*>& containers,
                      Containers& collected);
    bool ApplyChildren(const std::vector<const char*>& containers, Containers& collected);
    void Geometry(ControlTemplate& record, bool withStyle);
    void Keep(ControlTemplate& record, ControlData* data);
    CStdString Attribute(const char* name, bool* present = nullptr) const;

    bool ParseWindowElement(ControlTemplate& record);
    bool ParseSplitter(ControlTemplate& record);
    bool ParseBox(ControlTemplate& record);
    bool ParseImageList(ControlTemplate& record);
    bool ParseGrid(ControlTemplate& record);
    bool ParseButton(ControlTemplate& record);

    ElementProperties m_properties;
    std::vector<ControlData*> m_dataObjects;
    bool m_success = true;
};
