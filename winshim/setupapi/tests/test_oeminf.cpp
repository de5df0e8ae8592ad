// OEM INF copies on an image of their own per test: the names chosen, the
// companion, the copy styles and the rights asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Environment.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

const char kInf[] = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n";

class OemInfLayer : public ::testing::Test {
protected:
    std::string Host(const std::string& relative) const { return image.drive('c') + "/" + relative; }
    void Put(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << text;
    }
    bool HostExists(const std::string& relative) const { return std::ifstream(Host(relative)).good(); }

    // The call with SPOST_PATH and no media folder; its path, else its error.
    std::string Copy(const char* inf, DWORD style) {
        char buffer[MAX_PATH] = {};
        SetLastError(0);
        if (!SetupCopyOEMInfA(inf, nullptr, SPOST_PATH, style, buffer, sizeof buffer, nullptr, nullptr))
            return "error " + std::to_string(GetLastError()) + (buffer[0] ? std::string(" ") + buffer : "");
        return buffer;
    }

    testsupport::MachineImage image{"XP"};
};

TEST_F(OemInfLayer, TakesTheFirstNameFreeOfBothFiles) {
    Put("src/a.inf", std::string(kInf) + "; a\r\n");
    Put("src/b.inf", std::string(kInf) + "; b\r\n");
    Put("src/c.inf", std::string(kInf) + "; c\r\n");
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_TRUE(HostExists("WINDOWS/inf/oem0.PNF"));
    // A companion left without its INF keeps its number taken.
    Put("WINDOWS/inf/oem1.PNF", "stale");
    EXPECT_EQ(Copy("C:\\src\\b.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem2.inf");
    // A freed number is used again.
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\inf\\oem0.inf"));
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\inf\\oem0.PNF"));
    EXPECT_EQ(Copy("C:\\src\\c.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem0.inf");
    // The source stays unless asked otherwise.
    EXPECT_TRUE(HostExists("src/c.inf"));
}

// The copy and its companion are whole on the disk when the call returns: a
// power loss right after it leaves both with their contents, and nothing
// staged beside them.
TEST_F(OemInfLayer, TheCopyAndItsCompanionAreWholeOnTheDiskWhenTheCallReturns) {
    Put("src/a.inf", std::string(kInf) + "; a\r\n");
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ASSERT_EQ(Copy("C:\\src\\a.inf", 0), "C:\\WINDOWS\\inf\\oem0.inf");
    }
    ASSERT_GE(winshim::testing::CutPower(image.root()), 0);
    std::ifstream inf(Host("WINDOWS/inf/oem0.inf"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(inf), {}), std::string(kInf) + "; a\r\n");
    std::ifstream companion(Host("WINDOWS/inf/oem0.PNF"), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(companion), {});
    EXPECT_EQ(text.rfind("Precompiled INF\r\n", 0), 0u) << text;
    EXPECT_FALSE(HostExists("WINDOWS/inf/oem0.inf.~new"));
    EXPECT_FALSE(HostExists("WINDOWS/inf/oem0.PNF.~new"));
}

// A copy stopped before its names were given leaves its staged files, which
// the next copy to take that number replaces.
TEST_F(OemInfLayer, WhatAStoppedCopyStagedGoesWithTheNextCopy) {
    Put("src/b.inf", std::string(kInf) + "; b\r\n");
    Put("WINDOWS/inf/oem0.inf.~new", "cut");
    Put("WINDOWS/inf/oem0.PNF.~new", "cut");
    EXPECT_EQ(Copy("C:\\src\\b.inf", 0), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_FALSE(HostExists("WINDOWS/inf/oem0.inf.~new"));
    EXPECT_FALSE(HostExists("WINDOWS/inf/oem0.PNF.~new"));
    EXPECT_TRUE(HostExists("WINDOWS/inf/oem0.PNF"));
}

TEST_F(OemInfLayer, CopyStyles) {
    Put("src/a.inf", kInf);
    Put("src/other.inf", std::string(kInf) + "; other\r\n");
    EXPECT_EQ(Copy("C:\\src\\other.inf", SP_COPY_REPLACEONLY), "error 2");
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_DELETESOURCE), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_FALSE(HostExists("src/a.inf"));
    Put("src/a.inf", kInf);
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_REPLACEONLY), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_NOOVERWRITE), "error 80 C:\\WINDOWS\\inf\\oem0.inf");
    // One byte more is another INF.
    Put("src/a.inf", std::string(kInf) + " ");
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem1.inf");
}

