#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "FileUtil.h"
#include "MachineImage.h"
#include "TempDir.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

// Runs the winshim command with the image in use; returns its exit status
// and what it printed on standard output.
int RunTool(const std::string& args, std::string* out = nullptr) {
    std::string cmd = std::string(WINSHIM_TOOL_PATH) + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WinshimTool, InitRefusesToOverwriteUnlessForced) {
    testsupport::TempDir dir;
    std::string image = dir.file("img");
    EXPECT_EQ(RunTool("init --os 2000 " + image), 0);
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image, facts));
    EXPECT_EQ(facts.os, "2000");
    EXPECT_TRUE(testsupport::FileExists(image + "/registry.db"));
    EXPECT_TRUE(testsupport::FileExists(image + "/drive_c"));

    std::ofstream(image + "/keep.txt") << "not part of the image";
    EXPECT_EQ(RunTool("init --os XP " + image), 1);
    ASSERT_TRUE(winshim::ReadMachineFacts(image, facts));
    EXPECT_EQ(facts.os, "2000");
    EXPECT_EQ(RunTool("init --force --os XP " + image), 0);
    ASSERT_TRUE(winshim::ReadMachineFacts(image, facts));
    EXPECT_EQ(facts.os, "XP");
    EXPECT_TRUE(testsupport::FileExists(image + "/keep.txt"));

    EXPECT_EQ(RunTool("init --os OS2 " + dir.file("other")), 1);
    EXPECT_FALSE(testsupport::FileExists(dir.file("other/machine.ini")));
    EXPECT_EQ(RunTool("bogus"), 2);
    std::string help;
    EXPECT_EQ(RunTool("--help", &help), 0);
    for (const std::string& os : winshim::KnownOperatingSystems()) EXPECT_NE(help.find(" " + os), std::string::npos);
}

