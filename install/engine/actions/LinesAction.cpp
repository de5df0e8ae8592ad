#include "LinesAction.h"

#include "FileOp.h"
#include "PathObject.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

bool FolderThere(const CStdString& folder) {
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:" or "\\server\share": no folder of its own above the file.
bool IsRoot(const CStdString& folder) {
    const int slash = folder.ReverseFind("\\");
    if (slash < 0) return true;
    if (folder.Left(2) != "\\\\") return false;
    return folder.Find("\\", 2) == slash;
}

}  // namespace

void LinesAction::PlanLines(const CStdString& path, int fileType) {
    file = path;
    type = fileType;
    madeFolders.clear();
    listedFolders.clear();
    queuedLines.clear();
    existed = FileOp::FileExists(PathObject(path));
    UninstallLog& record = GlobalUninstallLog();
    listed = !existed || record.IsListedAs(UninstallLog::ItemLinesFile, path) ||
             record.IsListedAs(UninstallLog::ItemIniLinesFile, path);
    if (!listed) return;
    // What lines made above the file goes with the last lines file in it:
    // the levels that its making makes, up to the first that is there; or,
    // for a file that lines made already, those that a component lists as
    // made so.
    if (!existed) {
        madeFolders = FileOp::MissingFolders(PathObject(path));
        return;
    }
    for (CStdString folder = PathObject(path).GetDir(); !folder.empty() && !IsRoot(folder);
         folder = folder.Left(folder.ReverseFind("\\")))
        if (record.IsListedAs(UninstallLog::ItemMadeFolder, folder)) listedFolders.push_back(folder);
}

bool LinesAction::AnnounceLines(const std::vector<std::pair<int, CStdString>>& lines,
                                const std::vector<std::pair<int, CStdString>>& always,
                                const std::set<CStdString>& there) {
    const auto queue = [this, &there](const std::pair<int, CStdString>& line) {
        Ahead(line.first, line.second, there.count(line.second) > 0);
        queuedLines.push_back(line.second);
    };
    if (listed) {
        Ahead(type, file, false);
        for (const CStdString& folder : madeFolders) Ahead(UninstallLog::ItemMadeFolder, folder, false);
        for (const CStdString& folder : listedFolders) Ahead(UninstallLog::ItemMadeFolder, folder, false);
        for (const auto& line : lines) queue(line);
    }
    for (const auto& line : always) queue(line);
    return AnnounceAhead();
}

void LinesAction::SettleLines(bool written) {
    if (listed) {
        Made(file, existed ? written : FileOp::FileExists(PathObject(file)));
        for (const CStdString& folder : madeFolders) Made(folder, FolderThere(folder));
        for (const CStdString& folder : listedFolders) Made(folder, written);
    }
    for (const CStdString& line : queuedLines) Made(line, written);
    queuedLines.clear();
    SettleAhead();
}