TEST_F(OemInfLayer, OnlyAnAdministratorCopies) {
    winshim::MachineFacts facts = winshim::Machine();
    facts.administrator = false;
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
    Put("src/a.inf", kInf);
    EXPECT_EQ(Copy("C:\\src\\a.inf", SP_COPY_NOOVERWRITE), "error 5");
    EXPECT_FALSE(HostExists("WINDOWS/inf/oem0.inf"));
}

TEST_F(OemInfLayer, BadArguments) {
    Put("src/a.inf", kInf);
    char buffer[MAX_PATH];
    EXPECT_FALSE(SetupCopyOEMInfA(nullptr, nullptr, SPOST_PATH, 0, buffer, sizeof buffer, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetupCopyOEMInfA("C:\\src\\a.inf", nullptr, SPOST_MAX, 0, buffer, sizeof buffer, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Without a buffer only the size is told, and the copy is made.
    DWORD required = 0;
    EXPECT_TRUE(SetupCopyOEMInfA("C:\\src\\a.inf", nullptr, SPOST_NONE, 0, nullptr, 0, &required, nullptr));
    EXPECT_EQ(required, sizeof "C:\\WINDOWS\\inf\\oem0.inf");
}

TEST_F(OemInfLayer, ExportedBySetupapi) {
    HMODULE setupapi = LoadLibraryA("setupapi.dll");
    ASSERT_NE(setupapi, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupCopyOEMInfA")),
              reinterpret_cast<void*>(&SetupCopyOEMInfA));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupGetInfInformationA")),
              reinterpret_cast<void*>(&SetupGetInfInformationA));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(setupapi, "SetupQueryInfOriginalFileInformationA")),
              reinterpret_cast<void*>(&SetupQueryInfOriginalFileInformationA));
    FreeLibrary(setupapi);
}

// The original name of an INF as SetupAPI tells it, found by the search;
// the error when the call fails.
std::string Original(const char* spec, DWORD search = INFINFO_INF_NAME_IS_ABSOLUTE) {
    DWORD required = 0;
    if (!SetupGetInfInformationA(spec, search, nullptr, 0, &required)) return "error " + std::to_string(GetLastError());
    std::vector<BYTE> buffer(required);
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    if (!SetupGetInfInformationA(spec, search, info, required, nullptr))
        return "error " + std::to_string(GetLastError());
    SP_ORIGINAL_FILE_INFO_A original{};
    original.cbSize = sizeof original;
    if (!SetupQueryInfOriginalFileInformationA(info, 0, nullptr, &original))
        return "error " + std::to_string(GetLastError());
    return original.OriginalInfName + std::string(original.OriginalCatalogName[0] ? " " : "") +
           original.OriginalCatalogName;
}

