// Plug-and-play devices of the product: whether one that product.ini lists
// under "Devices" is connected. SetupAPI and the configuration manager are
// loaded at run time, as older Windows versions may lack them.
#pragma once

#include <vector>

#include "CStdString.h"
#include "win32.h"

class Device {
public:
    Device();
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Installs a root-enumerated device of the given hardware id from an INF
    // file of its class.
    virtual bool InstallDevice(const CStdString& infPath, const CStdString& hardwareId);
    // Removes every device, present or not, that carries the hardware id.
    virtual bool RemoveDevice(const CStdString& hardwareId);

    // The device "Device<n>" of the "Devices" section of
    // "..\config\product.ini": true when a present, not root-enumerated device
    // with its hardware id has a device node that Windows reports on.
    bool IsDeviceConnected(unsigned n);

private:
    void LoadSetupApi();
    // The property of a device, grown to the size Windows asks for; false
    // when the device has none.
    bool ReadProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property, std::vector<BYTE>& value);
    bool HasHardwareId(HDEVINFO set, SP_DEVINFO_DATA& data, const CStdString& hardwareId);
    static bool NodeReports(DEVINST devInst);

    typedef BOOL(WINAPI* EnumDeviceInfoFn)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
    typedef BOOL(WINAPI* GetInfClassFn)(PCSTR, LPGUID, PSTR, DWORD, PDWORD);
    typedef HDEVINFO(WINAPI* GetClassDevsFn)(const GUID*, PCSTR, HWND, DWORD);
    typedef BOOL(WINAPI* DestroyDeviceInfoListFn)(HDEVINFO);
    typedef BOOL(WINAPI* CallClassInstallerFn)(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA);
    typedef BOOL(WINAPI* GetDeviceRegistryPropertyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD, PDWORD);
    typedef BOOL(WINAPI* CreateDeviceInfoFn)(HDEVINFO, PCSTR, const GUID*, PCSTR, HWND, DWORD, PSP_DEVINFO_DATA);
    typedef HDEVINFO(WINAPI* CreateDeviceInfoListFn)(const GUID*, HWND);
    typedef BOOL(WINAPI* SetDeviceRegistryPropertyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, const BYTE*, DWORD);
    typedef HINF(WINAPI* OpenInfFileFn)(PCSTR, PCSTR, DWORD, PUINT);
    typedef void(WINAPI* CloseInfFileFn)(HINF);
    typedef HKEY(WINAPI* OpenDevRegKeyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);

    bool usable;
    HMODULE setupApi;
    EnumDeviceInfoFn enumDeviceInfo;
    GetInfClassFn getInfClass;
    GetClassDevsFn getClassDevs;
    DestroyDeviceInfoListFn destroyDeviceInfoList;
    CallClassInstallerFn callClassInstaller;
    GetDeviceRegistryPropertyFn getDeviceRegistryProperty;
    CreateDeviceInfoFn createDeviceInfo;
    CreateDeviceInfoListFn createDeviceInfoList;
    SetDeviceRegistryPropertyFn setDeviceRegistryProperty;
    OpenInfFileFn openInfFile;
    CloseInfFileFn closeInfFile;
    OpenDevRegKeyFn openDevRegKey;
    // Kept for the install and removal operations.
    CStdString infPath;
    CStdString hardwareId;
    CStdString className;
};
