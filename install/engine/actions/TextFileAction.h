// The TextFile action: appends a line to a text file, deletes the lines equal
// to a text, or replaces a text in every line, keeping the file's encoding. A
// file that its appended line makes is listed (LinesAction), and so is each
// line that an APPEND adds, in any file (LinesFile.h): the package's own
// DELETE takes the line out at the removal, the record-driven removal what
// the DELETE left.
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
    // A DELETE or REPLACE that could not rewrite the file (a write failed,
    // the file is read-only) fails its set: what it was to take out stays.
    bool StopOnFailure() override;
    bool IsEqual(const Action* other) override;

protected:
    bool appendFile();
    // DELETE and REPLACE: the new text goes to a temporary file beside the
    // original, which it replaces only when everything was read and written.
    bool deleteFromFile();
    // DELETE: every line of the text out, the others as they were.
    bool deleteLines();
    // Logs that the file could not be rewritten and fails the set.
    bool notRewritten(unsigned long error);

    CStdString filePath;
    CStdString text;
    CStdString replacement;
    int operation;
    TextFile outputFile;
    CStdString fileName;
    CStdString folder;
    bool newLineFirst;
    bool rewriteFailed = false;
};
