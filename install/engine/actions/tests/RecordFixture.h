// The install record's tests: a machine image of their own, the record's
// folder, and INI text written as lines.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "MachineImage.h"
#include "UninstallLog.h"

namespace recordtest {

// Lines joined, each ended by CR LF, as the INI writer ends them.
std::string Text(std::initializer_list<const char*> lines);

// Windows paths of the record and its older forms in the System folder.
std::string SystemFolder();
std::string SystemFile(const std::string& name);
std::string RecordFile();  // "TavFiles.ulf"
std::string UserFile();    // "TavFiles.usr"
std::string OldFile();     // "Tavfiles.log"

// A record in which each level's component is entered under both components
// of the level above (L0 holds A0 and B0, both hold L1, ...), with the given
// product key on every name (none when empty); L<levels> holds the file item
// C:\deep.txt and L1 C:\shared.txt.
std::string DoubledLevels(int levels, const std::string& productKey);

std::vector<std::string> Names(const CStdStringList& list);
// The names of the temporary files ("*.tmp") in a folder of the image.
std::vector<std::string> TemporaryFiles(const std::string& folder);

// A record of the product, read from the text (nothing written when empty).
struct Record {
    explicit Record(const std::string& text, const char* product = "P1", bool convertOld = false);
    // The text that a save writes.
    std::string Saved();
    UninstallLog log;
};

class RecordTest : public ::testing::Test {
protected:
    testsupport::MachineImage image;
};

}  // namespace recordtest
