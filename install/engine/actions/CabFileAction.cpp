#include "CabFileAction.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "FindFile.h"
#include "IniFile.h"
#include "Launcher.h"
#include "OSInfo.h"
#include "PutBackList.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// DETACHED_PROCESS | NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP
constexpr DWORD kCreationFlags = 0x228;
constexpr int kShowNoActivate = 8;
// Copy when the version or the time differs.
constexpr int kCopyFlags = FileOp::CopyIfVersionDiffers | FileOp::CopyIfTimeDiffers;

CStdString Quoted(const CStdString& text) { return "\"" + text + "\""; }

// The processor's folder inside a driver-store package.
const char* ProcessorFolder() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
        case PROCESSOR_ARCHITECTURE_AMD64: return "Amd64";
        default: return "I386";
    }
}

}  // namespace

CabFileAction::CabFileAction(std::vector<CStdString> arguments) : operation(None), keepExisting(FALSE) {
    FitArguments(arguments, 6);
    operation = arguments[0].EqualsNoCase("Expand") ? ExpandNamed : None;
    const bool driverCab = arguments[1].EqualsNoCase("DriverCab");
    const bool vista = OSInfo().isVista();
    if (vista)
        operation = CopyFromDriverStore;
    else if (driverCab)
        operation = ExpandSystem;
    keepExisting = arguments[4].EqualsNoCase("KeepExisting") ? TRUE : FALSE;
    if (!driverCab && !vista) cabinet.SetPath(arguments[1]);
    fileNames = arguments[2];
    destination.SetPath(arguments[3]);
    if (arguments[5].EqualsNoCase("NotLogIt")) logIt = false;
}

namespace {
bool FolderThere(const CStdString& path) {
    PathObject folder;
    folder.SetDir(path);
    return FileOp::DirectoryExists(folder, false);
}
}  // namespace

bool CabFileAction::Perform() {
    switch (operation) {
        case ExpandNamed: return doExpand();
        case ExpandSystem: return doSystemExpand();
        case CopyFromDriverStore: return copyFromDriverStore();
        default: return false;
    }
}

bool CabFileAction::IsEqual(const Action* other) {
    const auto* cab = dynamic_cast<const CabFileAction*>(other);
    return cab && cab->cabinet == cabinet && cab->fileNames.EqualsNoCase(fileNames.c_str()) &&
           cab->destination == destination && cab->operation == operation && cab->keepExisting == keepExisting;
}

