// CIF files: component descriptions in INI text. Every value read through a
// CifSection comes out with its define references substituted; the file owns
// the define table and the requirement lists, and picks the action lines that
// fit the running system by their labels.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "CStdString.h"
#include "CStdStringList.h"
#include "IniFile.h"

class CifDefine;
class CifExtReq;

class CifSection : public IniSection {
public:
    // What every section of one file reads its defines through: the file's
    // define table (null while it has none) and the component whose defines
    // are meant. The file changes it in one place for all its sections.
    struct Context {
        CifDefine* defines = nullptr;
        CStdString componentName;
    };

    // A section of no file: it resolves no define.
    explicit CifSection(const CStdString& name);
    CifSection(const CStdString& name, std::shared_ptr<const Context> context);

    bool GetValue(const CStdString& key, CStdString& value) const override;
    bool GetCurrentValue(CStdString& key, CStdString& value) const override;
    // The value of a key that may carry labels ("[NT]Requires=..."): the
    // first entry of that key decides.
    virtual bool GetLabelledValue(const CStdString& key, CStdString& value);
    // Replaces each "$NAME$" that the define table answers.
    void ResolveDefines(CStdString& text) const;

private:
    // Shared with the file and its other sections; a section taken out of
    // its file keeps it, and reads no define once the file is gone.
    std::shared_ptr<const Context> context;
};

class CifFile : public IniFile {
public:
    explicit CifFile(bool generateKeys);
    ~CifFile() override;

    IniSection* GetOrCreateSection(const CStdString& name) override;
    CifSection* getSection(const CStdString& name) const;

    // Evaluates the "Defines" section in the file's language; false when a
    // define failed.
    bool InitDefines(IniFile* inputScript);
    void ReleaseDefines();
    void SetComponentName(const CStdString& name);
    // An empty code changes nothing.
    void SetLanguage(const CStdString& code);
    CStdString GetLanguage() const { return language; }
    bool AreDefinesReady() const { return definesReady; }
    bool IsValid() const { return valid; }

    CStdString GetInstallDir(const CStdString& component);
    // The statements of section component + suffix, cached; null when the
    // section is missing or empty.
    CifExtReq* GetExtReq(const CStdString& component, const CStdString& suffix);
    // Appends the action texts whose labels fit, in file order. With
    // suffixMode the section is component + sectionOrSuffix (its "_64" form
    // under WOW64), else the section named sectionOrSuffix. False only for a
    // malformed label part, with out emptied. taken, when given, receives the
    // name of the section read (empty when there is none); heldBack, when
    // given, the action texts whose labels do not fit (a condition keeps
    // them from running here), in file order.
    bool GetActions(const CStdString& component, const CStdString& sectionOrSuffix, CStdStringList& out,
                    bool suffixMode, CStdString* taken = nullptr,
                    CStdStringList* heldBack = nullptr);
    static bool MatchLabels(const std::vector<CStdString>& labels, const std::vector<CStdString>& enabled);

private:
    std::unique_ptr<CifDefine> defines;
    // What the sections share: setting the component or the define table
    // costs the same however many sections the file holds.
    std::shared_ptr<CifSection::Context> context;
    bool definesReady = false;
    bool valid = true;
    std::map<CStdString, std::unique_ptr<CifExtReq>, StdStringLessNoCase> extReqCache;
    CStdString language;
};
