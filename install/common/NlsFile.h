// User texts: the text tables of the chosen language, looked up by key, and
// the expansion of %KEY% references in any text.
//
// The tables live in one process-wide store. Loading and switching build a
// new store and put it in place at once; a lookup works on the store that was
// in place when it began, so texts may be resolved on any thread while
// another switches the language.
#pragma once

#include "CStdString.h"
#include "CStdStringList.h"
#include "PathObject.h"
#include "win32.h"

// A source of texts by key.
class Resolver {
public:
    virtual ~Resolver() = default;
    virtual CStdString Resolve(const CStdString& name) = 0;
};

// The standard source: the texts of the current language.
class NlsResolver : public Resolver {
public:
    CStdString Resolve(const CStdString& name) override;
};

class NlsFile {
public:
    // Chooses the language (empty: the user's locale), converted through the
    // folder's "LangConv.ini", among the folder's ".nls" files, and loads its
    // file, then "Common.nls" and "OEM.nls" over it.
    static bool InitializeFromFiles(const PathObject& folder, CStdString language);
    // Reloads from the same folder for another language; empty returns to the
    // language used before the first switch. False when nothing was reloaded.
    static bool SwitchLanguage(CStdString language);
    // With a language: replaces the tables by the file and makes the language
    // current. Without: merges the file over the tables.
    static void LoadFile(CStdString path, CStdString language);
    // The text of "Section.Name" or of a name of "Global", with "\n" escapes
    // as line breaks and its references expanded; "#key#" when missing.
    static CStdString GetString(const CStdString& key);
    // False for the "#key#" form of a missing key.
    static bool IsResolved(const CStdString& text);
    static CStdStringList GetLanguages();
    // The "Win Code" of the current language as four hexadecimal digits
    // ("0009", "0404"); "0000" for a language outside the table.
    static CStdString GetWindowsLanguageCode();
    // The code page of the loaded texts (LanguageCodePage of the language).
    static UINT GetCodePage();
};

// The language of the loaded tables; empty before the first load.
CStdString GetCurrentLanguage();

// Replaces each %NAME% of the text by the resolver's text for NAME, itself
// expanded, then expands $NAME$ variables. Each NAME is asked of the resolver
// and expanded once per call, however often it is named. A reference met
// again while it is being expanded (a text that refers to itself) is not
// followed: it yields "#NAME#", and so does any reference nested deeper than
// the limit, and any whose text would make the result longer than 1 MB.
CStdString ExpandPercentKeys(const CStdString& text, Resolver& resolver);
// ExpandPercentKeys with the texts of the current language.
CStdString ResolveText(const CStdString& text);
