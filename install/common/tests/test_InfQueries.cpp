#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ImageFiles.h"
#include "IniFile.h"
#include "MachineImage.h"

namespace {

// One printer INF: a first maker whose models do not hold the device, then a
// maker with x86, XP x86 and x64 model sections beside the undecorated one.
// Each models section names its own install section, so the answer shows
// which one was searched; the install sections come in decorated forms.
const char kPrinterInf[] =
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "\"First Maker\"=FirstModels\r\n"
    "%Maker%=Models,NTx86,NTx86.5.1,ntamd64\r\n"
    "\r\n"
    "[FirstModels]\r\n"
    "\"Other Printer\"=OtherInst,USBPRINT\\OtherModelZ\r\n"
    "[Models]\r\n"
    "\"Model A\"=InstPlain,USBPRINT\\MakerModelA\r\n"
    "[Models.NTx86.5.1]\r\n"
    "\"Model A\"=InstXP,USBPRINT\\MakerModelA\r\n"
    "[Models.NTx86]\r\n"
    "\"Model A\"=InstX86,USBPRINT\\MakerModelA\r\n"
    "[Models.NTamd64]\r\n"
    "\"Model A\"=InstX64,USBPRINT\\MakerModelA\r\n"
    "\r\n"
    "[OtherInst]\r\nCopyFiles=a\r\n"
    "[InstPlain]\r\nCopyFiles=a\r\n"
    "[InstXP]\r\nCopyFiles=a\r\n"
    "[InstXP.NTx86]\r\nCopyFiles=a\r\n"
    "[InstX86]\r\nCopyFiles=a\r\n"
    "[InstX86.NT]\r\nCopyFiles=a\r\n"
    "[InstX64]\r\nCopyFiles=a\r\n"
    "[InstX64.NTamd64]\r\nCopyFiles=a\r\n"
    "[InstX64.NT]\r\nCopyFiles=a\r\n"
    "\r\n"
    // Lines for the models-section search on its own.
    "[Direct]\r\n"
    "\"Trailing\"=InstTrailing,USBPRINT\\\r\n"
    "\"Empty field\"=InstEmpty,,LPTENUM\\\r\n"
    "\"Bare id\"=InstBare,BAREMODEL\r\n"
    "\"Leading slash\"=InstSlash,\\SLASHMODEL\r\n"
    "\"Generic\"=InstGeneric,GENERICC\r\n"
    "\"Specific\"=InstSpecific,USBPRINT\\Vendor\\GenericC\r\n"
    "\"Same\"=InstOne,USBPRINT\\AAA1\r\n"
    "\"Same\"=InstTwo,LPTENUM\\XX, USBPRINT\\BBB2\r\n"
    "\"Decorated\"=InstA,USBPRINT\\DECO\r\n"
    "\"Decorated later\"=InstB,USBPRINT\\DECO\r\n"
    "[InstA.NTx86]\r\nCopyFiles=a\r\n"
    "[InstB.NT]\r\nCopyFiles=a\r\n";

const char kInfPath[] = "C:\\drv\\printer.inf";

class InfQueries : public ::testing::Test {
protected:
    void SetUp() override {
        imagefiles::Put(kInfPath, kPrinterInf);
        inf.reset(new IniFile(CStdString(kInfPath)));
        ASSERT_FALSE(inf->GetSections().empty());
    }
    std::unique_ptr<IniFile> inf;
};

struct PlatformCase {
    const char* os;
    const char* device;
    const char* section;
};

TEST_F(InfQueries, DeviceInstallSectionFollowsThePlatformDecorations) {
    const PlatformCase cases[] = {
        // XP x86 (5.1): NTx86.5.1 is preferred to NTx86, although listed later.
        {"XP", "USBPRINT\\MAKERMODELA", "InstXP.NTx86"},
        {"XP", "usbprint\\makermodela", "InstXP.NTx86"},
        {"2003", "USBPRINT\\MAKERMODELA", "InstX86.NT"},
        {"VISTA", "USBPRINT\\MAKERMODELA", "InstX86.NT"},
        {"XP64", "USBPRINT\\MAKERMODELA", "InstX64.NTamd64"},
        {"VISTA64", "USBPRINT\\MAKERMODELA", "InstX64.NTamd64"},
        // Before XP the listed decorations are ignored.
        {"2000", "USBPRINT\\MAKERMODELA", "InstPlain"},
        {"NT4", "USBPRINT\\MAKERMODELA", "InstPlain"},
        {"XP", "USBPRINT\\OTHERMODELZ", "OtherInst"},
        {"2000", "USBPRINT\\OTHERMODELZ", "OtherInst"},
        {"XP", "USBPRINT\\UNKNOWN", ""},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.device);
        testsupport::MachineImage image(c.os);
        EXPECT_EQ(std::string(inf->GetDeviceInstallSection(c.device)), c.section);
        EXPECT_EQ(std::string(inf->FindModelInstallSection(c.device)), c.section);
    }
}

