// "Scan": finds the product's scanner devices among all devices of the
// system, by their hardware ids, and removes them ("UNINSTALL"); also tells
// whether one is present. "Reboot" (RebootAlertAction.h) is its neighbour.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

// Whether the driver catalogue's "Scanners" section lists the hardware id.
bool IsScannerHardwareId(const char* id);

class ScanAction : public Action {
public:
    // Argument: the operation, "UNINSTALL" (any case) or anything else.
    explicit ScanAction(std::vector<CStdString> arguments);
    ~ScanAction() override;

    // Removes every scanner device; true when at least one was found, even
    // when its removal failed.
    bool Perform() override;
    // It removes devices and makes nothing: no scanner found is no
    // incomplete install.
    bool FailureLeavesUndone() override { return false; }
    // Every scan is the same scan.
    bool IsEqual(const Action* other) override;
    // Whether a device with a scanner hardware id exists; false when the
    // device-setup library is not usable.
    virtual bool IsScannerPresent();

    // Walks every device: in detect mode only tests them, otherwise removes
    // each scanner device. Whether a scanner device was found.
    bool enumerateDevices(bool detect);
    bool isScanner(HDEVINFO devices, SP_DEVINFO_DATA* device);
    // Removes the device when it is a scanner; whether it was one.
    bool uninstallCallback(HDEVINFO devices, SP_DEVINFO_DATA* device);
    // The device's hardware-id multi-string, size bytes; empty and size 0
    // when the device has none.
    std::vector<BYTE> getHardwareIds(HDEVINFO devices, SP_DEVINFO_DATA* device, DWORD& size);

private:
    typedef BOOL(WINAPI* EnumDeviceInfoFn)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
    typedef BOOL(WINAPI* GetInfClassFn)(PCSTR, LPGUID, PSTR, DWORD, PDWORD);
    typedef HDEVINFO(WINAPI* GetClassDevsFn)(const GUID*, PCSTR, HWND, DWORD);
    typedef BOOL(WINAPI* DestroyDeviceInfoListFn)(HDEVINFO);
    typedef BOOL(WINAPI* CallClassInstallerFn)(DI_FUNCTION, HDEVINFO, PSP_DEVINFO_DATA);
    typedef BOOL(WINAPI* GetDeviceRegistryPropertyFn)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE, DWORD,
                                                      PDWORD);

    int operation;  // 0: remove; -1: an unknown word
    bool enabled;   // the library and all six of its functions were found
    HMODULE setupApi;
    EnumDeviceInfoFn enumDeviceInfo;
    GetInfClassFn getInfClass;
    GetClassDevsFn getClassDevs;
    DestroyDeviceInfoListFn destroyDeviceInfoList;
    CallClassInstallerFn callClassInstaller;
    GetDeviceRegistryPropertyFn getDeviceRegistryProperty;
};
