// Plug-and-play devices kept in the image's registry, seen through SetupAPI
// and the configuration manager, on an image of its own per test.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"

namespace {

const char kPrinterClass[] = "{4D36E979-E325-11CE-BFC1-08002BE10318}";
const GUID kPrinterGuid = {0x4D36E979, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
const GUID kBogusGuid = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Builds a printer spec whose two hardware ids and one compatible id are the ones the property
// test reads back as REG_MULTI_SZ, in this order. `present` defaults to true, and the driver key
// is the class string followed by "\\0001".
winshim::DeviceSpec Printer(const std::string& id, bool present = true) {
    winshim::DeviceSpec d;
    d.instanceId = id;
    d.hardwareIds = {"USBPRINT\\VENDORMODEL1234", "VENDORMODEL1234"};
    d.compatibleIds = {"USBPRINT\\VENDOR"};
    d.className = "Printer";
    d.classGuid = kPrinterClass;
    d.description = "Vendor Model 1234";
    d.driver = std::string(kPrinterClass) + "\\0001";
    d.present = present;
    return d;
}

class Devices : public ::testing::Test {
protected:
    // ASSERT_TRUE inside a void helper returns only from the helper, so a failed add is reported
    // but the calling test goes on running.
    void Add(const winshim::DeviceSpec& d) {
        std::string error;
        ASSERT_TRUE(winshim::AddDevice(d, error)) << error;
    }

    // The instance ids of a set, in order.
    static std::vector<std::string> Ids(HDEVINFO set) {
        // Walks the set by index until SetupDiEnumDeviceInfo fails. The check after the loop makes
        // sure it stopped because the list ran out (ERROR_NO_MORE_ITEMS) and not because of
        // another error. cbSize must be set before the first call, or the enumeration is refused.
        std::vector<std::string> ids;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            char id[256];
            EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, nullptr));
            ids.push_back(id);
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        return ids;
    }

    // A linear search, so the tests check membership without depending on the order a set lists
    // its devices in.
    static bool Contains(const std::vector<std::string>& ids, const std::string& id) {
        for (const std::string& i : ids)
            if (i == id) return true;
        return false;
    }

    // Built afresh for each test, so devices added by one test never show up in another.
    testsupport::MachineImage image_{"XP"};
};

// Three devices: a present USB printer, an absent USB printer and a present PCI device of another
// class. Present plus all classes gives the first and third; all classes alone adds the absent
// one; the printer class gives only the first; enumerator "usb" matches the "USB" ids whatever the
// case; a class no device has gives an empty set.
TEST_F(Devices, SetsHoldThePresentDevicesOfAClassOrOfAll) {
    Add(Printer("USB\\VID_1234&PID_0001\\1"));
    Add(Printer("USB\\VID_1234&PID_0001\\2", false));
    winshim::DeviceSpec other = Printer("PCI\\VEN_8086\\3");
    other.classGuid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    Add(other);

    struct Case {
        const GUID* guid;
        const char* enumerator;
        DWORD flags;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES, {"USB\\VID_1234&PID_0001\\1", "PCI\\VEN_8086\\3"}},
        {nullptr, nullptr, DIGCF_ALLCLASSES,
         {"USB\\VID_1234&PID_0001\\1", "USB\\VID_1234&PID_0001\\2", "PCI\\VEN_8086\\3"}},
        {&kPrinterGuid, nullptr, DIGCF_PRESENT, {"USB\\VID_1234&PID_0001\\1"}},
        {nullptr, "usb", DIGCF_ALLCLASSES, {"USB\\VID_1234&PID_0001\\1", "USB\\VID_1234&PID_0001\\2"}},
        {&kBogusGuid, nullptr, DIGCF_PRESENT, {}},
    };
    for (const Case& c : cases) {
        HDEVINFO set = SetupDiGetClassDevsA(c.guid, c.enumerator, nullptr, c.flags);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        std::vector<std::string> ids = Ids(set);
        // The count check together with the membership check below makes the listed set equal the
        // expected one in any order, given the ids are distinct.
        EXPECT_EQ(ids.size(), c.expected.size()) << c.flags;
        for (const std::string& id : c.expected) EXPECT_TRUE(Contains(ids, id)) << id;
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
}

