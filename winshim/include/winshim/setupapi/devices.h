// Plug-and-play devices: SetupAPI's device sets and properties
// ("setupapi.dll") and the configuration manager's device-node state
// ("cfgmgr32.dll").
//
// Devices live where Windows keeps them, in the image's registry:
//   HKLM\SYSTEM\CurrentControlSet\Enum\<enumerator>\<device>\<instance>
// with the values HardwareID and CompatibleIDs (REG_MULTI_SZ), ClassGUID,
// Class, DeviceDesc, Mfg, FriendlyName, Service, Driver (REG_SZ) and
// ConfigFlags (REG_DWORD). A device is present (its node is in the device
// tree) while its instance key has the volatile sub-key "Control"; a DWORD
// "Problem" there gives the node's problem code (CM_PROB_*).
#pragma once

#include "winshim/ole32/com.h"  // GUID
#include "winshim/registry.h"
#include "winshim/types.h"

typedef GUID* LPGUID;
typedef const GUID* LPCGUID;

typedef PVOID HDEVINFO;
typedef DWORD DEVINST;
typedef DWORD* PDEVINST;
typedef DWORD CONFIGRET;
typedef ULONG* PULONG;

typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_SERVICE 0x00000004
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_DRIVER 0x00000009
#define SPDRP_CONFIGFLAGS 0x0000000A
#define SPDRP_MFG 0x0000000B
#define SPDRP_FRIENDLYNAME 0x0000000C
#define SPDRP_ENUMERATOR_NAME 0x00000016

typedef PVOID HINF;
typedef UINT DI_FUNCTION;

// SetupAPI's own errors.
#define ERROR_WRONG_INF_STYLE 0xE0000100L
#define ERROR_CLASS_MISMATCH 0xE0000201L
#define ERROR_KEY_DOES_NOT_EXIST 0xE0000204L
#define ERROR_INVALID_DEVINST_NAME 0xE0000205L
#define ERROR_INVALID_CLASS 0xE0000206L
#define ERROR_DEVINST_ALREADY_EXISTS 0xE0000207L
#define ERROR_INVALID_REG_PROPERTY 0xE0000209L
#define ERROR_NO_SUCH_DEVINST 0xE000020BL
#define ERROR_DI_DO_DEFAULT 0xE000020EL

#define DIF_REMOVE 0x00000005
#define DIF_REGISTERDEVICE 0x00000019
#define DICD_GENERATE_ID 0x00000001
#define DICS_FLAG_GLOBAL 0x00000001
#define DIREG_DEV 0x00000001
#define DIREG_DRV 0x00000002
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002

#define CONFIGFLAG_DISABLED 0x00000001

#define CR_SUCCESS 0x00000000
#define CR_INVALID_POINTER 0x00000003
#define CR_INVALID_FLAG 0x00000004
#define CR_INVALID_DEVNODE 0x00000005
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_NO_SUCH_DEVNODE 0x0000000D
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE

#define DN_ROOT_ENUMERATED 0x00000001
#define DN_DRIVER_LOADED 0x00000002
#define DN_ENUM_LOADED 0x00000004
#define DN_STARTED 0x00000008
#define DN_HAS_PROBLEM 0x00000400
#define DN_DISABLEABLE 0x00002000
#define DN_REMOVABLE 0x00004000

#define CM_PROB_NOT_CONFIGURED 0x00000001
#define CM_PROB_FAILED_START 0x0000000A
#define CM_PROB_DISABLED 0x00000016
#define CM_PROB_FAILED_INSTALL 0x0000001C

extern "C" {
// The devices of one class (ClassGuid) or, with DIGCF_ALLCLASSES, of all
// classes; only those of one enumerator ("USB", "ROOT", ...) when one is
// named; only present ones with DIGCF_PRESENT. Without a class and without
// DIGCF_ALLCLASSES: INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER. A class no
// device has gives an empty set. Interface sets (DIGCF_DEVICEINTERFACE) are
// not kept: ERROR_INVALID_FLAGS.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags);
// The device at MemberIndex; past the last one FALSE with
// ERROR_NO_MORE_ITEMS. DeviceInfoData->cbSize must be sizeof(SP_DEVINFO_DATA)
// (else ERROR_INVALID_USER_BUFFER).
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
// One property of a device: texts as REG_SZ, id lists as REG_MULTI_SZ (texts
// each ending with a zero, then an empty one), ConfigFlags as REG_DWORD.
// RequiredSize gets the size in bytes; a buffer too small gives
// ERROR_INSUFFICIENT_BUFFER; a property the device does not have gives
// ERROR_INVALID_DATA.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                              DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);
// "ENUMERATOR\DEVICE\INSTANCE"; RequiredSize counts the terminating zero;
// ERROR_INSUFFICIENT_BUFFER when it does not fit.
BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize, PDWORD RequiredSize);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);