// A copy names the INF it was copied from, by its companion, whatever
// number it took; any other INF names itself.
TEST_F(OemInfLayer, ACopyNamesTheInfItWasCopiedFrom) {
    Put("src/Kappa.inf", std::string(kInf) + "CatalogFile=kappa.cat ; signed\r\n");
    Put("src/other.inf", std::string(kInf) + "; other\r\n");
    EXPECT_EQ(Copy("C:\\src\\other.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_EQ(Copy("C:\\src\\Kappa.inf", SP_COPY_NOOVERWRITE), "C:\\WINDOWS\\inf\\oem1.inf");
    EXPECT_EQ(Original("C:\\WINDOWS\\inf\\oem0.inf"), "other.inf");
    EXPECT_EQ(Original("C:\\WINDOWS\\inf\\oem1.inf"), "Kappa.inf kappa.cat");
    EXPECT_EQ(Original("oem1.inf", INFINFO_DEFAULT_SEARCH), "Kappa.inf kappa.cat");
    EXPECT_EQ(Original("C:\\src\\Kappa.inf"), "Kappa.inf kappa.cat");
    // A companion that names no source: the INF names itself.
    Put("WINDOWS/inf/oem1.PNF", "stale");
    EXPECT_EQ(Original("C:\\WINDOWS\\inf\\oem1.inf"), "oem1.inf kappa.cat");
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\inf\\oem0.PNF"));
    EXPECT_EQ(Original("C:\\WINDOWS\\inf\\oem0.inf"), "oem0.inf");
}

// The companion's first "Source=" line that names a file gives the name: a
// line naming a folder, nothing, or nothing before a NUL is passed by, and
// without another the copy names itself.
TEST_F(OemInfLayer, ACompanionLineThatNamesNoFileIsPassedBy) {
    using namespace std::string_literals;
    Put("WINDOWS/inf/oem4.inf", kInf);
    const struct {
        std::string companion;
        const char* original;
    } cases[] = {
        {"Source=C:\\Drivers\\\r\nSource=C:\\src\\Kappa.inf\r\n", "Kappa.inf"},
        {"Source=C:\\Drivers\\\r\n", "oem4.inf"},
        {"Source=\r\n", "oem4.inf"},
        {"Source=\0C:\\src\\Zeta.inf\r\n"s, "oem4.inf"},
        {"Source=\0\r\nSource=D:/x/y/kappa.INF"s, "kappa.INF"},
        {"Source=C:\\src\\Ka\0ppa.inf\r\n"s, "Ka"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.companion);
        Put("WINDOWS/inf/oem4.PNF", c.companion);
        EXPECT_EQ(Original("C:\\WINDOWS\\inf\\oem4.inf"), c.original);
    }
}

TEST_F(OemInfLayer, InfInformationRefusals) {
    Put("src/a.inf", kInf);
    EXPECT_EQ(Original("C:\\src\\missing.inf"), "error 2");
    EXPECT_EQ(Original("missing.inf", INFINFO_DEFAULT_SEARCH), "error 2");
    EXPECT_EQ(Original("C:\\src\\a.inf", INFINFO_INF_PATH_LIST_SEARCH), "error 87");
    EXPECT_EQ(Original("C:\\src\\a.inf", INFINFO_INF_SPEC_IS_HINF), "error 87");
    DWORD required = 0;
    ASSERT_TRUE(SetupGetInfInformationA("C:\\src\\a.inf", INFINFO_INF_NAME_IS_ABSOLUTE, nullptr, 0, &required));
    std::vector<BYTE> buffer(required);
    auto* info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    EXPECT_FALSE(SetupGetInfInformationA("C:\\src\\a.inf", INFINFO_INF_NAME_IS_ABSOLUTE, info, required - 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(SetupGetInfInformationA("C:\\src\\a.inf", INFINFO_INF_NAME_IS_ABSOLUTE, info, required, nullptr));
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_WIN4));
    EXPECT_EQ(info->InfCount, 1u);
    SP_ORIGINAL_FILE_INFO_A original{};
    original.cbSize = sizeof original - 1;
    EXPECT_FALSE(SetupQueryInfOriginalFileInformationA(info, 0, nullptr, &original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    original.cbSize = sizeof original;
    EXPECT_FALSE(SetupQueryInfOriginalFileInformationA(info, 1, nullptr, &original));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Put("src/old.inf", "[Strings]\r\nA=1\r\n");
    ASSERT_TRUE(SetupGetInfInformationA("C:\\src\\old.inf", INFINFO_INF_NAME_IS_ABSOLUTE, nullptr, 0, &required));
    buffer.assign(required, 0);
    info = reinterpret_cast<PSP_INF_INFORMATION>(buffer.data());
    ASSERT_TRUE(SetupGetInfInformationA("C:\\src\\old.inf", INFINFO_INF_NAME_IS_ABSOLUTE, info, required, nullptr));
    EXPECT_EQ(info->InfStyle, static_cast<DWORD>(INF_STYLE_OLDNT));
}

}  // namespace