bool CabFileAction::doExpand() {
    SystemPath program(SystemPathSystem, false);
    program.SetName("expand.exe");
    if (!FileOp::FileExists(program)) {
        GetDebugLog() << "CabFileAction::doExpand: Expand program missing from system. Cannot continue. "
                      << program.GetFullPath() << std::endl;
        return false;
    }
    if (!FileOp::FileExists(cabinet)) {
        GetDebugLog() << "CabFileAction::doExpand: Cab file does not exist; " << cabinet.GetFullPath() << std::endl;
        return false;
    }
    // The names go to expand in double quotes: one inside them would end
    // the quoting and let the rest of the names become further switches.
    if (fileNames.find('"') != CStdString::npos) {
        GetDebugLog() << "CabFileAction::doExpand: File names hold a double quote; not expanded: " << fileNames
                      << std::endl;
        return false;
    }
    PathObject extracted;
    extracted.SetDir(destination.GetDir());
    extracted.SetName(fileNames);
    const bool existed = FileOp::FileExists(extracted);
    if (existed && keepExisting) {
        PutBackList::Note(extracted.GetFullPath());
        return false;
    }
    PathObject folder;
    folder.SetDir(destination.GetDir());
    // Listed before another process writes it, with the folders made for
    // it: a run stopped meanwhile leaves them listed, and the next install
    // keeps what it finds.
    const std::vector<CStdString> madeFolders = FileOp::MissingFolders(folder);
    for (const CStdString& made : madeFolders) Ahead(UninstallLog::ItemMadeFolder, made, false);
    if (destination.HasName())
        Ahead(UninstallLog::ItemFile, destination.GetFullPath(), FileOp::FileExists(destination));
    else if (!existed)
        Ahead(UninstallLog::ItemFile, extracted.GetFullPath(), false);
    // The expansion writes the file beside its name first ("<name>.~new"):
    // that name rides the announcement (one of a pattern's names is not
    // known before).
    if (fileNames.find_first_of("*?") == CStdString::npos) FileReplacement::NoteStaged(extracted.GetFullPath());
    if (!AnnounceAhead()) return false;
    // Not written down: nothing is made, as without the folder.
    const bool folderThere = FileReplacement::AnnounceNow() && FileOp::DirectoryExists(folder, true);
    for (const CStdString& made : madeFolders) Made(made, FolderThere(made));
    if (!folderThere) {
        if (destination.HasName()) Made(destination.GetFullPath(), false);
        else if (!existed) Made(extracted.GetFullPath(), false);
        SettleAhead();
        return false;
    }

    const CStdString commandLine = program.GetFullPath() + " " + Quoted(cabinet.GetFullPath()) + " -F:" +
                                   Quoted(fileNames) + " " + Quoted(destination.GetDir());
    Launcher launcher;
    DWORD exitCode = static_cast<DWORD>(-1);
    if (launcher.RunAndWait(commandLine.c_str(), true, exitCode, true, nullptr, kShowNoActivate, kCreationFlags,
                            false) != 0)
        exitCode = static_cast<DWORD>(-1);

    if (destination.HasName()) {
        bool copied = false;
        if (FileOp::FileExists(extracted)) {
            copied = FileOp::Copy(extracted, destination, kCopyFlags);
            if (!existed && !extracted.GetName().EqualsNoCase(destination.GetName().c_str()))
                FileOp::Remove(extracted);
        }
        Made(destination.GetFullPath(), copied);
    } else {
        Made(extracted.GetFullPath(), FindFile(extracted).more);
    }
    SettleAhead();
    if (exitCode != 0) return false;
    if (destination.HasName()) {
        PutBackList::Note(destination.GetFullPath());
        return true;
    }
    // The files that the names match now: the one named, or a pattern's.
    for (FindFile found(extracted); found.more; found.Next())
        if (!(found.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            PutBackList::Note(found.GetPath().GetFullPath());
    return true;
}

bool CabFileAction::doSystemExpand() {
    SystemPath index(SystemPathInf, false);
    index.SetName("drvindex.inf");
    if (!FileOp::FileExists(index)) {
        GetDebugLog() << "CabFileAction::doSystemExpand: File does not exist: " << index.GetFullPath() << std::endl;
        return false;
    }
    const CStdString indexPath = index.GetFullPath();
    CStdString cabFiles;
    if (!QuickReadIniString(indexPath, "Version", "CabFiles", cabFiles) || cabFiles.empty()) {
        GetDebugLog() << "CabFileAction::doSystemExpand: drvindex.inf does not contain needed Version section. "
                         "Failing to copy system driver: "
                      << fileNames << std::endl;
        return false;
    }
    CStdString cabName;
    Tokenizer sections(cabFiles.c_str(), ',');
    CStdString section, unused;
    while (sections.NextToken(section)) {
        if (QuickReadIniString(indexPath, section, fileNames, unused) &&
            QuickReadIniString(indexPath, "Cabs", section, cabName))
            break;
        cabName.clear();
    }
    if (cabName.empty()) {
        GetDebugLog() << "CabFileAction::doSystemExpand: System cabs do not contain driver file: " << fileNames
                      << std::endl;
        return false;
    }
    SystemPath folder(SystemPathDriverCacheI386, false);
    if (OSInfo().is64Bit()) {
        folder.SetPath(SystemPathDriverCacheAmd64, false);
        folder.SetName(cabName);
        if (!FileOp::FileExists(folder)) folder.SetPath(SystemPathDriverCacheX64, false);
    }
    cabinet.SetDir(folder.GetDir());
    cabinet.SetName(cabName);
    return doExpand();
}

bool CabFileAction::copyFromDriverStore() {
    SystemPath repository(SystemPathSystem, false);
    repository.AppendDir("DriverStore\\FileRepository");
    PathObject source;
    source.SetDir(repository.GetDir());
    PathObject pattern;
    pattern.SetDir(repository.GetDir());
    pattern.SetName("ntprint.inf*");
    FindFile found(pattern);
    if (!found.more) {
        GetDebugLog() << "Couldn't locate any ntprint.inf** directory in the \\DriverStore\\FileRepository."
                      << std::endl;
    } else if (found.IsDots()) {
        GetDebugLog() << "Couldn't find any System_dir\\DriverStore\\FileRepository\\ntprint.inf** directory."
                      << std::endl;
    } else if (!(found.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        GetDebugLog() << "Couldn't locate an ntprint.inf** directory in the DriverStore." << std::endl;
    } else {
        source.AppendDir(found.GetFileName());
        source.AppendDir(ProcessorFolder());
        PathObject file(source);
        file.SetName(fileNames);
        if (FileOp::FileExists(file))
            source = file;
        else
            GetDebugLog() << "Can't locate system driver Include : " << fileNames << std::endl;
    }
    PathObject target;
    target.SetDir(destination.GetDir());
    target.SetName(fileNames);
    // Listed as an expansion lists its file: ahead of the copy, with the
    // folders made for it; a file that was there is not the install's.
    PathObject folder;
    folder.SetDir(destination.GetDir());
    const std::vector<CStdString> madeFolders = FileOp::MissingFolders(folder);
    for (const CStdString& made : madeFolders) Ahead(UninstallLog::ItemMadeFolder, made, false);
    const CStdString listed = FileOp::FileExists(target) ? CStdString() : target.GetFullPath();
    if (!listed.empty()) Ahead(UninstallLog::ItemFile, listed, false);
    if (!AnnounceAhead()) return false;
    const bool copied = FileOp::DirectoryExists(folder, true) && FileOp::Copy(source, target, kCopyFlags);
    for (const CStdString& made : madeFolders) Made(made, FolderThere(made));
    if (!listed.empty()) Made(listed, copied && FileOp::FileExists(target));
    SettleAhead();
    if (!copied) return false;
    PutBackList::Note(target.GetFullPath());
    return true;
}
