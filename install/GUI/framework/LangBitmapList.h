// The language pictures of a language bitmap list: the folder they lie in and
// the languages listed, in order.
#pragma once
#include <vector>

#include "CStdString.h"

class LangBitmapList {
public:
    LangBitmapList(const CStdString& folder, const std::vector<CStdString>& languages)
        : m_folder(folder), m_languages(languages) {}
    virtual ~LangBitmapList() = default;
    CStdString GetFolder() const { return m_folder; }
    const std::vector<CStdString>& GetLanguages() const { return m_languages; }

private:
    CStdString m_folder;
    std::vector<CStdString> m_languages;
};
