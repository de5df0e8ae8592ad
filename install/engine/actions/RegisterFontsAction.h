// The RegisterFont action: copies font files into the font folder, loads
// them and registers each under the Fonts key with the display name read
// from the font file's naming table.
#pragma once

#include <vector>

#include "CStdString.h"
#include "RegistryAction.h"

class RegisterFontsAction : public RegistryAction {
public:
    // source (a font file or a pattern with '*'), destination folder.
    explicit RegisterFontsAction(std::vector<CStdString> arguments);

    // Fails when a font's copy or its entry could not be made: a font
    // whose copy failed is not registered. Of a pattern, a file that is no
    // font is copied and not registered.
    bool Perform() override;
    bool IsEqual(const Action* other) override;

    // The name with that identifier (1 family, 2 subfamily) from the naming
    // table of a TrueType or OpenType file.
    virtual bool GetFontInfoFromFile(CStdString fontFile, int nameId, CStdString* out);
    // The family, and the style after a blank unless it is "Regular".
    virtual void GetFontDisplayName(CStdString fontFile, CStdString* out);
    virtual bool RegisterFont(CStdString fontPath, CStdString fileName, CStdString displayName);

protected:
    CStdString source;
    CStdString displayName;
    CStdString destination;

private:
    // Copies one font file into the destination folder; false (logged) when
    // the copy was not made.
    bool copyFont(const CStdString& file);
    // RegisterFont failed at the registry write.
    bool entryUnwritten = false;
};
