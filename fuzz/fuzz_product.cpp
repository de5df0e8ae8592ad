// The product configuration: product.ini, Drivers.ini and a printer INF file
// (three parts of the input). The product's values are read, the catalogue
// is asked about each manufacturer, model, stream and driver, and the INF
// folder is scanned into a catalogue of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "DriversIni.h"
#include "FuzzSupport.h"
#include "InfScanner.h"
#include "OSInfo.h"
#include "ProductIni.h"

namespace {

// Enough to reach every kind of entry without a walk that only repeats.
const size_t kMaxModels = 32;

void ReadProduct() {
    ProductIni::Read("C:\\fz\\Config\\product.ini");
    CStdString value;
    ProductIni::GetOEMDisplay(value);
    ProductIni::GetProductKey(value);
    ProductIni::GetLogName(value);
    ProductIni::GetDriverDirForThisOS(value);
    std::vector<CStdString> list;
    ProductIni::GetPlatforms(list);
    ProductIni::IsPlatformSupported();
    NoCaseTextMap values;
    ProductIni::ReadArpInformation(values);
    ProductIni::ReadSystemRequirements(values);
    ProductIni::ReadVariables(list);
}

void AskCatalogue() {
    DriversIni::Initialize("C:\\fz\\Config\\Drivers.ini");
    const OSInfo os;
    std::vector<CStdString> manufacturers, models;
    DriversIni::GetManufacturers(manufacturers);
    DriversIni::GetModels(models, "");
    if (models.size() > kMaxModels) models.resize(kMaxModels);
    for (const CStdString& model : models) {
        CStdString value, stream, name;
        DriversIni::GetModelValueForThisOS(value, model, "Display");
        DriversIni::GetDefaultDriver(stream, model);
        std::vector<CStdString> streams;
        DriversIni::GetStreams(model, streams, os);
        DriversIni::GetSupportedStreams(model, streams);
        streams.push_back("");
        for (const CStdString& s : streams) {
            DriversIni::IsStreamSupported(model, s, os);
            DriversIni::GetStreamInf(model, s, value);
            if (DriversIni::GetDriverName(model, s, name)) {
                DriversIni::IsKnownDriver(name);
                DriversIni::GetNWLevel(name);
                DriversIni::DriverHasInfForThisOS(name);
            }
        }
        DriversIni::IsScanner(model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 3);
    CreateDirectoryA("C:\\fz\\Config", nullptr);
    CreateDirectoryA("C:\\fz\\drv", nullptr);
    if (!fuzzsupport::PutFile("C:\\fz\\Config\\product.ini", parts[0]) ||
        !fuzzsupport::PutFile("C:\\fz\\Config\\Drivers.ini", parts[1]) ||
        !fuzzsupport::PutFile("C:\\fz\\drv\\printer.inf", parts[2]))
        return 0;
    // Each input starts from an empty configuration.
    ProductIni::GetIniFile().Clear();
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetCatalogue().SetFileName("");
    DriversIni::GetDriverNameCache().clear();

    ReadProduct();
    AskCatalogue();
    IniFile scanned(false);
    InfScanner::BuildCatalogue({PathObject("C:\\fz\\drv\\")}, PathObject("C:\\fz\\Config\\Drivers.ini"), scanned);
    return 0;
}
