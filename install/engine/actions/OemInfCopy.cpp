#include "OemInfCopy.h"

#include <string>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "ItemPlace.h"
#include "PathObject.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

typedef BOOL(WINAPI* GetInfInformationFn)(LPCVOID, DWORD, PSP_INF_INFORMATION, DWORD, PDWORD);
typedef BOOL(WINAPI* QueryOriginalFn)(PSP_INF_INFORMATION, UINT, PSP_ALTPLATFORM_INFO, PSP_ORIGINAL_FILE_INFO_A);

enum class Told { Yes, NoCalls, Failed };

// The name of the INF that the copy at path is made from, as SetupAPI tells
// it.
Told OriginalOf(const CStdString& path, CStdString& name) {
    HMODULE setupApi = LoadLibraryA("setupapi.dll");
    if (!setupApi) return Told::NoCalls;
    auto getInformation = reinterpret_cast<GetInfInformationFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(setupApi, "SetupGetInfInformationA")));
    auto queryOriginal = reinterpret_cast<QueryOriginalFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(setupApi, "SetupQueryInfOriginalFileInformationA")));
    Told told = Told::NoCalls;
    if (getInformation && queryOriginal) {
        told = Told::Failed;
        DWORD required = 0;
        if (getInformation(path.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, nullptr, 0, &required) && required) {
            std::vector<BYTE> buffer(required);
            auto* information = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
            SP_ORIGINAL_FILE_INFO_A original = {};
            original.cbSize = sizeof original;
            if (getInformation(path.c_str(), INFINFO_INF_NAME_IS_ABSOLUTE, information, required, nullptr) &&
                queryOriginal(information, 0, nullptr, &original)) {
                name = original.OriginalInfName;
                told = Told::Yes;
            }
        }
        if (told == Told::Failed)
            GetDebugLog() << "OemInfCopy::Judge: SetupAPI cannot tell which INF " << path << " is made from (error "
                          << GetLastError() << ")." << std::endl;
    }
    FreeLibrary(setupApi);
    return told;
}

bool IsDigits(const CStdString& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

CStdString OemInfCopy::Folder() { return SystemPath(SystemPathWindows, false).GetDir() + "\\inf"; }

CStdString OemInfCopy::Next() {
    const CStdString folder = Folder() + "\\";
    for (unsigned n = 0;; ++n) {
        const CStdString inf = folder + "oem" + std::to_string(n).c_str() + ".inf";
        if (!FileOp::FileExists(PathObject(inf)) && !FileOp::FileExists(PathObject(CompanionOf(inf)))) return inf;
    }
}

CStdString OemInfCopy::CompanionOf(const CStdString& copy) {
    CStdString companion = copy;
    companion.MakeLower();
    const size_t at = companion.rfind(".inf");
    if (at != CStdString::npos) companion.replace(at, 4, ".pnf");
    return companion;
}

CStdString OemInfCopy::KeyOf(const CStdString& path) {
    const int slash = path.ReverseFind("\\");
    if (slash < 0) return "";
    CStdString name = path.Mid(slash + 1);
    name.MakeLower();
    const CStdString extension = name.Right(4);
    if (name.Left(3) != "oem" || (extension != ".inf" && extension != ".pnf") ||
        !IsDigits(name.Mid(3, static_cast<int>(name.size()) - 7)))
        return "";
    if (ItemPlace::OfPath(path.Left(slash)) != ItemPlace::OfPath(Folder())) return "";
    return name.Left(static_cast<int>(name.size()) - 4) + ".inf";
}

OemInfCopy::Whose OemInfCopy::Judge(UninstallLog& record, const CStdString& component, const CStdString& item,
                                    CStdString& original, CStdString& recorded) {
    const CStdString key = KeyOf(item);
    if (key.empty()) return Own;
    recorded = record.GetSpecial(component, key);
    if (recorded.empty()) return Own;
    const CStdString copy = Folder() + "\\" + key;
    // A companion whose copy went (a removal stopped between the two) goes
    // as before: nothing is left to ask.
    if (!FileOp::FileExists(PathObject(copy))) return Own;
    switch (OriginalOf(copy, original)) {
        case Told::NoCalls: return Own;
        case Told::Failed: return Unknown;
        case Told::Yes: break;
    }
    // A copy that names itself has no companion that says where it came
    // from: a call stopped between the copy and its companion (SetupAPI's
    // own installs always write both), judged as before.
    if (original.EqualsNoCase(key.c_str())) return Own;
    // The recorded name is compared whole: one with a NUL in it names no
    // INF, and its prefix must not pass for the product's.
    return recorded.find('\0') == CStdString::npos && original.EqualsNoCase(recorded.c_str()) ? Own : Anothers;
}
