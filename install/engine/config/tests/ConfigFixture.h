// What the configuration tests share: a machine image of their own, the
// process-wide product configuration, catalogue and texts emptied around
// each test, and small files put into the image.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CStdString.h"
#include "MachineImage.h"

namespace configtest {

// Empties ProductIni, the catalogue and its driver-name cache, names no log
// file and loads English texts without a file.
void ResetProcessState();

// Makes the texts of the language current: "[Global]" and the lines.
void LoadTexts(const std::string& language, const std::string& globalLines = "");

// Writes INI text to a file of the image (CR LF line ends added).
void PutIni(const std::string& windowsPath, const std::string& text);

std::vector<std::string> Strings(const std::vector<CStdString>& texts);

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { UseImage("XP"); }
    void TearDown() override {
        ResetProcessState();
        image_.reset();
    }
    // An image of that Windows version in place of the current one: the
    // same image when it already is of that version, else a fresh one.
    void UseImage(const std::string& os);

    std::unique_ptr<testsupport::MachineImage> image_;
    std::string imageOs_;
};

}  // namespace configtest