struct ModelsCase {
    const char* models;
    const char* device;
    const char* architecture;
    const char* section;
};

TEST_F(InfQueries, InstallSectionOfAModelsSection) {
    const ModelsCase cases[] = {
        {"Models.NTx86", "USBPRINT\\MAKERMODELA", "x86", "InstX86.NT"},
        {"models.ntamd64", "USBPRINT\\MAKERMODELA", "amd64", "InstX64.NTamd64"},
        {"Models.NTamd64", "USBPRINT\\MAKERMODELA", "IA64", "InstX64.NT"},
        {"Models", "USBPRINT\\MAKERMODELA", "x86", "InstPlain"},
        // The device id only has to contain the model part.
        {"Models", "LPTENUM\\MAKERMODELA8C3D", "x86", "InstPlain"},
        {"Models", "USBPRINT\\MAKERMODEL", "x86", ""},
        // An empty model part (trailing backslash, empty field) serves no device.
        {"Direct", "USBPRINT\\NOSUCHMODEL", "x86", ""},
        {"Direct", "LPTENUM\\", "x86", ""},
        // An id without a backslash after its first character is compared whole.
        {"Direct", "XBAREMODELX", "x86", "InstBare"},
        {"Direct", "ROOT\\SLASHMODEL", "x86", "InstSlash"},
        {"Direct", "SLASHMODEL", "x86", ""},
        // Without a decorated install section, a later matching line replaces the result.
        {"Direct", "USBPRINT\\GENERICC", "x86", "InstSpecific"},
        // A decorated install section ends the search at once.
        {"Direct", "USBPRINT\\DECO", "x86", "InstA.NTx86"},
        {"Direct", "USBPRINT\\DECO", "amd64", "InstB.NT"},
        // Every line counts, also lines of a repeated description.
        {"Direct", "USBPRINT\\AAA1", "x86", "InstOne"},
        {"Direct", "usbprint\\bbb2", "x86", "InstTwo"},
        {"NoSuchModels", "USBPRINT\\MAKERMODELA", "x86", ""},
        {"Version", "USBPRINT\\MAKERMODELA", "x86", ""},
    };
    for (const ModelsCase& c : cases) {
        SCOPED_TRACE(std::string(c.models) + " " + c.device + " " + c.architecture);
        EXPECT_EQ(std::string(inf->FindInstallSection(c.models, c.device, c.architecture)), c.section);
    }
}

TEST(InfQueryEdges, NoManufacturersServeNoDevice) {
    imagefiles::Put("C:\\drv\\nomaker.inf", "[Models]\r\n\"Model A\"=InstA,USBPRINT\\MakerModelA\r\n[Manufacturer2]\r\n");
    IniFile none(CStdString("C:\\drv\\nomaker.inf"));
    EXPECT_EQ(none.GetDeviceInstallSection("USBPRINT\\MAKERMODELA"), "");
    imagefiles::Put("C:\\drv\\emptymaker.inf", "[Manufacturer]\r\n[Models]\r\n\"Model A\"=InstA,USBPRINT\\MakerModelA\r\n");
    IniFile empty(CStdString("C:\\drv\\emptymaker.inf"));
    EXPECT_EQ(empty.GetDeviceInstallSection("USBPRINT\\MAKERMODELA"), "");
}

}  // namespace
