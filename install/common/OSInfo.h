// The running Windows: its OS type, service pack and 64-bit flag, the family
// questions and the OS tags that component descriptions and the driver
// catalogue match against; and the text conversions between the ANSI code
// page and UTF-16.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

// OS type numbers. They do not follow release order (XP is 7, NT 5.2 is 6):
// every family question is a fixed set of them.
enum OSType {
    OSTypeUnknown = -1,
    OSTypeWin95 = 0,
    OSTypeWin98 = 1,
    OSTypeWin98SE = 2,
    OSTypeWinMe = 3,
    OSTypeNT4 = 4,
    OSTypeWin2000 = 5,
    OSTypeNT52 = 6,  // Server 2003, XP x64
    OSTypeXP = 7,
    OSTypeX64 = 8,  // only when given to the constructor
    OSTypeVista = 9
};

// OS tags.
constexpr char OSTAG_95[] = "95";
constexpr char OSTAG_98[] = "98";
constexpr char OSTAG_98SE[] = "98SE";
constexpr char OSTAG_ME[] = "ME";
constexpr char OSTAG_9X[] = "9X";
constexpr char OSTAG_NT[] = "NT";
constexpr char OSTAG_2K[] = "2K";
constexpr char OSTAG_2K_ONLY[] = "2K_ONLY";
constexpr char OSTAG_2K3[] = "2K3";
constexpr char OSTAG_XP[] = "XP";
constexpr char OSTAG_VISTA[] = "VISTA";
constexpr char OSTAG_NT_XP[] = "NT_XP";
constexpr char OSTAG_2K_XP[] = "2K_XP";
constexpr char OSTAG_NT_VISTA[] = "NT_VISTA";
constexpr char OSTAG_2K_VISTA[] = "2K_VISTA";
constexpr char OSTAG_X86[] = "X86";
constexpr char OSTAG_X64[] = "X64";
constexpr char OSTAG_XPX86[] = "XPX86";
constexpr char OSTAG_XPX64[] = "XPX64";
constexpr char OSTAG_2K3X64[] = "2K3X64";
constexpr char OSTAG_VISTA64[] = "VISTA64";

class OSInfo {
public:
    // Detects the running system.
    OSInfo();
    // The given type, without detection: for questions about other platforms.
    explicit OSInfo(int osType);

    void initialize();

    int getType() const { return type; }
    bool isWin9x() const;
    bool isNT() const;
    bool isWin2KOrLater() const;
    bool isXPOrLater() const;
    bool is64Bit() const;
    bool isVista() const;
    int getMajorVersion() const { return major; }
    int getMinorVersion() const { return minor; }

    // Appends the tags of this system; the vector is not cleared.
    void getOSTags(std::vector<CStdString>& tags) const;

private:
    int type;
    int servicePack;
    CStdString machineName;  // always the local computer
    int major;
    int minor;
    bool is64;
};

// True when the process runs under WOW64; false when the system lacks
// "IsWow64Process".
bool IsWow64();

// Conversions in the ANSI code page. Each returned array is new and released
// by the caller with delete[]; null when the conversion fails.
char* WideToMultiByte(const WCHAR* text);
WCHAR* MultiByteToWide(const char* text);
char* DupString(const CStdString& text);
WCHAR* StringToWide(const CStdString& text);
CStdString WideToString(const WCHAR* text);
CStdString CharsToString(const char* text);
