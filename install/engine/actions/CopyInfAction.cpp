#include "CopyInfAction.h"

#include <cstdlib>

#include "DebugLog.h"
#include "IniFile.h"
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

// The companion's name: the path lower-cased, its ".inf" made ".pnf".
CStdString CompanionOf(const CStdString& inf) {
    CStdString companion = inf;
    companion.MakeLower();
    const size_t at = companion.rfind(".inf");
    if (at != CStdString::npos) companion.replace(at, 4, ".pnf");
    return companion;
}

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
    std::vector<char> destination(kBufferSize, '\0');
    const BOOL copied = copyOemInf(inf.c_str(), media.c_str(), kMediaPath, kNoOverwrite, destination.data(),
                                   kBufferSize, nullptr, nullptr);
    const DWORD code = GetLastError();
    GetDebugLog() << "CopyInfAction::Perform: SetupCopyOemInf of " << inf << " ended with code " << code << std::endl;
    bool ok = false;
    if (copied || code == kAlreadyThere) {
        const CStdString copy(destination.data());
        // Made now, or found there with the same text: either way the
        // install relies on the copy and its companion.
        PutBackList::Note(copy);
        PutBackList::Note(CompanionOf(copy));
        if (!os.isVista()) {
            // Listed after the copy, unlike the other actions' items: only
            // the call names it. A run stopped before this line leaves the
            // copy, and the next install's call finds it and names it again.
            LogIt(UninstallLog::ItemFile, "", copy);
            LogIt(UninstallLog::ItemFile, "", CompanionOf(copy));
        }
        if (!(os.isVista() && code == kAlreadyThere)) oemInfName = copy;
        ok = true;
    } else {
        // The code read right after the call: the log line above may have
        // changed the thread's last error since.
        GetDebugLog() << "CopyInfAction::Perform: SetupCopyOemInf of " << inf << " failed with code " << code
                      << std::endl;
    }
    FreeLibrary(setupApi);
    return ok;
}
