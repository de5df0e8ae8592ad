// The TextFile action: appends a line to a text file, deletes the lines equal
// to a text, or replaces a text in every line, keeping the file's encoding. A
// file that its appended line makes is listed (LinesAction); the package's
// own DELETE takes the line out at the removal.
#pragma once

#include <vector>

#include "LinesAction.h"
#include "CStdString.h"
#include "TextFile.h"

class TextFileAction : public LinesAction {
public:
    enum Operation { NoOperation = -1, Append = 0, Delete = 1, Replace = 2 };

    // operation, file path, text, replacement (REPLACE) or "FALSE" (APPEND:
    // the text exactly, without a line break first and without escapes).
    explicit TextFileAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;

protected:
    bool appendFile();
    // DELETE and REPLACE: the new text goes to a temporary file beside the
    // original, which it replaces only when everything was read and written.
    bool deleteFromFile();

    CStdString filePath;
    CStdString text;
    CStdString replacement;
    int operation;
    TextFile outputFile;
    CStdString fileName;
    CStdString folder;
    bool newLineFirst;
};
