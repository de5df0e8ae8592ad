// A driver's files staged in the environment's driver folder, as installers
// put them before they add the driver: adding it takes them into the
// version folder; a file offered from another folder is copied and stays.
#include <string>
#include <vector>

#include "conformance.h"

namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Put(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

TEST(StagedDriverFiles, AddingTheDriverTakesThemIntoTheVersionFolder) {
    SKIP_ON_WINE("Wine's local spooler copies the staged files and leaves them in the driver folder");
    char folder[MAX_PATH] = "";
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                           &needed));
    const std::string staged = std::string(folder) + "\\";
    const std::vector<std::string> names = {"CONF7QDRV.DLL", "CONF7Q.GPD", "CONF7QUI.DLL", "CONF7Q.INI"};
    for (const std::string& name : names) ASSERT_TRUE(Put(staged + name, name));
    char temp[MAX_PATH] = "";
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string outside = std::string(temp) + "CONF7Q.HLP";
    ASSERT_TRUE(Put(outside, "help"));

    std::string name = "Conformance Staged 7Q";
    std::string driverPath = staged + names[0], dataFile = staged + names[1], configFile = staged + names[2];
    std::string dependent = staged + names[3] + '\0' + outside + '\0' + '\0';
    DRIVER_INFO_3A info{};
    info.cVersion = 3;
    info.pName = &name[0];
    info.pDriverPath = &driverPath[0];
    info.pDataFile = &dataFile[0];
    info.pConfigFile = &configFile[0];
    info.pDependentFiles = &dependent[0];
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) << GetLastError();

    const std::string version = staged + "3\\";
    for (const std::string& file : names) {
        EXPECT_TRUE(Exists(version + file)) << file;
        EXPECT_FALSE(Exists(staged + file)) << file << " stays staged";
    }
    EXPECT_TRUE(Exists(version + "CONF7Q.HLP"));
    EXPECT_TRUE(Exists(outside)) << "a file from another folder is copied";

    EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, &name[0], DPD_DELETE_UNUSED_FILES, 0)) << GetLastError();
    DeleteFileA(outside.c_str());
    for (const std::string& file : names) DeleteFileA((staged + file).c_str());
}

}  // namespace