// Clearing the last error first proves the refusal itself set ERROR_INVALID_PARAMETER, which comes
// from asking for present devices with no class and no DIGCF_ALLCLASSES.
TEST_F(Devices, SetCallsRefuseWhatWindowsRefuses) {
    SetLastError(0);
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    // One byte short of the structure's size is refused with ERROR_INVALID_USER_BUFFER, even on a
    // valid set.
    data.cbSize = sizeof data - 1;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // A second destroy, and any later use of the destroyed handle, fail with ERROR_INVALID_HANDLE,
    // even with a correct cbSize.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Devices, PropertiesComeWithTheirTypeAndSize) {
    Add(Printer("USB\\VID_1234&PID_0001\\1"));
    HDEVINFO set = SetupDiGetClassDevsA(&kPrinterGuid, nullptr, nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    EXPECT_EQ(std::memcmp(&data.ClassGuid, &kPrinterGuid, sizeof(GUID)), 0);

    // Asking with no buffer gives the size; a buffer one byte short too.
    const std::string ids = std::string("USBPRINT\\VENDORMODEL1234") + '\0' + "VENDORMODEL1234" + '\0' + '\0';
    DWORD type = 0, required = 0;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Each id ends in its NUL, plus one closing NUL: 24 + 1 + 15 + 1 + 1 = 42 bytes.
    EXPECT_EQ(required, ids.size());
    std::vector<BYTE> buffer(required);
    // With 41 bytes the call still fails with ERROR_INVALID_BUFFER, so the size reported is exact
    // and not padded.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, buffer.data(), required - 1,
                                                   &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, buffer.data(), required,
                                                  &required));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), ids);

    struct Case {
        DWORD property;
        DWORD type;
        std::string value;
    };
    const Case texts[] = {
        {SPDRP_ENUMERATOR_NAME, REG_SZ, "USB"},
        {SPDRP_CLASS, REG_SZ, "Printer"},
        {SPDRP_CLASSGUID, REG_SZ, kPrinterClass},
        {SPDRP_DEVICEDESC, REG_SZ, "Vendor Model 1234"},
        {SPDRP_COMPATIBLEIDS, REG_MULTI_SZ, std::string("USBPRINT\\VENDOR") + '\0' + '\0'},
    };
    for (const Case& c : texts) {
        char value[256] = {};
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, c.property, &type, reinterpret_cast<PBYTE>(value),
                                                      sizeof value, &required))
            << c.property;
        EXPECT_EQ(type, c.type);
        // For REG_SZ the reported size counts the terminating NUL, so "USB" gives 4 bytes. The
        // REG_MULTI_SZ value already carries its own NULs.
        std::string expected = c.type == REG_SZ ? c.value + '\0' : c.value;
        EXPECT_EQ(std::string(value, required), expected) << c.property;
    }
    // The spec sets no friendly name, so reading that property fails with ERROR_INVALID_DATA.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type, buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

    char id[8];
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The id has 23 characters, and the required size also counts the NUL: 24.
    EXPECT_EQ(required, sizeof "USB\\VID_1234&PID_0001\\1");
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(Devices, NodeStatusFollowsTheDeviceNow) {
    winshim::DeviceSpec ok = Printer("USB\\VID_1234&PID_0001\\1");
    winshim::DeviceSpec failing = Printer("USB\\VID_1234&PID_0001\\2");
    failing.problem = CM_PROB_FAILED_START;
    winshim::DeviceSpec disabled = Printer("USB\\VID_1234&PID_0001\\3");
    disabled.disabled = true;
    winshim::DeviceSpec root = Printer("ROOT\\PRINTER\\0000");
    // The first three are USB devices; the last has a ROOT id, which makes it root-enumerated.
    for (const auto& d : {ok, failing, disabled, root}) Add(d);

    HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    struct Expected {
        ULONG status;
        ULONG problem;
    };
    std::map<std::string, Expected> expected = {
        {ok.instanceId, {DN_STARTED | DN_DRIVER_LOADED | DN_REMOVABLE, 0}},
        {failing.instanceId, {DN_HAS_PROBLEM | DN_REMOVABLE, CM_PROB_FAILED_START}},
        {disabled.instanceId, {DN_HAS_PROBLEM | DN_REMOVABLE, CM_PROB_DISABLED}},
        {root.instanceId, {DN_STARTED | DN_ROOT_ENUMERATED, 0}},
    };
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    DEVINST okNode = 0;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        char id[256];
        ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, id, sizeof id, nullptr));
        ULONG status = 0, problem = 0;
        ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0), static_cast<CONFIGRET>(CR_SUCCESS)) << id;
        // at() throws for an id not in the map, so any unexpected device listed fails the test.
        const Expected& e = expected.at(id);
        // Only the expected bits must be set; the status may carry other bits besides.
        EXPECT_EQ(status & e.status, e.status) << id;
        // DN_HAS_PROBLEM must be set exactly when a problem code is expected.
        EXPECT_EQ((status & DN_HAS_PROBLEM) != 0, e.problem != 0) << id;
        EXPECT_EQ(problem, e.problem) << id;
        if (ok.instanceId == id) okNode = data.DevInst;
    }
    ASSERT_NE(okNode, 0u);
    // The node handle is used after its set is destroyed, so it must stay valid apart from the
    // set.
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    ULONG status = 0, problem = 0;
    // Any nonzero flags are refused, a null status pointer is refused, and an arbitrary node
    // number gives CR_INVALID_DEVNODE.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, okNode, 1), static_cast<CONFIGRET>(CR_INVALID_FLAG));
    EXPECT_EQ(CM_Get_DevNode_Status(nullptr, &problem, okNode, 0), static_cast<CONFIGRET>(CR_INVALID_POINTER));
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, 0xFFFF, 0), static_cast<CONFIGRET>(CR_INVALID_DEVNODE));
    // Pulled out after it was listed: its node is gone.
    Add(Printer(ok.instanceId, false));
    // Adding the same id again, marked absent, replaces the device, and its old node handle now
    // gives CR_NO_SUCH_DEVNODE.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, okNode, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
}

