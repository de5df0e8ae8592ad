#include "IniFileAction.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "IniFile.h"
#include "PathObject.h"
#include "PutBackList.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

IniFileAction::IniFileAction(std::vector<CStdString> arguments) : operation(NoOperation) {
    FitArguments(arguments, 6);
    weight = 1;
    filePath = arguments[1];
    section = arguments[2];
    key = arguments[3];
    value = arguments[4];
    separator = arguments[5].empty() ? CStdString(",") : arguments[5];
    if (arguments[0].EqualsNoCase("APPEND")) operation = Append;
    if (arguments[0].EqualsNoCase("UPDATE")) operation = Update;
}

bool IniFileAction::Perform() {
    switch (operation) {
        case Append: return appendIniFile();
        case Update: return updateIniFile();
        default: return false;
    }
}

bool IniFileAction::IsEqual(const Action* other) {
    const auto* ini = dynamic_cast<const IniFileAction*>(other);
    return ini && ini->filePath.EqualsNoCase(filePath.c_str()) && ini->section.EqualsNoCase(section.c_str()) &&
           ini->key.EqualsNoCase(key.c_str()) && ini->value.EqualsNoCase(value.c_str());
}

bool IniFileAction::appendIniFile() {
    if (appendOrUpdate(true)) return true;
    GetDebugLog() << "IniFileAction::appendIniFile: could not append file " << fileName << "." << std::endl;
    return false;
}

bool IniFileAction::updateIniFile() {
    if (appendOrUpdate(false)) return true;
    GetDebugLog() << "IniFileAction::updateIniFile: could not update file " << fileName << "." << std::endl;
    return false;
}

bool IniFileAction::createPath() {
    const PathObject path(filePath);
    fileName = path.GetName();
    folder = path.GetDir();
    if (folder.empty()) return true;
    PathObject dir;
    dir.SetDir(folder);
    if (FileOp::DirectoryExists(dir, true)) return true;
    GetDebugLog() << "IniFileAction::createPath: could not create path " << folder << "." << std::endl;
    return false;
}

bool IniFileAction::appendOrUpdate(bool append) {
    if (!createPath()) return false;
    IniFile ini;
    const bool existed = FileOp::FileExists(PathObject(filePath));
    // A file that this action makes is the product's, listed ahead of its
    // making as every item is; one that was there stays unlisted (merged into).
    const CStdString made = PathObject(filePath).GetFullPath();
    if (!existed) {
        Ahead(UninstallLog::ItemFile, made, false);
        if (!AnnounceAhead()) return false;
    }
    if (existed) ini.Read(filePath);
    IniSection* found = existed ? ini.GetSection(section) : nullptr;
    // The value written; the action's own value stays, so that it can run again.
    CStdString written = value;
    if (found) {
        CStdString current;
        if (append && found->GetValue(key, current) && !current.empty()) {
            Tokenizer entries(current.c_str(), separator[0], Tokenizer::TrimLeading);
            CStdString entry;
            while (entries.NextToken(entry)) {
                if (entry.EqualsNoCase(value.c_str())) {
                    GetDebugLog() << "IniFileAction::appendOrUpdate: Could not append the value" << value
                                  << " as it already exists." << std::endl;
                    // The file holds what the install relies on as it is.
                    PutBackList::Note(filePath);
                    return true;
                }
            }
            written = current + separator + value;
        }
        found->AddValue(key, written);
    } else {
        ini.SetValue(section, key, written);
    }
    const bool saved = ini.Write(filePath);
    if (!existed) {
        Made(made, saved);
        SettleAhead();
    }
    if (!saved) {
        GetDebugLog() << "IniFileAction::appendOrUpdate: could not write file " << fileName << "to the disk."
                      << std::endl;
        return false;
    }
    PutBackList::Note(filePath);
    return true;
}
