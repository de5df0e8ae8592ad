// What the CIF tests share: a CIF file written into the image and read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "CifFile.h"

namespace ciftest {

// Writes the text as a CIF file of the image and reads it with generated keys.
std::unique_ptr<CifFile> LoadCif(const std::string& text, const std::string& windowsPath = "C:\\pkg\\comp.cif");

std::vector<std::string> Items(const CStdStringList& list);

}  // namespace ciftest
