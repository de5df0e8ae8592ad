// The System folder's programs that the layer carries out: expand.exe.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "test_decompress_support.h"
#include "win32.h"
#include "winshim/programs/sysprograms.h"
#include "winshim/testing.h"

namespace {

using decompress_support::CabFile;

class ExpandProgram : public ::testing::Test {
protected:
    void SetUp() override {
        Put("cabs/driver.cab", decompress_support::Cabinet({{"old.sy_", "old driver"},
                                                            {"qxui.dll", "user interface"},
                                                            {"sub\\QXMON.DLL", "monitor"},
                                                            {"readme.txt", "read me"}}));
        CreateDirectoryA("C:\\out", nullptr);
    }
    std::string Host(const std::string& relative) const { return image.drive('c') + "/" + relative; }
    void Put(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return in ? text.str() : "(missing)";
    }

    testsupport::MachineImage image{"XP"};
};

TEST_F(ExpandProgram, ExtractsTheFilesThatTheNamesMatch) {
    struct Case {
        const char* arguments;
        unsigned long exitCode;
        const char* extracted;  // "name=text ...", the files of C:\out afterwards
    } cases[] = {
        {"\"C:\\cabs\\driver.cab\" -F:old.sy_ \"C:\\out\"", 0, "old.sy_"},
        {"C:\\cabs\\driver.cab -f:\"QXUI.DLL\" C:\\out", 0, "qxui.dll"},
        {"C:\\cabs\\driver.cab /F:qx*.dll C:\\out", 0, "qxui.dll QXMON.DLL"},
        {"C:\\cabs\\driver.cab -F:* C:\\out", 0, "old.sy_ qxui.dll QXMON.DLL readme.txt"},
        {"C:\\cabs\\driver.cab -F:????????.txt C:\\out", ERROR_FILE_NOT_FOUND, ""},
        {"C:\\cabs\\driver.cab -F:missing.sys C:\\out", ERROR_FILE_NOT_FOUND, ""},
        {"C:\\cabs\\missing.cab -F:* C:\\out", ERROR_FILE_NOT_FOUND, ""},
        {"C:\\cabs\\driver.cab -F:* C:\\nowhere", ERROR_PATH_NOT_FOUND, ""},
        {"C:\\cabs\\driver.cab C:\\out", ERROR_INVALID_PARAMETER, ""},
        {"C:\\cabs\\driver.cab -F:* -R C:\\out", ERROR_INVALID_PARAMETER, ""},
        {"-F:* C:\\out", ERROR_INVALID_PARAMETER, ""},
    };
    const char* all[] = {"old.sy_", "qxui.dll", "QXMON.DLL", "readme.txt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        for (const char* name : all) DeleteFileA((std::string("C:\\out\\") + name).c_str());
        EXPECT_EQ(winshim::RunSystemProgramLine("expand.exe", c.arguments), c.exitCode);
        std::string found;
        for (const char* name : all)
            if (GetFileAttributesA((std::string("C:\\out\\") + name).c_str()) != INVALID_FILE_ATTRIBUTES)
                found += (found.empty() ? "" : " ") + std::string(name);
        EXPECT_EQ(found, c.extracted);
    }
    EXPECT_EQ(winshim::RunSystemProgramLine("EXPAND.EXE", "C:\\cabs\\driver.cab -F:old.sy_ C:\\out"), 0u);
    EXPECT_EQ(Get("out/old.sy_"), "old driver");
}

// An expansion stopped at any change (killed, in a process of its own)
// leaves the file's name with the old file or none, or the whole file, never
// a part that a later install would keep as present; the next expansion
// finishes it and leaves nothing beside it.
TEST_F(ExpandProgram, AnExpansionStoppedAnywhereLeavesTheOldFileOrNone) {
    const std::string whole(200000, 'u');
    Put("cabs/big.cab", decompress_support::Cabinet({{"unidrvui.dll", whole}}));
    for (const bool over : {false, true}) {
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE(std::string(over ? "over the old file" : "into a new name") + ", stopped at change " +
                         std::to_string(k));
            std::filesystem::remove_all(Host("out"));
            std::filesystem::create_directories(Host("out"));
            if (over) Put("out/unidrvui.dll", "old");
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
                _exit(static_cast<int>(
                    winshim::RunSystemProgramLine("expand.exe", "C:\\cabs\\big.cab -F:unidrvui.dll C:\\out")));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            const bool stopped = WIFSIGNALED(status);
            const std::string left = Get("out/unidrvui.dll");
            EXPECT_TRUE(left == whole || (stopped && left == (over ? "old" : "(missing)"))) << left.size() << " bytes";
            EXPECT_EQ(winshim::RunSystemProgramLine("expand.exe", "C:\\cabs\\big.cab -F:unidrvui.dll C:\\out"), 0u);
            EXPECT_EQ(Get("out/unidrvui.dll"), whole);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(Host("out")))
                names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"unidrvui.dll"});
            if (!stopped) break;
        }
    }
}

TEST_F(ExpandProgram, DamagedAndHostileCabinetsExtractNothing) {
    const std::string cab = decompress_support::Cabinet({{"a.sys", "aaaa"}, {"b.sys", "bbbb"}});
    Put("cabs/cut.cab", cab.substr(0, 30));
    Put("cabs/notacab.cab", "plain text");
    Put("cabs/hostile.cab", decompress_support::Cabinet({{"a.sys", "aaaa"}, {"..\\evil.sys", "evil"}}));
    for (const char* name : {"cut.cab", "notacab.cab", "hostile.cab"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(winshim::RunSystemProgramLine("expand.exe", std::string("C:\\cabs\\") + name + " -F:* C:\\out"), 0u);
        EXPECT_EQ(Get("out/a.sys"), "(missing)");
        EXPECT_EQ(Get("evil.sys"), "(missing)");
    }
}

TEST_F(ExpandProgram, TheImageHasItAsAProgramOfItsSystemFolder) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "expand.exe \"C:\\cabs\\driver.cab\" -F:readme.txt \"C:\\out\"";
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD exitCode = 99;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(Get("out/readme.txt"), "read me");
    EXPECT_NE(GetFileAttributesA("C:\\WINDOWS\\system32\\expand.exe"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
