/*
 * Loads a CIF text through the image for the CIF tests, and copies string lists into vectors.
 */
#include "CifTestUtil.h"

#include <gtest/gtest.h>

#include "ConfigFixture.h"

namespace ciftest {

std::unique_ptr<CifFile> LoadCif(const std::string& text, const std::string& windowsPath) {
    configtest::PutIni(windowsPath, text);
    auto cif = std::make_unique<CifFile>(true);
    cif->SetFileName(windowsPath);
    // EXPECT, not ASSERT: a failed read is recorded and the file is still returned.
    EXPECT_TRUE(cif->Read(windowsPath));
    return cif;
}

std::vector<std::string> Items(const CStdStringList& list) { return std::vector<std::string>(list.begin(), list.end()); }

}  // namespace ciftest