// An empty set, for devices to be made.
HDEVINFO WINAPI SetupDiCreateDeviceInfoList(const GUID* ClassGuid, HWND hwndParent);
// A new device in the set, not yet registered: with DICD_GENERATE_ID the
// name (no backslash) gives "ROOT\NAME\nnnn", the first free instance; else
// the name is the whole instance id, which must not exist
// (ERROR_DEVINST_ALREADY_EXISTS).
BOOL WINAPI SetupDiCreateDeviceInfoA(HDEVINFO DeviceInfoSet, PCSTR DeviceName, const GUID* ClassGuid,
                                     PCSTR DeviceDescription, HWND hwndParent, DWORD CreationFlags,
                                     PSP_DEVINFO_DATA DeviceInfoData);
// Sets SPDRP_HARDWAREID, SPDRP_COMPATIBLEIDS (REG_MULTI_SZ), SPDRP_FRIENDLYNAME
// (REG_SZ) or SPDRP_CONFIGFLAGS (REG_DWORD); others give
// ERROR_INVALID_REG_PROPERTY. A device not yet registered keeps them until
// it is.
BOOL WINAPI SetupDiSetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                              DWORD Property, const BYTE* PropertyBuffer, DWORD PropertyBufferSize);
// DIF_REGISTERDEVICE writes a new device into the registry, present;
// DIF_REMOVE takes a device out of it. Other requests have no class installer
// here: ERROR_DI_DO_DEFAULT.
BOOL WINAPI SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                                      PSP_DEVINFO_DATA DeviceInfoData);
// The device's hardware key ("Device Parameters" of its instance, DIREG_DEV)
// or its driver key (Control\Class\<Driver>, DIREG_DRV); INVALID_HANDLE_VALUE
// with ERROR_KEY_DOES_NOT_EXIST when it is not there.
HKEY WINAPI SetupDiOpenDevRegKey(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Scope,
                                 DWORD HwProfile, DWORD KeyType, REGSAM samDesired);
// The class name and class GUID of an INF file's [Version] section.
BOOL WINAPI SetupDiGetINFClassA(PCSTR InfName, LPGUID ClassGuid, PSTR ClassName, DWORD ClassNameSize,
                                PDWORD RequiredSize);
// An INF file opened for the INF calls: it must exist (ERROR_FILE_NOT_FOUND),
// and a Windows 95/NT 4 style file has a [Version] signature
// (ERROR_WRONG_INF_STYLE). A class given must be the file's
// (ERROR_CLASS_MISMATCH).
HINF WINAPI SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
void WINAPI SetupCloseInfFile(HINF InfHandle);

// The state of a device node as it is now: DN_* bits and a CM_PROB_* code
// (with DN_HAS_PROBLEM). A device no longer present gives
// CR_NO_SUCH_DEVNODE; flags other than 0 give CR_INVALID_FLAG.
CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags);
}

#include <string>
#include <vector>

namespace winshim {

// A device to put into the image, as `winshim device add` does.
struct DeviceSpec {
    std::string instanceId;  // "USB\VID_04B8&PID_0005\5&2B5F&0&1"
    std::vector<std::string> hardwareIds;
    std::vector<std::string> compatibleIds;
    std::string className;
    std::string classGuid;  // "{...}"
    std::string description;
    std::string driver;   // "{class guid}\0001"
    std::string service;
    bool present = true;  // connected now
    DWORD problem = 0;    // CM_PROB_* of its node
    bool disabled = false;
};

// Writes the device (replacing one with the same instance id) into the
// registry of the image in use. False with a message in error for a
// malformed instance id or a registry that cannot be written.
bool AddDevice(const DeviceSpec& device, std::string& error);

}  // namespace winshim
