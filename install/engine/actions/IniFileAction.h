// The IniFile action: appends a value to a separated list under an INI key,
// or sets the key. A file that its line makes is listed with the line
// (LinesAction).
#pragma once

#include <utility>
#include <vector>

#include "LinesAction.h"
#include "LinesFile.h"
#include "CStdString.h"

class IniFileAction : public LinesAction {
public:
    enum Operation { NoOperation = -1, Append = 0, Update = 1 };

    // operation, file path, section, key, value, separator (default ",").
    explicit IniFileAction(std::vector<CStdString> arguments);

    bool Perform() override;
    bool IsEqual(const Action* other) override;
    // An IniFile action on the same file (its path as written, case aside).
    bool SameFile(const Action* other) const;
    // Runs IniFile actions that follow each other on one file as one change
    // of it: the file read once, each one's lines announced ahead and its key
    // set, the journal brought to the disk once before the file changes, the
    // file written once (one flush), then each one's lines settled. Each
    // one's result, as Run gives it.
    static std::vector<bool> RunTogether(const std::vector<IniFileAction*>& run);

protected:
    bool appendIniFile();
    bool updateIniFile();
    bool appendOrUpdate(bool append);
    // Makes the file's folder when it is missing.
    bool createPath();
    // The file as it is, or an empty new one; false when it cannot be read.
    bool load(LinesFile& ini);
    enum Step { Failed, Nothing, Write };
    // Plans, announces and sets the action's line in the file read: Write
    // when the file is to be written, Nothing when the value is there.
    Step prepare(LinesFile& ini, bool append);
    // The entries of what an UPDATE sets the key to in the file read: the
    // key's (when it adds it) and what it sets with what it replaces (also
    // setEntry, its value with the order setValue). False (logged) when
    // what the key holds cannot be listed: it is not to be replaced.
    // An APPEND that finds the key holding no value of the last UPDATE
    // listed on it marks that UPDATE's entry as set over by the user
    // (LinesFile.h): that value never comes back at its removal.
    void noteUsersValue(LinesFile& ini, const LinesFile::IniLine& line);
    bool setEntries(LinesFile& ini, const LinesFile::IniLine& line, std::vector<std::pair<int, CStdString>>& entries);
    // After the write: the lines settled; false (logged) when not written.
    bool settle(bool saved);
    // The wrapper's log line of a failure; false.
    bool failed();

    CStdString filePath;
    CStdString section;
    CStdString key;
    CStdString value;
    CStdString separator;
    CStdString fileName;
    CStdString folder;
    int operation;
    // The component's earlier entry of what it set for the key, which the
    // one written now stands for (type 0: none).
    std::pair<int, CStdString> replacedEntry;
    std::pair<int, CStdString> setEntry;
    CStdString setValue;
};