TEST_F(Devices, MadeDevicesAreRegisteredAndRemoved) {
    std::ofstream(image_.drive('c') + "/printer.inf") << ("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer ; the class\r\n"
                           "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n");
    GUID guid{};
    char name[32];
    DWORD required = 0;
    // The comment after "Printer" on the Class line is dropped. The required size counts the NUL:
    // sizeof "Printer" is 8.
    ASSERT_TRUE(SetupDiGetINFClassA("C:\\printer.inf", &guid, name, sizeof name, &required));
    EXPECT_STREQ(name, "Printer");
    EXPECT_EQ(required, sizeof "Printer");
    EXPECT_EQ(std::memcmp(&guid, &kPrinterGuid, sizeof guid), 0);
    EXPECT_FALSE(SetupDiGetINFClassA("C:\\missing.inf", &guid, name, sizeof name, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    HINF inf = SetupOpenInfFileA("C:\\printer.inf", "Printer", INF_STYLE_WIN4, nullptr);
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(inf);
    // Opening with a class other than the one the INF names fails with ERROR_CLASS_MISMATCH.
    EXPECT_EQ(SetupOpenInfFileA("C:\\printer.inf", "Net", INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_MISMATCH));

    HDEVINFO set = SetupDiCreateDeviceInfoList(&kPrinterGuid, nullptr);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // With DICD_GENERATE_ID the name "Printer" becomes the id ROOT\\PRINTER\\0000 (the path
    // checked below), and "Made" becomes the device description.
    ASSERT_TRUE(SetupDiCreateDeviceInfoA(set, "Printer", &kPrinterGuid, "Made", nullptr, DICD_GENERATE_ID, &data));
    const std::string ids = std::string("ROOT\\MADE") + '\0' + '\0';
    ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID,
                                                  reinterpret_cast<const BYTE*>(ids.data()),
                                                  static_cast<DWORD>(ids.size())));
    // The class property cannot be set this way; the call fails with ERROR_INVALID_REG_PROPERTY.
    EXPECT_FALSE(SetupDiSetDeviceRegistryPropertyA(set, &data, SPDRP_CLASS, reinterpret_cast<const BYTE*>("x"), 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_REG_PROPERTY));
    // Nothing is in the registry before it is registered.
    HKEY key = nullptr;
    const char path[] = "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\PRINTER\\0000";
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &data));
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_FALSE(SetupDiCallClassInstaller(0x7, set, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DI_DO_DEFAULT));
    // No device key was made for this device, so opening one returns INVALID_HANDLE_VALUE cast to
    // HKEY and sets ERROR_KEY_DOES_NOT_EXIST.
    EXPECT_EQ(SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ),
              reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST));
    // A second one takes the next instance number.
    SP_DEVINFO_DATA second{};
    second.cbSize = sizeof second;
    ASSERT_TRUE(SetupDiCreateDeviceInfoA(set, "Printer", &kPrinterGuid, nullptr, nullptr, DICD_GENERATE_ID, &second));
    // Flags 0 take the name as a full instance id. That id is already in the set, so creating it
    // again fails with ERROR_DEVINST_ALREADY_EXISTS.
    EXPECT_FALSE(SetupDiCreateDeviceInfoA(set, "ROOT\\PRINTER\\0000", &kPrinterGuid, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVINST_ALREADY_EXISTS));
    char id[64];
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &second, id, sizeof id, nullptr));
    EXPECT_STREQ(id, "ROOT\\PRINTER\\0001");
    // The second device was never registered, so only 0000 reaches the registry.
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    set = SetupDiGetClassDevsA(&kPrinterGuid, "ROOT", nullptr, DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    // This reuses `data`, whose cbSize is still set. The first present ROOT printer is the
    // registered one.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    char desc[32];
    // The type and required-size pointers may be null when the buffer is big enough.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_DEVICEDESC, nullptr,
                                                  reinterpret_cast<PBYTE>(desc), sizeof desc, nullptr));
    EXPECT_STREQ(desc, "Made");
    ASSERT_TRUE(SetupDiCallClassInstaller(DIF_REMOVE, set, &data));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // After the only registered instance is removed, its parent ROOT\\PRINTER key is gone too.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\PRINTER", 0, KEY_READ, &key),
              ERROR_SUCCESS);
}

TEST_F(Devices, BadDeviceIdsAreRefused) {
    // Valid ids have exactly three non-empty parts separated by backslashes. Each case breaks
    // that: none, one or two parts, an empty first, middle or last part, or four parts.
    for (const char* id : {"", "USB", "USB\\VID", "\\VID\\1", "USB\\\\1", "USB\\VID\\1\\2", "USB\\VID\\"}) {
        winshim::DeviceSpec d = Printer(id);
        std::string error;
        EXPECT_FALSE(winshim::AddDevice(d, error)) << id;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
