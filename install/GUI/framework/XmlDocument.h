// The read-only document model of the template files: an element tree built
// from the callbacks of the expat parser. Strings hold what the parser
// delivers (UTF-8).
#pragma once
#include <list>
#include <map>

#include <expat.h>

#include "CStdString.h"

typedef std::map<CStdString, CStdString, StdStringLessNoCase> XmlAttributes;

class XmlElement {
public:
    XmlElement() = default;
    virtual ~XmlElement() = default;
    XmlElement(const XmlElement&) = default;
    XmlElement& operator=(const XmlElement&) = default;

    CStdString GetName() const { return m_name; }
    CStdString GetText() const { return m_text; }
    void SetName(const CStdString& name) { m_name = name; }
    void GetAttributes(XmlAttributes& out) const;
    // The value of the attribute; false when the element has none of that name.
    bool FindAttribute(const CStdString& name, CStdString& value) const;
    void GetChildren(std::list<XmlElement*>& out) const;
    XmlElement* GetParent() const { return m_parent; }
    void SetParent(XmlElement* parent) { m_parent = parent; }
    void AddChild(XmlElement* child) { m_children.push_back(child); }
    // A second name that differs only in case replaces the first one's value.
    void AddAttribute(const CStdString& name, const CStdString& value);
    void AppendText(const CStdString& text) { m_text += text; }

protected:
    void ClearContent();

private:
    CStdString m_name;
    XmlAttributes m_attributes;
    CStdString m_text;
    XmlElement* m_parent = nullptr;
    std::list<XmlElement*> m_children;  // owned by the document, not by the element
};

class XmlDocument {
public:
    explicit XmlDocument(const CStdString& fileName);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    bool Load(const CStdString& fileName);
    // The root of the tree read, complete or up to an XML error; null when no
    // element was read or the file could not be read.
    XmlElement* Parse();
    // True when the parser reported an error (logged with its line).
    bool HadError() const { return m_error; }

private:
    static void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEndElement(void* userData, const XML_Char* name);
    static void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length);
    static void DeleteTree(XmlElement* element);
    void LogError();

    CStdString m_fileName;
    XML_Parser m_parser = nullptr;
    XmlElement* m_current = nullptr;
    XmlElement* m_root = nullptr;
    bool m_ready = false;
    bool m_error = false;
};

// Text of the template files (UTF-8) in the code page of the language in use.
CStdString Utf8ToLanguageText(const CStdString& utf8);
