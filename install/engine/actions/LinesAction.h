// The actions that write lines into a text or INI file (the TextFile action's
// APPEND, the IniFile action's APPEND and UPDATE): the file is listed as the
// component's lines file, with the folders made for it and the INI lines
// written into it, ahead of the changes, when the action's line makes it
// where none was or writes into one that a component of any product lists
// so already; a file that was there otherwise stays unlisted, but for the
// lines written into it (a text line that an APPEND adds, an INI line),
// listed in any file. The record's form and what a removal does with it:
// LinesFile.h.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Action.h"
#include "CStdString.h"

class LinesAction : public Action {
protected:
    // Before any change: looks at the file (its full path) and its folders,
    // and at who lists them. fileType: UninstallLog::ItemLinesFile or
    // ItemIniLinesFile.
    void PlanLines(const CStdString& file, int fileType);
    // The file was there before the action.
    bool Existed() const { return existed; }
    // The file is listed: made now, or listed as a lines file already.
    bool Listed() const { return listed; }
    // Queues the file, the folders made for it and the lines given (type and
    // entry key), when the file is listed, and the lines given as always
    // whether or not it is (a text line that an APPEND adds, an INI line:
    // the product's in any file), and writes them ahead in one write; false
    // when the journal could not take them: nothing may be made. The
    // entries in there are of lines that the file holds already beyond what
    // is listed (the user's own of the same text): they are entered only
    // once written, so that a run stopped before the write leaves no entry
    // that would take the user's line.
    bool AnnounceLines(const std::vector<std::pair<int, CStdString>>& lines,
                       const std::vector<std::pair<int, CStdString>>& always = {},
                       const std::set<CStdString>& there = {});
    // After the changes: the file and the folders listed as they are there,
    // the lines as written.
    void SettleLines(bool written);

private:
    CStdString file;
    int type = 0;
    bool existed = false;
    bool listed = false;
    // Each level that the making of the file makes, the deepest first; and
    // those above it that a component lists as made for a lines file.
    std::vector<CStdString> madeFolders, listedFolders;
    std::vector<CStdString> queuedLines;
};
