#include "CopyInfAction.h"

#include <cstdlib>
#include <set>
#include <string>

#include "DebugLog.h"
#include "FileReplacement.h"
#include "IniFile.h"
#include "OemInfCopy.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "PutBackList.h"
#include "TextFile.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

constexpr DWORD kMediaPath = 1;       // SPOST_PATH
constexpr DWORD kNoOverwrite = 0x8;   // SP_COPY_NOOVERWRITE
constexpr DWORD kAlreadyThere = 80;   // ERROR_FILE_EXISTS: the same INF under its OEM name
constexpr DWORD kBufferSize = 260;

typedef BOOL(WINAPI* CopyOemInfFn)(PCSTR, PCSTR, DWORD, DWORD, PSTR, DWORD, PDWORD, PSTR*);

}  // namespace

CopyInfAction::CopyInfAction(std::vector<CStdString> arguments) {
    FitArguments(arguments, 4);
    requireRealCatalog = std::atoi(arguments[1].c_str()) == 1;
    infPath.SetPath(arguments[0]);
    thirdArgument = arguments[2].EqualsNoCase("1");
    sourceMedia = arguments[3];
}

bool CopyInfAction::IsEqual(const Action* other) {
    const auto* copy = dynamic_cast<const CopyInfAction*>(other);
    return copy && copy->infPath == infPath;
}

CStdString CopyInfAction::GetOemInfNames() { return oemInfName; }

bool CopyInfAction::hasRealCatalog() {
    CStdString catalog;
    if (!QuickReadIniString(infPath.GetFullPath(), "Version", "CatalogFile", catalog) || catalog.empty())
        return false;
    PathObject catalogPath(infPath);
    catalogPath.SetName(catalog);
    TextFile file;
    if (!file.Open(catalogPath.GetFullPath(), TextFile::ModeRead, TextFile::EncodingUnknown)) return false;
    CStdString line;
    file.ReadString(line);
    file.Close();
    line.TrimLeft();
    line.TrimRight();
    return !line.empty() && line != NlsFile::GetString("DummyCATString");
}

bool CopyInfAction::Perform() {
    OSInfo os;
    if (!os.isWin2KOrLater()) return false;
    if (requireRealCatalog && !hasRealCatalog()) return false;
    HMODULE setupApi = LoadLibraryA("setupapi.dll");
    if (!setupApi) return false;
    auto copyOemInf =
        reinterpret_cast<CopyOemInfFn>(reinterpret_cast<void (*)()>(GetProcAddress(setupApi, "SetupCopyOEMInfA")));
    if (!copyOemInf) {
        FreeLibrary(setupApi);
        return false;
    }
    const CStdString inf = infPath.GetFullPath();
    const CStdString media = sourceMedia.empty() ? infPath.GetDir() : sourceMedia;
    // On every system, Vista too, the copy and its companion lie in
    // Windows' INF folder under the name that the call gives them.
    // Only the call names the copy it makes: the name it will take is
    // listed ahead with its companion and the INF it is made from, in one
    // write, so that a run stopped anywhere in the call or after it leaves
    // both listed for the removal, and one stopped before the call leaves
    // what tells the removal that a copy another vendor then put under
    // that name is not the product's (OemInfCopy.h).
    const CStdString source = infPath.GetName();
    const CStdString expected = OemInfCopy::Next();
    Ahead(UninstallLog::ItemFile, expected, false);
    Ahead(UninstallLog::ItemFile, OemInfCopy::CompanionOf(expected), false);
    AheadSpecial(OemInfCopy::KeyOf(expected), source);
    // SetupAPI writes both beside their names first ("<name>.~new"):
    // those names ride the same write.
    FileReplacement::NoteStaged(expected);
    FileReplacement::NoteStaged(OemInfCopy::CompanionOf(expected));
    if (!AnnounceAhead()) {
        FreeLibrary(setupApi);
        return false;
    }
    if (!FileReplacement::AnnounceNow()) {
        // Not written down: nothing is made.
        Made(expected, false);
        Made(OemInfCopy::CompanionOf(expected), false);
        Made(OemInfCopy::KeyOf(expected), false);
        SettleAhead();
        FreeLibrary(setupApi);
        return false;
    }
    std::vector<char> destination(kBufferSize, '\0');
    const BOOL copied = copyOemInf(inf.c_str(), media.c_str(), kMediaPath, kNoOverwrite, destination.data(),
                                   kBufferSize, nullptr, nullptr);
    const DWORD code = GetLastError();
    GetDebugLog() << "CopyInfAction::Perform: SetupCopyOemInf of " << inf << " ended with code " << code << std::endl;
    bool ok = false;
    const CStdString copy(copied || code == kAlreadyThere ? destination.data() : "");
    const bool asExpected = copied && copy.EqualsNoCase(expected.c_str());
    Made(expected, asExpected);
    Made(OemInfCopy::CompanionOf(expected), asExpected);
    Made(OemInfCopy::KeyOf(expected), asExpected);
    if (!copy.empty()) {
        // Made now, or found there with the same text: either way the
        // install relies on the copy and its companion.
        PutBackList::Note(copy);
        PutBackList::Note(OemInfCopy::CompanionOf(copy));
        if (!asExpected) {
            // Found there under another name (the same text copied
            // before), or another writer took the name meanwhile: listed
            // now, both in one write. A run stopped before it leaves what
            // was there before the call, or a copy that the next install's
            // call finds and names again.
            Ahead(UninstallLog::ItemFile, copy, false);
            Ahead(UninstallLog::ItemFile, OemInfCopy::CompanionOf(copy), false);
            AheadSpecial(OemInfCopy::KeyOf(copy), source);
            ok = AnnounceAhead();
            Made(copy, true);
            Made(OemInfCopy::CompanionOf(copy), true);
            Made(OemInfCopy::KeyOf(copy), true);
        } else {
            ok = true;
        }
        if (!(os.isVista() && code == kAlreadyThere)) oemInfName = copy;
    } else {
        // The code read right after the call: the log line above may have
        // changed the thread's last error since.
        GetDebugLog() << "CopyInfAction::Perform: SetupCopyOemInf of " << inf << " failed with code " << code
                      << std::endl;
    }
    // The name listed ahead and not taken goes out of the record again.
    SettleAhead();
    FreeLibrary(setupApi);
    if (logIt) DropAnothersCopies();
    return ok;
}

void CopyInfAction::DropAnothersCopies() {
    UninstallLog& record = GlobalUninstallLog();
    CStdStringList files;
    record.GetItems(UninstallLog::ItemFile, "", files);
    std::set<CStdString> keys;
    for (const CStdString& file : files) {
        CStdString original, recorded;
        if (OemInfCopy::Judge(record, "", file, original, recorded) != OemInfCopy::Anothers) continue;
        GetDebugLog() << "CopyInfAction::Perform: " << file << " is made from " << original << ", not from "
                      << recorded << ": another's copy, no longer listed." << std::endl;
        record.RemoveItem(UninstallLog::ItemFile, "", file);
        keys.insert(OemInfCopy::KeyOf(file));
    }
    // What the record said of them goes once both are out.
    for (const CStdString& key : keys) record.RemoveItem(UninstallLog::ItemSpecial, "", key);
}
