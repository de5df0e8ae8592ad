// The defines of a CIF file: named values evaluated once when the file is
// initialised (plain texts with references, user texts, or define functions
// that read the registry, INI files, the input script, file versions, the
// printer catalogue ...), the built-in defines, and the values that depend on
// the component asked for, evaluated again at each lookup.
#pragma once

#include <map>
#include <set>
#include <utility>

#include "CStdString.h"
#include "IniFile.h"

class CifDefine {
public:
    typedef std::map<CStdString, CStdString, StdStringLessNoCase> DefineMap;

    // Copies the raw defines (name to text) and evaluates them.
    CifDefine(const DefineMap& defines, IniFile* inputScript);
    CifDefine(const CifDefine&) = delete;
    CifDefine& operator=(const CifDefine&) = delete;

    // False when a define failed to evaluate: it, the defines evaluated after
    // it and the built-in defines then stay out of the table.
    bool Initialize();
    // The result of the evaluation in the constructor.
    bool IsInitialized() const { return initialized; }

    // Evaluates one define text for a component (empty: none) in place.
    bool getDefine(const CStdString& name, CStdString& text, const CStdString& component);
    // Substitutes the $define$ and %text% references of a plain text.
    bool resolveStrDefine(CStdString& text, const CStdString& component);

    // The value of "$NAME$" for a component.
    bool Lookup(const CStdString& component, const CStdString& reference, CStdString& value);
    // A name ("$NAME$" or "NAME") that the table does not hold, for a component.
    bool GetMutableDefine(const CStdString& component, const CStdString& name, CStdString& value);
    // A built-in define or system variable.
    bool GetSystemDefine(const CStdString& name, CStdString& value);
    static void AddSystemDefines(DefineMap& table);
    bool IsMutable(const CStdString& name) const;

    // The base and the instance of a component name ("Printers.Driver#HP":
    // "Printers.Driver" and "HP"; "Printers.Driver": itself and "Driver").
    static void SplitComponent(const CStdString& component, CStdString& base, CStdString& instance);

private:
    // getDefine's evaluation itself, without the store of results.
    bool evaluate(CStdString& text, const CStdString& component);
    bool callFunction(CStdString& text, const CStdString& component);
    bool installDirFor(const CStdString& base, CStdString& value);
    bool readIsf(const CStdString& sections, const CStdString& key, bool stopOnFail, CStdString& text);

    DefineMap resolvedDefines;
    DefineMap rawDefines;
    IniFile* inputScript;
    bool noInputScript;
    bool installDirMutable;
    bool initialized = false;
    // The defines being evaluated: one met again is a cycle.
    std::set<CStdString, StdStringLessNoCase> evaluating;
    // How many evaluations enclose the one running.
    size_t depth = 0;

    // What each define evaluated to for a component (success and value),
    // kept while an initialisation or an outermost evaluation runs, so that
    // a define referred to many times is evaluated once. Names without
    // regard to case and whole (as in the tables), components as written.
    struct EvaluatedKeyLess {
        bool operator()(const std::pair<CStdString, CStdString>& a, const std::pair<CStdString, CStdString>& b) const;
    };
    typedef std::map<std::pair<CStdString, CStdString>, std::pair<bool, CStdString>, EvaluatedKeyLess> EvaluatedMap;
    friend class EvaluatedScope;
    EvaluatedMap* evaluated = nullptr;
};

// The value that a define takes while it cannot be known without a component.
extern const char kMutableDefine[];
