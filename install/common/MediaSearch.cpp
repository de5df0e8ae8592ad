/*
 * Finds the root folder of the installation media by trying places in a fixed order and taking the
 * first one that yields a folder. The order is the media root that SystemPath reports when
 * product.ini is there, then the folders of two registry source lists, then a Program Files folder
 * holding the co-installer library named after the INF, and last the CD-ROM drives. Registry
 * folders are searched upward by WalkUp, which stops at the first product.ini it meets and accepts
 * it only when its Prefix matches. Each search returns an empty string when it finds nothing, and
 * that empty result moves GuessRootDir on to the next place.
 */
#include "MediaSearch.h"

#include <vector>

#include "FileOp.h"
#include "FindFile.h"
#include "InfFile.h"
#include "OSInfo.h"
#include "PathObject.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

const char kProductIni[] = "install\\config\\product.ini";

// The package's configuration file in a folder.
PathObject ProductIniIn(const PathObject& folder) {
    PathObject file(folder);
    file.AppendDir("install\\config");
    file.SetName("product.ini");
    return file;
}

// True only when the file has a [CoinstallerData] section whose Prefix equals prefix, ignoring
// case; a missing section, a failed Reset or a missing value all count as no match.
bool PrefixMatches(const PathObject& productIni, const CStdString& prefix) {
    InfFile ini(productIni.GetFullPath());
    IniSection* section = ini.GetSection("CoinstallerData");
    CStdString value;
    return section && section->Reset() && section->GetValue("Prefix", value) && value.EqualsNoCase(prefix.c_str());
}

// The folder itself when it, or the first folder above it holding product.ini,
// is the media root of prefix.
CStdString WalkUp(PathObject folder, const CStdString& prefix) {
    // Without a folder there is nothing above to look in.
    while (folder.HasDir()) {
        const PathObject productIni = ProductIniIn(folder);
        // The first product.ini found decides the result: a mismatching Prefix ends the search
        // with an empty string instead of looking further up.
        if (FileOp::FileExists(productIni)) return PrefixMatches(productIni, prefix) ? folder.GetDir() : CStdString();
        const PathObject parent = folder.GetParentDir();
        // At a drive root the parent is the folder itself, and that ends the loop.
        if (parent == folder) break;
        folder = parent;
    }
    return CStdString();
}

// A failed read, or a value of any other kind, gives an empty list; an expandable string "A; B"
// gives the two entries "A" and "B", with leading blanks trimmed.
std::vector<CStdString> SourceList(const CStdString& subKey, const CStdString& valueName) {
    std::vector<CStdString> list;
    RegistryValue value;
    if (!Registry().ReadValue("HKLM", subKey.c_str(), valueName.c_str(), value)) return list;
    if (value.kind == RegistryValue::MultiString)
        list = value.strings;
    else if (value.kind == RegistryValue::ExpandText)
        Tokenizer(value.text.c_str(), ';', Tokenizer::TrimLeading).GetAllTokens(list);
    return list;
}

// The first four characters of the first co-installer file of the INF.
CStdString CoinstallerPrefix(const CStdString& infPath) {
    InfFile inf(infPath);
    IniSection* section = inf.GetSection("CoInstallers_Files");
    CStdString key, value;
    if (!section || !section->Reset() || !section->GetCurrentValue(key, value)) return CStdString();
    return key.Left(4);
}

// The two-letter family of the prefix picks which folders under Program Files are searched; any
// other family searches every folder there.
const char* ProgramFolderPattern(const CStdString& prefix) {
    const CStdString family = prefix.Left(2);
    if (family.EqualsNoCase("TQ")) return "%s\\Tarvion*";
    if (family.EqualsNoCase("VY")) return "%s\\Vesk*";
    return "%s\\*";
}

}  // namespace

CStdString GuessRootDir(CStdString infPath, CStdString prefix) {
    const SystemPath mediaRoot(SystemPathMediaRoot, false);
    // The reported media root is accepted without checking its Prefix, unlike the registry folders
    // below.
    if (FileOp::FileExists(ProductIniIn(mediaRoot))) return mediaRoot.GetFullPath();
    CStdString root = FindRootInSourceList("Software\\Microsoft\\Windows\\CurrentVersion\\Setup",
                                           "Installation Sources", prefix);
    if (root.empty()) root = FindRootInSourceList("Software\\Microsoft\\Windows\\CurrentVersion", "DevicePath", prefix);
    if (root.empty()) root = FindRootFromInfCoinstaller(infPath);
    if (root.empty()) root = FindCdRootWithProductIni();
    return root;
}

CStdString FindRootInSourceList(CStdString subKey, CStdString valueName, CStdString prefix) {
    for (CStdString entry : SourceList(subKey, valueName)) {
        // The trailing backslash makes PathObject read the entry as a folder, so WalkUp starts at
        // the entry itself and not at its parent.
        if (entry.empty() || entry.back() != '\\') entry += '\\';
        CStdString root = WalkUp(PathObject(entry), prefix);
        if (!root.empty()) return root;
    }
    return CStdString();
}

CStdString FindRootFromInfCoinstaller(CStdString infPath) {
    const CStdString prefix = CoinstallerPrefix(infPath);
    const SystemPath programFiles(SystemPathProgramFiles, false);
    CStdString pattern;
    pattern.Format(ProgramFolderPattern(prefix), programFiles.GetDir().c_str());
    // For a folder F and the prefix "abcd" on a 64-bit system, the candidate is
    // "F\Install\x64\abcdsoft.dll".
    const char* candidateFormat = OSInfo().is64Bit() ? "%s\\Install\\x64\\%ssoft.dll" : "%s\\Install\\x86\\%ssoft.dll";
    for (FindFile find{PathObject(pattern)}; find.more; find.Next()) {
        // Dot entries and plain files are skipped, because only folders can hold the Install
        // subfolder.
        if (find.IsDots() || !(find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const CStdString folder = find.GetPath().GetFullPath();
        CStdString candidate;
        candidate.Format(candidateFormat, folder.c_str(), prefix.c_str());
        if (FileOp::FileExists(PathObject(candidate))) return folder;
    }
    return CStdString();
}

CStdString FindCdRootWithProductIni() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        CStdString root;
        root.Format("%c:\\", letter);
        if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) continue;
        // Drive D gives "D:\install\config\product.ini" to test, and "D:" without a backslash as
        // the result.
        if (FileOp::FileExists(PathObject(root + kProductIni))) return root.Left(2);
    }
    return CStdString();
}