TEST(WinshimTool, RegImportExportQuery) {
    testsupport::TempDir dir;
    std::string reg = dir.file("in.reg");
    std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Tool]\n"
                          "\"Name\"=\"value\"\n\"Num\"=dword:00000010\n\n[HKEY_LOCAL_MACHINE\\Software\\Tool\\Sub]\n";
    ASSERT_EQ(RunTool("reg import " + reg), 0);

    std::string out;
    ASSERT_EQ(RunTool("reg query HKLM\\\\Software\\\\Tool", &out), 0);
    EXPECT_NE(out.find("    Name    REG_SZ    value\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    Num    REG_DWORD    0x10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("HKLM\\Software\\Tool\\Sub\n"), std::string::npos) << out;
    ASSERT_EQ(RunTool("reg query HKLM\\\\Software\\\\Tool Num", &out), 0);
    EXPECT_NE(out.find("0x10"), std::string::npos);
    EXPECT_EQ(RunTool("reg query HKLM\\\\Software\\\\Tool Missing"), 1);
    EXPECT_EQ(RunTool("reg query HKLM\\\\Software\\\\Nowhere"), 1);

    std::string file = dir.file("out.reg");
    ASSERT_EQ(RunTool("reg export HKLM\\\\Software\\\\Tool " + file), 0);
    std::string bytes = testsupport::ReadFileBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16 as Windows writes .reg files
    ASSERT_EQ(RunTool("reg export HKLM\\\\Software\\\\Tool", &out), 0);
    EXPECT_EQ(out.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    EXPECT_NE(out.find("[HKEY_LOCAL_MACHINE\\Software\\Tool\\Sub]"), std::string::npos);

    std::ofstream(dir.file("bad.reg")) << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software\\X\n";
    EXPECT_EQ(RunTool("reg import " + dir.file("bad.reg")), 1);
    EXPECT_EQ(RunTool("reg import " + dir.file("missing.reg")), 1);
}

TEST(WinshimTool, RegSeesTheNativeViewOfAnX64Image) {
    testsupport::MachineImage image("VISTA64");
    // This test program is a 32-bit program of the image: its key lands in
    // the 32-bit view, which the host tool names by its node.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tool32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RunTool("reg query \"HKLM\\Software\\Tool32\""), 1);
    EXPECT_EQ(RunTool("reg query \"HKLM\\Software\\Wow6432Node\\Tool32\""), 0);
    std::string out;
    ASSERT_EQ(RunTool("reg query \"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\" ProgramFilesDir", &out), 0);
    EXPECT_NE(out.find("C:\\Program Files\n"), std::string::npos) << out;
    // What a .reg file names is where the 64-bit view keeps it.
    testsupport::TempDir dir;
    std::ofstream(dir.file("in.reg")) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Tool64]\n";
    ASSERT_EQ(RunTool("reg import " + dir.file("in.reg")), 0);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tool64", 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tool64", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(WinshimTool, PrintersDriversAndPorts) {
    testsupport::MachineImage image;
    EXPECT_EQ(RunTool("printer add Laser --driver \"Laser 5000\" --port LPT1:"), 1) << "no such driver yet";
    ASSERT_EQ(RunTool("driver add \"Laser 5000\" --file UNIDRV.DLL"), 0);
    ASSERT_EQ(RunTool("driver add \"Laser 5000\" --env \"Windows 4.0\""), 0);
    EXPECT_EQ(RunTool("driver add \"Laser 5000\""), 1) << "already there";
    ASSERT_EQ(RunTool("port add IP_10.0.0.9 --monitor \"Standard TCP/IP Port\""), 0);
    ASSERT_EQ(RunTool("printer add Laser --driver \"Laser 5000\" --port IP_10.0.0.9 --share LASER"), 0);
    EXPECT_EQ(RunTool("printer add Other --port LPT1:"), 2);

    std::string out;
    ASSERT_EQ(RunTool("printer list", &out), 0);
    EXPECT_EQ(out, "Laser\tdriver=Laser 5000\tport=IP_10.0.0.9\tshare=LASER\tattributes=0x48\tstatus=0x0\n");
    ASSERT_EQ(RunTool("driver list", &out), 0);
    EXPECT_EQ(out, "Laser 5000\tWindows 4.0\tversion 0\nLaser 5000\tWindows NT x86\tversion 3\n");
    ASSERT_EQ(RunTool("port list", &out), 0);
    EXPECT_NE(out.find("LPT1:\tLocal Port\n"), std::string::npos) << out;
    EXPECT_NE(out.find("IP_10.0.0.9\tStandard TCP/IP Port\n"), std::string::npos) << out;
    // What the tool wrote, the spooler shows this process.
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_GT(needed, 0u);
}

TEST(WinshimTool, ServiceStateIsSharedByTheImagesProcesses) {
    testsupport::MachineImage image;
    std::string out;
    ASSERT_EQ(RunTool("service spooler", &out), 0);
    EXPECT_EQ(out, "spooler\tRUNNING\tcheckpoint 0\twait hint 0\n");
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
    ASSERT_EQ(RunTool("service Spooler", &out), 0);
    EXPECT_EQ(out, "Spooler\tSTOPPED\tcheckpoint 0\twait hint 0\n");

    ASSERT_EQ(RunTool("service Spooler --start-ms never --wait-hint 30000"), 0);
    ASSERT_TRUE(StartServiceA(spooler, 0, nullptr));
    ASSERT_EQ(RunTool("service Spooler", &out), 0);
    EXPECT_EQ(out, "Spooler\tSTART_PENDING\tcheckpoint 1\twait hint 30000\n");
    EXPECT_EQ(RunTool("service Spooler --start-ms soon"), 2);
    EXPECT_EQ(RunTool("service NoSuchService"), 1);
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
}

}  // namespace

namespace {

TEST(WinshimTool, DeviceAddPutsAConnectedDeviceIntoTheImage) {
    ASSERT_EQ(RunTool("device add 'USB\\VID_04B8&PID_0005\\1' --hardware-id 'USBPRINT\\MODEL1' --hardware-id MODEL1 "
                      "--class Printer --class-guid '{4D36E979-E325-11CE-BFC1-08002BE10318}' --desc 'A printer' "
                      "--problem 10"),
              0);
    ASSERT_EQ(RunTool("device add 'USB\\VID_04B8&PID_0006\\1' --hardware-id MODEL2 --absent"), 0);
    EXPECT_EQ(RunTool("device add 'USB\\NOINSTANCE' --hardware-id X"), 1);
    EXPECT_EQ(RunTool("device add 'USB\\VID\\1'"), 2);
    EXPECT_EQ(RunTool("device add 'USB\\VID\\1' --hardware-id X --problem many"), 2);
    EXPECT_EQ(RunTool("device remove 'USB\\VID\\1'"), 2);

    HDEVINFO set = SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &data));
    char ids[64] = {};
    DWORD size = 0;
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, nullptr, reinterpret_cast<PBYTE>(ids),
                                                  sizeof ids, &size));
    EXPECT_EQ(std::string(ids, size), std::string("USBPRINT\\MODEL1") + '\0' + "MODEL1" + '\0' + '\0');
    ULONG status = 0, problem = 0;
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0), static_cast<CONFIGRET>(CR_SUCCESS));
    EXPECT_EQ(problem, 10u);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    // The absent one is known but not present.
    set = SetupDiGetClassDevsA(nullptr, "USB", nullptr, DIGCF_ALLCLASSES);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 1, &data));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 2, &data));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

}  // namespace
