// OEM INF copies on an image of their own per test: the names chosen, the
// companion, the copy styles and the rights asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"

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
    FreeLibrary(setupapi);
}

}  // namespace
