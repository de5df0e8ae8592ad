/*
 * Detects the running Windows from version values in the local registry and answers questions
 * about it; it also converts text between the ANSI code page and UTF-16. The default constructor
 * runs initialize, which reads the 9x version value first and falls back to the NT one. That sets
 * type, major and minor, and on NT 5 and 6 also the WOW64 flag and the service pack. The family
 * questions test fixed sets of type numbers, and getOSTags turns type, flag and service pack into
 * tags. The conversion helpers return arrays made with new[] that the caller deletes.
 */
#include "OSInfo.h"

#include <cstdlib>
#include <cstring>

#include "DebugLog.h"
#include "Registry.h"
#include "Tokenizer.h"

namespace {

// A non-empty "VersionNumber" under this key is taken as a 9x system; only when it is empty or
// absent is the NT key read.
const char kWindowsVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kNTVersionKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

// "major.minor[.build]" as the C library's atoi reads each field; a missing
// field is 0.
void SplitVersion(const CStdString& version, int& major, int& minor) {
    Tokenizer fields(version.c_str(), '.');
    CStdString field;
    // Fields past the second are ignored, and atoi turns a non-numeric field into 0: "4.10.1998"
    // gives 4 and 10, "6" gives 6 and 0.
    major = fields.NextToken(field) ? std::atoi(field.c_str()) : 0;
    minor = fields.NextToken(field) ? std::atoi(field.c_str()) : 0;
}

// The number in a service-pack text: the word after its last blank, up to a
// comma ("Service Pack 2" gives "2"); empty when there is none.
CStdString ServicePackField(CStdString csd) {
    // "Service Pack 1, v.1" is cut at the comma to "Service Pack 1", whose last blank leaves "1";
    // a text without a blank comes back whole up to the comma, so an empty CSDVersion gives an
    // empty result.
    int comma = csd.Find(",");
    if (comma >= 0) csd = csd.Left(comma);
    int blank = csd.ReverseFind(" ");
    return blank >= 0 ? csd.Mid(blank + 1) : csd;
}

}  // namespace

// machineName is never set, so the Registry made in initialize reads the local machine.
OSInfo::OSInfo() : type(OSTypeUnknown), servicePack(0), major(0), minor(0), is64(false) { initialize(); }

// Nothing is read: is64 stays false, so is64Bit is true only for OSTypeX64, getOSTags picks the
// 32-bit tags and no service-pack tag is added.
OSInfo::OSInfo(int osType) : type(osType), servicePack(0), major(0), minor(0), is64(false) {}

void OSInfo::initialize() {
    // Reset first so that every path that finds no match leaves the type unknown.
    type = OSTypeUnknown;
    Registry registry(machineName.c_str());

    CStdString version = registry.ReadString("HKLM", kWindowsVersionKey, "VersionNumber");
    if (!version.empty()) {
        SplitVersion(version, major, minor);
        // A 9x system must report major 4, and the minor picks the release: 90 and up Me, below 10
        // 95, anything between 98. A wrong major is logged and leaves the type unknown with the
        // parsed numbers kept.
        if (major != 4) {
            GetDebugLog() << "OSInfo::initialize: invalid 9X version (major: " << major << ", minor: " << minor << ")"
                          << std::endl;
        } else if (minor >= 90) {
            type = OSTypeWinMe;
        } else if (minor < 10) {
            type = OSTypeWin95;
        } else {
            type = OSTypeWin98;
            CStdString sub = registry.ReadString("HKLM", kWindowsVersionKey, "SubVersionNumber");
            sub.TrimLeft();
            sub.TrimRight();
            // "4.10" with a SubVersionNumber of " a " trims to "a", which matches without regard
            // to case and gives 98SE.
            if (sub.EqualsNoCase("A")) type = OSTypeWin98SE;
        }
        // 9x detection ends here: neither the WOW64 flag nor a service pack is read.
        return;
    }

    version = registry.ReadString("HKLM", kNTVersionKey, "CurrentVersion");
    if (version.empty()) {
        GetDebugLog() << "OSInfo::initialize: could not locate version info in the registry!" << std::endl;
        major = 0;
        minor = 0;
        return;
    }
    SplitVersion(version, major, minor);
    switch (major) {
        case 4:
            type = OSTypeNT4;
            break;
        case 5:
            // A 5.x with another minor keeps the type unknown yet still goes on to read the WOW64
            // flag and service pack, unlike an unknown major, which returns first.
            if (minor == 0)
                type = OSTypeWin2000;
            else if (minor == 1)
                type = OSTypeXP;
            else if (minor == 2)
                type = OSTypeNT52;
            break;
        case 6:
            type = OSTypeVista;
            break;
        default:
            GetDebugLog() << "OSInfo::initialize: invalid NT version (major: " << major << ", minor " << minor << ")"
                          << std::endl;
            return;
    }
    // Asked only for NT 5 and 6; every other type keeps is64 as constructed, false.
    if (major == 5 || major == 6) is64 = IsWow64();
    CStdString csd = registry.ReadString("HKLM", kNTVersionKey, "CSDVersion");
    CStdString number = ServicePackField(csd);
    // atoi of a text with no leading digits gives 0, which getOSTags treats as no service pack.
    if (!number.empty()) servicePack = std::atoi(number.c_str());
}

