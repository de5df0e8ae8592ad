#include "UnzipAction.h"

#include <set>
#include <utility>

#include "DebugLog.h"
#include "FileOp.h"
#include "PutBackList.h"
#include "UninstallLog.h"
#include "ZipExtract.h"

UnzipAction::UnzipAction(std::vector<CStdString> arguments) : mode(NoMode) {
    FitArguments(arguments, 3);
    const char* const words[] = {"EXTRACT", "LIST", "EXTRACTANDLIST"};
    for (int i = 0; i < 3; ++i)
        if (arguments[0].EqualsNoCase(words[i])) mode = i;
    zipFile.SetPath(arguments[1]);
    // The destination is always a folder: the files land where the record
    // says they are.
    CStdString folder = arguments[2];
    folder.TrimRight();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += "\\";
    destination.SetPath(folder);
    if (ZipListFiles(zipFile, entryNames)) weight = static_cast<int>(entryNames.size());
}

bool UnzipAction::Perform() {
    bool extracted = false;
    switch (mode) {
        case Extract: extracted = extractFiles(); break;
        case List: return listFiles();
        case ExtractAndList: extracted = extractAndListFiles(); break;
        default: return false;
    }
    if (!extracted) return false;
    for (const CStdString& name : entryNames)
        if (ZipEntryStaysInside(name)) PutBackList::Note(destination.GetFullPath() + "\\" + name);
    return true;
}

bool UnzipAction::IsEqual(const Action* other) {
    const auto* unzip = dynamic_cast<const UnzipAction*>(other);
    return unzip && unzip->zipFile == zipFile && unzip->destination == destination;
}

bool UnzipAction::createDestination(const char* caller) {
    if (FileOp::DirectoryExists(destination, true)) return true;
    GetDebugLog() << "UnzipAction::" << caller << ": could not create path " << destination.GetDir() << "."
                  << std::endl;
    return false;
}

bool UnzipAction::extractFiles() {
    entryNames.clear();
    if (!ZipListFiles(zipFile, entryNames)) {
        GetDebugLog() << "UnzipAction::extractFiles: could not extract " << zipFile.GetFullPath() << "." << std::endl;
        return false;
    }
    // Every file is listed before any is extracted, with the folders made
    // for them, in one write of the record's journal: a run stopped
    // meanwhile leaves them listed.
    std::vector<std::pair<CStdString, bool>> files;
    std::vector<CStdString> madeFolders = FileOp::MissingFolders(destination);
    std::set<CStdString> planned;
    for (const CStdString& folder : madeFolders) planned.insert(CStdString(folder).MakeLower());
    for (const CStdString& name : entryNames) {
        // An entry that would land outside the folder is never extracted.
        if (!ZipEntryStaysInside(name)) continue;
        const CStdString path = destination.GetFullPath() + "\\" + name;
        for (const CStdString& folder : FileOp::MissingFolders(PathObject(path)))
            if (planned.insert(CStdString(folder).MakeLower()).second) madeFolders.push_back(folder);
        files.emplace_back(path, FileOp::FileExists(PathObject(path)));
    }
    for (const CStdString& folder : madeFolders) Ahead(UninstallLog::ItemMadeFolder, folder, false);
    for (const auto& file : files) Ahead(UninstallLog::ItemFile, file.first, file.second);
    if (!AnnounceAhead()) return false;
    const bool extracted = createDestination("extractFiles") && ZipExtractFiles(zipFile, destination);
    // Stopped midway, what it wrote of a file that was not there stays listed.
    for (const CStdString& folder : madeFolders) {
        PathObject made;
        made.SetDir(folder);
        Made(folder, FileOp::DirectoryExists(made, false));
    }
    for (const auto& file : files)
        Made(file.first, extracted || (!file.second && FileOp::FileExists(PathObject(file.first))));
    SettleAhead();
    if (!extracted) {
        GetDebugLog() << "UnzipAction::extractFiles: could not extract " << zipFile.GetFullPath() << "." << std::endl;
        return false;
    }
    return true;
}

bool UnzipAction::listFiles() {
    entryNames.clear();
    if (!ZipListFiles(zipFile, entryNames)) {
        GetDebugLog() << "UnzipAction::listFiles: could not list the files of " << zipFile.GetFullPath() << "."
                      << std::endl;
        return false;
    }
    for (const CStdString& name : entryNames) {
        // An entry that would land outside the folder is never extracted.
        if (!ZipEntryStaysInside(name)) continue;
        LogIt(UninstallLog::ItemFile, "", destination.GetFullPath() + "\\" + name);
    }
    return true;
}

bool UnzipAction::extractAndListFiles() {
    if (!createDestination("extractAndListFiles")) return false;
    entryNames.clear();
    return ZipExtractAndListFiles(zipFile, destination, entryNames);
}
