// The fixture of the install-step actions' tests: a machine image of their own,
// the debug log in it, and the process-wide install record emptied, with the
// component "Comp" of product "P1" running.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFiles.h"
#include "MachineImage.h"
#include "UninstallLog.h"

namespace setupactions {

class SetupActionTest : public ::testing::Test {
protected:
    explicit SetupActionTest(const std::string& os = "XP");
    ~SetupActionTest() override;

    // The items of one type recorded under the running component, sorted.
    std::vector<std::string> Recorded(int itemType) const;
    // The log holds this exact line.
    bool Logged(const std::string& line) const;
    // The log holds a line that contains the text.
    bool LoggedPart(const std::string& text) const;

    testsupport::MachineImage image;
    imagefiles::LogCapture log;
};

// Moves a file's last-write time by whole days.
void ShiftWriteTime(const std::string& windowsPath, int days);
// The names in a folder of the image (files and folders, no dots), sorted.
std::vector<std::string> FolderNames(const std::string& windowsFolder);
// The journal of the image in use.
std::string Journal();
// Enters the paths in the restart list as deletions, as a removal leaves
// what it could not delete; and the paths that the list deletes, in order.
void WriteDeletionsAtRestart(const std::vector<std::string>& paths);
std::vector<std::string> DeletionsAtRestart();

}  // namespace setupactions
