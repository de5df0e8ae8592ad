/*
 * Locates and reads the text files that templates name, and builds the template folder as "Config"
 * under the parent of the program directory.
 */
#include "TextFileLookup.h"

#include "FileOp.h"
#include "SystemPath.h"
#include "TextFile.h"

bool FileExistsInDirectories(PathObject& path, const std::vector<CStdString>& directories) {
    for (const CStdString& dir : directories) {
        // The directory is set before each test, so on failure the path keeps the last directory
        // tried, or stays unchanged for an empty list.
        path.SetDir(dir);
        if (FileOp::FileExists(path)) return true;
    }
    return false;
}

bool ReadTextFile(const PathObject& path, CStdString& text) {
    if (!FileOp::FileExists(path)) return false;
    TextFile file;
    if (!file.Open(path.GetFullPath(), TextFile::ModeRead, 0)) return false;
    CStdString line;
    while (file.ReadString(line)) text += line + "\n";
    file.Close();
    return true;
}

PathObject TemplateConfigFolder() {
    PathObject dir = SystemPath(SystemPathProgramDir, false).GetParentDir();
    dir.AppendDir("Config");
    return dir;
}