// Relies on 95, 98, 98SE and Me being the numbers 0 to 3.
bool OSInfo::isWin9x() const { return type >= OSTypeWin95 && type <= OSTypeWinMe; }

bool OSInfo::isNT() const {
    return type == OSTypeNT4 || type == OSTypeWin2000 || type == OSTypeNT52 || type == OSTypeXP || type == OSTypeVista;
}

bool OSInfo::isWin2KOrLater() const {
    return type == OSTypeWin2000 || type == OSTypeNT52 || type == OSTypeXP || type == OSTypeVista;
}

bool OSInfo::isXPOrLater() const { return type == OSTypeNT52 || type == OSTypeXP || type == OSTypeVista; }

bool OSInfo::is64Bit() const { return type == OSTypeX64 || is64; }

bool OSInfo::isVista() const { return type == OSTypeVista; }

// base is the prefix of the service-pack tag, left empty for 9x and unknown types. For example,
// 64-bit XP with service pack 2 gives XP, NT_XP, 2K_XP, NT_VISTA, 2K_VISTA, X64, XPX64 and XPSP2.
void OSInfo::getOSTags(std::vector<CStdString>& tags) const {
    const char* base = "";
    auto add = [&tags](std::initializer_list<const char*> list) {
        for (const char* tag : list) tags.push_back(tag);
    };
    auto addWidth = [&](std::initializer_list<const char*> wide, std::initializer_list<const char*> narrow) {
        add(is64 ? wide : narrow);
    };
    switch (type) {
        case OSTypeWin95:
            add({OSTAG_95, OSTAG_9X, OSTAG_X86});
            break;
        case OSTypeWin98:
            add({OSTAG_98, OSTAG_9X, OSTAG_X86});
            break;
        case OSTypeWin98SE:
            add({OSTAG_98, OSTAG_98SE, OSTAG_9X, OSTAG_X86});
            break;
        case OSTypeWinMe:
            add({OSTAG_ME, OSTAG_9X, OSTAG_X86});
            break;
        case OSTypeNT4:
            // NT4 gets the range tags that begin at NT but none that begin at 2K.
            add({OSTAG_NT, OSTAG_NT_XP, OSTAG_NT_VISTA, OSTAG_X86});
            base = OSTAG_NT;
            break;
        case OSTypeWin2000:
            add({OSTAG_2K, OSTAG_2K_ONLY, OSTAG_NT_XP, OSTAG_2K_XP, OSTAG_NT_VISTA, OSTAG_2K_VISTA, OSTAG_X86});
            base = OSTAG_2K;
            break;
        case OSTypeNT52:
            add({OSTAG_2K, OSTAG_2K3, OSTAG_NT_XP, OSTAG_2K_XP, OSTAG_NT_VISTA, OSTAG_2K_VISTA});
            addWidth({OSTAG_X64, OSTAG_2K3X64}, {OSTAG_X86});
            base = OSTAG_2K3;
            break;
        case OSTypeXP:
            add({OSTAG_XP, OSTAG_NT_XP, OSTAG_2K_XP, OSTAG_NT_VISTA, OSTAG_2K_VISTA});
            addWidth({OSTAG_X64, OSTAG_XPX64}, {OSTAG_X86, OSTAG_XPX86});
            base = OSTAG_XP;
            break;
        case OSTypeX64:
            add({OSTAG_X64});
            base = OSTAG_X64;
            break;
        case OSTypeVista:
            add({OSTAG_VISTA, OSTAG_NT_VISTA, OSTAG_2K_VISTA});
            addWidth({OSTAG_VISTA64, OSTAG_X64}, {OSTAG_X86});
            base = OSTAG_VISTA;
            break;
        default:
            break;
    }
    if (servicePack != 0) {
        CStdString tag;
        tag.Format("%sSP%d", base, servicePack);
        tags.push_back(tag);
    }
}

char* WideToMultiByte(const WCHAR* text) {
    // With length -1 the size counts the terminating NUL, so the second call fills exactly that
    // many bytes; a size below 1 means failure and gives null.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size < 1) return nullptr;
    char* chars = new char[size];
    WideCharToMultiByte(CP_ACP, 0, text, -1, chars, size, nullptr, nullptr);
    return chars;
}

WCHAR* MultiByteToWide(const char* text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size < 1) return nullptr;
    WCHAR* wide = new WCHAR[size];
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size);
    return wide;
}

char* DupString(const CStdString& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

WCHAR* StringToWide(const CStdString& text) { return MultiByteToWide(text.c_str()); }

CStdString WideToString(const WCHAR* text) {
    char* chars = WideToMultiByte(text);
    CStdString result(chars);
    delete[] chars;
    return result;
}

CStdString CharsToString(const char* text) { return CStdString(text); }
